#include "document/drawing_steps.hpp"
#include "drawing/drawing_arguments.hpp"
#include "drawing/drawing_json.hpp"
#include "drawing/table_edits.hpp"
#include "drawing/table_readers.hpp"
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

DrawingAnswer bend_table_reply(const doc::Document& document, const doc::BendTable& table) {
  return view_table_answer(document, doc::find_view_of_bend_table(document, doc::id_of(table)), bend_table_to_json(table), "bendTable", doc::id_of(table));
}

}  // namespace bend_table_edits_detail

DrawingAnswer insert_bend_table(doc::Document& document, const json& args, doc::StepOptions options) {
  using namespace bend_table_edits_detail;
  ResolvedEntity resolved = resolve_view_argument(document, args);
  if (resolved.refusal) return refused(std::move(*resolved.refusal));
  const doc::View* view = doc::find_drawing_view(document, resolved.id);
  if (view != nullptr && !view->flatPattern) {
    return refused(
        DrawingRefusal{ErrorCode::invalid_argument, not_flat, not_flat_hint, {{"id", resolved.id}}, {resolved.id}});
  }
  const doc::Sheet* sheet = doc::find_sheet_of_view(document, resolved.id);
  const double sheet_height = sheet ? sheet->height : 0.0;
  const auto direction = read_bend_table_direction(args);
  if (direction.refusal) return refused(*direction.refusal);
  const TablePosition position = read_table_position(args);
  if (position.refusal) return refused(*position.refusal);
  const doc::TableGrowth growth = direction.value.value_or(doc::TableGrowth::down);
  const TableOrigin at = view_table_origin(position, growth, sheet_height);
  const doc::BendTable* table = doc::insert_bend_table(document, resolved.number, at.x, at.y, growth, std::move(options));
  if (table == nullptr) return refused(record_left(named_here_left::view));
  return bend_table_reply(document, *table);
}

DrawingAnswer set_bend_table(doc::Document& document, const json& args, doc::StepOptions options) {
  using namespace bend_table_edits_detail;
  ResolvedEntity resolved = resolve_bend_table_argument(document, args);
  if (resolved.refusal) return refused(std::move(*resolved.refusal));
  const auto direction = read_bend_table_direction(args);
  if (direction.refusal) return refused(*direction.refusal);
  const TablePosition position = read_table_position(args);
  if (position.refusal) return refused(*position.refusal);
  if (!position.x && !position.y && !direction.value) {
    return refused(DrawingRefusal{ErrorCode::invalid_argument, nothing, nothing_hint, {}, {}});
  }
  if (!doc::set_bend_table(document, resolved.number, position.x, position.y, direction.value, std::move(options))) {
    return refused(record_left(named_here_left::bend_table, {resolved.id}));
  }
  return bend_table_reply(document, *doc::find_bend_table(document, resolved.id));
}

DrawingAnswer remove_bend_table(doc::Document& document, const json& args, doc::StepOptions options) {
  using namespace bend_table_edits_detail;
  ResolvedEntity resolved = resolve_bend_table_argument(document, args);
  if (resolved.refusal) return refused(std::move(*resolved.refusal));
  const doc::View* view = doc::find_view_of_bend_table(document, resolved.id);
  const std::string view_id = view ? doc::id_of(*view) : "";
  const json drawing_id = drawing_changed_for_view(document, view_id);
  if (!doc::remove_bend_table(document, resolved.number, std::move(options))) return refused(record_left(named_here_left::bend_table, {resolved.id}));
  DrawingAnswer answer;
  answer.result = {{"bendTable", resolved.id}, {"view", view_id.empty() ? json(nullptr) : json(view_id)}};
  answer.drawing_id = drawing_id;
  return answer;
}

}  // namespace kelvo::drawing
