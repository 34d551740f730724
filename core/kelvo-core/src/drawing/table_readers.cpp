#include "drawing/table_readers.hpp"

#include <array>
#include <cmath>

#include "argument_members.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/drawing_json.hpp"
#include "drawing/sheet_tables.hpp"
#include "drawing/vocabulary.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::drawing {
namespace table_readers_detail {

using Template = MessageTemplate;

constexpr Template position_not_number{"drawing_bom.position_not_number", "`{key}` is not a number."};
constexpr Template position_not_number_hint{
    "drawing_bom.position_not_number.hint",
    "It is a length in millimetres from the sheet's lower-left corner, x to the right and y up - where the table's "
    "header row has its lower-left corner."};

constexpr Template bom_mode{"drawing_bom.bom_mode", "\"{text}\" is not a BOM mode."};
constexpr Template bom_mode_hint{
    "drawing_bom.bom_mode.hint",
    "Send \"partsOnly\" for the flattened rollup - the default - or \"structured\" for the indented tree with "
    "quantities per level; the table prints query.bom's answer in that mode."};
constexpr Template bom_direction{"drawing_bom.bom_direction", "\"{text}\" is not a BOM direction."};
constexpr Template bom_direction_hint{
    "drawing_bom.bom_direction.hint",
    "Send \"up\" for rows stacking upward from the header - the parts list over the title block, the default - or "
    "\"down\" for rows reading downward from it."};
#define KELVO_BOM_COLUMNS_TEXT                                                                                    \
  "A column is one of item, quantity, name, partNumber, description, material or revision, or custom.<key> for a " \
  "custom metadata field - each at most once, in the order they are printed. Left out, a table prints item, "     \
  "quantity, partNumber, description and material."
constexpr Template columns_empty{"drawing_bom.columns_empty", "`columns` must name at least one column."};
constexpr Template columns_hint{"drawing_bom.columns.hint", KELVO_BOM_COLUMNS_TEXT};
constexpr Template not_column{"drawing_bom.not_column", "\"{key}\" is not a BOM column."};
constexpr Template column_twice{"drawing_bom.column_twice", "`columns` names {key} twice."};
constexpr Template column_twice_hint{"drawing_bom.column_twice.hint",
                                     "Each column is printed once; drop the repeat. " KELVO_BOM_COLUMNS_TEXT};
#undef KELVO_BOM_COLUMNS_TEXT

constexpr Template revision_direction{"drawing_revision_table.revision_table_direction",
                                      "\"{text}\" is not a revision table direction."};
constexpr Template revision_direction_hint{
    "drawing_revision_table.revision_table_direction.hint",
    "Send \"down\" for rows reading downward from the header - the REV block in the sheet's upper-right corner, the "
    "default - or \"up\" for rows stacking upward from it, the block over the title block."};
constexpr Template bend_direction{"drawing_bend_table.table_direction", "\"{text}\" is not a table direction."};
constexpr Template bend_direction_hint{
    "drawing_bend_table.table_direction.hint",
    "Send \"down\" for rows reading downward from the header - a bend chart in the sheet's upper corner, the default "
    "- or \"up\" for rows stacking upward from it."};
#define KELVO_ROW_TEXT                                                                                           \
  "A row is '{rev, description}' with optional zone, date and approved - rev and description non-empty, date a " \
  "calendar date as YYYY-MM-DD, rev unique within the table. Rows print in the order sent, from the header."
constexpr Template rows_not_list{"drawing_revision_table.rows_not_list", "`rows` is not a list."};
constexpr Template rows_not_list_hint{"drawing_revision_table.rows_not_list.hint",
                                      "Send a list of rows, empty for a blank block. " KELVO_ROW_TEXT};
constexpr Template row_shape_hint{"drawing_revision_table.row_shape.hint", KELVO_ROW_TEXT};
constexpr Template row_not_object{"drawing_revision_table.row_not_object", "rows[{index}] is not an object."};
constexpr Template row_unknown_key{"drawing_revision_table.row_unknown_key",
                                   "rows[{index}] has an unknown key \"{key}\"."};
constexpr Template row_missing_key{"drawing_revision_table.row_missing_key", "{where} has no `{key}`."};
constexpr Template row_missing_key_hint{"drawing_revision_table.row_missing_key.hint",
                                        "`rev` and `description` are required on every row. " KELVO_ROW_TEXT};
constexpr Template row_not_string{"drawing_revision_table.row_field_not_string", "{where}.{key} is not a string."};
constexpr Template row_empty{"drawing_revision_table.row_field_empty", "{where}.{key} is empty."};
constexpr Template row_empty_hint{
    "drawing_revision_table.row_field_empty.hint",
    "A revision with no {key, select, rev {letter} other {words}} is not a revision. " KELVO_ROW_TEXT};
constexpr Template row_too_long{"drawing_revision_table.row_field_too_long",
                                "{where}.{key} is longer than {limit} characters."};
constexpr Template row_too_long_hint{"drawing_revision_table.row_field_too_long.hint",
                                     "Shorten it; a revision table's cells are read on paper. " KELVO_ROW_TEXT};
constexpr Template row_not_date{"drawing_revision_table.row_date_not_calendar",
                                "rows[{index}].date \"{date}\" is not a calendar date."};
constexpr Template row_not_date_hint{
    "drawing_revision_table.row_date_not_calendar.hint",
    "Send it as YYYY-MM-DD, e.g. \"2026-09-05\", or leave it out for a row not yet dated; the print shows it as "
    "sent."};
constexpr Template rev_twice{"drawing_revision_table.rows_rev_twice", "`rows` names rev {rev} twice."};
constexpr Template rev_twice_hint{
    "drawing_revision_table.rows_rev_twice.hint",
    "Each revision letter appears once in a table; drop the repeat or letter it on. " KELVO_ROW_TEXT};
constexpr Template too_many_rows{"drawing_revision_table.rows_too_many",
                                 "`rows` holds more than {limit} revisions."};
constexpr Template too_many_rows_hint{"drawing_revision_table.rows_too_many.hint",
                                      "A revision table takes at most {limit} rows. " KELVO_ROW_TEXT};
#undef KELVO_ROW_TEXT

constexpr Template block_position_not_number{"drawing_title_block.position_not_number", "`{key}` is not a number."};
constexpr Template block_position_not_number_hint{
    "drawing_title_block.position_not_number.hint",
    "It is a length in millimetres from the sheet's lower-left corner, x to the right and y up - where the block's "
    "lower-left corner sits."};
#define KELVO_FIELDS_TEXT                                                                                         \
  "fields is '{company?, drawn?, checked?, approved?, date?}' - each a string, the empty string clearing it, date " \
  "a calendar date as YYYY-MM-DD. Every other cell of the block is derived from the document and cannot be sent."
constexpr Template fields_not_object{"drawing_title_block.fields_not_object", "`fields` is not an object."};
constexpr Template fields_shape_hint{"drawing_title_block.fields_shape.hint", KELVO_FIELDS_TEXT};
constexpr Template fields_unknown_key{"drawing_title_block.fields_unknown_key", "fields has an unknown key \"{key}\"."};
constexpr Template fields_derived_hint{
    "drawing_title_block.fields_derived.hint",
    "That cell is DERIVED: set it where it lives - doc.set_metadata for the title, drawing number, material and "
    "revision, drawing.set_sheet for the scale and size, drawing.insert_revision_table for the latest rev. "
    KELVO_FIELDS_TEXT};
constexpr Template field_not_string{"drawing_title_block.field_not_string", "fields.{key} is not a string."};
constexpr Template field_too_long{"drawing_title_block.field_too_long",
                                  "fields.{key} is longer than {limit} characters."};
constexpr Template field_too_long_hint{"drawing_title_block.field_too_long.hint",
                                       "Shorten it; a title block's cells are read on paper. " KELVO_FIELDS_TEXT};
constexpr Template block_date{"drawing_title_block.date_not_calendar",
                              "fields.date \"{date}\" is not a calendar date."};
constexpr Template block_date_hint{
    "drawing_title_block.date_not_calendar.hint",
    "Send it as YYYY-MM-DD, e.g. \"2026-09-05\", or the empty string for a block not yet dated; the print shows it "
    "as sent."};
#undef KELVO_FIELDS_TEXT

constexpr std::array<std::string_view, 8> derived_cells{"title", "partNumber", "material", "rev",
                                                        "sheet", "scale",      "size",     "projection"};

constexpr std::array<std::string_view, 5> row_keys{"zone", "rev", "description", "date", "approved"};

DrawingRefusal invalid(const Template& message, const Template& hint, MessageArgs args = {}) {
  return {ErrorCode::invalid_argument, message, hint, std::move(args), {}};
}

template <typename Value>
SentValue<Value> refused(DrawingRefusal refusal) {
  SentValue<Value> read;
  read.refusal = std::move(refusal);
  return read;
}

SentValue<doc::TableGrowth> read_direction(const json& args, const Template& message, const Template& hint) {
  const json* member = argument_member(args, "direction");
  if (member == nullptr) return {};
  const std::string text = text_of(*member);
  const std::optional<doc::TableGrowth> parsed = parse_up_down(text);
  if (!parsed) return refused<doc::TableGrowth>(invalid(message, hint, {{"text", text}}));
  return {parsed, std::nullopt};
}

// One field of a row: the text, or the refusal naming `where`.
std::optional<DrawingRefusal> read_row_text(const json& row, const std::string& where, const char* key,
                                            std::size_t limit, bool required, std::string& text) {
  const auto found = row.find(key);
  if (found == row.end()) {
    if (required) return invalid(row_missing_key, row_missing_key_hint, {{"where", where}, {"key", key}});
    return std::nullopt;
  }
  if (!found->is_string()) return invalid(row_not_string, row_shape_hint, {{"where", where}, {"key", key}});
  text = found->get<std::string>();
  if (required && text.empty()) return invalid(row_empty, row_empty_hint, {{"where", where}, {"key", key}});
  if (code_point_count(text) > limit) {
    return invalid(row_too_long, row_too_long_hint, {{"where", where}, {"key", key}, {"limit", limit}});
  }
  return std::nullopt;
}

std::optional<DrawingRefusal> read_revision_row(const json& element, std::size_t index, doc::RevisionRow& row) {
  if (!element.is_object()) return invalid(row_not_object, row_shape_hint, {{"index", index}});
  // The members stand in byte order, so the first stranger named is the first in that order.
  for (const auto& [key, value] : element.items()) {
    bool known = false;
    for (std::string_view allowed : row_keys) known = known || key == allowed;
    if (!known) return invalid(row_unknown_key, row_shape_hint, {{"index", index}, {"key", key}});
  }
  const std::string where = "rows[" + std::to_string(index) + "]";
  if (auto refusal = read_row_text(element, where, "zone", 8, false, row.zone)) return refusal;
  if (auto refusal = read_row_text(element, where, "rev", 8, true, row.rev)) return refusal;
  if (auto refusal = read_row_text(element, where, "description", 1000, true, row.description)) return refusal;
  if (auto refusal = read_row_text(element, where, "date", 64, false, row.date)) return refusal;
  if (!row.date.empty() && !is_calendar_date(row.date)) {
    return invalid(row_not_date, row_not_date_hint, {{"index", index}, {"date", row.date}});
  }
  return read_row_text(element, where, "approved", 64, false, row.approved);
}

TablePosition read_position(const json& args, const Template& message, const Template& hint) {
  TablePosition position;
  for (const char* key : {"x", "y"}) {
    const json* member = argument_member(args, key);
    if (member == nullptr) continue;
    if (!member->is_number() || !std::isfinite(member->get<double>())) {
      position.refusal = invalid(message, hint, {{"key", key}});
      return position;
    }
    (key[0] == 'x' ? position.x : position.y) = member->get<double>();
  }
  return position;
}

}  // namespace table_readers_detail

