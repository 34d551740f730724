/*
 * Reads the sent dimension arguments into the drawing library's form and turns the library's
 * answer into a command outcome. Small readers each handle one JSON shape and return nullopt when
 * the member is absent or, precision apart, of the wrong type; dimension_fields gathers their
 * results. Range checks and rules about which members go together are left out of the reading, so
 * odd values are passed on in a form that still shows they are odd.
 */
#include "dimension_fields.hpp"

#include "document/drawing_records.hpp"
#include "document/drawing_steps.hpp"
#include "drawing_frame/drawing_json.hpp"
#include "drawing_replies.hpp"

namespace kelvo::bus {
namespace dimension_fields_detail {

// Integers count as numbers too, so 0 comes back as 0.0. That keeps a lower deviation of 0
// distinct from one that was not sent.
std::optional<double> number_member(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

std::optional<drawing::ToleranceSent> tolerance_sent(const SchemaField& field, const json& args) {
  using K = doc::ToleranceKind;
  // These words repeat the enum in tolerance_schema, so a kind added to one has to be added to the
  // other.
  static const std::pair<const char*, K> types[] = {
      {"none", K::none}, {"symmetric", K::symmetric}, {"deviation", K::deviation}, {"limits", K::limits}, {"fit", K::fit}};
  const json* sent = field.find(args);
  if (sent == nullptr || !sent->is_object()) return std::nullopt;
  const std::string type = sent->value("type", std::string());
  drawing::ToleranceSent tolerance;
  // A word outside the table leaves type as ToleranceSent starts it, and the tolerance still
  // counts as sent.
  for (const auto& [word, kind] : types) {
    if (type == word) tolerance.type = kind;
  }
  // The numbers are read whatever the type is, so {type: "limits", value: 0.1} reaches the library
  // with its value still set instead of quietly losing it.
  tolerance.value = number_member(*sent, "value");
  tolerance.upper = number_member(*sent, "upper");
  tolerance.lower = number_member(*sent, "lower");
  if (const auto designation = sent->find("designation"); designation != sent->end() && designation->is_string()) {
    tolerance.designation = designation->get<std::string>();
  }
  return tolerance;
}

// A number of decimals as sent: null is the default rendering, and a number with a fraction part,
// even 2.0, is none.
std::optional<drawing::PrecisionSent> precision_sent(const SchemaField& field, const json& args) {
  const json* sent = field.find(args);
  if (sent == nullptr) return std::nullopt;
  drawing::PrecisionSent precision;
  // The JSON library also answers true to is_number_integer for an unsigned number, so this test
  // has to come first. Parsed text stores non-negative integers as unsigned.
  if (sent->is_number_unsigned()) {
    const std::uint64_t n = sent->get<std::uint64_t>();
    // Anything above 6 is folded to 7, which is still out of range: 6 stays 6, while 7 and
    // 4000000000 both become 7. A plain cast could turn a huge value negative, as
    // 18446744073709551615 would become -1.
    precision.digits = n > 6 ? std::int64_t{7} : static_cast<std::int64_t>(n);
  } else if (sent->is_number_integer()) {
    // Negative numbers arrive here and keep their value, so -1 is passed on as -1.
    precision.digits = sent->get<std::int64_t>();
  } else if (!sent->is_null()) {
    // A null skips every branch and leaves precision as constructed. A value such as 2.5 or "2"
    // gets digits 0 with whole cleared, so it cannot be taken for null or for a real 0.
    precision.digits = 0;
    precision.whole = false;
  }
  return precision;
}

// There are three results: not sent, true and false. A sent false must stay distinct from nullopt
// so that it can switch a flag off.
std::optional<bool> flag_sent(const SchemaField& field, const json& args) {
  const json* sent = field.find(args);
  if (sent == nullptr || !sent->is_boolean()) return std::nullopt;
  return sent->get<bool>();
}

std::optional<std::vector<std::string>> texts_sent(const SchemaField& field, const json& args) {
  const json* list = field.find(args);
  if (list == nullptr || !list->is_array()) return std::nullopt;
  std::vector<std::string> texts;
  // A non-string item becomes an empty text, so the later ids keep their positions; order matters
  // because an angle's apex and an ordinate's origin come first.
  for (const json& item : *list) texts.push_back(item.is_string() ? item.get<std::string>() : std::string());
  return texts;
}

}  // namespace dimension_fields_detail

using namespace dimension_fields_detail;

const json& tolerance_schema() {
  // Built once, on the first call, and kept for the whole run, so the returned reference stays
  // valid.
  static const json schema = {
      {"type", "object"},
      {"additionalProperties", false},
      {"required", {"type"}},
      {"properties",
       {{"type",
         {{"type", "string"},
          {"enum", {"none", "symmetric", "deviation", "limits", "fit"}},
          {"description", "How the tolerance is written."}}},
        {"designation",
         {{"type", "string"},
          {"description",
           "With fit only: the ISO 286 class (H7, g6, JS9, k5); upper-case letters are a hole, lower-case a "
           "shaft."}}},
        {"value",
         {{"type", "number"},
          {"description", "With symmetric only: the one positive amount the number may miss by either way."}}},
        {"upper",
         {{"type", "number"},
          {"description", "With deviation or limits: the upper deviation, signed (0.1 for +0.1); never below lower."}}},
        {"lower",
         {{"type", "number"},
          {"description",
           "With deviation or limits: the lower deviation, signed (-0.05 for -0.05; 0 for a number that may not "
           "come out small)."}}}}},
      {"description",
       "How far the part may miss the number. {type: \"none\"} states the number alone; {type: \"symmetric\", "
       "value: 0.1} writes \u00b10.1 after it; {type: \"deviation\", upper: 0.1, lower: -0.05} stacks the two "
       "deviations after it; {type: \"limits\", upper: 0.1, lower: -0.05} writes the two limits instead of the "
       "number; {type: \"fit\", designation: \"H7\"} states an ISO 286 class whose deviations are derived from the "
       "measured size on every read. Deviations are in the dimension's own unit - millimetres, or degrees on an "
       "angle. query.drawings answers it in this same form, so it can be sent back unchanged."}};
  return schema;
}

drawing::DimensionFields dimension_fields(const DimensionFields& fields, const json& args) {
  // Filled by position, so this order must match the members of drawing::DimensionFields; x and y
  // could be swapped without a compile error.
  return {fields.kind.find(args),
          texts_sent(fields.entities, args),
          fields.x.find(args),
          fields.y.find(args),
          tolerance_sent(fields.tolerance, args),
          precision_sent(fields.precision, args),
          flag_sent(fields.dualUnits, args)};
}

Outcome dimension_outcome(const doc::Document& document,
                          const drawing::Answer<drawing::Placed<doc::DimensionNumber>>& answer) {
  if (answer.refusal) return drawing_refusal_outcome(*answer.refusal);
  const doc::DrawingPlace<doc::DrawingDimension> place =
      document.drawings().locate<doc::DrawingDimension>(answer.result.record.value);
  // The view is found from the dimension's id, and with_holders uses it to add what holds the
  // dimension to the dimension's own JSON.
  json result = with_holders(drawing::dimension_to_json(*place.item), document,
                             doc::find_view_of_dimension(document, doc::id_of(*place.item)));
  add_sheet_findings(result, answer.result);
  return drawing_changed(std::move(result), doc::number_of(*place.drawing));
}

}  // namespace kelvo::bus
