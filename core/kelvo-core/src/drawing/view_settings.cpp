/*
 * Applies a drawing.set_view request to one stored view, or answers with the first refusal met.
 * The request passes through a fixed chain of checks: plain values, breaks and break-outs, the
 * detail window and fold face, then settings the view's kind does not carry. What those steps
 * parse is collected in one Change, which the later steps and the final write read. Nothing is
 * written until the whole chain has passed, including a check on a copy of the view as it would
 * end up. The answer then reports the view with everything that moves with it.
 */
#include "drawing/view_settings.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "view_readers.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing/view_breaks.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_scale.hpp"
#include "drawing/vocabulary.hpp"
#include "shared_sentences.hpp"

namespace kelvo::drawing {
namespace view_settings_detail {

using Template = MessageTemplate;

// One sentence serves all the refused keys: `select` picks the reason by the value of `key`. The
// branch words have to match what refused_on_flat_pattern returns; a key without a branch, such as
// breakout, gets the `other` text.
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
constexpr Template flat_body_count{"drawing_view.flat_pattern_view_draws",
                                   "A flat-pattern view draws exactly one body, and {count} were named."};
constexpr Template flat_body_count_hint{
    "drawing_view.flat_pattern_view_draws.hint",
    "A blank is what ONE part is cut from. Place a second flat-pattern view for the second part; laying several "
    "blanks out on one piece of stock is nesting, which this does not do."};
// Only the hint lives here; read_values pairs it with the shared message kScaleNotPositive. The
// offset hint below is paired with kOffsetNotPositive in the same way.
constexpr Template scale_not_positive_hint{
    "drawing_refusal.scale_greater_zero.hint_6",
    "A scale is a positive number - the drawn length over the model length. Send null to go back to the sheet's own "
    "scale."};
constexpr Template offset_not_positive_hint{
    "drawing_view.offset_greater_zero.hint_3",
    "It is the distance in millimetres on the page from the view this one is projected from. Which way it goes is "
    "the side it was projected on."};
constexpr Template section_not_number{"drawing_view.section_number", "`section` is not a number."};
constexpr Template section_not_number_hint{
    "drawing_view.section_number.hint",
    "It is where the cut crosses the view this one is projected from, in that view's own millimetres. Send null to "
    "take the cut away and leave an ordinary projected view behind."};
constexpr Template no_window{"drawing_view.detail_view_window",
                             "{name} ({id}) is not a detail view, so it has no window."};
constexpr Template no_window_hint{
    "drawing_view.detail_view_window.hint",
    "A detail window is a circle on the view it enlarges. Make one with drawing.detail_view, which places an "
    "enlarged detail off this view."};
constexpr Template fold_left_sheet{"drawing_fold.view_left_sheet", "The view {id} is folded off left the sheet."};
constexpr Template fold_left_sheet_hint{"drawing_fold.view_left_sheet.hint", "Re-read query.drawings and try again."};
constexpr Template no_fold{"drawing_view.auxiliary_view_face_fold",
                           "{name} ({id}) is not an auxiliary view, so it has no face to fold about."};
constexpr Template no_fold_hint{
    "drawing_view.auxiliary_view_face_fold.hint",
    "Make one with drawing.auxiliary_view, which folds a view off this one about a face it sees on edge."};
// Sent through kind_refused, which fills {parent} with the parent's id, not its name.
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
constexpr Template projected_aim{
    "drawing_view.projected_from_aim_place",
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


ViewAnswer set_refused(DrawingRefusal refusal) {
  ViewAnswer answer;
  answer.refusal = std::move(refusal);
  return answer;
}

// Most refusals are about a bad argument, so that is the default code. A caller whose refusal is
// about something that cannot be found passes its own, as the fold_left_sheet one does with
// unknown_entity.
ViewAnswer set_refused(const Template& message, const Template& hint, MessageArguments args = {},
                       std::vector<std::string> entities = {}, ErrorCode code = ErrorCode::invalid_argument) {
  return set_refused(DrawingRefusal{code, message, hint, std::move(args), std::move(entities)});
}

// The refusals about the view itself: its name and id, its parent's id, the view as the entity.
ViewAnswer kind_refused(const doc::View& view, const Template& message, const Template& hint,
                        MessageArguments extra = {}) {
  // For a view without a parent, `parent` is an empty string, so the sentences for such views use
  // just {name} and {id}. `extra` carries slots beyond these three, such as `example`.
  MessageArguments args = {{"name", view.name}, {"id", doc::id_of(view)}, {"parent", parent_id(view)}};
  args.set_all(extra);
  return set_refused(message, hint, std::move(args), {doc::id_of(view)});
}

// The view being changed, where it is, and the settings sent, each checked.
struct Change {
  // These are references into the document and the request, so a Change must not outlive either.
  // Once doc::set_view has run, set_view_checked goes back to sent.view and looks the view up
  // again instead of reading through them.
  const doc::View& view;
  const doc::Sheet& sheet;
  ViewKind kind;
  doc::ProjectionAngle projection;
  bool in_drawing;
  const SetView& sent;

  // Empty until the read steps fill them. The order of those steps matters: read_break_settings
  // tests the band that read_values has already parsed into `broken`.
  BreakArgument broken;
  BreakoutArgument breakout;
  std::optional<doc::DetailWindow> window;
  std::optional<doc::AuxiliaryHinge> hinge;
};

// The first setting a flat-pattern view refuses, null included, in the order they are named.
const char* refused_on_flat_pattern(const SetView& sent) {
  // Each test asks whether the setting was sent, not what it holds, so a null section counts. The
  // order decides which key is named: offset and direction sent together are refused as direction.
  if (sent.direction) return "direction";
  if (sent.hidden_lines) return "hiddenLines";
  if (sent.tangent_edges) return "tangentEdges";
  if (sent.offset) return "offset";
  if (sent.section) return "section";
  if (sent.detail) return "detail";
  if (sent.auxiliary_face) return "auxiliary";
  if (sent.broken) return "broken";
  if (sent.breakout) return "breakout";
  return nullptr;
}

bool sends_anything(const SetView& sent) {
  // The view number is not counted, so a request that names a view and nothing else yields false.
  // A new setting has to be added here as well, or a request carrying it alone is refused as
  // empty.
  return sent.bodies || sent.direction || sent.x || sent.y || sent.scale || sent.hidden_lines || sent.tangent_edges ||
         sent.offset || sent.section || sent.detail || sent.auxiliary_face || sent.broken || sent.breakout;
}

// The values that need nothing but themselves and the view's kind, in the order they are checked.
std::optional<ViewAnswer> read_values(const doc::Document& document, Change& change) {
  const doc::View& view = change.view;
  const SetView& sent = change.sent;
  // This comes before any value is looked at, so a flat-pattern view sent an offset of -5 hears
  // that offset means nothing there, not that it must be positive.
  if (change.kind == ViewKind::flat_pattern) {
    if (const char* key = refused_on_flat_pattern(sent)) {
      return set_refused(flat_key, flat_key_hint, {{"key", key}}, {doc::id_of(view)});
    }
  }
  if (sent.bodies) {
    // The ids are checked before they are counted, so a flat-pattern view sent two bodies, one of
    // them refused by check_view_bodies, hears about that body and not about the count.
    if (auto refusal = check_view_bodies(document, *sent.bodies)) return set_refused(std::move(*refusal));
    if (change.kind == ViewKind::flat_pattern) {
      if (sent.bodies->size() != 1) {
        return set_refused(flat_body_count, flat_body_count_hint, {{"count", sent.bodies->size()}}, {doc::id_of(view)});
      }
      // front() relies on the size test above, which has turned away both an empty list and one
      // with several bodies.
      ViewAnswer undevelopable = refuse_undevelopable(document, sent.bodies->front());
      if (undevelopable.refused()) return undevelopable;
    }
  }
  if (auto refusal = check_view_position(sent.x, sent.y, PositionHint::base)) return set_refused(std::move(*refusal));
  // The scale has two layers: the outer one says it was sent, the inner one is empty for null,
  // which means going back to the sheet's scale and passes. Writing the test as a negation around
  // isfinite and > 0 refuses 0, -2, NaN and infinity alike.
  if (sent.scale && *sent.scale && !(std::isfinite(**sent.scale) && **sent.scale > 0.0)) {
    return set_refused(kScaleNotPositive, scale_not_positive_hint);
  }
  // What is left here is finite and positive, so this can fail only for a scale above
  // kMaxDrawingScale, which gets its own sentence.
  if (sent.scale && *sent.scale && !printable_scale(**sent.scale)) return set_refused(scale_past_print());
  // isfinite is needed beside the comparison because infinity is greater than zero.
  if (sent.offset && !(std::isfinite(*sent.offset) && *sent.offset > 0.0)) {
    return set_refused(kOffsetNotPositive, offset_not_positive_hint);
  }
  // A cut position may be zero or negative, since it is a coordinate in the parent view; it just
  // has to be finite. Null takes the cut away and passes.
  if (sent.section && *sent.section && !std::isfinite(**sent.section)) {
    return set_refused(section_not_number, section_not_number_hint);
  }
  // Kept in `change` because read_break_settings, the check on the result and the write all read
  // it later.
  change.broken = read_break_argument(sent.broken);
  if (change.broken.refusal) return set_refused(std::move(*change.broken.refusal));
  return std::nullopt;
}

// The break-out, and the break and break-out against the view's relatives as they are stored.
std::optional<ViewAnswer> read_break_settings(const doc::Document& document, Change& change) {
  const doc::View& view = change.view;
  // The size is handed over as a callback, so the view's shapes are gathered and measured only if
  // the reader asks for it.
  change.breakout = read_breakout_argument(change.sent.breakout, view.breakout, [&] {
    const ViewBasis basis = view_basis_of(change.sheet, view, change.projection);
    const std::vector<const kernel::Solid*> shapes = view_source_shapes(document, view);
    // The length the shapes cover along one axis: shapes reaching from 10 to 35 give 25. Taken
    // along right, up and normal, this yields the width, height and depth of the model as the view
    // sees it.
    const auto extent = [&](const Vec3& axis) {
      const auto [low, high] = shapes_extent_along(shapes, axis);
      return high - low;
    };
    return breakout_size_from_extents(extent(basis.right), extent(basis.up), extent(basis.normal));
  });
  if (change.breakout.refusal) return set_refused(std::move(*change.breakout.refusal));
  std::optional<DrawingRefusal> refusal;
  // Each check runs only while none before it has refused, so the first refusal is the one
  // reported. A break or break-out sent as empty, which removes the stored one, has nothing to
  // test and skips its checks.
  if (change.broken.band) refusal = check_new_break(change.sheet, view, *change.broken.band);
  if (!refusal && change.breakout.breakout) refusal = check_new_breakout(change.sheet, view);
  if (!refusal && change.broken.band) refusal = check_break_against_breakouts(change.sheet, view, *change.broken.band);
  if (refusal) return set_refused(std::move(*refusal));
  return std::nullopt;
}

// The window of a detail view and the face of an auxiliary view.
std::optional<ViewAnswer> read_window_and_hinge(const doc::Document& document, const FaceReader& faces, Change& change) {
  const doc::View& view = change.view;
  const doc::View* parent = parent_view(change.sheet, view);
  if (change.sent.detail) {
    if (change.kind != ViewKind::detail) {
      return set_refused(no_window, no_window_hint, {{"name", view.name}, {"id", doc::id_of(view)}}, {doc::id_of(view)});
    }
    // The change is applied on top of the stored window, so a part of it that apply_window_change
    // leaves alone keeps its present value. A detail view with no stored window starts from a
    // default one.
    change.window = view.detail.value_or(doc::DetailWindow{});
    // The refusal names the parent view. If the parent cannot be found on the sheet, its id stands
    // in for the name.
    if (auto refusal = apply_window_change(*change.sent.detail, parent ? parent->name : parent_id(view), *change.window)) {
      return set_refused(std::move(*refusal));
    }
  }
  if (!change.sent.auxiliary_face) return std::nullopt;
  if (change.kind != ViewKind::auxiliary) {
    return set_refused(no_fold, no_fold_hint, {{"name", view.name}, {"id", doc::id_of(view)}}, {doc::id_of(view)});
  }
  // parent_view gives null when the view has no parent or the parent is not on this sheet. The
  // face check below dereferences it, so this has to come first.
  if (parent == nullptr || !change.in_drawing) {
    return set_refused(fold_left_sheet, fold_left_sheet_hint, {{"id", doc::id_of(view)}}, {doc::id_of(view)},
                       ErrorCode::unknown_entity);
  }
  // The face is judged in the parent's basis, because the fold is made about a face that the
  // parent sees on edge.
  HingeCheck check = check_auxiliary_face(document, *change.sent.auxiliary_face, *parent,
                                          view_basis_of(change.sheet, *parent, change.projection), faces);
  if (check.refusal) return set_refused(std::move(*check.refusal));
  // Here `refusal` stays empty and the flag alone carries the outcome, so a caller that looks just
  // at `refusal` would miss it.
  if (check.face_refused) {
    ViewAnswer answer;
    answer.face_refused = true;
    return answer;
  }
  change.hinge = std::move(check.hinge);
  return std::nullopt;
}

// Aim, place, offset and cut sent to a view whose kind does not carry them.
std::optional<ViewAnswer> refuse_misplaced(const Change& change) {
  const doc::View& view = change.view;
  const SetView& sent = change.sent;
  // Details are handled before the general parent test because they have a parent too but follow
  // other rules: x and y move a detail, while on a projected view they are refused.
  if (change.kind == ViewKind::detail) {
    if (sent.direction) return kind_refused(view, detail_aim, detail_aim_hint);
    if (sent.offset || sent.section) {
      // The braces are passed in as an argument because braces inside a template mark a slot to
      // fill.
      return kind_refused(view, detail_placed, detail_placed_hint, {{"example", "{x, y, radius}"}});
    }
    return std::nullopt;
  }
  if (has_parent(view)) {
    // Such a view's place follows its parent, so offset is the setting that moves it and is let
    // through.
    if (sent.x || sent.y || sent.direction) return kind_refused(view, projected_aim, projected_aim_hint);
    // The test is whether section was sent, so a null section is refused on an auxiliary view as
    // well.
    if (change.kind == ViewKind::auxiliary && sent.section) {
      return kind_refused(view, auxiliary_cut, auxiliary_cut_hint);
    }
    return std::nullopt;
  }
  // Left over are views with no parent. A flat-pattern view does not get here with offset or
  // section, as read_values has already refused both.
  if (sent.offset) return kind_refused(view, base_offset, base_offset_hint);
  if (sent.section) return kind_refused(view, base_section, base_section_hint);
  return std::nullopt;
}

// The view and everything whose place follows it: the views made from it at any depth, and every
// dimension, annotation and symbol on any of them.
std::vector<SheetRecord> moved_with(const doc::Document& document, doc::ViewNumber view) {
  const doc::DrawingPlace<doc::View> place = document.drawings().locate<doc::View>(view.value);
  if (!place) return {};
  // This list is both the work queue and the result. With B made from A and C from B it grows from
  // [A] to [A, B] to [A, B, C]. The loop goes by index because push_back may reallocate and would
  // invalidate an iterator.
  std::vector<doc::ViewNumber> views{view};
  for (std::size_t next = 0; next < views.size(); ++next) {
    for (const doc::View& child : place.sheet->views) {
      // The search of `views` keeps each view in the list once, and it also ends the walk if the
      // parent links ever form a ring.
      if (child.parent == views[next] && std::find(views.begin(), views.end(), doc::number_of(child)) == views.end()) {
        views.push_back(doc::number_of(child));
      }
    }
  }
  std::vector<SheetRecord> records;
  for (const doc::ViewNumber number : views) {
    // The dereference holds because each number came from this same sheet: the first through
    // locate, the others from its list of views.
    const doc::View& moved = *place.sheet->find_view(number);
    // The view's own record goes in ahead of those of its marks, and a parent's group goes ahead
    // of its children's.
    records.push_back(sheet_record(moved));
    for (const doc::DrawingDimension& mark : moved.dimensions) records.push_back(sheet_record(mark));
    for (const doc::Annotation& mark : moved.annotations) records.push_back(sheet_record(mark));
    for (const doc::GdtSymbol& mark : moved.gdt) records.push_back(sheet_record(mark));
  }
  return records;
}

// The whole command; it lives beside its sentences, whose names other parts of the library share.
ViewAnswer set_view_checked(doc::Document& document, const SetView& sent, doc::StepOptions options,
                            const FaceReader& faces) {
  const doc::DrawingPlace<doc::View> place = document.drawings().locate<doc::View>(sent.view.value);
  if (!place) return set_refused(record_left(named_here_left::view));
  Change change{.view = *place.view,
                .sheet = *place.sheet,
                .kind = view_kind(*place.view),
                .projection = place.drawing->projection,
                .in_drawing = true,
                .sent = sent};
  // These four steps run in this order because later ones use what earlier ones parsed, and
  // because the first refusal is the answer. A bad number is therefore reported before a setting
  // that does not belong on this kind of view.
  if (auto refused = read_values(document, change)) return std::move(*refused);
  if (auto refused = read_break_settings(document, change)) return std::move(*refused);
  if (auto refused = read_window_and_hinge(document, faces, change)) return std::move(*refused);
  if (auto refused = refuse_misplaced(change)) return std::move(*refused);
  // A request that names a view and nothing else stops here instead of going on to a write with
  // nothing in it.
  if (!sends_anything(sent)) return set_refused(nothing_sent, nothing_sent_hint);

  // The view as this command would leave it: a break and a break-out, or a new kind, are judged
  // together on the result.
  doc::View after = change.view;
  if (sent.direction) after.direction = *sent.direction;
  // The inner value is assigned as it is, so a null section clears the cut on the copy.
  if (sent.section) after.section = *sent.section;
  // `given` separates not sent from sent as null: when it is set and the band is empty, the break
  // is removed from the copy.
  if (change.broken.given) after.broken = change.broken.band;
  if (change.breakout.given) after.breakout = change.breakout.breakout;
  if (auto refusal = check_view_after_change(change.sheet, after)) return set_refused(std::move(*refusal));

  const auto nullable = [](bool given, const auto& value) {
    return given ? std::optional(value) : std::nullopt;
  };
  doc::ViewChange written{.bodies = sent.bodies,
                          .direction = sent.direction,
                          .x = sent.x,
                          .y = sent.y,
                          .scale = sent.scale,
                          .hiddenLines = sent.hidden_lines,
                          .tangentEdges = sent.tangent_edges,
                          .offset = sent.offset,
                          .section = sent.section,
                          .detail = change.window,
                          .auxiliary = change.hinge,
                          .broken = nullable(change.broken.given, change.broken.band),
                          .breakout = nullable(change.breakout.given, change.breakout.breakout)};
  // A false result is answered like a view that was not found at the start. `written` and
  // `options` have been moved from and must not be used after this call.
  if (!doc::set_view(document, doc::number_of(change.view), std::move(written), std::move(options))) {
    return set_refused(record_left(named_here_left::view));
  }
  ViewAnswer answer;
  answer.view = sent.view;
  // moved_with runs after the write and looks the view up again, so its records are made from the
  // changed document.
  report_view(document, answer, moved_with(document, sent.view), faces);
  return answer;
}

}  // namespace view_settings_detail

ViewAnswer set_view(doc::Document& document, const SetView& request, doc::StepOptions options,
                    const FaceReader& faces) {
  return view_settings_detail::set_view_checked(document, request, std::move(options), faces);
}

}  // namespace kelvo::drawing
