/*
 * Adds, changes and removes the dimensions of a drawing view, refusing bad input before the
 * document is touched. Adding and changing read the entities against the kind in force, check the
 * other fields, then hand everything to the document in one call. Adding has a stage of its own:
 * when a coordinate is absent, a trial dimension is drawn at candidate places, and where none is
 * clear, dimensions placed by default may be shifted out of the way on a copy of the sheet. The
 * shifts that work out travel with the new dimension.
 */
#include "drawing/dimension_edits.hpp"

#include "document/drawing_steps.hpp"
#include "drawing/dimension_arguments.hpp"
#include "drawing/dimension_kinds.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/dimension_tolerance.hpp"
#include "drawing/flat_view.hpp"
#include "drawing/mark_places.hpp"
#include "drawing/sheet_arrangement.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_marks.hpp"
#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {
namespace dimension_edits_detail {

using Template = MessageTemplate;

constexpr Template entities_required{
    "drawing_dimension.entities_required",
    "`entities` is required - name the {family, select, circular {one circular edge} angular {three corners (the apex "
    "first)} other {two corners}} to measure."};
// `{example}` is filled from the same argument list as the message, so a refusal with this pair
// has to carry both `family` and `example`.
constexpr Template entities_required_hint{
    "drawing_dimension.entities_required.hint",
    "e.g. {example}. query.view_geometry's vertices, edges and circles lists name what a view draws."};
constexpr Template nothing{
    "drawing_dimension.nothing_change_send_least",
    "Nothing to change - send at least one of kind, entities, x, y, tolerance, precision or dualUnits."};
constexpr Template nothing_hint{"drawing_dimension.nothing_change_send_least.hint",
                                "Absent fields are left exactly as they are, so a retry is always safe."};
// `stored` is either circular or other, so a stored angular dimension is worded as corners too,
// and `{count}` is what tells its three from a linear one's two.
constexpr Template family_change{
    "drawing_dimension.family_change_needs_entities",
    "{kind, select, angular {An angular} ordinate_x {An ordinate_x} ordinate_y {An ordinate_y} other {A {kind}}} "
    "dimension measures {family, select, circular {one circular edge} angular {three corners (the apex first)} other "
    "{two corners}}, and this one names {count} {stored, select, circular {edge} other {corners}} - send entities "
    "with the kind."};
constexpr Template family_change_hint{
    "drawing_dimension.family_change_needs_entities.hint",
    "e.g. '{'kind: \"{kind}\", entities: {example}'}'. The linear kinds (aligned, horizontal, vertical, ordinate_x, "
    "ordinate_y) convert among themselves with no entities, and so do radial and diameter; angular is a family of "
    "one."};

// The fields after the entities, which add and set check alike and refuse in this order.
struct DimensionFieldReads {
  ToleranceArgument tolerance;
  // Stays empty, with no refusal, both when precision was not sent and when null was sent;
  // set_dimension looks at the sent field to tell the two apart.
  PrecisionRead precision;
};

// Fills `read` as it goes and stops at the first refusal, so `read` can be relied on only when the
// result is empty.
std::optional<DrawingRefusal> check_dimension_fields(const DimensionFields& sent, DimensionFieldReads& read) {
  if (auto refusal = check_view_point(sent.x, "x")) return refusal;
  if (auto refusal = check_view_point(sent.y, "y")) return refusal;
  read.tolerance = check_tolerance(sent.tolerance);
  if (read.tolerance.refusal) return read.tolerance.refusal;
  if (sent.precision) read.precision = check_precision(*sent.precision);
  return read.precision.refusal;
}

// A dimension drawn on the view `bare` stands for, wherever the search tries its text.
MarkAt dimension_at_each_place(const SceneView& bare, doc::DrawingDimension& dimension, const ViewBasis& basis,
                               ReferenceResolver& resolver, std::string_view units) {
  // The captures are references and a string view, so what they refer to must outlive the returned
  // function. Each call also writes the tried point into the caller's dimension, which after a
  // search need not stand at the place the search chose.
  return [&bare, &dimension, &basis, &resolver, units](Vec2 p) {
    dimension.x = p.x;
    dimension.y = p.y;
    // A fresh copy for each try, so the marks of earlier tries do not pile up on the shared bare
    // view.
    SceneView drawn = bare;
    drawn.dimensions.push_back(dimension_mark(dimension, basis, resolver, units));
    return drawn;
  };
}

// What a search of one dimension's place reads beside the sheet it weighs: the same for every
// dimension placed on the view, the part drawn once for them all.
struct DimensionSearch {
  // The members are references bound by position where add_dimension builds this, so it must not
  // outlive that call, and reordering them means reordering the initializer.
  const doc::Document& document;
  const FaceReader& faces;
  const SceneView& bare;
  const ViewBasis& basis;
  ReferenceResolver& resolver;
  const OwnPicture& picture;

