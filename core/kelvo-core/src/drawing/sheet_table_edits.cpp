#include <numeric>

#include "document/drawing_steps.hpp"
#include "drawing/drawing_arguments.hpp"
#include "drawing/drawing_json.hpp"
#include "drawing/sheet_tables.hpp"
#include "drawing/table_edits.hpp"
#include "drawing/table_readers.hpp"

namespace kelvo::drawing {
namespace sheet_table_edits_detail {

using Template = MessageTemplate;

constexpr Template bom_nothing{"drawing_bom.drawing_set_bom_sent_nothing",
                               "drawing.set_bom was sent with nothing to set."};
constexpr Template bom_nothing_hint{
    "drawing_bom.drawing_set_bom_sent_nothing.hint",
    "Send at least one of x, y, mode, direction or columns. Absent fields are left exactly as they are, so a retry "
    "is always safe."};
constexpr Template revision_nothing{"drawing_revision_table.drawing_set_revision_table_sent_nothing",
                                    "drawing.set_revision_table was sent with nothing to set."};
constexpr Template revision_nothing_hint{
    "drawing_revision_table.drawing_set_revision_table_sent_nothing.hint",
    "Send at least one of x, y, direction or rows. Absent fields are left exactly as they are, so a retry is always "
    "safe; rows replaces the whole list when sent, and an empty list clears the block."};

constexpr Template already_present{"title_block.already_present", "{sheet} already has a title block, {id}."};
constexpr Template already_present_hint{
    "title_block.already_present.hint",
    "A sheet carries exactly one. Change it with drawing.set_title_block, or take it off with "
    "drawing.remove_title_block first."};
constexpr Template block_nothing{"drawing_title_block.nothing_to_set",
                                 "drawing.set_title_block was sent with nothing to set."};
constexpr Template block_nothing_hint{
    "drawing_title_block.nothing_to_set.hint",
    "Send at least one of x, y or a word in fields. Absent fields are left exactly as they are, so a retry is always "
    "safe; a word sent as the empty string is cleared. fields is '{company?, drawn?, checked?, approved?, date?}' - "
    "each a string, the empty string clearing it, date a calendar date as YYYY-MM-DD. Every other cell of the block "
    "is derived from the document and cannot be sent."};

DrawingAnswer refused(const Template& message, const Template& hint) {
  return refused(DrawingRefusal{ErrorCode::invalid_argument, message, hint, {}, {}});
}

// The first refusal of any of the readers, in the order given.
template <typename... Read>
std::optional<DrawingRefusal> first_refusal(const Read&... read) {
  std::optional<DrawingRefusal> found;
  ((found = found ? found : read.refusal), ...);
  return found;
}

// The y a sheet table takes when none is sent: on the title block's room going up, under the
// top margin going down.
double default_sheet_table_y(const doc::Sheet& sheet, doc::TableGrowth direction) {
  if (direction == doc::TableGrowth::up) return title_block_height() + table_margin;
  return sheet.height - table_margin - table_row_height();
}

// The table's JSON with the ids of the table, its sheet and that sheet's drawing; the drawing
// is also what the change is reported for.
DrawingAnswer sheet_table_reply(const doc::Document& document, json table, const char* id_key, const doc::Sheet* sheet) {
  DrawingAnswer answer;
  answer.drawing_id = sheet ? drawing_changed_for_sheet(document, doc::id_of(*sheet)) : json(nullptr);
  table[id_key] = table["id"];
  table["sheet"] = id_or_null(sheet);
  table["drawing"] = answer.drawing_id;
  answer.result = std::move(table);
  return answer;
}

// What a remove answers, from the ids looked up before the table went.
DrawingAnswer removed_reply(const doc::Document& document, const char* id_key, const std::string& id,
                            const doc::Sheet* sheet) {
  const doc::Drawing* drawing = sheet ? doc::find_drawing_of_sheet(document, doc::id_of(*sheet)) : nullptr;
  DrawingAnswer answer;
  answer.result = {{id_key, id}, {"sheet", sheet ? doc::id_of(*sheet) : ""}, {"drawing", drawing ? doc::id_of(*drawing) : ""}};
  answer.drawing_id = drawing ? doc::id_of(*drawing) : "";
  return answer;
}

// The block's JSON with the ids of the block, its sheet and that sheet's drawing.
DrawingAnswer title_block_reply(const doc::Document& document, const doc::TitleBlock& block) {
  const doc::Sheet* sheet = doc::find_sheet_of_title_block(document, doc::id_of(block));
  const doc::Drawing* drawing = sheet ? doc::find_drawing_of_sheet(document, doc::id_of(*sheet)) : nullptr;
  DrawingAnswer answer;
  answer.result = sheet && drawing ? title_block_json(document, *drawing, *sheet, block) : json::object();
  answer.result["block"] = doc::id_of(block);
  answer.result["sheet"] = id_or_null(sheet);
  answer.result["drawing"] = id_or_null(drawing);
  answer.drawing_id = id_or_null(drawing);
  return answer;
}

}  // namespace sheet_table_edits_detail

using namespace sheet_table_edits_detail;

DrawingAnswer insert_bom(doc::Document& document, const json& args, doc::StepOptions options) {
  ResolvedEntity resolved = resolve_sheet_argument(document, args);
  if (resolved.refusal) return refused(std::move(*resolved.refusal));
  const auto mode = read_bom_mode(args);
  const auto direction = read_bom_direction(args);
  auto columns = read_bom_columns(args);
  const TablePosition position = read_table_position(args);
  if (auto refusal = first_refusal(mode, direction, columns, position)) return refused(std::move(*refusal));

  const doc::Sheet& sheet = *doc::find_sheet(document, resolved.id);
  std::vector<std::string> keys = columns.value ? std::move(*columns.value) : default_bom_columns();
  const double width = std::accumulate(keys.begin(), keys.end(), 0.0, [](double sum, const std::string& key) {
    return sum + find_bom_column(key).value_or(TableColumn{}).width;
  });
  const doc::TableGrowth growth = direction.value.value_or(doc::TableGrowth::up);
  const double x = position.x.value_or(sheet.width - table_margin - width);
  const double y = position.y.value_or(default_sheet_table_y(sheet, growth));
  const doc::BomTable* table = doc::insert_bom_table(document, resolved.number, x, y,
                                                     mode.value.value_or(doc::BomMode::parts_only), growth,
                                                     std::move(keys), std::move(options));
  if (table == nullptr) return refused(record_left(named_here_left::sheet));
  return sheet_table_reply(document, bom_table_to_json(*table), "bom", doc::find_sheet_of_bom_table(document, doc::id_of(*table)));
}

DrawingAnswer set_bom(doc::Document& document, const json& args, doc::StepOptions options) {
  ResolvedEntity resolved = resolve_bom_table_argument(document, args);
  if (resolved.refusal) return refused(std::move(*resolved.refusal));
  const auto mode = read_bom_mode(args);
  const auto direction = read_bom_direction(args);
  auto columns = read_bom_columns(args);
  const TablePosition position = read_table_position(args);
  if (auto refusal = first_refusal(mode, direction, columns, position)) return refused(std::move(*refusal));
  if (!position.x && !position.y && !mode.value && !direction.value && !columns.value) {
    return refused(bom_nothing, bom_nothing_hint);
  }
  if (!doc::set_bom_table(document, resolved.number, position.x, position.y, mode.value, direction.value,
                          std::move(columns.value), std::move(options))) {
    return refused(record_left(named_here_left::bom_table, {resolved.id}));
  }
  return sheet_table_reply(document, bom_table_to_json(*doc::find_bom_table(document, resolved.id)), "bom",
                           doc::find_sheet_of_bom_table(document, resolved.id));
}

DrawingAnswer remove_bom(doc::Document& document, const json& args, doc::StepOptions options) {
  ResolvedEntity resolved = resolve_bom_table_argument(document, args);
  if (resolved.refusal) return refused(std::move(*resolved.refusal));
  DrawingAnswer answer = removed_reply(document, "bom", resolved.id, doc::find_sheet_of_bom_table(document, resolved.id));
  if (!doc::remove_bom_table(document, resolved.number, std::move(options))) return refused(record_left(named_here_left::bom_table, {resolved.id}));
  return answer;
}

DrawingAnswer insert_revision_table(doc::Document& document, const json& args, doc::StepOptions options) {
  ResolvedEntity resolved = resolve_sheet_argument(document, args);
  if (resolved.refusal) return refused(std::move(*resolved.refusal));
  const auto direction = read_revision_direction(args);
  auto rows = read_revision_rows(args);
  const TablePosition position = read_table_position(args);
  if (auto refusal = first_refusal(direction, rows, position)) return refused(std::move(*refusal));

  const doc::Sheet& sheet = *doc::find_sheet(document, resolved.id);
  double width = 0.0;
  for (const TableColumn& column : revision_table_columns()) width += column.width;
  const doc::TableGrowth growth = direction.value.value_or(doc::TableGrowth::down);
  const double x = position.x.value_or(sheet.width - table_margin - width);
  const double y = position.y.value_or(default_sheet_table_y(sheet, growth));
  const doc::RevisionTable* table = doc::insert_revision_table(
      document, resolved.number, x, y, growth, rows.value ? std::move(*rows.value) : std::vector<doc::RevisionRow>{},
      std::move(options));
  if (table == nullptr) return refused(record_left(named_here_left::sheet));
  return sheet_table_reply(document, revision_table_to_json(*table), "table",
                           doc::find_sheet_of_revision_table(document, doc::id_of(*table)));
}

DrawingAnswer set_revision_table(doc::Document& document, const json& args, doc::StepOptions options) {
  ResolvedEntity resolved = resolve_revision_table_argument(document, args);
  if (resolved.refusal) return refused(std::move(*resolved.refusal));
  const auto direction = read_revision_direction(args);
  auto rows = read_revision_rows(args);
  const TablePosition position = read_table_position(args);
  if (auto refusal = first_refusal(direction, rows, position)) return refused(std::move(*refusal));
  if (!position.x && !position.y && !direction.value && !rows.value) {
    return refused(revision_nothing, revision_nothing_hint);
  }
  if (!doc::set_revision_table(document, resolved.number, position.x, position.y, direction.value,
                               std::move(rows.value), std::move(options))) {
    return refused(record_left(named_here_left::revision_table, {resolved.id}));
  }
  return sheet_table_reply(document, revision_table_to_json(*doc::find_revision_table(document, resolved.id)),
                           "table", doc::find_sheet_of_revision_table(document, resolved.id));
}

DrawingAnswer remove_revision_table(doc::Document& document, const json& args, doc::StepOptions options) {
  ResolvedEntity resolved = resolve_revision_table_argument(document, args);
  if (resolved.refusal) return refused(std::move(*resolved.refusal));
  DrawingAnswer answer =
      removed_reply(document, "table", resolved.id, doc::find_sheet_of_revision_table(document, resolved.id));
  if (!doc::remove_revision_table(document, resolved.number, std::move(options))) {
    return refused(record_left(named_here_left::revision_table, {resolved.id}));
  }
  return answer;
}

DrawingAnswer insert_title_block(doc::Document& document, const json& args, doc::StepOptions options) {
  ResolvedEntity resolved = resolve_sheet_argument(document, args);
  if (resolved.refusal) return refused(std::move(*resolved.refusal));
  const doc::Sheet& sheet = *doc::find_sheet(document, resolved.id);
  if (sheet.titleBlock) {
    return refused(DrawingRefusal{ErrorCode::invalid_argument,
                                  already_present,
                                  already_present_hint,
                                  {{"sheet", sheet.name}, {"id", doc::id_of(*sheet.titleBlock)}},
                                  {doc::id_of(*sheet.titleBlock)}});
  }
  TitleBlockFieldsArgument fields = read_title_block_fields(args);
  if (fields.refusal) return refused(std::move(*fields.refusal));
  const TablePosition position = read_title_block_position(args);
  if (position.refusal) return refused(std::move(*position.refusal));
  const double x = position.x.value_or(sheet.width - table_margin - title_block_width());
  const double y = position.y.value_or(table_margin);
  const doc::TitleBlock* block = doc::insert_title_block(
      document, resolved.number, x, y, fields.company.value_or(""), fields.drawn.value_or(""),
      fields.checked.value_or(""), fields.approved.value_or(""), fields.date.value_or(""), std::move(options));
  if (block == nullptr) return refused(record_left(named_here_left::sheet));
  return title_block_reply(document, *block);
}

DrawingAnswer set_title_block(doc::Document& document, const json& args, doc::StepOptions options) {
  ResolvedEntity resolved = resolve_title_block_argument(document, args);
  if (resolved.refusal) return refused(std::move(*resolved.refusal));
  TitleBlockFieldsArgument fields = read_title_block_fields(args);
  if (fields.refusal) return refused(std::move(*fields.refusal));
  const TablePosition position = read_title_block_position(args);
  if (position.refusal) return refused(std::move(*position.refusal));
  if (!position.x && !position.y && !fields.any()) return refused(block_nothing, block_nothing_hint);
  if (!doc::set_title_block(document, resolved.number, position.x, position.y, std::move(fields.company),
                            std::move(fields.drawn), std::move(fields.checked), std::move(fields.approved),
                            std::move(fields.date), std::move(options))) {
    return refused(record_left(named_here_left::title_block, {resolved.id}));
  }
  return title_block_reply(document, *doc::find_title_block(document, resolved.id));
}

DrawingAnswer remove_title_block(doc::Document& document, const json& args, doc::StepOptions options) {
  ResolvedEntity resolved = resolve_title_block_argument(document, args);
  if (resolved.refusal) return refused(std::move(*resolved.refusal));
  DrawingAnswer answer =
      removed_reply(document, "block", resolved.id, doc::find_sheet_of_title_block(document, resolved.id));
  if (!doc::remove_title_block(document, resolved.number, std::move(options))) return refused(record_left(named_here_left::title_block, {resolved.id}));
  return answer;
}

}  // namespace kelvo::drawing
