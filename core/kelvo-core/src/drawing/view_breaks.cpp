/*
 * Turns the break and break-out changes sent for a drawing view into values, and refuses those the
 * view cannot carry. The two read functions look at the numbers sent and, for a break-out, at the
 * stored one; the check functions look at the kind of view and at the views it is folded off or
 * that are folded off it. A refusal is returned as a value made of a message, a hint, named
 * arguments and the ids of the views concerned, and an empty optional means no objection. Nearly
 * all the checks serve one rule: a view is drawn with one break or one break-out, and a break may
 * reach it from another view. The caller's sheet is never changed, since the check on a finished
 * change works on a copy.
 */
#include "drawing/view_breaks.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "view_readers.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_frames.hpp"
#include "drawing/view_scale.hpp"

namespace kelvo::drawing {
namespace view_breaks_detail {

using Template = MessageTemplate;

// The names in braces are keys of the MessageArguments passed with the template, so renaming one
// here means renaming it in the refusals that use it.
constexpr Template broken_number{"drawing_view.broken_number", "`broken.{key}` is not a number."};
constexpr Template broken_number_hint{
    "drawing_view.broken_number.hint",
    "from and to are where the removed run starts and ends, in this view's own millimetres along the axis - the "
    "coordinates query.view_geometry answers its curves in."};
constexpr Template broken_order{"drawing_view.broken_greater_broken_from",
                                "`broken.to` is not greater than `broken.from`."};
constexpr Template broken_order_hint{"drawing_view.broken_greater_broken_from.hint",
                                     "The run between them is what the break leaves out, so it needs some length."};
constexpr Template broken_gap{"drawing_view.broken_gap_greater_zero", "`broken.gap` is not greater than zero."};
constexpr Template broken_gap_hint{
    "drawing_view.broken_gap_greater_zero.hint",
    "It is how far apart the two pieces are drawn, in this view's own millimetres. Leave it out for {limit} mm."};

constexpr Template breakout_number{"drawing_view.breakout_number", "`breakout.{key}` is not a number."};
constexpr Template breakout_number_hint{"drawing_view.breakout_number.hint",
                                        "x, y, radius and depth are all in this view's own millimetres."};
constexpr Template breakout_missing{"drawing_view.breakout_missing", "`breakout.{key}` is missing."};
constexpr Template breakout_missing_hint{
    "drawing_view.breakout_missing.hint",
    "A new break-out needs its window's centre: x and y in this view's own millimetres - the coordinates "
    "query.view_geometry answers its curves in. radius and depth may be left out for a default."};
constexpr Template breakout_not_positive{"drawing_view.breakout_not_positive",
                                         "`breakout.{key}` is not greater than zero."};
// Radius and depth share the message above and differ in the hint, so each needs its own.
constexpr Template radius_not_positive_hint{"drawing_view.breakout_not_positive.hint",
                                            "It is how wide the window is, in this view's own millimetres."};
constexpr Template depth_not_positive_hint{
    "drawing_view.breakout_not_positive.hint_2",
    "It is how far behind the surface inside the window the floor lies, in this view's own millimetres along the "
    "line of sight."};

constexpr Template detail_drawn_whole{"drawing_view.detail_view_drawn_whole",
                                      "{name} ({id}) is a detail view, which is drawn whole."};
constexpr Template detail_drawn_whole_hint{
    "drawing_view.detail_view_drawn_whole.hint",
    "A detail is a window onto the part; enlarge a smaller window instead. Break {parent}, the view it enlarges, if "
    "that view is too long."};
constexpr Template auxiliary_drawn_whole{"drawing_view.auxiliary_view_drawn_whole",
                                         "{name} ({id}) is an auxiliary view, which is drawn whole."};
constexpr Template auxiliary_break_hint{"drawing_view.auxiliary_view_drawn_whole.hint",
                                        "Break {parent}, the view it is folded off, instead."};
constexpr Template auxiliary_breakout_hint{"drawing_view.auxiliary_view_drawn_whole.hint_drawing_view",
                                           "Break out {parent}, the view it is folded off, instead."};
constexpr Template section_follows_parent{"drawing_view.section_view_follows_parent",
                                          "{name} ({id}) is a section view, which follows its parent."};
constexpr Template section_follows_parent_hint{
    "drawing_view.section_view_follows_parent.hint",
    "Break {parent}, the view it is cut from, and the section is broken by the same band where it shares the axis."};
constexpr Template isometric_drawn_whole{"drawing_view.isometric_view_drawn_whole",
                                         "{name} ({id}) is an isometric view, which is drawn whole."};
constexpr Template isometric_drawn_whole_hint{
    "drawing_view.isometric_view_drawn_whole.hint",
    "A break shortens a part along one of its axes, which an isometric view does not look along. Break an "
    "orthographic view - front, top, right and the rest."};
constexpr Template folded_about_axis{
    "drawing_view.folded_off_about_axis",
    "{name} ({id}) is folded off {parent} about that axis, so a break along it is {parent}'s."};
constexpr Template folded_about_axis_hint{
    "drawing_view.folded_off_about_axis.hint",
    "Send broken to {parent} and {name} is broken by the same band. A break along the other axis is this view's own."};
constexpr Template already_broken{"drawing_view.already_broken_view_drawn",
                                  "{name} ({id}) is already broken by {owner}, and a view is drawn with one break."};
constexpr Template already_broken_hint{"drawing_view.already_broken_view_drawn.hint",
                                       "Move or remove that break with drawing.set_view on {owner}."};
constexpr Template child_carries_break{
    "drawing_view.folded_off_already_carries",
    "{name} ({id}) is folded off {name2} and already carries a break of its own, and a view is drawn with one."};
constexpr Template child_carries_break_hint{
    "drawing_view.folded_off_already_carries.hint",
    "Remove {name}'s break first - drawing.set_view {example} on it - and it follows this one."};
constexpr Template detail_enlarges_parent{
    "drawing_view.detail_view_enlarges_parent",
    "{name} ({id}) is a detail view, which enlarges its parent's picture - pocket and all."};
constexpr Template detail_enlarges_parent_hint{
    "drawing_view.detail_view_enlarges_parent.hint",
    "Send breakout to {parent}, the view it enlarges, and the detail shows the pocket where its window reaches it."};
constexpr Template section_already_cut{"drawing_view.section_view_already_cut",
                                       "{name} ({id}) is a section view, which is already cut through."};
constexpr Template section_already_cut_hint{
    "drawing_view.section_view_already_cut.hint",
    "A break-out is a local section of a view drawn whole. Move the section's cut with section, or break out "
    "{parent}, the view it is cut from."};
// The select part depends on the argument by: with self the sentence reads "is broken, and a
// view", with other it reads "is broken by" and the owner's id.
constexpr Template broken_cannot_break_out{
    "drawing_view.broken_view_cannot_break_out",
    "{name} ({id}) is broken{by, select, self {} other { by {owner}}}, and a view is drawn with a break or a "
    "break-out, not both."};
constexpr Template broken_cannot_break_out_hint{
    "drawing_view.broken_view_cannot_break_out.hint",
    "Remove the break first - drawing.set_view {example} on {owner} - and break this view out."};
constexpr Template broken_out_drawn{
    "drawing_view.broken_out_view_drawn",
    "{name} ({id}) is broken out, and a view is drawn with a break or a break-out, not both."};
constexpr Template broken_out_drawn_hint{
    "drawing_view.broken_out_view_drawn.hint",
    "Fill the pocket in first - drawing.set_view {example} on {id} - and break the view."};
constexpr Template child_broken_out{
    "drawing_view.folded_off_about_axis_2",
    "{name} ({id}) is folded off {name2} about that axis and is broken out, and a view is drawn with a break or a "
    "break-out, not both."};
constexpr Template child_broken_out_hint{
    "drawing_view.folded_off_about_axis_2.hint",
    "Fill {name}'s pocket in first - drawing.set_view {example} on it - or break along the other axis."};

// Handed to the hints as the argument example, because braces inside a template mark placeholders.
constexpr const char* no_break_example = "{broken: null}";
constexpr const char* no_breakout_example = "{breakout: null}";

// Every refusal here is built through this function, so all of them carry invalid_argument. The
// entities are the ids of the views the refusal is about.
DrawingRefusal break_refusal(const Template& message, const Template& hint, MessageArguments args = {},
                             std::vector<std::string> entities = {}) {
  return DrawingRefusal{ErrorCode::invalid_argument, message, hint, std::move(args), std::move(entities)};
}

// The refusals about one view: its name, id and parent's id, and the view as their one entity.
DrawingRefusal view_refusal(const doc::View& view, const Template& message, const Template& hint) {
  // The templates used with this helper name the parent in their hints. An isometric base has no
  // parent, so its refusal is built where it is needed instead.
  return break_refusal(message, hint, {{"name", view.name}, {"id", doc::id_of(view)}, {"parent", parent_id(view)}}, {doc::id_of(view)});
}

// The refusals naming a child of `view` that stands in the way.
DrawingRefusal child_refusal(const doc::View& view, const doc::View& child, const Template& message,
                             const Template& hint, const char* example) {
  // Here name and id are the child's and name2 is the view being changed. The entities run the
  // other way, changed view first.
  return break_refusal(message, hint,
                       {{"name", child.name}, {"id", doc::id_of(child)}, {"name2", view.name}, {"example", example}},
                       {doc::id_of(view), doc::id_of(child)});
}

// Sections are not counted here, so first_sharing_child considers them just as it does projected
// children.
bool drawn_whole_kind(const doc::View& view) { return view.detail.has_value() || view.auxiliary.has_value(); }

// The first view on the sheet folded off `view` that would take a band along `axis_is_y` and
// carries what `holds` looks for.
template <typename Holds>
const doc::View* first_sharing_child(const doc::Sheet& sheet, const doc::View& view, bool axis_is_y, Holds holds) {
  // The pointer returned points into the sheet's own list, so it lasts only as long as that list
  // is left alone.
  for (const doc::View& child : sheet.views) {
    // Only direct children count. The number test keeps a view that names itself as its parent
    // from being taken for its own child.
    if (child.parent != doc::number_of(view) || child.number == view.number || drawn_whole_kind(child)) continue;
    if (holds(child) && child_inherits_break(child.side, axis_is_y)) return &child;
  }
  return nullptr;
}

}  // namespace view_breaks_detail

using namespace view_breaks_detail;

// The order of the tests decides the answer. Detail and auxiliary views come before the parent
// test, since with a parent they would otherwise pass for projected views or sections. A section
// cut counts only on a view with a parent, and the isometric direction only on one without: a view
// folded off another is projected whatever its direction says.
ViewKind view_kind(const doc::View& view) {
  if (view.flatPattern) return ViewKind::flat_pattern;
  if (view.detail) return ViewKind::detail;
  if (view.auxiliary) return ViewKind::auxiliary;
  if (has_parent(view)) return view.section ? ViewKind::section : ViewKind::projected;
  return view.direction == doc::ViewDirection::isometric ? ViewKind::isometric_base : ViewKind::base;
}

// The nested optional has three states. Outer empty means broken was not sent, and given stays
// false; outer set with inner empty means null was sent, so given is true with no band, which
// removes the break; both set means a new band to read.
BreakArgument read_break_argument(const std::optional<std::optional<BreakChange>>& sent) {
  BreakArgument read;
  if (!sent) return read;
  read.given = true;
  if (!*sent) return read;
  const BreakChange& change = **sent;
  doc::ViewBreak band;
  band.axis = change.axis_y;
  // Both ends must be finite before they are compared below. The first bad one is reported, so if
  // neither is a number the refusal names from.
  const std::pair<const char*, double> ends[] = {{"from", change.from}, {"to", change.to}};
  for (const auto& [key, value] : ends) {
    if (!std::isfinite(value)) {
      read.refusal = break_refusal(broken_number, broken_number_hint, {{"key", key}});
      return read;
    }
  }
  band.from = change.from;
  band.to = change.to;
  // Equal ends are refused too: 40 to 40 removes nothing, while 40 to 90 leaves out 50 mm.
  if (!(band.to > band.from)) {
    read.refusal = break_refusal(broken_order, broken_order_hint);
    return read;
  }
  band.gap = default_break_gap;
  if (change.gap) {
    if (!std::isfinite(*change.gap) || !(*change.gap > 0.0)) {
      // The limit is fixed text, not taken from default_break_gap, so the two have to be changed
      // together.
      read.refusal = break_refusal(broken_gap, broken_gap_hint, {{"limit", "10"}});
      return read;
    }
    band.gap = *change.gap;
  }
  // The band is stored only once every test has passed, so a result with a refusal carries no
  // band.
  read.band = band;
  return read;
}

// The radius is a quarter of the shorter side and the depth half the thickness: extents of 80 by
// 40 by 12 give a radius of 10 and a depth of 6. A result that is zero, negative or infinite
// becomes 5, so a body with no thickness still gets a depth above zero.
BreakoutSize breakout_size_from_extents(double width, double height, double thickness) {
  const auto positive_or_five = [](double value) { return std::isfinite(value) && value > 0.0 ? value : 5.0; };
  return {positive_or_five(0.25 * std::min(width, height)), positive_or_five(0.5 * thickness)};
}

// Has the same three states as read_break_argument, but a change is laid over the stored break-out
// field by field. With x 10, y 20, radius 5 and depth 3 stored, sending only a radius of 8 gives
// 10, 20, 8 and 3.
BreakoutArgument read_breakout_argument(const std::optional<std::optional<PocketChange>>& sent,
                                        const std::optional<doc::ViewBreakout>& stored,
                                        const std::function<BreakoutSize()>& defaults) {
  BreakoutArgument read;
  if (!sent) return read;
  read.given = true;
  if (!*sent) return read;
  const PocketChange& change = **sent;
  doc::ViewBreakout breakout = stored.value_or(doc::ViewBreakout{});
  // These three arrays run in step, so an index must mean the same field in each. The centre has
  // to stay in the first two places, because the test on i below relies on it.
  const std::optional<double> values[] = {change.x, change.y, change.radius, change.depth};
  double* fields[] = {&breakout.x, &breakout.y, &breakout.radius, &breakout.depth};
  const char* keys[] = {"x", "y", "radius", "depth"};
  for (int i = 0; i < 4; ++i) {
    if (!values[i]) {
      // With nothing stored, the centre has no default to fall back on. A missing radius or depth
      // is passed over here and filled in further down.
      if (!stored && i < 2) {
        read.refusal = break_refusal(breakout_missing, breakout_missing_hint, {{"key", keys[i]}});
        return read;
      }
      continue;
    }
    if (!std::isfinite(*values[i])) {
      read.refusal = break_refusal(breakout_number, breakout_number_hint, {{"key", keys[i]}});
      return read;
    }
    *fields[i] = *values[i];
  }
  // Radius and depth are judged only when sent. A value kept from the stored break-out is not
  // tested again, and one still waiting for its default is not mistaken for a bad one.
  if (change.radius && !(breakout.radius > 0.0)) {
    read.refusal = break_refusal(breakout_not_positive, radius_not_positive_hint, {{"key", "radius"}});
    return read;
  }
  if (change.depth && !(breakout.depth > 0.0)) {
    read.refusal = break_refusal(breakout_not_positive, depth_not_positive_hint, {{"key", "depth"}});
    return read;
  }
  // The defaults are asked for only when a new break-out lacks a radius or depth, so a caller can
  // leave the work of measuring to the callback. A size that was sent is kept beside the default
  // for the other.
  if (!stored && (!change.radius || !change.depth)) {
    const BreakoutSize size = defaults();
    if (!change.radius) breakout.radius = size.radius;
    if (!change.depth) breakout.depth = size.depth;
  }
  read.breakout = breakout;
  return read;
}

// The first test that fails decides the message: the view's kind, then its fold, then a break it
// already shows, then its children. Break-outs are not looked at here;
// check_break_against_breakouts does that.
std::optional<DrawingRefusal> check_new_break(const doc::Sheet& sheet, const doc::View& view,
                                              const doc::ViewBreak& band) {
  switch (view_kind(view)) {
    case ViewKind::detail:
      return view_refusal(view, detail_drawn_whole, detail_drawn_whole_hint);
    case ViewKind::auxiliary:
      return view_refusal(view, auxiliary_drawn_whole, auxiliary_break_hint);
    case ViewKind::section:
      return view_refusal(view, section_follows_parent, section_follows_parent_hint);
    case ViewKind::isometric_base:
      return break_refusal(isometric_drawn_whole, isometric_drawn_whole_hint, {{"name", view.name}, {"id", doc::id_of(view)}},
                           {doc::id_of(view)});
    default:
      break;
  }
  // Only a band along the shared axis belongs to the parent. One along the other axis goes on to
  // the tests below.
  if (has_parent(view) && child_inherits_break(view.side, band.axis)) {
    return break_refusal(folded_about_axis, folded_about_axis_hint,
                         {{"name", view.name}, {"id", doc::id_of(view)}, {"parent", parent_id(view)}}, {doc::id_of(view), parent_id(view)});
  }
  const EffectiveBreak drawn = effective_view_break(sheet, view);
  // A break the view owns is no obstacle, since the new band replaces it. One owned by another
  // view is refused whichever axis the new band runs along.
  if (drawn.present && drawn.owner != doc::number_of(view)) {
    return break_refusal(already_broken, already_broken_hint,
                         {{"name", view.name}, {"id", doc::id_of(view)}, {"owner", doc::id_text(drawn.owner)}}, {doc::id_of(view), doc::id_text(drawn.owner)});
  }
  // The child's break is not asked for its axis. If the child would take the new band, a break of
  // its own along either axis would make two.
  const auto own_break = [](const doc::View& child) { return child.broken.has_value(); };
  if (const doc::View* child = first_sharing_child(sheet, view, band.axis, own_break)) {
    return child_refusal(view, *child, child_carries_break, child_carries_break_hint, no_break_example);
  }
  return std::nullopt;
}

// Base, projected, flat pattern and isometric views pass the switch, so an isometric view that may
// not be broken may still be broken out.
std::optional<DrawingRefusal> check_new_breakout(const doc::Sheet& sheet, const doc::View& view) {
  switch (view_kind(view)) {
    case ViewKind::detail:
      return view_refusal(view, detail_enlarges_parent, detail_enlarges_parent_hint);
    case ViewKind::auxiliary:
      return view_refusal(view, auxiliary_drawn_whole, auxiliary_breakout_hint);
    case ViewKind::section:
      return view_refusal(view, section_already_cut, section_already_cut_hint);
    default:
      break;
  }
  // Unlike in check_new_break, the view's own break also stands in the way, because a break-out is
  // drawn beside it rather than in its place.
  const EffectiveBreak drawn = effective_view_break(sheet, view);
  if (drawn.present) {
    const bool own = drawn.owner == doc::number_of(view);
    return break_refusal(broken_cannot_break_out, broken_cannot_break_out_hint,
                         {{"name", view.name},
                          {"id", doc::id_of(view)},
                          {"by", own ? "self" : "other"},
                          {"owner", doc::id_text(drawn.owner)},
                          {"example", no_break_example}},
                         {doc::id_of(view), doc::id_text(drawn.owner)});
  }
  return std::nullopt;
}

// Looks at the view and its direct children only. Views further down the folds are covered by
// check_view_after_change.
std::optional<DrawingRefusal> check_break_against_breakouts(const doc::Sheet& sheet, const doc::View& view,
                                                            const doc::ViewBreak& band) {
  if (view.breakout) {
    return break_refusal(broken_out_drawn, broken_out_drawn_hint,
                         {{"name", view.name}, {"id", doc::id_of(view)}, {"example", no_breakout_example}}, {doc::id_of(view)});
  }
  const auto broken_out = [](const doc::View& child) { return child.breakout.has_value(); };
  if (const doc::View* child = first_sharing_child(sheet, view, band.axis, broken_out)) {
    return child_refusal(view, *child, child_broken_out, child_broken_out_hint, no_breakout_example);
  }
  return std::nullopt;
}

// Judges the sheet as it would stand with the change made, so it also catches a change that never
// mentions the break. Turning a broken base view isometric is refused here, for example. A view
// that is not on the sheet gets no objection.
std::optional<DrawingRefusal> check_view_after_change(const doc::Sheet& before, const doc::View& changed) {
  doc::Sheet after = before;
  doc::View* view = after.find_view(doc::number_of(changed));
  if (view == nullptr) return std::nullopt;
  *view = changed;
  const ViewKind kind = view_kind(*view);
  if (view->broken && kind == ViewKind::isometric_base) {
    return break_refusal(isometric_drawn_whole, isometric_drawn_whole_hint, {{"name", view->name}, {"id", doc::id_of(*view)}},
                         {doc::id_of(*view)});
  }
  // A section carrying both is refused for its break-out first.
  if (kind == ViewKind::section) {
    if (view->breakout) return view_refusal(*view, section_already_cut, section_already_cut_hint);
    if (view->broken) return view_refusal(*view, section_follows_parent, section_follows_parent_hint);
  }
  // Asked of the changed copy, so a break that reaches the view from another one counts as well as
  // its own.
  if (view->breakout && effective_view_break(after, *view).present) {
    return break_refusal(broken_out_drawn, broken_out_drawn_hint,
                         {{"name", view->name}, {"id", doc::id_of(*view)}, {"example", no_breakout_example}}, {doc::id_of(*view)});
  }
  const doc::View* stored = before.find_view(doc::number_of(changed));
  // The walk below is needed only for a band that is new or altered. A change that leaves the
  // break as it was, or removes it, ends here.
  if (stored == nullptr || stored->broken == view->broken || !view->broken) return std::nullopt;
  // A new band reaches down every fold that shares its axis, not only the first.
  std::set<doc::ViewNumber> below{doc::number_of(*view)};
  // A child may stand before its parent in the list, so the sweep repeats until it adds nothing.
  // With C folded off B, B off A, and the list in the order C, B, A, a band on A finds B in the
  // first sweep and C in the second; the third ends the loop. Each view is added at most once, so
  // it ends even if parents form a ring.
  for (bool grew = true; grew;) {
    grew = false;
    for (const doc::View& other : after.views) {
      if (below.contains(doc::number_of(other)) || !has_parent(other) || !below.contains(other.parent)) continue;
      below.insert(doc::number_of(other));
      grew = true;
      if (!other.breakout) continue;
      const EffectiveBreak drawn = effective_view_break(after, other);
      // Being below the changed view is not enough. Only a view whose drawn break is owned by the
      // changed view conflicts with it.
      if (drawn.present && drawn.owner == doc::number_of(*view)) {
        return child_refusal(*view, other, child_broken_out, child_broken_out_hint, no_breakout_example);
      }
    }
  }
  return std::nullopt;
}

}  // namespace kelvo::drawing