  // With `only_at` the search is held to that one place and `clear` tells whether it will do;
  // without it the search picks a place itself. Either way the tries overwrite the coordinates of
  // `dimension`.
  MarkPlace find(const doc::Sheet& sheet, const doc::View& view, doc::DrawingDimension& dimension,
                 std::optional<Vec2> only_at = std::nullopt) const {
    const MarkAt mark_at = dimension_at_each_place(bare, dimension, basis, resolver, document.units());
    MarkSearch search{sheet, view, InkOwner::Kind::dimension, mark_at, std::nullopt, std::nullopt, only_at, &resolver,
                      &picture};
    search.preferred_only = only_at.has_value();
    return find_mark_place(document, search, faces);
  }
};

// Room made for a dimension where no place was clear: its place, and where the dimensions placed
// by default that stood in its way go.
struct MadeRoom {
  Vec2 at;
  // What the document step applies, while `moved` is what the caller is told. The two grow
  // together, one entry for each dimension shifted.
  std::vector<doc::SheetItemMove> moves;
  std::vector<SheetItem> moved;
};

// The first of the places that would be clear, were the dimensions in their way placed again
// with the newcomer standing there, where each of those finds a clear place and the newcomer then
// stands clear among them; weighed on a copy of the sheet. None where no place does.
std::optional<MadeRoom> make_room(const DimensionSearch& searching, const doc::Sheet& sheet, doc::ViewNumber view,
                                  const doc::DrawingDimension& newcomer, const std::vector<RoomToMake>& room) {
  // Say a place is blocked by dimensions 4 and 7. The newcomer is stood there, 4 is lifted and
  // placed again, then 7 is placed with 4 already at its new spot, and last the newcomer is
  // weighed against both. The first place that passes is taken, so the order of `room` decides
  // between several.
  for (const RoomToMake& place : room) {
    // Copied anew for each place, so shifts tried for a failed place do not carry into the next
    // and the document's own sheet stays as it was.
    doc::Sheet trial = sheet;
    doc::View* on = trial.find_view(view);
    if (on == nullptr) return std::nullopt;
    doc::DrawingDimension coming = newcomer;
    // The newcomer is not in the document yet and has no number from it, so this one serves on the
    // trial sheet.
    coming.number = newcomer_number;
    coming.x = place.at.x;
    coming.y = place.at.y;
    on->dimensions.push_back(coming);
    MadeRoom made{place.at, {}, {}};
    for (const SheetRecord& record : place.in_the_way) {
      const auto stood = std::find_if(on->dimensions.begin(), on->dimensions.end(),
                                      [&](const doc::DrawingDimension& d) { return d.number == record.number; });
      // Leaving the loop early, here or below, keeps `moves` shorter than `in_the_way`, and the
      // size check after the loop takes that as this place having failed.
      if (stood == on->dimensions.end()) break;
      // The index and the copy are taken before the erase, which invalidates the iterator.
      const auto index = stood - on->dimensions.begin();
      doc::DrawingDimension moving = *stood;
      // Lifted off the sheet before its search, so its old mark does not count against it.
      on->dimensions.erase(stood);
      const MarkPlace found = searching.find(trial, *on, moving);
      if (!found.clear) break;
      // The tries leave `moving` at the last point drawn, so the found place has to be written
      // back.
      moving.x = found.at.x;
      moving.y = found.at.y;
      // Goes back at its old index, which keeps the order of the view's dimensions and leaves the
      // newcomer last, as the pop_back below relies on.
      on->dimensions.insert(on->dimensions.begin() + index, moving);
      made.moves.push_back({doc::EntityKind::dimension, moving.number, moving.x, moving.y});
      made.moved.push_back({record, "dimension"});
    }
    if (made.moves.size() != place.in_the_way.size()) continue;
    // Takes the newcomer off, so the final check weighs it against the shifted dimensions and not
    // against its own copy.
    on->dimensions.pop_back();
    if (searching.find(trial, *on, coming, place.at).clear) return made;
  }
  return std::nullopt;
}

}  // namespace dimension_edits_detail

using namespace dimension_edits_detail;

