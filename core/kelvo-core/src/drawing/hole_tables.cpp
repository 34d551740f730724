/*
 * Gives holes their tags by size, and puts a hole table on a view or changes one already there.
 * Both edits check what was sent before the one call that changes the document, so a refused
 * argument leaves it untouched. Inserting also has to settle a place: a coordinate left out is
 * found by arranging a draft of the sheet, and whatever has to move for it goes into the same
 * step. Changing a table passes on just the fields sent and rearranges nothing.
 */
#include "drawing/hole_tables.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "document/drawing_steps.hpp"
#include "drawing/callouts.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/flat_view.hpp"
#include "drawing/sheet_arrangement.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing/table_readers.hpp"
#include "drawing/view_room.hpp"
#include "drawing/vocabulary.hpp"
#include "kelvo/entity_id.hpp"
#include "shared_sentences.hpp"

namespace kelvo::drawing {
namespace hole_tables_detail {

using Template = MessageTemplate;

constexpr Template origin_missing{"drawing_hole_table.origin_required_name_corner",
                                  "`origin` is required - name the corner every hole is measured from."};
constexpr Template origin_missing_hint{
    "drawing_hole_table.origin_required_name_corner.hint",
    "e.g. \"vx:1.0\". query.view_geometry's vertices list names every corner the view draws; a fixture plate's "
    "chart is usually measured from its lower-left corner."};
// Goes with text that is no entity id, or an id of something other than a vertex;
// unknown_corner_hint is for a vertex id that finds no corner.
constexpr Template not_corner_hint{
    "drawing_annotation.corner_id.hint_drawing_hole_table",
    "A hole table measures every hole from one corner of the part - \"vx:<body>.<n>\", e.g. \"vx:1.0\". "
    "query.view_geometry's vertices list names every corner a view draws, with where each lands."};
constexpr Template unknown_corner_hint{
    "entity.unknown_corner.hint_4",
    "Name a corner of a body this document holds. A hole table whose origin corner is removed LATER is kept and "
    "marked dangling; one that never existed is a typo."};
constexpr Template nothing{"drawing_hole_table.nothing_change_send_least",
                           "Nothing to change - send at least one of origin, x, y or direction."};
constexpr Template nothing_hint{"drawing_hole_table.nothing_change_send_least.hint",
                                "Absent fields are left exactly as they are, so a retry is always safe."};

}  // namespace hole_tables_detail

using namespace hole_tables_detail;

// Counts like spreadsheet columns: 0 is A, 25 is Z, 26 is AA. There is no zero digit, hence the n
// - 1 in both the remainder and the division. For k = 27, n = 28 gives B and leaves 1, which gives
// A in front: AB.
std::string hole_tag_letters(std::uint64_t k) {
  std::string letters;
  // k + 1 cannot overflow a count of sizes held in memory.
  for (std::uint64_t n = k + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), char('A' + (n - 1) % 26));
  return letters;
}

// One letter per size in the order sizes are first met, then a running number within the size.
// Holes reading ⌀5, ⌀8, ⌀5 become A1, B1, A2, so reordering the holes can change their tags.
std::vector<std::string> hole_tags(std::span<const ViewHole> holes) {
  std::vector<std::pair<std::string, std::uint64_t>> sizes;
  std::vector<std::string> tags;
  tags.reserve(holes.size());
  for (const ViewHole& hole : holes) {
    // Sizes are the same only when their countless words match exactly. The list stays in order of
    // first meeting because a size's position in it becomes its letter.
    auto size = std::find_if(sizes.begin(), sizes.end(), [&](const auto& met) { return met.first == hole.single_text; });
    // Inserting may move the vector's storage, so the iterator is taken from the result. The count
    // starts at 0 because the next line adds this hole.
    if (size == sizes.end()) size = sizes.insert(sizes.end(), {hole.single_text, 0});
    ++size->second;
    tags.push_back(hole_tag_letters(static_cast<std::uint64_t>(size - sizes.begin())) + std::to_string(size->second));
  }
  return tags;
}

// `origin`: a corner "vx:<body>.<n>" that resolves now.
std::optional<DrawingRefusal> check_hole_table_origin(const doc::Document& document, const std::string& text) {
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(text);
  if (!parsed || parsed->kind != doc::EntityKind::vertex) {
    std::vector<std::string> entities;
    // Text that does not parse is quoted in the message but not listed as an entity, since it
    // names none.
    if (parsed) entities.push_back(text);
    return DrawingRefusal{ErrorCode::invalid_argument, kNotCornerId, not_corner_hint, {{"id", text}}, entities};
  }
  if (!resolve_corner(document, text)) {
    return DrawingRefusal{ErrorCode::unknown_entity, kUnknownCorner, unknown_corner_hint, {{"id", text}}, {text}};
  }
  return std::nullopt;
}

