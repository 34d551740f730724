// What each preference accepts and in what form it is stored, and the refusal a client (or a line
// of the preferences file) gets for anything else.
#include <gtest/gtest.h>

#include "bus/settings/preference_checks.hpp"
#include "bus/settings/preference_registry.hpp"

namespace kelvo::bus {
namespace {

// Calls check_preference on one key and value at a time and compares the result with a table row:
// the stored form for accepted values, or the ids and wording of the refusal. Both tables are
// walked by a loop that traces the row's key and value, so a failure names the row it came from.
// The loop over refusals also renders each template again with the returned arguments, which ties
// the finished texts to what a client could build itself. The last test looks at those arguments
// alone. No state passes from one check to the next, so rows can be added or reordered freely.
struct AcceptedPreference {
  const char* key;
  // What the client sends. A nullptr in a row becomes JSON null, which is a different input from
  // the empty string "".
  json value;
  // The expected form after normalising, compared as serialised text, so write 10 and not 10.0
  // where a whole number is meant to be stored.
  json stored;
};

TEST(PreferenceChecks, ValuesAreStoredInTheirNormalForm) {
  // The letter takes two bytes in UTF-8, so this text is 1000 characters but 2000 bytes. It is
  // accepted only if the limit of 1000 counts characters.
  std::string thousand;
  for (int i = 0; i < 1000; ++i) thousand += "\xC3\xA9";  // é
  // Several rows sit exactly on a limit that is still allowed: 5000 ms, a grid of 0.1, a rate of
  // 1000000, a nozzle of 5 and an infill of 0. The calibration with a `note` shows that its extra
  // member is dropped from the stored text, whereas an unknown member of print.profile is refused
  // in the table further down.
  const AcceptedPreference cases[] = {
      {"ui.theme", "light", "light"},
      {"ai.mcpHttp", true, true},
      {"camera.durationMs", 10.0, 10},
      {"camera.durationMs", 5000, 5000},
      {"files.backupCount", 0u, 0},
      {"sketch.gridSpacingMm", 25.4, 25.4},
      {"sketch.gridSpacingMm", 10.0, 10},
      {"sketch.gridSpacingMm", 0.1, 0.1},
      {"slicer.program", thousand, thousand},
      {"slicer.program", "", ""},
      // Null restores the default, and clears a text.
      {"camera.durationMs", nullptr, 300},
      {"ui.scale", nullptr, "100"},
      {"print.profile", nullptr, ""},
      // Structured texts are rebuilt: compact, in their own member order, UTF-8 unescaped.
      {"print.profile", "{}", ""},
      {"print.profile", "", ""},
      {"print.profile", R"({"walls": 2, "layerHeight": 0.2})", R"({"layerHeight":0.2,"walls":2})"},
      {"print.profile", R"({ "infill" : 0, "walls": 2.0 })", R"({"walls":2,"infill":0})"},
      {"shop.rates", R"({"currency": "USD"})", R"({"currency":"USD"})"},
      {"shop.rates", R"({"perBend": 2, "materialPerKg": 25.5, "currency": "EUR"})",
       R"({"currency":"EUR","materialPerKg":25.5,"perBend":2})"},
      {"shop.rates", R"({"setupPerPart": 1000000})", R"({"setupPerPart":1000000})"},
      {"design.fitCalibration", R"({"note": "x", "nozzle": 0.4, "material": "PETG", "printer": "Atelier Zoë"})",
       R"({"printer":"Atelier Zoë","material":"PETG","nozzle":0.4})"},
      {"design.fitCalibration", R"({"printer": "A b", "material": "M", "nozzle": 5})",
       R"({"printer":"A b","material":"M","nozzle":5})"},
  };
  for (const AcceptedPreference& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value.dump());
    const MessageWithHint check = check_preference(c.key, c.value);
    // Fatal on purpose of the checks below: a refused row has no value to compare. It also ends
    // the test, so the rows after it are not run.
    ASSERT_TRUE(check.ok) << check.message;
    // JSON equality treats 10 and 10.0 as the same number, so comparing the values would let an
    // unnormalised double through. Their texts differ, "10" against "10.0", and that is what this
    // line catches.
    EXPECT_EQ(check.value.dump(), c.stored.dump());
    // An accepted value has no message to fill in, and its arguments come out as an empty object,
    // not as null.
    EXPECT_EQ(message_arguments_json(check.message_args), json::object());
  }
}

// One refused input with everything the refusal must carry. The two ids are compared in each row;
// the two full texts are optional, and a null pointer leaves the exact wording out.
struct RefusedPreference {
  const char* key;
  json value;
  const char* message_id;
  const char* hint_id;
  const char* message;
  // The default lets a row stop after its message. The hint of such a row is still checked by its
  // id and against its rendered template.
  const char* hint = nullptr;
};

TEST(PreferenceChecks, RefusalsSayWhatWasWrongInTheirOwnWords) {
  // Each sign takes three bytes, so the text is 3003 bytes but 1001 characters. The refusal must
  // report 1001 and ask for 1 character less (1001 - 1000), which fails if bytes are counted
  // anywhere along the way.
  std::string too_long;
  for (int i = 0; i < 1001; ++i) too_long += "\xE2\x82\xAC";  // €
  // The id depends on what is wrong, not only on the key: for camera.durationMs the string "300"
  // is not a number, 10.5 is not whole and 6000 is out of range. The huge files.backupCount is the
  // largest unsigned 64-bit value; turned into a signed integer it would become -1, so the row
  // pins that it is reported as a large number, in floating-point form. A lower limit may be open
  // or closed: layerHeight refuses 0, while infill accepts 0 and refuses -1.
  const RefusedPreference cases[] = {
      {"ui.theme", "blue", "preference_check.not_an_option", "preference_check.not_an_option.hint",
       "ui.theme takes one of dark, light, system, and was given the string \"blue\".",
       "Send one of those exactly, or null to restore the default (dark)."},
      {"ui.theme", "Dark", "preference_check.not_an_option", "preference_check.not_an_option.hint",
       "ui.theme takes one of dark, light, system, and was given the string \"Dark\"."},
      {"ui.scale", 100, "preference_check.not_an_option", "preference_check.not_an_option.hint",
       "ui.scale takes one of 100, 125, 150, 175, 200, and was given 100."},
      {"ai.mcpHttp", 1, "preference_check.not_boolean", "preference_check.not_boolean.hint",
       "ai.mcpHttp takes true or false, and was given 1.", "Send a JSON boolean, or null to restore the default."},
      {"ai.mcpHttp", "true", "preference_check.not_boolean", "preference_check.not_boolean.hint",
       "ai.mcpHttp takes true or false, and was given the string \"true\"."},
      {"slicer.program", 5, "preference_check.not_text", "preference_check.not_text.hint",
       "slicer.program takes text, and was given 5."},
      {"slicer.program", too_long, "preference_check.text_too_long", "preference_check.text_too_long.hint",
       "slicer.program holds at most 1000 characters, and was given 1001.",
       "Shorten it by 1 character, or send null to clear it."},
      {"camera.durationMs", 10.5, "preference_check.not_whole", "preference_check.not_whole.hint",
       "camera.durationMs takes a whole number, and was given 10.5."},
      {"camera.durationMs", "300", "preference_check.not_number", "preference_check.not_number.hint",
       "camera.durationMs takes a number, and was given the string \"300\".",
       "Send a number between 0 and 5000, or null to restore the default (300)."},
      {"camera.durationMs", json::array(), "preference_check.not_number", "preference_check.not_number.hint",
       "camera.durationMs takes a number, and was given an array."},
      {"camera.durationMs", 6000, "preference_check.out_of_range", "preference_check.out_of_range.hint",
       "camera.durationMs must be between 0 and 5000, and was given 6000.",
       "Pick a value in that range, or send null to restore the default (300)."},
      {"files.backupCount", 18446744073709551615u, "preference_check.out_of_range", "preference_check.out_of_range.hint",
       "files.backupCount must be between 0 and 50, and was given 1.8446744073709552e+19."},
      {"sketch.gridSpacingMm", 0.05, "preference_check.out_of_range", "preference_check.out_of_range.hint",
       "sketch.gridSpacingMm must be between 0.1 and 1000, and was given 0.05.",
       "Pick a value in that range, or send null to restore the default (10)."},
      {"print.profile", R"({"walls": 2.5})", "preference_check.setting_not_whole", "preference_check.print_profile.hint",
       "print.profile: walls takes a whole number, and was given 2.5."},
      {"print.profile", R"({"layerHeight": 0})", "preference_check.setting_out_of_range",
       "preference_check.print_profile.hint",
       "print.profile: layerHeight must be more than 0 and at most 2, and was given 0."},
      {"print.profile", R"({"infill": -1})", "preference_check.setting_out_of_range",
       "preference_check.print_profile.hint",
       "print.profile: infill must be at least 0 and at most 100, and was given -1."},
      {"print.profile", R"({"walls": "2"})", "preference_check.setting_not_number", "preference_check.print_profile.hint",
       "print.profile: walls takes a number, and was given the string \"2\"."},
      // Unknown members are reported in byte order, and before any value is looked at.
      {"print.profile", R"({"walls": 2.5, "b": 1, "a": 1})", "preference_check.not_a_print_setting",
       "preference_check.print_profile.hint", "print.profile: a is not a print setting."},
      {"print.profile", "[1]", "preference_check.print_profile_not_json", "preference_check.print_profile.hint",
       "print.profile takes a print profile as JSON text - {\"layerHeight\": 0.2, \"walls\": 2} - and was given text "
       "that is not one."},
      {"print.profile", "{} {}", "preference_check.print_profile_not_json", "preference_check.print_profile.hint",
       nullptr},
      {"print.profile", "{/* walls */}", "preference_check.print_profile_not_json",
       "preference_check.print_profile.hint", nullptr},
      {"shop.rates", R"({"currency": "usd"})", "preference_check.currency_not_code", "preference_check.shop_rates.hint",
       "shop.rates: currency is a three-letter code in capitals such as USD or EUR, and was given the string "
       "\"usd\"."},
      {"shop.rates", R"({"currency": "US"})", "preference_check.currency_not_code", "preference_check.shop_rates.hint",
       nullptr},
      {"shop.rates", R"({"currency": "ÜSD"})", "preference_check.currency_not_code", "preference_check.shop_rates.hint",
       nullptr},
      {"shop.rates", R"({"perBend": -1})", "preference_check.rate_out_of_range", "preference_check.shop_rates.hint",
       "shop.rates: perBend must be at least 0 and at most 1000000, and was given -1."},
      {"shop.rates", R"({"setupPerPart": true})", "preference_check.setting_not_number",
       "preference_check.shop_rates.hint", "shop.rates: setupPerPart takes a number, and was given true."},
      {"shop.rates", R"({"tax": 1})", "preference_check.not_a_rate", "preference_check.shop_rates.hint",
       "shop.rates: tax is not a rate."},
      {"shop.rates", "nothing", "preference_check.shop_rates_not_json", "preference_check.shop_rates.hint", nullptr},
      {"design.fitCalibration", R"({"printer": "P", "material": "M"})", "preference_check.fit_calibration_not_json",
       "preference_check.fit_calibration.hint",
       "design.fitCalibration takes a calibration as JSON text - {\"printer\": \"...\", \"material\": \"...\", "
       "\"nozzle\": 0.4} - and was given text that is not one.",
       "Send the printer, material and nozzle exactly as query.fit_calibrations reports them, or an empty string for "
       "none."},
      {"design.fitCalibration", R"({"printer": 3, "material": "M", "nozzle": 0.4})",
       "preference_check.fit_calibration_not_json", "preference_check.fit_calibration.hint", nullptr},
      {"design.fitCalibration", R"({"printer": " Shop", "material": "M", "nozzle": 0.4})",
       "preference_check.fit_calibration_name", "preference_check.fit_calibration.hint",
       "design.fitCalibration: `printer` may not begin or end with a space. Kelvo does not trim it, because a trimmed "
       "name would be a different calibration from the one you name later."},
      {"design.fitCalibration", R"({"printer": "Shop", "material": "", "nozzle": 0.4})",
       "preference_check.fit_calibration_name", "preference_check.fit_calibration.hint",
       "design.fitCalibration: `material` may not be empty."},
      {"design.fitCalibration", R"({"printer": "Shop", "material": "M", "nozzle": 0})",
       "preference_check.fit_calibration_nozzle", "preference_check.fit_calibration.hint",
       "design.fitCalibration: `nozzle` is the nozzle diameter in millimetres, and must be more than 0 and at most 5."},
      {"design.fitCalibration", R"({"printer": "Shop", "material": "M", "nozzle": 5.5})",
       "preference_check.fit_calibration_nozzle", "preference_check.fit_calibration.hint", nullptr},
      {"camera.mood", true, "preference_check.unknown_key", "preference_check.unknown_key.hint",
       "There is no preference called camera.mood."},
  };
  for (const RefusedPreference& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value.dump());
    const MessageWithHint check = check_preference(c.key, c.value);
    // If a row is accepted by mistake, the streamed value shows what would have been stored.
    ASSERT_FALSE(check.ok) << check.value;
    // A refusal leaves the value null, so no half-normalised result can be picked up from it. Null
    // alone does not mark a refusal; `ok` does.
    EXPECT_TRUE(check.value.is_null());
    EXPECT_EQ(check.message_id, c.message_id);
    EXPECT_EQ(check.hint_id, c.hint_id);
    // The finished message must be exactly its template filled with the arguments. This runs for
    // rows without an expected text too, so a placeholder that has no argument, or an argument
    // formatted differently, shows up there as well.
    EXPECT_EQ(check.message, render_message(check.message_template, message_arguments_json(check.message_args)));
    // The hint is filled from the same arguments as the message, so they have to cover both. The
    // default of 300, for example, appears only in the hint of the range refusal.
    EXPECT_EQ(check.hint, render_message(check.hint_template, message_arguments_json(check.message_args)));
    // The key is among the arguments even when it names no preference, as in the camera.mood row.
    EXPECT_EQ(message_arguments_json(check.message_args)["key"], c.key);
    // The guard keeps a null pointer out of a text comparison, which would read through it.
    if (c.message) {
      EXPECT_EQ(check.message, c.message);
    }
    if (c.hint) {
      EXPECT_EQ(check.hint, c.hint);
    }
  }
}