using namespace table_readers_detail;

TableOrigin view_table_origin(const TablePosition& position, doc::TableGrowth growth, double sheet_height) {
  const double top = sheet_height - table_margin - table_row_height();
  return {position.x.value_or(table_margin),
          position.y.value_or(growth == doc::TableGrowth::down ? top : table_margin)};
}

TablePosition read_table_position(const json& args) {
  return read_position(args, position_not_number, position_not_number_hint);
}

TablePosition read_title_block_position(const json& args) {
  return read_position(args, block_position_not_number, block_position_not_number_hint);
}

json drawing_changed_for_view(const doc::Document& document, std::string_view view) {
  const doc::Drawing* drawing = doc::find_drawing_of_view(document, view);
  return drawing ? json(doc::id_of(*drawing)) : json(nullptr);
}

json drawing_changed_for_sheet(const doc::Document& document, std::string_view sheet) {
  const doc::Drawing* drawing = doc::find_drawing_of_sheet(document, sheet);
  return drawing ? json(doc::id_of(*drawing)) : json(nullptr);
}

DrawingAnswer view_table_answer(const doc::Document& document, const doc::View* view, json record, const char* key,
                                const std::string& id) {
  DrawingAnswer answer;
  answer.result = std::move(record);
  answer.result[key] = id;
  answer.result["view"] = id_or_null(view);
  answer.result["sheet"] = view ? id_or_null(doc::find_sheet_of_view(document, doc::id_of(*view))) : json(nullptr);
  answer.result["drawing"] = view ? drawing_changed_for_view(document, doc::id_of(*view)) : json(nullptr);
  answer.drawing_id = answer.result["drawing"];
  return answer;
}

