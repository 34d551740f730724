#include "drawing/view_settings.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "argument_members.hpp"
#include "view_readers.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/drawing_arguments.hpp"
#include "drawing/drawing_json.hpp"
#include "drawing/view_breaks.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_scale.hpp"
#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {
namespace view_settings_detail {

using Template = MessageTemplate;

constexpr Template flat_key{
    "drawing_view.flat_pattern_key_means_nothing",
    "`{key}` means nothing on a flat-pattern view - {key, select, direction {a blank is not a picture of the part "
    "from anywhere} hiddenLines {a blank is flat, so nothing in it is behind anything} tangentEdges {a blank is a "
    "developed sheet, so there is no fillet to run out into anything} offset {a flat pattern is placed, not folded "
    "off a parent} section {a blank is already flat, so there is nothing to cut through} detail {a flat pattern is "
    "not an enlargement of another view} auxiliary {a flat pattern is folded about nothing} broken {a blank is what "
    "gets cut, so leaving a run out of it would be a lie} other {a blank has no material to break out of}}."};
constexpr Template flat_key_hint{
    "drawing_view.flat_pattern_key_means_nothing.hint",
    "A flat-pattern view takes x, y and scale, and doc.rename changes its name. drawing.place_view puts an ordinary "
    "view of the part beside it."};
constexpr Template bad_direction{"drawing_view.view_direction", "\"{text}\" is not a view direction."};
constexpr Template bad_direction_hint{"drawing_view.view_direction.hint_drawing_view",
                                      "Send front, back, left, right, top, bottom or isometric."};
constexpr Template flat_body_count{"drawing_view.flat_pattern_view_draws",
                                   "A flat-pattern view draws exactly one body, and {count} were named."};
constexpr Template flat_body_count_hint{
    "drawing_view.flat_pattern_view_draws.hint",
    "A blank is what ONE part is cut from. Place a second flat-pattern view for the second part; laying several "
    "blanks out on one piece of stock is nesting, which this does not do."};
constexpr Template scale_not_positive{"drawing_refusal.scale_greater_zero", "`scale` is not greater than zero."};
constexpr Template scale_not_positive_hint{
    "drawing_refusal.scale_greater_zero.hint_6",
    "A scale is a positive number - the drawn length over the model length. Send null to go back to the sheet's own "
    "scale."};
constexpr Template hidden_not_bool{"drawing_view.hiddenlines_true_false", "`hiddenLines` is not true or false."};
constexpr Template hidden_not_bool_hint{"drawing_view.hiddenlines_true_false.hint",
                                        "It says whether the edges the solid hides are drawn dashed."};
constexpr Template tangent_not_bool{"drawing_view.tangentedges_true_false", "`tangentEdges` is not true or false."};
constexpr Template tangent_not_bool_hint{
    "drawing_view.tangentedges_true_false.hint",
    "It says whether the smooth join where a fillet runs out into the face it blends into is drawn."};
constexpr Template offset_not_positive{"drawing_view.offset_greater_zero", "`offset` is not greater than zero."};
constexpr Template offset_not_positive_hint{
    "drawing_view.offset_greater_zero.hint_3",
    "It is the distance in millimetres on the page from the view this one is projected from. Which way it goes is "
    "the side it was projected on."};
constexpr Template section_not_number{"drawing_view.section_number", "`section` is not a number."};
constexpr Template section_not_number_hint{
    "drawing_view.section_number.hint",
    "It is where the cut crosses the view this one is projected from, in that view's own millimetres. Send null to "
    "take the cut away and leave an ordinary projected view behind."};
constexpr Template no_window{"drawing_view.detail_view_window", "{name} ({id}) is not a detail view, so it has no window."};
constexpr Template no_window_hint{
    "drawing_view.detail_view_window.hint",
    "A detail window is a circle on the view it enlarges. Make one with drawing.detail_view, which places an "
    "enlarged detail off this view."};
constexpr Template auxiliary_not_face{"drawing_view.auxiliary_object_naming_face",
                                      "`auxiliary` is not an object naming a face."};
constexpr Template auxiliary_not_face_hint{
    "drawing_view.auxiliary_object_naming_face.hint",
    "Send {example} - the planar face this view should look square at, seen on edge in {parent}."};
constexpr Template fold_left_sheet{"drawing_fold.view_left_sheet", "The view {id} is folded off left the sheet."};
constexpr Template fold_left_sheet_hint{"drawing_fold.view_left_sheet.hint", "Re-read query.drawings and try again."};
constexpr Template no_fold{"drawing_view.auxiliary_view_face_fold",
                           "{name} ({id}) is not an auxiliary view, so it has no face to fold about."};
constexpr Template no_fold_hint{
    "drawing_view.auxiliary_view_face_fold.hint",
    "Make one with drawing.auxiliary_view, which folds a view off this one about a face it sees on edge."};
constexpr Template detail_aim{"drawing_view.detail_looks_exactly_where",
                              "{name} ({id}) is a detail of {parent}, so it looks exactly where that view looks."};
constexpr Template detail_aim_hint{
    "drawing_view.detail_looks_exactly_where.hint",
    "Turn {parent} and the detail follows. To enlarge a different picture, remove this detail and make one off the "
    "view you want."};
constexpr Template detail_placed{
    "drawing_view.detail_view_placed_rather",
    "{name} ({id}) is a detail view, which is placed rather than projected - it has no offset and no section line of "
    "its own."};
constexpr Template detail_placed_hint{
    "drawing_view.detail_view_placed_rather.hint",
    "Send x and y to move it, or detail {example} to move or resize the window it enlarges. A detail of a section "
    "view shows that view's cut already."};
constexpr Template projected_aim{"drawing_view.projected_from_aim_place",
                                 "{name} ({id}) is projected from {parent}, so its aim and its place follow that view."};
constexpr Template projected_aim_hint{
    "drawing_view.projected_from_aim_place.hint",
    "Send offset to slide it further from or nearer to the view it is projected from. To aim it, turn that view "
    "instead; to set it free, remove it and place a new one with drawing.place_view."};
constexpr Template auxiliary_cut{"drawing_view.auxiliary_view_cut_built",
                                 "{name} ({id}) is an auxiliary view, and a cut on one is not built yet."};
constexpr Template auxiliary_cut_hint{"drawing_view.auxiliary_view_cut_built.hint",
                                      "Make a section off {parent} with drawing.section_view instead."};
constexpr Template base_offset{"drawing_view.projected_from_anything_offset",
                               "{name} ({id}) is not projected from anything, so it has no offset."};
constexpr Template base_offset_hint{
    "drawing_view.projected_from_anything_offset.hint",
    "Send x and y to move it - millimetres from the sheet's lower-left corner. offset is for a view made by "
    "drawing.project_view."};
constexpr Template base_section{"drawing_view.projected_from_anything_section",
                                "{name} ({id}) is not projected from anything, so it has no section line."};
constexpr Template base_section_hint{
    "drawing_view.projected_from_anything_section.hint",
    "A section is measured on the view it is cut from. Make one with drawing.section_view, which folds a cut child "
    "off this view."};
constexpr Template nothing_sent{"drawing_view.drawing_set_view_sent_nothing",
                                "drawing.set_view was sent with nothing to set."};
constexpr Template nothing_sent_hint{
    "drawing_view.drawing_set_view_sent_nothing.hint",
    "Send at least one of bodies, direction, x, y, offset, section, detail, auxiliary, broken, breakout, scale, "
    "hiddenLines or tangentEdges. Absent fields are left exactly as they are, so a retry is always safe."};

constexpr const char* settable_keys[] = {"bodies", "direction", "x",         "y",        "scale",
                                         "hiddenLines", "tangentEdges", "offset", "section", "detail",
                                         "auxiliary",   "broken",       "breakout"};
// A flat-pattern view refuses the first of these it is sent, null included.
constexpr const char* flat_pattern_refused_keys[] = {"direction", "hiddenLines", "tangentEdges",
                                                     "offset",    "section",     "detail",
                                                     "auxiliary", "broken",      "breakout"};

ViewAnswer set_refused(DrawingRefusal refusal) {
  ViewAnswer answer;
  answer.answer.refusal = std::move(refusal);
  return answer;
}

ViewAnswer set_refused(const Template& message, const Template& hint, json args = json::object(),
                      std::vector<std::string> entities = {}, ErrorCode code = ErrorCode::invalid_argument) {
  return set_refused(DrawingRefusal{code, message, hint, std::move(args), std::move(entities)});
}

// The refusals about the view itself: its name and id, its parent's id, the view as the entity.
ViewAnswer kind_refused(const doc::View& view, const Template& message, const Template& hint,
                           json extra = json::object()) {
  json args = {{"name", view.name}, {"id", view.id}, {"parent", view.parent}};
  args.update(extra);
  return set_refused(message, hint, std::move(args), {view.id});
}

// A setting read from its key: not sent, sent as null (where null clears it) or sent with a value.
template <typename T>
struct Sent {
  bool given = false;
  std::optional<T> value;
};

template <typename T>
std::optional<T> sent_value(const Sent<T>& sent) {
  return sent.given ? sent.value : std::nullopt;
}
template <typename T>
std::optional<std::optional<T>> sent_nullable(const Sent<T>& sent) {
  return sent.given ? std::optional<std::optional<T>>(sent.value) : std::nullopt;
}

// The whole command; it lives beside its sentences, whose names other parts of the library share.
ViewAnswer set_view_checked(doc::Document& document, const json& args, doc::StepOptions options,
                            const FaceReader& faces) {
  ResolvedEntity resolved = resolve_view_argument(document, args);
  if (resolved.refusal) return set_refused(std::move(*resolved.refusal));
  const doc::View* found = doc::find_drawing_view(document, resolved.id);
  const doc::Sheet* sheet = doc::find_sheet_of_view(document, resolved.id);
  if (found == nullptr || sheet == nullptr) {
    return set_refused(fold_left_sheet, fold_left_sheet_hint, {{"id", resolved.id}}, {resolved.id},
                   ErrorCode::unknown_entity);
  }
  const doc::View& view = *found;
  const ViewKind kind = view_kind(view);
  const doc::Drawing* drawing = doc::find_drawing_of_view(document, resolved.id);
  const doc::ProjectionAngle projection = drawing ? drawing->projection : doc::ProjectionAngle::first;

  if (kind == ViewKind::flat_pattern) {
    for (const char* key : flat_pattern_refused_keys) {
      if (argument_member(args, key)) return set_refused(flat_key, flat_key_hint, {{"key", key}}, {view.id});
    }
  }

  Sent<doc::ViewDirection> direction;
  if (const json* sent = argument_member(args, "direction")) {
    const std::string text = text_of(*sent);
    direction = {true, parse_view_direction(text)};
    if (!direction.value) return set_refused(bad_direction, bad_direction_hint, {{"text", text}});
  }

  ViewBodies bodies = read_view_bodies(document, args);
  if (bodies.refusal) return set_refused(std::move(*bodies.refusal));
  if (bodies.given && kind == ViewKind::flat_pattern) {
    if (bodies.ids.size() != 1) {
      return set_refused(flat_body_count, flat_body_count_hint, {{"count", bodies.ids.size()}}, {view.id});
    }
    if (ViewAnswer undevelopable = refuse_undevelopable(document, bodies.ids.front()); undevelopable.refused()) {
      return undevelopable;
    }
  }

  Sent<double> place[2];
  {
    double x = view.x;
    double y = view.y;
    if (auto refusal = read_view_position(args, PositionHint::base, x, y)) return set_refused(std::move(*refusal));
    if (argument_member(args, "x")) place[0] = {true, x};
    if (argument_member(args, "y")) place[1] = {true, y};
  }

  Sent<double> scale;
  if (const json* sent = argument_member(args, "scale")) {
    scale.given = true;
    if (!sent->is_null()) {
      if (!finite_number(*sent) || !(sent->get<double>() > 0.0)) {
        return set_refused(scale_not_positive, scale_not_positive_hint);
      }
      scale.value = sent->get<double>();
    }
  }

  Sent<bool> flags[2];
  const char* flag_keys[] = {"hiddenLines", "tangentEdges"};
  const Template* flag_refusals[][2] = {{&hidden_not_bool, &hidden_not_bool_hint},
                                        {&tangent_not_bool, &tangent_not_bool_hint}};
  for (int i = 0; i < 2; ++i) {
    const json* sent = argument_member(args, flag_keys[i]);
    if (sent == nullptr) continue;
    if (!sent->is_boolean()) return set_refused(*flag_refusals[i][0], *flag_refusals[i][1]);
    flags[i] = {true, sent->get<bool>()};
  }

  Sent<double> offset;
  if (const json* sent = argument_member(args, "offset")) {
    if (!finite_number(*sent) || !(sent->get<double>() > 0.0)) {
      return set_refused(offset_not_positive, offset_not_positive_hint);
    }
    offset = {true, sent->get<double>()};
  }

  Sent<double> section;
  if (const json* sent = argument_member(args, "section")) {
    section.given = true;
    if (!sent->is_null()) {
      if (!finite_number(*sent)) return set_refused(section_not_number, section_not_number_hint);
      section.value = sent->get<double>();
    }
  }

  BreakArgument broken = read_break_argument(args);
  if (broken.refusal) return set_refused(std::move(*broken.refusal));

  BreakoutArgument breakout = read_breakout_argument(args, view.breakout, [&] {
    const ViewBasis basis = view_basis_of(*sheet, view, projection);
    const std::vector<const kernel::Solid*> shapes = view_source_shapes(document, view);
    const auto extent = [&](const Vec3& axis) {
      const auto [low, high] = shapes_extent_along(shapes, axis);
      return high - low;
    };
    return breakout_size_from_extents(extent(basis.right), extent(basis.up), extent(basis.normal));
  });
  if (breakout.refusal) return set_refused(std::move(*breakout.refusal));

  if (broken.band) {
    if (auto refusal = check_new_break(*sheet, view, *broken.band)) return set_refused(std::move(*refusal));
  }
  if (breakout.breakout) {
    if (auto refusal = check_new_breakout(*sheet, view)) return set_refused(std::move(*refusal));
  }
  if (broken.band) {
    if (auto refusal = check_break_against_breakouts(*sheet, view, *broken.band)) return set_refused(std::move(*refusal));
  }

  const doc::View* parent = parent_view(*sheet, view);
  std::optional<doc::DetailWindow> window;
  if (const json* sent = argument_member(args, "detail")) {
    if (kind != ViewKind::detail) {
      return set_refused(no_window, no_window_hint, {{"name", view.name}, {"id", view.id}}, {view.id});
    }
    window = view.detail.value_or(doc::DetailWindow{});
    if (auto refusal = read_detail_window(*sent, parent ? parent->name : view.parent, *window)) {
      return set_refused(std::move(*refusal));
    }
  }

  std::optional<doc::AuxiliaryHinge> hinge;
  if (const json* sent = argument_member(args, "auxiliary")) {
    if (kind != ViewKind::auxiliary) {
      return set_refused(no_fold, no_fold_hint, {{"name", view.name}, {"id", view.id}}, {view.id});
    }
    const json* face = sent->is_object() ? argument_member(*sent, "face") : nullptr;
    if (face == nullptr) {
      return set_refused(auxiliary_not_face, auxiliary_not_face_hint,
                     {{"parent", view.parent}, {"example", "{face: \"fc:<body>.<face>\"}"}});
    }
    if (parent == nullptr || drawing == nullptr) {
      return set_refused(fold_left_sheet, fold_left_sheet_hint, {{"id", view.id}}, {view.id}, ErrorCode::unknown_entity);
    }
    HingeCheck check = check_auxiliary_face(document, *face, *parent, view_basis_of(*sheet, *parent, projection), faces);
    if (check.refusal) return set_refused(std::move(*check.refusal));
    if (check.face_refused) {
      ViewAnswer answer;
      answer.face_refused = true;
      return answer;
    }
    hinge = std::move(check.hinge);
  }

  if (kind == ViewKind::detail) {
    if (direction.given) return kind_refused(view, detail_aim, detail_aim_hint);
    if (offset.given || section.given) {
      return kind_refused(view, detail_placed, detail_placed_hint, {{"example", "{x, y, radius}"}});
    }
  }
  if (has_parent(view) && kind != ViewKind::detail) {
    if (place[0].given || place[1].given || direction.given) {
      return kind_refused(view, projected_aim, projected_aim_hint);
    }
    if (kind == ViewKind::auxiliary && section.given) return kind_refused(view, auxiliary_cut, auxiliary_cut_hint);
  } else if (!has_parent(view)) {
    if (offset.given) return kind_refused(view, base_offset, base_offset_hint);
    if (section.given) return kind_refused(view, base_section, base_section_hint);
  }

  if (std::none_of(std::begin(settable_keys), std::end(settable_keys),
                   [&](const char* key) { return argument_member(args, key) != nullptr; })) {
    return set_refused(nothing_sent, nothing_sent_hint);
  }

  // The view as this command would leave it: a break and a break-out, or a new kind, are judged
  // together on the result.
  doc::View after = view;
  if (direction.given) after.direction = *direction.value;
  if (section.given) after.section = section.value;
  if (broken.given) after.broken = broken.band;
  if (breakout.given) after.breakout = breakout.breakout;
  if (auto refusal = check_view_after_change(*sheet, after)) return set_refused(std::move(*refusal));

  const std::uint64_t number = view.number;
  const std::optional<std::vector<std::string>> body_list =
      bodies.given ? std::optional<std::vector<std::string>>(std::move(bodies.ids)) : std::nullopt;
  if (!doc::set_view(document, number, body_list, sent_value(direction), sent_value(place[0]), sent_value(place[1]),
                     sent_nullable(scale), sent_value(flags[0]), sent_value(offset), sent_nullable(section),
                     std::move(options), window, hinge, sent_nullable(Sent<doc::ViewBreak>{broken.given, broken.band}),
                     sent_nullable(Sent<doc::ViewBreakout>{breakout.given, breakout.breakout}),
                     sent_value(flags[1]))) {
    return set_refused(fold_left_sheet, fold_left_sheet_hint, {{"id", resolved.id}}, {resolved.id},
                   ErrorCode::unknown_entity);
  }
  return view_created(document, *doc::find_drawing_view(document, resolved.id));
}

}  // namespace view_settings_detail

ViewAnswer set_view(doc::Document& document, const json& args, doc::StepOptions options, const FaceReader& faces) {
  return view_settings_detail::set_view_checked(document, args, std::move(options), faces);
}

}  // namespace kelvo::drawing