// The arguments travel with the refusal for clients that word it themselves: numbers as the text a
// person reads, except the length refusal's counts.
TEST(PreferenceChecks, ArgumentsOfTheRefusals) {
  // The bounds, the default and the offending number are all strings here. Sending 6000 as a JSON
  // number would fail the comparison.
  EXPECT_EQ(message_arguments_json(check_preference("camera.durationMs", 6000).message_args),
            json::parse(R"({"key": "camera.durationMs", "minimum": "0", "maximum": "5000", "number": "6000",
                            "default": "300"})"));
  // What was given is itself a message with its own id and arguments, nested in the outer one, so
  // a client can word "the string" in its own language and then place the result in the sentence.
  EXPECT_EQ(message_arguments_json(check_preference("ui.theme", "blue").message_args),
            json::parse(R"({"key": "ui.theme", "options": "dark, light, system", "default": "dark",
                            "given": {"message": "the string \"blue\"", "messageId": "json_value.string",
                                      "messageArgs": {"text": "blue"}}})"));
  // This text is not JSON either, yet the refusal is about its length, so the length is checked
  // before the text is parsed. The counts stay JSON numbers: 1002 - 1000 gives 2 over.
  std::string too_long(1002, 'x');
  EXPECT_EQ(message_arguments_json(check_preference("shop.rates", too_long).message_args),
            json::parse(R"({"key": "shop.rates", "maximum": 1000, "length": 1002, "over": 2})"));
  // `bound` describes the lower end, which layerHeight must exceed; the maximum of 2 is itself
  // allowed. The value 3 fails at the upper end, and the arguments still say how the lower one is
  // treated.
  EXPECT_EQ(message_arguments_json(check_preference("print.profile", R"({"layerHeight": 3})").message_args),
            json::parse(R"({"key": "print.profile", "name": "layerHeight", "bound": "exclusive", "maximum": "2",
                            "number": "3"})"));
  // In the raw string \t stays two characters, and parsing the JSON turns it into a tab after the
  // P. A trailing tab therefore counts as an edge space, although the message speaks only of a
  // space.
  const json problem = message_arguments_json(
      check_preference("design.fitCalibration", R"({"printer": "P\t", "material": "M", "nozzle": 1})").message_args);
  EXPECT_EQ(problem["problem"]["messageId"], "identity_name.edge_space");
  EXPECT_EQ(problem["problem"]["messageArgs"], json({{"field", "printer"}}));
  // The list of keys is compared with join_preference_keys() and not with a literal, so a new
  // preference does not break these lines.
  const json unknown = message_arguments_json(check_preference("units.colour", "red").message_args);
  EXPECT_EQ(unknown["keys"], join_preference_keys());
  EXPECT_EQ(check_preference("units.colour", "red").hint,
            "Use one of: " + join_preference_keys() +
                ". query.preferences lists every key with its type, range and default.");
}

}  // namespace
}  // namespace kelvo::bus