bool is_calendar_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int digits[10] = {};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 4 || i == 7) continue;
    if (text[i] < '0' || text[i] > '9') return false;
    digits[i] = text[i] - '0';
  }
  const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
  const int month = digits[5] * 10 + digits[6];
  const int day = digits[8] * 10 + digits[9];
  if (month < 1 || month > 12 || day < 1) return false;
  constexpr int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= month_days[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char byte : text) count += (byte & 0xC0) != 0x80;
  return count;
}

SentValue<doc::BomMode> read_bom_mode(const json& args) {
  const json* member = argument_member(args, "mode");
  if (member == nullptr) return {};
  const std::string text = text_of(*member);
  if (text == "partsOnly") return {doc::BomMode::parts_only, std::nullopt};
  if (text == "structured") return {doc::BomMode::structured, std::nullopt};
  return refused<doc::BomMode>(invalid(bom_mode, bom_mode_hint, {{"text", text}}));
}

SentValue<doc::TableGrowth> read_bom_direction(const json& args) {
  return read_direction(args, bom_direction, bom_direction_hint);
}

SentValue<std::vector<std::string>> read_bom_columns(const json& args) {
  const json* member = argument_member(args, "columns");
  if (member == nullptr) return {};
  if (!member->is_array() || member->empty()) {
    return refused<std::vector<std::string>>(invalid(columns_empty, columns_hint));
  }
  std::vector<std::string> keys;
  for (const json& element : *member) {
    std::string key = text_of(element);
    if (!find_bom_column(key)) return refused<std::vector<std::string>>(invalid(not_column, columns_hint, {{"key", key}}));
    for (const std::string& taken : keys) {
      if (taken == key) {
        return refused<std::vector<std::string>>(invalid(column_twice, column_twice_hint, {{"key", key}}));
      }
    }
    keys.push_back(std::move(key));
  }
  return {std::move(keys), std::nullopt};
}