Answer<Placed<doc::DimensionNumber>> add_dimension(doc::Document& document, const AddDimension& request,
                                                   doc::StepOptions options,
                                                   const std::vector<std::string>& replay_unresolved,
                                                   const FaceReader& faces) {
  using Number = Placed<doc::DimensionNumber>;
  const DimensionFields& sent = request.fields;
  const doc::DrawingPlace<doc::View> place = document.drawings().locate<doc::View>(request.view.value);
  const doc::View* view = place.view;
  if (view == nullptr) return refuse<Number>(record_left(named_here_left::view));
  if (auto flat = refuse_on_flat_view(*view, "dimension")) return refuse<Number>(std::move(*flat));
  // Without a kind the request is read as aligned, which also settles the entities it must name:
  // two corners.
  const doc::DimensionKind measured = sent.kind.value_or(doc::DimensionKind::aligned);
  DimensionEntities entities = read_dimension_entities(document, sent.entities, measured, replay_unresolved);
  if (entities.refusal) return refuse<Number>(std::move(*entities.refusal));
  // The reader does not refuse absent entities, because set_dimension allows them, but a new
  // dimension has nothing to measure without them.
  if (!entities.given) {
    return refuse<Number>(DrawingRefusal{ErrorCode::invalid_argument,
                                         entities_required,
                                         entities_required_hint,
                                         {{"family", dimension_family_name(measured)},
                                          {"example", dimension_entities_example(measured)}},
                                         {}});
  }
  DimensionFieldReads fields;
  if (auto refusal = check_dimension_fields(sent, fields)) return refuse<Number>(std::move(*refusal));
  const bool dual = sent.dual_units.value_or(false);
  if (auto fit = refuse_fit_not_on_size(measured, fields.tolerance.value)) return refuse<Number>(std::move(*fit));
  if (auto angle = refuse_dual_units_on_angle(measured, dual)) return refuse<Number>(std::move(*angle));

  // A missing coordinate is 0 only for the moment: when either is absent, the search below
  // replaces the whole point.
  Vec2 at{sent.x.value_or(0.0), sent.y.value_or(0.0)};
  std::optional<PaperBox> caption_before;
  // True only when both are absent. With just x sent the search still runs, but no other dimension
  // is moved for the newcomer.
  const bool by_default = !sent.x && !sent.y;
  std::optional<MadeRoom> room;
  if (!sent.x || !sent.y) {
    // Read now, because after the step the sheet already holds the new dimension; placed_mark
    // takes it at the end.
    caption_before = printed_caption(document, *place.sheet, request.view, faces);
    // Copies the entities, tolerance and unresolved list, since the originals are moved into the
    // real dimension later. It carries every setting that was sent, so the search weighs the mark
    // with them.
    doc::DrawingDimension probe{.kind = measured,
                                .entities = entities.entities,
                                .tolerance = fields.tolerance.value,
                                .precision = fields.precision.value,
                                .dualUnits = dual,
                                .unresolved = entities.unresolved};
    const ViewBasis basis = view_basis_of(*place.sheet, *view, place.drawing->projection);
    ReferenceResolver resolver(document);
    const SceneView bare = bare_view(document, *place.sheet, *view);
    const MarkAt mark_at = dimension_at_each_place(bare, probe, basis, resolver, document.units());
    MarkSearch search{*place.sheet, *view, InkOwner::Kind::dimension, mark_at, sent.x, sent.y, std::nullopt, &resolver};
    // Where no place is clear, the dimensions placed by default on the view may move to make room
    // for one placed by default; a place someone gave stays.
    if (by_default) {
      // Limits the shifting to this view's own dimensions that are still marked as placed by
      // default. The lambda holds a pointer into the document, so it is used only before the step
      // changes anything.
      search.movable = [view](const SheetRecord& record) {
        return record.kind == doc::EntityKind::dimension &&
               std::any_of(view->dimensions.begin(), view->dimensions.end(), [&](const doc::DrawingDimension& d) {
                 return d.number == record.number && d.placedByDefault;
               });
      };
    }
    const MarkPlace found = find_mark_place(document, search, faces);
    // Taken even when it is not clear, so a crowded view still gets its dimension; make_room
    // replaces it if it succeeds.
    at = found.at;
    if (!found.clear && !found.room.empty()) {
      // Built only here, once a clear place has failed and there is room to try, and then shared
      // by the searches make_room runs.
      const OwnPicture picture = own_picture(document, *view, faces);
      room = make_room({document, faces, bare, basis, resolver, picture}, *place.sheet, request.view, probe, found.room);
      if (room) at = room->at;
    }
  }
  // The shifts are handed over together with the new dimension, so the document takes both in a
  // single call.
  doc::Placing placing{by_default, room ? room->moves : std::vector<doc::SheetItemMove>{}};
  const doc::DrawingDimension* made =
      doc::add_dimension(document, request.view, measured, std::move(entities.entities), at.x, at.y,
                         std::move(options), std::move(fields.tolerance.value), fields.precision.value, dual,
                         std::move(entities.unresolved), std::move(placing));
  if (made == nullptr) return refuse<Number>(record_left(named_here_left::view));
  return {placed_mark<doc::DrawingDimension>(document, doc::number_of(*made), caption_before, faces,
                                             room ? room->moved : std::vector<SheetItem>{}),
          std::nullopt};
}

