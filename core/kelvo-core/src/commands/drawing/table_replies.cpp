#include "table_replies.hpp"

#include "drawing_frame/drawing_json.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing/sheet_tables.hpp"
#include "drawing_replies.hpp"

namespace kelvo::bus {
namespace table_replies_detail {

std::optional<std::string> member_text(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// A sheet's table with its id again under `key`, the sheet and that sheet's drawing; the drawing is
// also what the change is reported for.
template <typename Record>
Outcome sheet_table_outcome(const doc::Document& document, const doc::DrawingPlace<Record>& place, json table,
                            const char* key) {
  table[key] = doc::id_of(*place.item);
  table["sheet"] = doc::id_of(*place.sheet);
  table["drawing"] = doc::id_of(*place.drawing);
  return drawing_changed(std::move(table), doc::number_of(*place.drawing));
}

template <typename Record>
Outcome view_table_outcome(const doc::DrawingPlace<Record>& place, json table, const char* key) {
  table[key] = doc::id_of(*place.item);
  table["view"] = doc::id_of(*place.view);
  table["sheet"] = doc::id_of(*place.sheet);
  table["drawing"] = doc::id_of(*place.drawing);
  return drawing_changed(std::move(table), doc::number_of(*place.drawing));
}

template <typename Record, typename Number>
doc::DrawingPlace<Record> placed(const doc::Document& document, Number number) {
  return document.drawings().locate<Record>(number.value);
}

}  // namespace table_replies_detail

using namespace table_replies_detail;

ChoiceField<doc::TableGrowth> table_growth_field(std::string description) {
  return {"direction", std::move(description), {{"up", doc::TableGrowth::up}, {"down", doc::TableGrowth::down}}};
}

ChoiceField<doc::BomMode> bom_mode_field(std::string description) {
  return {"mode",
          std::move(description),
          {{"partsOnly", doc::BomMode::parts_only}, {"structured", doc::BomMode::structured}}};
}

drawing::TablePlace table_place(const NumberField& x, const NumberField& y, const json& args) {
  return {x.find(args), y.find(args)};
}

std::optional<std::vector<std::string>> text_list(const SchemaField& field, const json& args) {
  const json* list = field.find(args);
  if (list == nullptr || !list->is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (const json& item : *list) texts.push_back(item.is_string() ? item.get<std::string>() : std::string());
  return texts;
}

std::optional<std::vector<drawing::RevisionRowWords>> revision_rows(const SchemaField& field, const json& args) {
  const json* list = field.find(args);
  if (list == nullptr || !list->is_array()) return std::nullopt;
  std::vector<drawing::RevisionRowWords> rows;
  for (const json& row : *list) {
    if (!row.is_object()) continue;
    rows.push_back({member_text(row, "zone"), member_text(row, "rev"), member_text(row, "description"),
                    member_text(row, "date"), member_text(row, "approved")});
  }
  return rows;
}

drawing::TitleBlockWords title_block_words(const SchemaField& field, const json& args) {
  const json* words = field.find(args);
  if (words == nullptr || !words->is_object()) return {};
  return {member_text(*words, "company"), member_text(*words, "drawn"), member_text(*words, "checked"),
          member_text(*words, "approved"), member_text(*words, "date")};
}

Outcome bom_table_outcome(const doc::Document& document, const drawing::Answer<doc::BomTableNumber>& answer) {
  if (answer.refusal) return drawing_refusal_outcome(*answer.refusal);
  const auto place = placed<doc::BomTable>(document, answer.result);
  return sheet_table_outcome(document, place, drawing::bom_table_to_json(*place.item), "bom");
}

Outcome revision_table_outcome(const doc::Document& document,
                               const drawing::Answer<doc::RevisionTableNumber>& answer) {
  if (answer.refusal) return drawing_refusal_outcome(*answer.refusal);
  const auto place = placed<doc::RevisionTable>(document, answer.result);
  return sheet_table_outcome(document, place, drawing::revision_table_to_json(*place.item), "table");
}

Outcome title_block_outcome(const doc::Document& document, const drawing::Answer<doc::TitleBlockNumber>& answer) {
  if (answer.refusal) return drawing_refusal_outcome(*answer.refusal);
  const auto place = placed<doc::TitleBlock>(document, answer.result);
  json block = drawing::title_block_json(document, *place.drawing, *place.sheet, *place.item);
  const std::vector<std::string> cut =
      drawing::cut_title_cells(drawing::title_block_scene(document, *place.drawing, *place.sheet, *place.item));
  if (!cut.empty()) block["cut"] = cut;
  block["block"] = doc::id_of(*place.item);
  block["sheet"] = doc::id_of(*place.sheet);
  block["drawing"] = doc::id_of(*place.drawing);
  return drawing_changed(std::move(block), doc::number_of(*place.drawing));
}

Outcome bend_table_outcome(const doc::Document& document, const drawing::Answer<doc::BendTableNumber>& answer) {
  if (answer.refusal) return drawing_refusal_outcome(*answer.refusal);
  const auto place = placed<doc::BendTable>(document, answer.result);
  return view_table_outcome(place, drawing::bend_table_to_json(*place.item), "bendTable");
}

Outcome hole_table_outcome(const doc::Document& document, const drawing::Answer<doc::HoleTableNumber>& answer) {
  if (answer.refusal) return drawing_refusal_outcome(*answer.refusal);
  const auto place = placed<doc::HoleTable>(document, answer.result);
  return view_table_outcome(place, drawing::hole_table_to_json(*place.item), "holeTable");
}

}  // namespace kelvo::bus