const std::vector<std::string>& default_bom_columns() {
  static const std::vector<std::string> columns{"item", "quantity", "partNumber", "description", "material"};
  return columns;
}

SentValue<doc::TableGrowth> read_revision_direction(const json& args) {
  return read_direction(args, revision_direction, revision_direction_hint);
}

SentValue<doc::TableGrowth> read_bend_table_direction(const json& args) {
  return read_direction(args, bend_direction, bend_direction_hint);
}

SentValue<std::vector<doc::RevisionRow>> read_revision_rows(const json& args) {
  using Rows = std::vector<doc::RevisionRow>;
  const json* member = argument_member(args, "rows");
  if (member == nullptr) return {};
  if (!member->is_array()) return refused<Rows>(invalid(rows_not_list, rows_not_list_hint));
  if (member->size() > max_revision_rows) {
    return refused<Rows>(invalid(too_many_rows, too_many_rows_hint, {{"limit", max_revision_rows}}));
  }
  Rows rows;
  rows.reserve(member->size());
  for (std::size_t index = 0; index < member->size(); ++index) {
    doc::RevisionRow row;
    if (auto refusal = read_revision_row((*member)[index], index, row)) return refused<Rows>(std::move(*refusal));
    for (const doc::RevisionRow& earlier : rows) {
      if (earlier.rev == row.rev) return refused<Rows>(invalid(rev_twice, rev_twice_hint, {{"rev", row.rev}}));
    }
    rows.push_back(std::move(row));
  }
  return {std::move(rows), std::nullopt};
}

TitleBlockFieldsArgument read_title_block_fields(const json& args) {
  TitleBlockFieldsArgument read;
  const json* member = argument_member(args, "fields");
  if (member == nullptr) return read;
  read.present = true;
  if (!member->is_object()) {
    read.refusal = invalid(fields_not_object, fields_shape_hint);
    return read;
  }
  for (const auto& [key, value] : member->items()) {
    bool stored = false;
    for (std::string_view word : {"company", "drawn", "checked", "approved", "date"}) stored = stored || key == word;
    if (stored) continue;
    bool derived = false;
    for (std::string_view cell : derived_cells) derived = derived || key == cell;
    read.refusal = invalid(fields_unknown_key, derived ? fields_derived_hint : fields_shape_hint, {{"key", key}});
    return read;
  }
  const std::pair<const char*, std::optional<std::string>*> words[] = {
      {"company", &read.company}, {"drawn", &read.drawn}, {"checked", &read.checked},
      {"approved", &read.approved}, {"date", &read.date}};
  for (const auto& [key, word] : words) {
    const auto found = member->find(key);
    if (found == member->end()) continue;
    if (!found->is_string()) {
      read.refusal = invalid(field_not_string, fields_shape_hint, {{"key", key}});
      return read;
    }
    const std::size_t limit = std::string_view(key) == "company" ? 120 : 64;
    std::string text = found->get<std::string>();
    if (code_point_count(text) > limit) {
      read.refusal = invalid(field_too_long, field_too_long_hint, {{"key", key}, {"limit", limit}});
      return read;
    }
    *word = std::move(text);
  }
  if (read.date && !read.date->empty() && !is_calendar_date(*read.date)) {
    read.refusal = invalid(block_date, block_date_hint, {{"date", *read.date}});
  }
  return read;
}

bool is_edge_id_value(const json& value) {
  if (!value.is_string()) return false;
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(value.get_ref<const std::string&>());
  return parsed && parsed->kind == doc::EntityKind::edge;
}

}  // namespace kelvo::drawing