// Refusals come in a fixed order: the view, a flat view, a missing origin, a bad origin, then a
// bad place.
Answer<Placed<doc::HoleTableNumber>> insert_hole_table(doc::Document& document, const InsertHoleTable& request,
                                                       doc::StepOptions options, const FaceReader& faces) {
  using Number = Placed<doc::HoleTableNumber>;
  const doc::DrawingPlace<doc::View> place = document.drawings().locate<doc::View>(request.view.value);
  if (!place) return refuse<Number>(record_left(named_here_left::view));
  if (std::optional<DrawingRefusal> flat = refuse_on_flat_view(*place.view, "hole table")) return refuse<Number>(*flat);
  if (!request.origin) {
    return refuse<Number>(DrawingRefusal{ErrorCode::invalid_argument, origin_missing, origin_missing_hint, {}, {}});
  }
  if (auto refusal = check_hole_table_origin(document, *request.origin)) return refuse<Number>(std::move(*refusal));
  if (auto refusal = check_table_place(request.place)) return refuse<Number>(std::move(*refusal));
  const doc::TableGrowth growth = request.direction.value_or(doc::TableGrowth::down);
  // The starting place. It is final when both coordinates were sent, and otherwise only where the
  // arrangement begins.
  const TableOrigin preferred = view_table_origin(request.place, growth, place.sheet->height);
  // Weighed on a draft of the sheet, so that it keeps off its view's marks as well as its picture,
  // and the charts and views placed by default before it may move to make room.
  Arrangement arranged;
  arranged.at = {preferred.x, preferred.y};
  // One absent coordinate is enough to arrange the sheet; the one that was sent is handed over
  // with the gap, as with x given and y empty.
  if (!request.place.x || !request.place.y) {
    // Stands in for the table on the draft alone; the document gets its own table in the insert
    // below.
    const doc::HoleTable probe{.origin = *request.origin, .x = preferred.x, .y = preferred.y, .direction = growth};
    arranged = arrange_sheet(document, with_newcomer(*place.sheet, request.view, probe),
                             {doc::EntityKind::hole_table, request.place.x, request.place.y}, faces);
  }
  // Marked as placed by default only when neither coordinate was sent, so a table given just an x
  // is not. The moves travel with the insert to keep the whole change in one step.
  const doc::HoleTable* table = doc::insert_hole_table(
      document, request.view, *request.origin, arranged.at.x, arranged.at.y, growth, std::move(options),
      {.byDefault = !request.place.x && !request.place.y, .moves = arranged.moves});
  if (table == nullptr) return refuse<Number>(record_left(named_here_left::view));
  // The answer is read back by the new table's number after the step, so it describes the sheet
  // with the moves already made.
  return {placed_moving<doc::HoleTable>(document, doc::number_of(*table), arranged.moved, arranged.fits_at_scale, faces),
          std::nullopt};
}

Answer<Placed<doc::HoleTableNumber>> set_hole_table(doc::Document& document, const SetHoleTable& request,
                                                    doc::StepOptions options, const FaceReader& faces) {
  using Number = Placed<doc::HoleTableNumber>;
  // An absent origin is no fault here, unlike on insert: it means the table keeps the one it has.
  if (request.origin) {
    if (auto refusal = check_hole_table_origin(document, *request.origin)) return refuse<Number>(std::move(*refusal));
  }
  if (auto refusal = check_table_place(request.place)) return refuse<Number>(std::move(*refusal));
  // Comes after the checks above, which absent fields pass. A direction alone is enough to count
  // as a change.
  if (!request.origin && !request.place.x && !request.place.y && !request.direction) {
    return refuse<Number>(DrawingRefusal{ErrorCode::invalid_argument, nothing, nothing_hint, {}, {}});
  }
  // The table is not looked up beforehand, so a bad origin or place is reported before an unknown
  // table. Empty fields are passed on as they are, and a false result is answered as a table that
  // is not there.
  if (!doc::set_hole_table(document, request.table, request.origin, request.place.x, request.place.y,
                           request.direction, std::move(options))) {
    return refuse<Number>(record_left(named_here_left::hole_table, {doc::id_text(request.table)}));
  }
  return {placed_on_sheet<doc::HoleTable>(document, request.table, faces), std::nullopt};
}

}  // namespace kelvo::drawing
