/*
 * Decides whether a JSON value fits a preference and turns it into the form to store.
 * check_preference looks up the registry row, answers null with the row's default and otherwise
 * picks a check by the row's kind. Text rows pass a length check first, and three of them then go
 * to a check of their own that parses the text as a JSON object and writes it out again from the
 * accepted members. Each path ends in check_accepted or make_check_refusal, and the first problem
 * found is the one reported. Nothing is kept between calls, and storing the result is left to the
 * caller.
 */
#include "bus/settings/preference_checks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "bus/command/outcome.hpp"
#include "bus/settings/preference_registry.hpp"
#include "print/identity_name.hpp"

namespace kelvo::bus {

namespace preference_checks_detail {

// The names in braces are the keys of the args object that the check passes along with the
// refusal, so a placeholder and its key must be renamed together.
constexpr Refusal preference_unknown_key{
    ErrorCode::invalid_argument, "preference_check.unknown_key", "There is no preference called {key}.",
    "Use one of: {keys}. query.preferences lists every key with its type, range and default."};
constexpr Refusal preference_not_boolean{ErrorCode::invalid_argument, "preference_check.not_boolean",
                                         "{key} takes true or false, and was given {given}.",
                                         "Send a JSON boolean, or null to restore the default."};
constexpr Refusal preference_not_an_option{ErrorCode::invalid_argument, "preference_check.not_an_option",
                                           "{key} takes one of {options}, and was given {given}.",
                                           "Send one of those exactly, or null to restore the default ({default})."};
constexpr Refusal preference_not_text{ErrorCode::invalid_argument, "preference_check.not_text",
                                      "{key} takes text, and was given {given}.",
                                      "Send a JSON string, or null to clear it (the default is empty)."};
// The over argument is the excess: with a maximum of 200 and 201 given it is 1, which selects the
// singular wording.
constexpr Refusal preference_text_too_long{
    ErrorCode::invalid_argument, "preference_check.text_too_long",
    "{key} holds at most {maximum} characters, and was given {length}.",
    "Shorten it by {over, plural, one {# character} other {# characters}}, or send null to clear it."};
constexpr Refusal preference_not_number{
    ErrorCode::invalid_argument, "preference_check.not_number", "{key} takes a number, and was given {given}.",
    "Send a number between {minimum} and {maximum}, or null to restore the default ({default})."};
constexpr Refusal preference_not_whole{
    ErrorCode::invalid_argument, "preference_check.not_whole", "{key} takes a whole number, and was given {number}.",
    "Round it. {key} is measured in whole units and a fraction of one would be discarded silently."};
constexpr Refusal preference_out_of_range{
    ErrorCode::invalid_argument, "preference_check.out_of_range",
    "{key} must be between {minimum} and {maximum}, and was given {number}.",
    "Pick a value in that range, or send null to restore the default ({default})."};

// These templates carry no error code, so refusals made from them keep the default code of
// MessageWithHint. Message and hint are separate because several messages about one preference
// share a hint.
constexpr MessageTemplate preference_fit_calibration_not_json{
    "preference_check.fit_calibration_not_json",
    "{key} takes a calibration as JSON text - '{\"printer\": \"...\", \"material\": \"...\", \"nozzle\": 0.4}' - "
    "and was given text that is not one."};
constexpr MessageTemplate preference_fit_calibration_name{"preference_check.fit_calibration_name", "{key}: {problem}"};
// The limits in this sentence are written out by hand and must match the test on the diameter in
// check_fit_calibration.
constexpr MessageTemplate preference_fit_calibration_nozzle{
    "preference_check.fit_calibration_nozzle",
    "{key}: `nozzle` is the nozzle diameter in millimetres, and must be more than 0 and at most 5."};
constexpr MessageTemplate preference_fit_calibration_hint{
    "preference_check.fit_calibration.hint",
    "Send the printer, material and nozzle exactly as query.fit_calibrations reports them, or an empty string for "
    "none."};

constexpr MessageTemplate preference_print_profile_not_json{
    "preference_check.print_profile_not_json",
    "{key} takes a print profile as JSON text - '{\"layerHeight\": 0.2, \"walls\": 2}' - and was given text that is "
    "not one."};
constexpr MessageTemplate preference_not_a_print_setting{"preference_check.not_a_print_setting",
                                                         "{key}: {name} is not a print setting."};
// Shared by the print profile and the shop rates, so the wording has to suit both.
constexpr MessageTemplate preference_setting_not_number{"preference_check.setting_not_number",
                                                        "{key}: {name} takes a number, and was given {given}."};
constexpr MessageTemplate preference_setting_not_whole{"preference_check.setting_not_whole",
                                                       "{key}: {name} takes a whole number, and was given {number}."};
// The bound argument selects the phrase: the word exclusive gives "more than 0", and any other
// word gives "at least 0".
constexpr MessageTemplate preference_setting_out_of_range{
    "preference_check.setting_out_of_range",
    "{key}: {name} must be {bound, select, exclusive {more than 0} other {at least 0}} and at most {maximum}, and "
    "was given {number}."};
// Repeats the names in print_settings, so a setting added there needs adding to this sentence as
// well.
constexpr MessageTemplate preference_print_profile_hint{
    "preference_check.print_profile.hint",
    "Send any of query.print_estimate's settings as numbers - layerHeight, lineWidth, walls, topLayers, bottomLayers, "
    "infill, wallSpeed, skinSpeed, infillSpeed, filamentDiameter, density - or an empty string for the defaults."};

constexpr MessageTemplate preference_shop_rates_not_json{
    "preference_check.shop_rates_not_json",
    "{key} takes a shop's rates as JSON text - '{\"currency\": \"USD\", \"materialPerKg\": 25}' - and was given text "
    "that is not one."};
constexpr MessageTemplate preference_not_a_rate{"preference_check.not_a_rate", "{key}: {name} is not a rate."};
constexpr MessageTemplate preference_currency_not_code{
    "preference_check.currency_not_code",
    "{key}: currency is a three-letter code in capitals such as USD or EUR, and was given {given}."};
// States the value of max_shop_rate as plain text; change the two together.
constexpr MessageTemplate preference_rate_out_of_range{
    "preference_check.rate_out_of_range",
    "{key}: {name} must be at least 0 and at most 1000000, and was given {number}."};
constexpr MessageTemplate preference_shop_rates_hint{
    "preference_check.shop_rates.hint",
    "Send any of currency (a code such as \"USD\"), materialPerKg, machinePerHour and setupPerPart as "
    "query.print_estimate takes them, perBend and perCutMetre as query.flat_pattern takes them, or an empty string "
    "for no rates."};

// One numeric member a print profile may hold. The maximum itself is accepted, and exclusive_lower
// decides whether 0 is.
struct PrintSetting {
  std::string_view name;
  bool whole;
  bool exclusive_lower;  // more than 0, else at least 0
  double maximum;
};

// The row order is the member order of the stored text, so moving rows makes the same profile come
// out as different text. Keep the array size equal to the number of rows: a larger size would
// compile and add rows with an empty name. As an example, walls accepts whole numbers from 0 to
// 50, while lineWidth accepts fractions above 0 up to 5.
constexpr std::array<PrintSetting, 11> print_settings{{
    {"layerHeight", false, true, 2},
    {"lineWidth", false, true, 5},
    {"walls", true, false, 50},
    {"topLayers", true, false, 100},
    {"bottomLayers", true, false, 100},
    {"infill", false, false, 100},
    {"wallSpeed", false, true, 1000},
    {"skinSpeed", false, true, 1000},
    {"infillSpeed", false, true, 1000},
    {"filamentDiameter", false, true, 5},
    {"density", false, true, 25},
}};

// Also the order in which rates are stored. Currency is absent because it is text, and
// check_shop_rates handles it separately and puts it first.
constexpr std::array<std::string_view, 5> shop_rate_names{"materialPerKg", "machinePerHour", "setupPerPart", "perBend",
                                                          "perCutMetre"};
constexpr double max_shop_rate = 1000000.0;

// The code member keeps its default here and says nothing when ok is true.
MessageWithHint check_accepted(json value) {
  MessageWithHint result;
  result.ok = true;
  result.value = std::move(value);
  return result;
}

// JSON true and a quoted number are not numbers here. The finite test matters for values built in
// memory, which can hold infinity or NaN.
bool is_finite_json_number(const json& value) { return value.is_number() && std::isfinite(value.get<double>()); }

// 2.0 passes and 2.5 does not, since its floor is 2. Infinity equals its own floor and would pass
// as well, so callers test is_finite_json_number first.
bool has_no_fraction(double number) { return std::floor(number) == number; }

// Three capital letters A to Z, as bytes: "usd", "US" and letters outside ASCII are no code.
bool is_currency_code(const json& value) {
  // The type test comes first because get_ref throws on a value that is not a string.
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  return text.size() == 3 &&
         std::all_of(text.begin(), text.end(), [](char letter) { return letter >= 'A' && letter <= 'Z'; });
}

// Every code point once: the bytes that do not continue a UTF-8 sequence.
std::uint64_t count_code_points(const std::string& text) {
  std::uint64_t count = 0;
  // Continuation bytes run from 0x80 to 0xBF. An accented letter stored as C3 A9 counts once: C3
  // is above BF, and A9 falls inside the range. The byte has to be unsigned, because as a signed
  // char A9 would be negative and pass the first comparison.
  for (unsigned char byte : text) count += (byte < 0x80 || byte > 0xBF) ? 1 : 0;
  return count;
}

// The default as it reads inside a sentence: a string comes without the quotes that dump_json
// would put around it.
std::string default_text(const PreferenceSpec& preference) {
  const json& value = preference.default_value;
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return format_number(value.get<double>());
  return dump_json(value);
}

json key_arg(std::string_view key) { return {{"key", std::string(key)}}; }

// The stored form of a structured text: compact, members in the order given, numbers as
// `json_number` writes them, UTF-8 unescaped.
std::string compact_text(const std::vector<std::pair<std::string_view, json>>& members) {
  // Written by hand because a JSON object lists its members by name, which would put infill ahead
  // of walls and lose the order the caller chose.
  std::string text = "{";
  for (const auto& [name, value] : members) {
    // The opening brace alone has size 1, so a comma is added before each member except the first.
    if (text.size() > 1) text += ',';
    text += dump_json(json(std::string(name)));
    text += ':';
    text += dump_json(value);
  }
  return text + "}";
}

// The object a structured text holds, or nothing when it is not exactly one JSON object.
std::optional<json> parse_structured_text(std::string_view text) {
  // Valid JSON of another type, such as an array or a bare number, gives nothing, just like
  // malformed text, so callers have a single failure to report.
  std::optional<json> parsed = parse_json_capped(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

// Tests run from type to wholeness to range, so an integer row given a fraction outside its bounds
// is told about the fraction. Both bounds are accepted values.
MessageWithHint check_number_row(const PreferenceSpec& preference, const json& value) {
  json args = {{"key", preference.key},
               {"minimum", format_number(preference.minimum)},
               {"maximum", format_number(preference.maximum)},
               {"default", default_text(preference)}};
  if (!is_finite_json_number(value)) {
    args["given"] = describe_json_value(value);
    return make_check_refusal(preference_not_number, std::move(args));
  }
  const double number = value.get<double>();
  args["number"] = format_number(number);
  if (preference.kind == PreferenceKind::integer && !has_no_fraction(number)) {
    return make_check_refusal(preference_not_whole, {{"key", preference.key}, {"number", args["number"]}});
  }
  // Has to come before the conversion to std::int64_t below, because converting a double too large
  // for that type is undefined behavior.
  if (number < preference.minimum || number > preference.maximum) {
    return make_check_refusal(preference_out_of_range, std::move(args));
  }
  // Inside the bounds a whole number is a small integer: 10.0 is stored as 10.
  if (preference.kind == PreferenceKind::integer) return check_accepted(static_cast<std::int64_t>(number));
  return check_accepted(json_number(number));
}

// Null does not arrive here from check_preference, which has already answered it with the default.
MessageWithHint check_text_row(const PreferenceSpec& preference, const json& value) {
  if (!value.is_string()) {
    return make_check_refusal(preference_not_text, {{"key", preference.key}, {"given", describe_json_value(value)}});
  }
  const std::string& text = value.get_ref<const std::string&>();
  // Length is measured on the text as given, so in a structured text the spaces and line breaks
  // count toward the limit even though the rebuilt form leaves them out.
  const std::uint64_t length = count_code_points(text);
  // Being over the limit also keeps the subtraction for the excess from wrapping, as both numbers
  // are unsigned.
  if (length > preference.max_length) {
    return make_check_refusal(preference_text_too_long, {{"key", preference.key},
                                                         {"maximum", preference.max_length},
                                                         {"length", length},
                                                         {"over", length - preference.max_length}});
  }
  // These keys are compared as plain text, so renaming a registry row without changing its line
  // here would store that preference unparsed.
  if (preference.key == "design.fitCalibration") return check_fit_calibration(text);
  if (preference.key == "print.profile") return check_print_profile(text);
  if (preference.key == "shop.rates") return check_shop_rates(text);
  // Other text is stored exactly as given, with no trimming or change of case.
  return check_accepted(value);
}

}  // namespace preference_checks_detail

// The assignment fills only the IdentifiedSentences base of the result, so ok stays false and
// value stays null, which is what marks a refusal.
MessageWithHint make_check_refusal(const Refusal& refusal, json args) {
  MessageWithHint result;
  static_cast<IdentifiedSentences&>(result) = identify_sentences(refusal, std::move(args));
  result.code = refusal.code;
  return result;
}

// Used where there is a message and a hint but no Refusal; the code stays at invalid_argument.
MessageWithHint make_check_refusal(const MessageTemplate& message, const MessageTemplate& hint, json args) {
  MessageWithHint result;
  static_cast<IdentifiedSentences&>(result) = identify_sentences(message, hint, std::move(args));
  return result;
}

// The key is looked up before the value is examined, so an unknown key is refused even with null.
MessageWithHint check_preference(std::string_view key, const json& value) {
  using namespace preference_checks_detail;
  const PreferenceSpec* preference = find_preference(key);
  if (preference == nullptr) {
    return make_check_refusal(preference_unknown_key, {{"key", std::string(key)}, {"keys", join_preference_keys()}});
  }
  // Handled before the switch so that null works for each kind of row. The default goes back as
  // the registry holds it, without passing the checks below.
  if (value.is_null()) return check_accepted(preference->default_value);
  switch (preference->kind) {
    case PreferenceKind::boolean:
      // There is no conversion from other types: 1 and "true" are both refused.
      if (value.is_boolean()) return check_accepted(value);
      return make_check_refusal(preference_not_boolean,
                                {{"key", preference->key}, {"given", describe_json_value(value)}});
    case PreferenceKind::enumeration:
      if (value.is_string()) {
        // The match is exact, including upper and lower case, so an accepted value is already in
        // its stored form.
        for (const std::string& option : preference->options) {
          if (value.get_ref<const std::string&>() == option) return check_accepted(value);
        }
      }
      return make_check_refusal(preference_not_an_option, {{"key", preference->key},
                                                           {"options", join_options(preference->options)},
                                                           {"given", describe_json_value(value)},
                                                           {"default", default_text(*preference)}});
    case PreferenceKind::text: return check_text_row(*preference, value);
    case PreferenceKind::integer:
    case PreferenceKind::number: return check_number_row(*preference, value);
  }
  // Reached only if the row's kind holds a number outside the enumeration; the cases above all
  // return.
  return make_check_refusal(preference_unknown_key, {{"key", std::string(key)}, {"keys", join_preference_keys()}});
}

// Printer, material and nozzle are all required. Other members are ignored and left out of the
// stored text, unlike in the print profile and the shop rates, where an unknown name is refused.
MessageWithHint check_fit_calibration(std::string_view text) {
  using namespace preference_checks_detail;
  // Empty text is how a caller says there is no calibration, so it is accepted before any parsing.
  if (text.empty()) return check_accepted("");
  const json key = key_arg("design.fitCalibration");
  std::optional<json> object = parse_structured_text(text);
  if (!object) return make_check_refusal(preference_fit_calibration_not_json, preference_fit_calibration_hint, key);
  auto printer = object->find("printer");
  auto material = object->find("material");
  auto nozzle = object->find("nozzle");
  // Presence and type are settled together here because the reads below depend on both: get_ref on
  // a value that is not a string would throw.
  if (printer == object->end() || !printer->is_string() || material == object->end() || !material->is_string() ||
      nozzle == object->end() || !nozzle->is_number()) {
    return make_check_refusal(preference_fit_calibration_not_json, preference_fit_calibration_hint, key);
  }
  // The pairs hold pointers so that the strings are not copied. The printer comes first, so if
  // both names are bad its problem is the one reported. An empty Reason means the name is
  // acceptable.
  for (const auto& [field, name] : {std::pair{"printer", &*printer}, std::pair{"material", &*material}}) {
    const Reason problem = print::check_identity_name(name->get_ref<const std::string&>(), field);
    if (!problem.empty()) {
      // Works on a copy, as key is const and serves the other refusals too.
      json args = key;
      args["problem"] = problem.to_message();
      return make_check_refusal(preference_fit_calibration_name, preference_fit_calibration_hint, std::move(args));
    }
  }
  const double diameter = nozzle->get<double>();
  // Exactly 5 is accepted and 0 is not. The finite test covers infinity and NaN, which would
  // otherwise slip past a simple comparison with the maximum.
  if (!std::isfinite(diameter) || !(diameter > 0.0) || diameter > 5.0) {
    return make_check_refusal(preference_fit_calibration_nozzle, preference_fit_calibration_hint, key);
  }
  // The order is fixed here, so a text that lists the nozzle first is stored with printer,
  // material and nozzle in that order, and equal calibrations give equal text.
  return check_accepted(compact_text({{"printer", *printer}, {"material", *material}, {"nozzle", json_number(diameter)}}));
}

// Works in two passes. The first goes through the given members and refuses an unknown name, so a
// misspelt setting is reported rather than silently dropped. The second goes through
// print_settings, checks each value present and collects it in table order.
MessageWithHint check_print_profile(std::string_view text) {
  using namespace preference_checks_detail;
  if (text.empty()) return check_accepted("");
  std::optional<json> object = parse_structured_text(text);
  if (!object) {
    return make_check_refusal(preference_print_profile_not_json, preference_print_profile_hint,
                              key_arg("print.profile"));
  }
  // The object's members come in ascending byte order of their names.
  for (const auto& [name, value] : object->items()) {
    bool known = false;
    for (const PrintSetting& setting : print_settings) known = known || setting.name == name;
    if (!known) {
      return make_check_refusal(preference_not_a_print_setting, preference_print_profile_hint,
                                {{"key", "print.profile"}, {"name", name}});
    }
  }
  std::vector<std::pair<std::string_view, json>> stored;
  for (const PrintSetting& setting : print_settings) {
    auto member = object->find(setting.name);
    // A setting that was not given is left out of the stored text rather than filled in with a
    // default.
    if (member == object->end()) continue;
    json args = {{"key", "print.profile"}, {"name", setting.name}};
    if (!is_finite_json_number(*member)) {
      args["given"] = describe_json_value(*member);
      return make_check_refusal(preference_setting_not_number, preference_print_profile_hint, std::move(args));
    }
    const double number = member->get<double>();
    args["number"] = format_number(number);
    // Follows the finite test, which has_no_fraction relies on, and comes before the range test,
    // so walls given as 60.5 is refused for its fraction, not its size.
    if (setting.whole && !has_no_fraction(number)) {
      return make_check_refusal(preference_setting_not_whole, preference_print_profile_hint, std::move(args));
    }
    // A layerHeight of 0 is refused because its lower limit is exclusive, while an infill of 0 is
    // accepted.
    const bool below = setting.exclusive_lower ? !(number > 0.0) : number < 0.0;
    if (below || number > setting.maximum) {
      // The word inclusive has no branch of its own in the template and takes the one for other.
      args["bound"] = setting.exclusive_lower ? "exclusive" : "inclusive";
      args["maximum"] = format_number(setting.maximum);
      return make_check_refusal(preference_setting_out_of_range, preference_print_profile_hint, std::move(args));
    }
    stored.emplace_back(setting.name, json_number(number));
  }
  // An object without members, {}, is stored as empty text, so that having no settings has a
  // single stored form.
  if (stored.empty()) return check_accepted("");
  return check_accepted(compact_text(stored));
}

// Follows the same two passes as check_print_profile, with currency as the one member that is
// text. A text listing perBend, currency and materialPerKg is stored as currency, materialPerKg,
// perBend.
MessageWithHint check_shop_rates(std::string_view text) {
  using namespace preference_checks_detail;
  if (text.empty()) return check_accepted("");
  std::optional<json> object = parse_structured_text(text);
  if (!object) {
    return make_check_refusal(preference_shop_rates_not_json, preference_shop_rates_hint, key_arg("shop.rates"));
  }
  for (const auto& [name, value] : object->items()) {
    // Currency is admitted by name here because shop_rate_names lists the numeric members alone.
    bool known = name == "currency";
    for (std::string_view rate : shop_rate_names) known = known || rate == name;
    if (!known) {
      return make_check_refusal(preference_not_a_rate, preference_shop_rates_hint,
                                {{"key", "shop.rates"}, {"name", name}});
    }
  }
  std::vector<std::pair<std::string_view, json>> stored;
  // Currency is optional, and rates without one are accepted. Testing it before the rates puts it
  // first in the stored text and means a bad code is reported ahead of a bad rate.
  if (auto currency = object->find("currency"); currency != object->end()) {
    if (!is_currency_code(*currency)) {
      return make_check_refusal(preference_currency_not_code, preference_shop_rates_hint,
                                {{"key", "shop.rates"}, {"given", describe_json_value(*currency)}});
    }
    stored.emplace_back("currency", *currency);
  }
  for (std::string_view rate : shop_rate_names) {
    auto member = object->find(rate);
    if (member == object->end()) continue;
    json args = {{"key", "shop.rates"}, {"name", rate}};
    if (!is_finite_json_number(*member)) {
      args["given"] = describe_json_value(*member);
      return make_check_refusal(preference_setting_not_number, preference_shop_rates_hint, std::move(args));
    }
    const double number = member->get<double>();
    // Both ends are accepted, 0 and 1000000, and fractions are allowed for all the rates.
    if (number < 0.0 || number > max_shop_rate) {
      args["number"] = format_number(number);
      return make_check_refusal(preference_rate_out_of_range, preference_shop_rates_hint, std::move(args));
    }
    stored.emplace_back(rate, json_number(number));
  }
  // As with the print profile, an object without members becomes empty text, the form that stands
  // for no rates.
  if (stored.empty()) return check_accepted("");
  return check_accepted(compact_text(stored));
}

}  // namespace kelvo::bus
