/*
 * Reads the arguments that table and title block commands share and writes the replies they answer
 * with. Readers keep "not sent" apart from "sent empty", so an edit can tell a value to leave
 * alone from one to clear. Each outcome function follows the same path: pass a refusal on, locate
 * the stored record by its number, turn it into JSON, then add the ids of what holds it. They have
 * to run after the edit, since they report the record as the document now holds it.
 */
#include "table_replies.hpp"

#include "drawing_frame/drawing_json.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing/sheet_tables.hpp"
#include "drawing_replies.hpp"

namespace kelvo::bus {
namespace table_replies_detail {

// An empty string comes back as a value and not as nullopt. For a title block that is the
// difference between clearing a word and not mentioning it.
std::optional<std::string> member_text(const json& object, const SchemaField& member) {
  const json* found = member.find(object);
  if (found == nullptr || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// A text argument with a length limit, counted in characters.
json string_schema(std::string description, std::size_t limit) {
  return {{"type", "string"}, {"maxLength", limit}, {"description", std::move(description)}};
}

// Limits are passed as JSON because they vary: zone has only a maximum, rev both a minimum and a
// maximum, and date none.
json text_schema(const char* description, json lengths) {
  json schema{{"type", "string"}, {"description", description}};
  // update merges one object into another and throws for a value that is not an object, so a field
  // without limits passes json::object() and not null.
  schema.update(lengths);
  return schema;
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

// Like the sheet version but with the view's id as well, for tables that are held by a view. The
// drawing is still what the change is reported for.
template <typename Record>
Outcome view_table_outcome(const doc::DrawingPlace<Record>& place, json table, const char* key) {
  table[key] = doc::id_of(*place.item);
  table["view"] = doc::id_of(*place.view);
  table["sheet"] = doc::id_of(*place.sheet);
  table["drawing"] = doc::id_of(*place.drawing);
  return drawing_changed(std::move(table), doc::number_of(*place.drawing));
}

// Callers dereference the located item at once, so the number has to name a record the document
// holds; that is why each of them deals with the refusal first.
template <typename Record, typename Number>
doc::DrawingPlace<Record> placed(const doc::Document& document, Number number) {
  return document.drawings().locate<Record>(number.value);
}

}  // namespace table_replies_detail

using namespace table_replies_detail;

// Serves as both the row schema and the row reader. The two members with a minimum length of 1,
// rev and description, are also the two that pass true as a third argument.
RevisionRowMembers::RevisionRowMembers()
    : zone{"zone", text_schema("The sheet zone the change is in, e.g. \"B3\". Optional.", {{"maxLength", 8}})},
      rev{"rev",
          text_schema("The revision letter or number, e.g. \"A\". Required, non-empty, and unique within the table.",
                      {{"minLength", 1}, {"maxLength", 8}}),
          true},
      description{"description",
                  text_schema("What changed, in the person's words. Required and non-empty.",
                              {{"minLength", 1}, {"maxLength", 1000}}),
                  true},
      date{"date", text_schema("The calendar date of the revision as YYYY-MM-DD, e.g. \"2026-09-05\". Optional - a row "
                               "is often entered before it is dated. The print shows it as sent.",
                               json::object())},
      approved{"approved", text_schema("Who approved it - initials or a name. Optional.", {{"maxLength", 64}})} {}

// None of these has a minimum length, because the empty string is a meaningful value here: it
// clears the word.
TitleBlockWordMembers::TitleBlockWordMembers()
    : company{"company",
              string_schema("The legal owner (ISO 7200) or company (ASME Y14.100). The empty string clears it.", 120)},
      drawn{"drawn", string_schema("Who drew it - initials or a name. The empty string clears it.", 64)},
      checked{"checked", string_schema("Who checked it. The empty string clears it.", 64)},
      approved{"approved", string_schema("Who approved the drawing. The empty string clears it.", 64)},
      date{"date",
           {{"type", "string"},
            {"description",
             "The date of issue as YYYY-MM-DD, e.g. \"2026-09-05\", or the empty string for a block not yet dated. "
             "The print shows it as sent."}}} {}

// The single mapping between the words "up" and "down" and their enum values. Callers supply only
// the description, as what each direction means on paper differs by table.
ChoiceField<doc::TableGrowth> table_growth_field(std::string description) {
  return {"direction", std::move(description), {{"up", doc::TableGrowth::up}, {"down", doc::TableGrowth::down}}};
}

// The wire words are camel case while the enumerators are not, so this list is the only link
// between them here.
ChoiceField<doc::BomMode> bom_mode_field(std::string description) {
  return {"mode",
          std::move(description),
          {{"partsOnly", doc::BomMode::parts_only}, {"structured", doc::BomMode::structured}}};
}

drawing::TablePlace table_place(const NumberField& x, const NumberField& y, const json& args) {
  return {x.find(args), y.find(args)};
}

// A non-string item becomes an empty string to hold its position: ["a", 5, "b"] gives "a", "" and
// "b". An empty array gives an empty list, and a value that is no array gives nullopt.
std::optional<std::vector<std::string>> text_list(const SchemaField& field, const json& args) {
  const json* list = field.find(args);
  if (list == nullptr || !list->is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (const json& item : *list) texts.push_back(item.is_string() ? item.get<std::string>() : std::string());
  return texts;
}

// An empty array is a real request, a blank ruled block, so it gives an empty list; nullopt is
// kept for rows that were not sent.
std::optional<std::vector<drawing::RevisionRowWords>> revision_rows(const SchemaField& field, const json& args) {
  const json* list = field.find(args);
  if (list == nullptr || !list->is_array()) return std::nullopt;
  const RevisionRowMembers& m = argument_fields<RevisionRowMembers>();
  std::vector<drawing::RevisionRowWords> rows;
  for (const json& row : *list) {
    // Differs from text_list: an entry that is not an object is dropped instead of leaving a blank
    // row.
    if (!row.is_object()) continue;
    // Each member is read separately, so a row without a date still arrives with that one value
    // unset.
    rows.push_back({member_text(row, m.zone), member_text(row, m.rev), member_text(row, m.description),
                    member_text(row, m.date), member_text(row, m.approved)});
  }
  return rows;
}

drawing::TitleBlockWords title_block_words(const SchemaField& field, const json& args) {
  const json* words = field.find(args);
  // With no object sent, all five words stay unset, the same as an object that names none of them.
  if (words == nullptr || !words->is_object()) return {};
  const TitleBlockWordMembers& m = argument_fields<TitleBlockWordMembers>();
  return {member_text(*words, m.company), member_text(*words, m.drawn), member_text(*words, m.checked),
          member_text(*words, m.approved), member_text(*words, m.date)};
}

// The record's own id goes under "bom" here, while a revision table uses "table"; the caller of
// sheet_table_outcome picks the key.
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

// Builds its reply itself instead of using sheet_table_outcome, because the JSON needs the drawing
// and the sheet as well as the block, and the cut cells are added before the ids.
Outcome title_block_outcome(const doc::Document& document, const drawing::Answer<doc::TitleBlockNumber>& answer) {
  if (answer.refusal) return drawing_refusal_outcome(*answer.refusal);
  const auto place = placed<doc::TitleBlock>(document, answer.result);
  json block = drawing::title_block_json(document, *place.drawing, *place.sheet, *place.item);
  const std::vector<std::string> cut =
      drawing::cut_title_cells(drawing::title_block_scene(document, *place.drawing, *place.sheet, *place.item));
  // The key is present only when at least one cell was cut, so a reader has to treat its absence
  // as an empty list.
  if (!cut.empty()) block["cut"] = cut;
  block["block"] = doc::id_of(*place.item);
  block["sheet"] = doc::id_of(*place.sheet);
  block["drawing"] = doc::id_of(*place.drawing);
  return drawing_changed(std::move(block), doc::number_of(*place.drawing));
}

// A bend table is held by a view, so its reply names the view too.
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
