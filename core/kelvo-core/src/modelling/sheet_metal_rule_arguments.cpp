/*
 * Reads a sheet-metal rule or a lone bend relief from JSON, checking it field by field and
 * stopping at the first problem. The bool readers return true with the output set, or false with
 * the refusal filled and the output untouched. The two parse functions wrap them and return an
 * argument that holds either the value or the refusal. The order of the checks decides which
 * problem is reported when several are present.
 */
#include "modelling/sheet_metal_rule_arguments.hpp"

#include <array>

#include "kelvo/messages.hpp"

namespace kelvo::bus {

namespace sheet_metal_rule_arguments_detail {

constexpr Refusal rule_not_object{
    ErrorCode::invalid_argument, "sheet_metal_rules.rule_not_object", "`rule` is not an object.",
    "Send '{\"thickness\": 1.5, \"bendRadius\": 1.5, \"kFactor\": 0.42, \"relief\": {\"type\": \"tear\"}}' - a row "
    "from query.sheet_metal_rules works verbatim - or null to say these bodies are not sheet metal."};
constexpr Refusal rule_field_unknown{
    ErrorCode::invalid_argument, "sheet_metal_rules.rule_field_unknown",
    "`rule` names `{key}`, which is not a field of a sheet-metal rule.",
    "A rule is a thickness, an inside bendRadius, a kFactor and a relief - exactly what a query.sheet_metal_rules "
    "row carries. Its id, label, material, ref and source are provenance for a person to read and are not stored."};
// The select knows only thickness by name, and any other key gets the bend radius wording. A
// further length read through read_rule_length would need its own branch here and in
// length_not_positive.
constexpr Refusal length_not_number{
    ErrorCode::invalid_argument, "sheet_metal_rules.length_not_number", "`rule.{key}` is missing or is not a number.",
    "{key, select, thickness {Send the material thickness in millimetres - a query.sheet_metal_rules row works "
    "verbatim. Send null in place of the whole rule to say this body is not sheet metal.} other {Send the inside "
    "bend radius in millimetres - a query.sheet_metal_rules row works verbatim. Send null in place of the whole "
    "rule to say this body is not sheet metal.}}"};
constexpr Refusal length_not_positive{
    ErrorCode::invalid_argument, "sheet_metal_rules.length_not_positive", "`rule.{key}` is not greater than zero.",
    "{key, select, thickness {A material thickness is a positive number of millimetres. To say a body is not sheet "
    "metal, send null in place of the whole rule rather than a zero.} other {An inside bend radius is a positive "
    "number of millimetres. To say a body is not sheet metal, send null in place of the whole rule rather than a "
    "zero.}}"};
constexpr Refusal k_factor_not_number{
    ErrorCode::invalid_argument, "sheet_metal_rules.k_factor_not_number",
    "`rule.kFactor` is missing or is not a number.",
    "Send where the neutral axis sits across the thickness, as a fraction strictly between 0 and 1 - 0.42 is "
    "typical air-bend practice for mild steel. query.sheet_metal_rules lists every value this build knows."};
constexpr Refusal k_factor_out_of_bounds{
    ErrorCode::invalid_argument, "sheet_metal_rules.k_factor_out_of_bounds",
    "`rule.kFactor` is not strictly between 0 and 1.",
    "The K-factor is a fraction of the thickness: 0 is the inside face, 1 the outside, and the neutral axis is "
    "somewhere in between - typically 0.33 to 0.5."};
// For a relief inside a rule, where it may also be missing. A relief sent as an argument of its
// own uses relief_argument_not_object, which names the caller's path.
constexpr Refusal relief_not_object{
    ErrorCode::invalid_argument, "sheet_metal_rules.relief_not_object", "`rule.relief` is missing or is not an object.",
    "Send '{\"type\": \"rectangular\", \"width\": 2, \"depth\": 3}' - or '{\"type\": \"tear\"}' with no size, because "
    "a tear is a rip rather than a cut-out."};
constexpr Refusal relief_field_unknown{
    ErrorCode::invalid_argument, "sheet_metal_rules.relief_field_unknown",
    "`{path}` names `{key}`, which is not a field of a bend relief.",
    "A relief is a type and, unless it is a tear, a width and a depth in millimetres."};
constexpr Refusal relief_type_missing{ErrorCode::invalid_argument, "sheet_metal_rules.relief_type_missing",
                                      "`{path}.type` is missing or is not a string.",
                                      "Name the relief rectangular, round or tear - those three and no "
                                      "fourth."};
constexpr Refusal relief_type_unknown{
    ErrorCode::invalid_argument, "sheet_metal_rules.relief_type_unknown",
    "`{path}.type` is {type}, which is not a kind of bend relief.",
    "Name the relief rectangular, round or tear - those three and no fourth. A tear is what a bend that is not "
    "notched at all looks like: the material rips as the bend runs out, and nothing is cut."};
constexpr Refusal tear_has_size{
    ErrorCode::invalid_argument, "sheet_metal_rules.tear_has_size", "`{path}.{size}` is set on a tear relief.",
    "A tear is a rip the material makes for itself as the bend runs out, so it has no size to state - leave width "
    "and depth out. A relief you want a size for is rectangular or round."};
// Only round has its own branch in the select; rectangular falls under other, as would any type
// added later.
constexpr Refusal relief_size_missing{
    ErrorCode::invalid_argument, "sheet_metal_rules.relief_size_missing",
    "`{path}.{size}` is missing or is not a number on {type, select, round {a round relief} other {a rectangular "
    "relief}}.",
    "A rectangular or round relief is cut to a size: send both width and depth in millimetres. Only a tear has "
    "none."};
constexpr Refusal relief_size_not_positive{
    ErrorCode::invalid_argument, "sheet_metal_rules.relief_size_not_positive",
    "`{path}.{size}` is not greater than zero.",
    "A relief's width and depth are positive numbers of millimetres. A relief of no size is a tear, which is a type "
    "rather than a zero."};
constexpr Refusal relief_argument_not_object{
    ErrorCode::invalid_argument, "sheet_metal_rules.relief_argument_not_object", "`{path}` is not an object.",
    "Send '{\"type\": \"rectangular\", \"width\": 2, \"depth\": 4}' - or '{\"type\": \"round\", \"width\": 2, "
    "\"depth\": 4}', or '{\"type\": \"tear\"}' with no size for a bend that is not notched at all."};

// A rule object may carry a catalog row's provenance, which is read past and never stored.
constexpr std::array<std::string_view, 9> kRuleKeys = {"bendRadius", "id",       "kFactor", "label", "material",
                                                       "ref",        "relief",   "source",  "thickness"};
// Unlike a rule, a relief has no provenance keys to read past, so any key beyond these three is
// refused.
constexpr std::array<std::string_view, 3> kReliefKeys = {"depth", "type", "width"};
// Matched exactly, so "Tear" is refused. The reader treats tear as the one type without a size,
// and a type added here would be asked for both width and depth.
constexpr std::array<std::string_view, 3> kReliefTypes = {"rectangular", "round", "tear"};

template <std::size_t N>
bool rule_key_is_one_of(const std::array<std::string_view, N>& list, std::string_view text) {
  for (std::string_view entry : list) {
    if (entry == text) return true;
  }
  return false;
}

// The result is always false, which lets a reader record the refusal and return in one statement.
bool refuse_rule(std::optional<Outcome>& refusal, const Refusal& which, json args = json::object()) {
  refusal = Outcome::failure(which, std::move(args));
  return false;
}

// Null means that the key is absent. A key whose value is JSON null still gives a pointer, and the
// tear check depends on that difference. The pointer refers into object and is valid only while
// that is alive and unchanged.
const json* rule_member(const json& object, std::string_view key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

}  // namespace sheet_metal_rule_arguments_detail

bool read_rule_length(const json& rule, std::string_view key, double& out, std::optional<Outcome>& refusal) {
  using namespace sheet_metal_rule_arguments_detail;
  const json* value = rule_member(rule, key);
  if (!value || !value->is_number()) return refuse_rule(refusal, length_not_number, {{"key", key}});
  const double number = value->get<double>();
  // Written as a negated comparison so that NaN is refused too, since every comparison with NaN is
  // false. 1.5 passes, while 0 and -1.5 do not.
  if (!(number > 0.0)) return refuse_rule(refusal, length_not_positive, {{"key", key}});
  out = number;
  return true;
}

// Supplies the fixed path, so that a problem inside the relief is reported as `rule.relief.width`
// and not just `width`.
bool read_rule_relief(const json& rule, doc::BendRelief& out, std::optional<Outcome>& refusal) {
  using namespace sheet_metal_rule_arguments_detail;
  const json* relief = rule_member(rule, "relief");
  if (!relief || !relief->is_object()) return refuse_rule(refusal, relief_not_object);
  return read_relief_fields(*relief, "rule.relief", out, refusal);
}

// Expects relief to be an object already; both callers test that first. The path serves only to
// name the place in messages.
bool read_relief_fields(const json& relief, std::string_view path, doc::BendRelief& out,
                        std::optional<Outcome>& refusal) {
  using namespace sheet_metal_rule_arguments_detail;
  // Unknown keys are refused before the type is looked at, so {"type": "tear", "radius": 2} is
  // reported for radius.
  for (const auto& [key, value] : relief.items()) {
    if (!rule_key_is_one_of(kReliefKeys, key)) {
      return refuse_rule(refusal, relief_field_unknown, {{"path", path}, {"key", key}});
    }
  }
  const json* type = rule_member(relief, "type");
  if (!type || !type->is_string()) return refuse_rule(refusal, relief_type_missing, {{"path", path}});
  // get_ref needs a string value, which the test above ensures. The reference points into relief,
  // so no copy is made until the type is stored.
  const std::string& type_text = type->get_ref<const std::string&>();
  if (!rule_key_is_one_of(kReliefTypes, type_text)) {
    return refuse_rule(refusal, relief_type_unknown, {{"path", path}, {"type", type_text}});
  }
  // Filled in separately and moved out at the end, so a bad depth cannot leave the caller with a
  // new type and width.
  doc::BendRelief read;
  read.type = type_text;
  // Width is checked before depth, so a round relief with neither is reported for width. A tear
  // goes through both turns without storing anything and keeps its sizes unset.
  for (std::string_view size : {std::string_view("width"), std::string_view("depth")}) {
    const json* value = rule_member(relief, size);
    if (type_text == "tear") {
      // A null is still a size stated.
      if (value) return refuse_rule(refusal, tear_has_size, {{"path", path}, {"size", size}});
      continue;
    }
    if (!value || !value->is_number()) {
      return refuse_rule(refusal, relief_size_missing, {{"path", path}, {"size", size}, {"type", type_text}});
    }
    const double number = value->get<double>();
    if (!(number > 0.0)) return refuse_rule(refusal, relief_size_not_positive, {{"path", path}, {"size", size}});
    (size == "width" ? read.width : read.depth) = number;
  }
  out = std::move(read);
  return true;
}

// There are three results. A null value leaves both rule and refusal empty, meaning that the
// bodies are not sheet metal; otherwise exactly one of the two is set. Callers must not take an
// empty rule for an error without looking at refusal.
SheetMetalRuleArgument parse_sheet_metal_rule_argument(const json& value) {
  using namespace sheet_metal_rule_arguments_detail;
  SheetMetalRuleArgument argument;
  if (value.is_null()) return argument;
  if (!value.is_object()) {
    refuse_rule(argument.refusal, rule_not_object);
    return argument;
  }
  // Checked ahead of the fields so that a misspelt key is named as such. {"thicknes": 1.5} is
  // reported as an unknown field, not as a missing thickness.
  for (const auto& [key, member] : value.items()) {
    if (!rule_key_is_one_of(kRuleKeys, key)) {
      refuse_rule(argument.refusal, rule_field_unknown, {{"key", key}});
      return argument;
    }
  }
  doc::SheetMetalRule rule;
  // The || stops at the first failure, so when both lengths are bad the refusal is about thickness
  // and is not overwritten.
  if (!read_rule_length(value, "thickness", rule.thickness, argument.refusal) ||
      !read_rule_length(value, "bendRadius", rule.bendRadius, argument.refusal)) {
    return argument;
  }
  const json* k_factor = rule_member(value, "kFactor");
  if (!k_factor || !k_factor->is_number()) {
    refuse_rule(argument.refusal, k_factor_not_number);
    return argument;
  }
  rule.kFactor = k_factor->get<double>();
  // Both ends are excluded: 0.42 passes, while 0 and 1 are refused. The negated form refuses NaN
  // as well.
  if (!(rule.kFactor > 0.0 && rule.kFactor < 1.0)) {
    refuse_rule(argument.refusal, k_factor_out_of_bounds);
    return argument;
  }
  if (!read_rule_relief(value, rule.relief, argument.refusal)) return argument;
  // Set only after every field has passed, so a refused argument never carries a half-read rule.
  argument.rule = std::move(rule);
  return argument;
}

// Null has no special meaning here, unlike for a whole rule: it is not an object and is refused.
ReliefArgument parse_relief_argument(const json& value, std::string_view path) {
  using namespace sheet_metal_rule_arguments_detail;
  ReliefArgument argument;
  if (!value.is_object()) {
    refuse_rule(argument.refusal, relief_argument_not_object, {{"path", path}});
    return argument;
  }
  doc::BendRelief relief;
  // On failure the reader has already filled argument.refusal, and relief stays empty.
  if (read_relief_fields(value, path, relief, argument.refusal)) argument.relief = std::move(relief);
  return argument;
}

}  // namespace kelvo::bus
