/*
 * Turns the JSON arguments of a GD&T symbol into the drawing layer's field set and turns the
 * edit's answer back into a reply. The constructor pairs each field name with its JSON schema, and
 * gdt_fields later finds the same names in the arguments, so what is advertised and what is read
 * share one definition. A value that is absent or has the wrong JSON type is passed on as not sent
 * instead of being refused here. gdt_outcome runs after the edit, because it looks the stored
 * symbol up in the document by the number the edit answered.
 */
#include "gdt_fields.hpp"

#include <string>

#include "document/drawing_records.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/gdt_symbols.hpp"
#include "drawing/vocabulary.hpp"
#include "drawing_replies.hpp"
#include "drawing_frame/drawing_json.hpp"

namespace kelvo::bus {
namespace gdt_fields_detail {

// The wire words of codes 0 to count - 1, from the one table that parses them.
template <typename Code, typename Name>
json words_of(int count, Name name) {
  // Starting from an explicit array keeps the result a list even for a count of 0; a default json
  // would be null.
  json words = json::array();
  // The cast needs the enumerators to run from 0 without gaps. A count of 3 offers codes 0, 1 and
  // 2, so a new enumerator stays out of the schema until its caller's count is raised.
  for (int code = 0; code < count; ++code) words.push_back(name(static_cast<Code>(code)));
  return words;
}

// Shared by the symbol's own label and by the label inside each datum reference, so a change here
// reaches both. The schema itself bounds only the length; the letters ruled out are stated in
// words.
json datum_label_schema() {
  return {{"type", "string"},
          {"minLength", 1},
          {"maxLength", 2},
          {"description",
           "A datum's letter: one or two CAPITAL letters, never I, O or Q (they read as digits) - \"A\", \"B\", "
           "\"AA\". It is unique within the drawing: no two datum symbols on its sheets say the same letter. REFUSED "
           "on a frame."}};
}

// The phrase is spliced into the middle of the description: "the tolerance" gives "printed after
// the tolerance: mmc is ...", while the datum list passes "the letter".
json material_modifier_schema(const std::string& phrase) {
  return {{"type", "string"},
          {"enum", words_of<doc::MaterialModifier>(3, drawing::material_modifier_name)},
          {"description", "The material-condition modifier printed after " + phrase +
                              ": mmc is the circled M (maximum material condition), lmc the circled L, none prints "
                              "neither and is the default."}};
}

// The 14 codes are the groups the description names: four form, three orientation, concentricity
// and symmetry, two runouts, position and two profiles (4 + 3 + 2 + 2 + 1 + 2).
json gdt_characteristic_schema() {
  return {{"type", "string"},
          {"enum", words_of<doc::GdtCharacteristic>(14, drawing::gdt_characteristic_name)},
          {"description",
           "What the frame controls. The form four (straightness, flatness, circularity, cylindricity) take no "
           "datum; angularity, perpendicularity, parallelism, concentricity, symmetry and the two runouts need at "
           "least one; position and the two profiles take up to three or none. A \u2300 zone is legal on "
           "straightness, the orientation three, position and concentricity; a material-condition modifier on "
           "straightness, the orientation three and position. REQUIRED on a frame, REFUSED on a datum."}};
}

// The return type is spelled from what parse returns for a string_view, because the nullopt return
// and the parsed return would otherwise deduce two different types. Parse therefore has to return
// an optional.
template <typename Parse>
auto word_sent(const json* sent, Parse parse) -> decltype(parse(std::string_view())) {
  // The null test comes first, as is_string would otherwise be called through a null pointer.
  if (sent == nullptr || !sent->is_string()) return std::nullopt;
  // get_ref lends the string held in the arguments, so parsing a word makes no copy of it.
  return parse(sent->get_ref<const std::string&>());
}

// An empty string is a value that was sent and comes back as such; only an absent or non-string
// value gives nullopt.
std::optional<std::string> text_sent(const json* sent) {
  if (sent == nullptr || !sent->is_string()) return std::nullopt;
  return sent->get<std::string>();
}

// An empty array gives an empty list, which is different from nullopt for a list not sent. For
// example, [{"label":"A"}, {"modifier":"mmc"}] gives two entries: A without a modifier, and an
// empty label with mmc.
std::optional<std::vector<drawing::DatumSent>> datums_sent(const json* sent) {
  if (sent == nullptr || !sent->is_array()) return std::nullopt;
  std::vector<drawing::DatumSent> datums;
  for (const json& datum : *sent) {
    // An entry that is not an object adds nothing, so the entries after it move up one place in
    // the primary-first order.
    if (!datum.is_object()) continue;
    const auto label = datum.find("label");
    const auto modifier = datum.find("modifier");
    // The end test has to precede any dereference of the iterator. A missing label becomes an
    // empty string, while a missing modifier stays unset.
    datums.push_back({label != datum.end() && label->is_string() ? label->get<std::string>() : std::string(),
                      word_sent(modifier != datum.end() ? &*modifier : nullptr, drawing::parse_material_modifier)});
  }
  return datums;
}

}  // namespace gdt_fields_detail

using namespace gdt_fields_detail;

// No field can be marked as needed for every symbol, because that depends on kind: a tolerance
// belongs to a frame and a label to a datum. The descriptions carry those rules, and the add and
// set commands share them.
GdtFields::GdtFields()
    : kind("kind", {{"type", "string"},
                    {"enum", words_of<doc::GdtKind>(2, drawing::gdt_kind_name)},
                    {"description",
                     "datum: a datum feature symbol - a boxed letter on a leader ending in a filled triangle at the "
                     "one corner it names. frame: a feature control frame - the characteristic, the tolerance zone "
                     "and up to three datum references in a row of boxes. frame is the default."}}),
      label("label", datum_label_schema()),
      characteristic("characteristic", gdt_characteristic_schema()),
      tolerance("tolerance",
                {{"type", "number"},
                 {"exclusiveMinimum", 0},
                 {"description",
                  "The width of the tolerance zone, in millimetres - 0.05, 0.1, 0.25 - printed with no unit, as every "
                  "length on a sheet whose title block states the unit once. REQUIRED on a frame, REFUSED on a "
                  "datum."}}),
      diameter("diameter",
               {{"type", "boolean"},
                {"description",
                 "true prints \u2300 before the tolerance - a CYLINDRICAL zone around an axis, which only straightness "
                 "(of an axis), angularity, perpendicularity, parallelism, position and concentricity can have; "
                 "refused on the others. false when left out. Refused on a datum."}}),
      modifier("modifier", material_modifier_schema("the tolerance")),
      datums("datums",
             {{"type", "array"},
              {"maxItems", 3},
              {"items",
               {{"type", "object"},
                {"properties", {{"label", datum_label_schema()}, {"modifier", material_modifier_schema("the letter")}}},
                {"required", {"label"}},
                {"additionalProperties", false}}},
              {"description",
               "The datum references, read primary first, at most three. A letter no datum symbol of the drawing "
               "carries yet is accepted and reported in missingDatums on query.view_geometry (printed amber) until "
               "one does. Whether the list may be empty depends on the characteristic. Refused on a datum."}}),
      entities("entities",
               {{"type", "array"},
                {"items", {{"type", "string"}}},
                {"description",
                 "The corners \"vx:<body>.<n>\" the symbol points at: exactly one for a datum (the triangle is drawn "
                 "there), any number or none for a frame (one leader each). The ids name the model, so a corner "
                 "removed later leaves the symbol in place, marked dangling. A corner that does not exist now is "
                 "refused."}}) {}

// Gathers values without judging them together; whether a label suits a frame, say, is not tested
// here.
drawing::GdtFields gdt_fields(const GdtFields& fields, const NumberField& x, const NumberField& y, const json& args) {
  std::optional<double> tolerance;
  // is_number accepts integers as well, so 1 is read as 1.0, while the string "0.1" leaves the
  // tolerance unset.
  if (const json* sent = fields.tolerance.find(args); sent != nullptr && sent->is_number()) {
    tolerance = sent->get<double>();
  }
  std::optional<bool> diameter;
  // An explicit false is kept apart from an absent flag, so a later step can tell switching the
  // sign off from not mentioning it.
  if (const json* sent = fields.diameter.find(args); sent != nullptr && sent->is_boolean()) diameter = sent->get<bool>();
  std::optional<std::vector<std::string>> entities;
  if (const json* list = fields.entities.find(args); list != nullptr && list->is_array()) {
    // The list is created before the loop so that [] arrives as an empty list and not as nothing
    // sent.
    entities.emplace();
    // A non-string item becomes an empty id, which keeps the count and the positions as they were
    // sent.
    for (const json& item : *list) entities->push_back(item.is_string() ? item.get<std::string>() : std::string());
  }
  // The values fill the result by position, so their order has to follow the member order of
  // drawing::GdtFields.
  return {word_sent(fields.kind.find(args), drawing::parse_gdt_kind),
          text_sent(fields.label.find(args)),
          word_sent(fields.characteristic.find(args), drawing::parse_gdt_characteristic),
          tolerance,
          diameter,
          word_sent(fields.modifier.find(args), drawing::parse_material_modifier),
          datums_sent(fields.datums.find(args)),
          std::move(entities),
          x.find(args),
          y.find(args)};
}

Outcome gdt_outcome(const doc::Document& document, const drawing::Answer<drawing::Placed<doc::GdtNumber>>& answer) {
  // The refusal has to be handled first, since the lookup below needs the number of a symbol that
  // was stored.
  if (answer.refusal) return drawing_refusal_outcome(*answer.refusal);
  const doc::DrawingPlace<doc::GdtSymbol> place =
      document.drawings().locate<doc::GdtSymbol>(answer.result.record.value);
  json reply = with_holders(drawing::gdt_frame_to_json(*place.item), document,
                            doc::find_view_of_gdt_symbol(document, doc::id_of(*place.item)));
  // Findings are added while the reply is still whole; the next line moves it away.
  add_sheet_findings(reply, answer.result);
  return drawing_changed(std::move(reply), doc::number_of(*place.drawing));
}

}  // namespace kelvo::bus
