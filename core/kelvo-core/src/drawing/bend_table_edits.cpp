/*
 * Puts a bend table on a flat-pattern view, and later moves it or turns its growth direction. Both
 * functions test the request first and run the document step after that, so a request those tests
 * refuse never reaches the step. An insertion finds the view, works out a preferred origin, has
 * the sheet arranged when a coordinate was left open, and hands the position and the resulting
 * moves to one step. The answer holds either the placed table or a refusal.
 */
#include "document/drawing_steps.hpp"
#include "drawing/sheet_arrangement.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing/table_edits.hpp"
#include "drawing/table_readers.hpp"
#include "drawing/view_room.hpp"
#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {
namespace bend_table_edits_detail {

using Template = MessageTemplate;

constexpr Template not_flat{"drawing_bend_table.view_flat_pattern_view",
                            "View {id} is not a flat-pattern view, so it has no bends to chart."};
constexpr Template not_flat_hint{
    "drawing_bend_table.view_flat_pattern_view.hint",
    "A bend table lists the bends of the blank a sheet-metal part is cut from. Place a flat pattern with "
    "drawing.flat_pattern_view and insert the table on that."};
constexpr Template nothing{"drawing_bend_table.nothing_change_send_least",
                           "Nothing to change - send at least one of x, y or direction."};
constexpr Template nothing_hint{"drawing_bend_table.nothing_change_send_least.hint",
                                "Absent fields are left exactly as they are, so a retry is always safe."};

}  // namespace bend_table_edits_detail

Answer<Placed<doc::BendTableNumber>> insert_bend_table(doc::Document& document, const InsertBendTable& request,
                                                       doc::StepOptions options, const FaceReader& faces) {
  using namespace bend_table_edits_detail;
  using Number = Placed<doc::BendTableNumber>;
  const doc::DrawingPlace<doc::View> place = document.drawings().locate<doc::View>(request.view.value);
  if (!place) return refuse<Number>(record_left(named_here_left::view));
  if (!place.view->flatPattern) {
    const std::string id = doc::id_text(request.view);
    // The id goes in twice: once to fill {id} in the message, once as the entity the refusal is
    // about.
    return refuse<Number>(DrawingRefusal{ErrorCode::invalid_argument, not_flat, not_flat_hint, {{"id", id}}, {id}});
  }
  if (auto refusal = check_table_place(request.place)) return refuse<Number>(std::move(*refusal));
  const doc::TableGrowth growth = request.direction.value_or(doc::TableGrowth::down);
  const TableOrigin preferred = view_table_origin(request.place, growth, place.sheet->height);
  // With both coordinates given, the preferred origin stands and no arranging is done, so the
  // table lands exactly where it was asked for.
  Arrangement arranged;
  arranged.at = {preferred.x, preferred.y};
  // One missing coordinate is enough to arrange. The request's own optionals are passed on, not
  // the preferred values, so the arrangement can tell a coordinate that was sent from one that was
  // filled in. The probe stands in for the table, which is not in the document yet.
  if (!request.place.x || !request.place.y) {
    const doc::BendTable probe{.x = preferred.x, .y = preferred.y, .direction = growth};
    arranged = arrange_sheet(document, with_newcomer(*place.sheet, request.view, probe),
                             {doc::EntityKind::bend_table, request.place.x, request.place.y}, faces);
  }
  // byDefault needs both coordinates absent: a request with x = 40 and no y is arranged above, yet
  // is not recorded as placed by default. The moves of other items travel in the same step as the
  // insertion.
  const doc::BendTable* table =
      doc::insert_bend_table(document, request.view, arranged.at.x, arranged.at.y, growth, std::move(options),
                             {.byDefault = !request.place.x && !request.place.y, .moves = arranged.moves});
  if (table == nullptr) return refuse<Number>(record_left(named_here_left::view));
  return {placed_moving<doc::BendTable>(document, doc::number_of(*table), arranged.moved, arranged.fits_at_scale, faces),
          std::nullopt};
}

Answer<Placed<doc::BendTableNumber>> set_bend_table(doc::Document& document, const SetBendTable& request,
                                                    doc::StepOptions options, const FaceReader& faces) {
  using namespace bend_table_edits_detail;
  using Number = Placed<doc::BendTableNumber>;
  if (auto refusal = check_table_place(request.place)) return refuse<Number>(std::move(*refusal));
  // Tested before the step, so an empty request is refused instead of becoming a step that changes
  // nothing.
  if (!request.place.x && !request.place.y && !request.direction) {
    return refuse<Number>(DrawingRefusal{ErrorCode::invalid_argument, nothing, nothing_hint, {}, {}});
  }
  // Absent fields are passed on as empty optionals. A false result is answered as the table no
  // longer being there, naming its id.
  if (!doc::set_bend_table(document, request.table, request.place.x, request.place.y, request.direction,
                           std::move(options))) {
    return refuse<Number>(record_left(named_here_left::bend_table, {doc::id_text(request.table)}));
  }
  return {placed_on_sheet<doc::BendTable>(document, request.table, faces), std::nullopt};
}

}  // namespace kelvo::drawing