Answer<Placed<doc::DimensionNumber>> set_dimension(doc::Document& document, const SetDimension& request,
                                                   doc::StepOptions options,
                                                   const std::vector<std::string>& replay_unresolved,
                                                   const FaceReader& faces) {
  using Number = Placed<doc::DimensionNumber>;
  const DimensionFields& sent = request.fields;
  const std::vector<std::string> named{doc::id_text(request.dimension)};
  const doc::DrawingDimension* stored =
      document.drawings().locate<doc::DrawingDimension>(request.dimension.value).item;
  if (stored == nullptr) return refuse<Number>(record_left(named_here_left::dimension, named));
  // The kind as it will be after the edit. The checks below judge that result, so stored values
  // count wherever nothing was sent.
  const doc::DimensionKind effective = sent.kind.value_or(stored->kind);
  DimensionEntities entities = read_dimension_entities(document, sent.entities, effective, replay_unresolved);
  if (entities.refusal) return refuse<Number>(std::move(*entities.refusal));
  DimensionFieldReads fields;
  if (auto refusal = check_dimension_fields(sent, fields)) return refuse<Number>(std::move(*refusal));
  const ToleranceArgument& tolerance = fields.tolerance;
  // A change of kind alone can therefore be refused because of the tolerance already stored.
  if (auto fit = refuse_fit_not_on_size(effective, tolerance.given ? tolerance.value : stored->tolerance)) {
    return refuse<Number>(std::move(*fit));
  }
  // Likewise, asking for an angular kind on a dimension stored with dual units is refused unless
  // dualUnits: false comes with it.
  if (auto angle = refuse_dual_units_on_angle(effective, sent.dual_units.value_or(stored->dualUnits))) {
    return refuse<Number>(std::move(*angle));
  }
  // Tests whether fields were sent, not what was read from them: a null precision reads as an
  // empty value yet is a real change, back to the default.
  if (!sent.kind && !entities.given && !sent.x && !sent.y && !tolerance.given && !sent.precision && !sent.dual_units) {
    return refuse<Number>(DrawingRefusal{ErrorCode::invalid_argument, nothing, nothing_hint, {}, {}});
  }
  // Entities that are kept must suit the new kind. Aligned to horizontal passes, as both measure
  // two corners; aligned to angular needs a third corner and is refused until entities are sent.
  if (sent.kind && !entities.given && dimension_family(effective) != dimension_family(stored->kind)) {
    return refuse<Number>(DrawingRefusal{ErrorCode::invalid_argument,
                                         family_change,
                                         family_change_hint,
                                         {{"kind", dimension_kind_name(effective)},
                                          {"family", dimension_family_name(effective)},
                                          {"count", stored->entities.size()},
                                          {"stored", is_radial_dimension(stored->kind) ? "circular" : "other"},
                                          {"example", dimension_entities_example(effective)}},
                                         {}});
  }

  std::optional<std::vector<std::string>> sent_entities;
  if (entities.given) sent_entities = std::move(entities.entities);
  // Two levels: the outer one empty means precision was not sent, while an outer one holding an
  // empty inner one means null was sent and the default comes back.
  std::optional<std::optional<std::int32_t>> sent_precision;
  if (sent.precision) sent_precision = fields.precision.value;
  // x and y go through as sent, with no search for a clear place, unlike in add_dimension.
  const bool changed = doc::set_dimension(
      document, request.dimension, sent.kind, std::move(sent_entities), sent.x, sent.y, std::move(options),
      tolerance.given ? std::optional(tolerance.value) : std::nullopt, sent_precision, sent.dual_units,
      std::move(entities.unresolved));
  if (!changed) return refuse<Number>(record_left(named_here_left::dimension, named));
  return {placed_on_sheet<doc::DrawingDimension>(document, request.dimension, faces), std::nullopt};
}

Answer<RemovedItem> remove_dimension(doc::Document& document, doc::DimensionNumber dimension,
                                          doc::StepOptions options) {
  const std::vector<std::string> named{doc::id_text(dimension)};
  const doc::DrawingPlace<doc::DrawingDimension> place =
      document.drawings().locate<doc::DrawingDimension>(dimension.value);
  if (!place) return refuse<RemovedItem>(record_left(named_here_left::dimension, named));
  // Collected before the removal, while the pointers in `place` still lead to the records that
  // held the dimension.
  const RemovedItem removed{doc::number_of(*place.view), doc::number_of(*place.sheet), doc::number_of(*place.drawing)};
  if (!doc::remove_dimension(document, dimension, std::move(options))) {
    return refuse<RemovedItem>(record_left(named_here_left::dimension, named));
  }
  return {removed, std::nullopt};
}

}  // namespace kelvo::drawing
