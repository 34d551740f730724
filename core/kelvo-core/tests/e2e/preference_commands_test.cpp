// The preferences on the real kelvo-core over its WebSocket: what query.preferences declares, how
// core.set_preferences changes them all or not at all and tells every client, and the preferences
// file that keeps them across runs, with what start-up says about a file it cannot use.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

const char* const version_two_warning_tail =
    ": The stored preferences are version 2, which this build of Kelvo does not understand, so every preference is "
    "at its shipped default. The file was left alone: a newer Kelvo probably wrote it.";

class PreferenceCommands : public CoreSession {
protected:
  json set(json preferences) { return ask("core.set_preferences", {{"preferences", std::move(preferences)}}); }

  // The refusal of a call that must be refused, with the store unchanged.
  json refused(json preferences) {
    const json before = current();
    json reply = set(std::move(preferences));
    EXPECT_EQ(reply["ok"], false) << reply;
    EXPECT_FALSE(reply.contains("events")) << reply;
    EXPECT_EQ(current(), before);
    return reply["error"];
  }

  json current() {
    json reply = ask("query.preferences");
    EXPECT_EQ(reply["ok"], true) << reply;
    EXPECT_FALSE(reply.contains("events"));
    return reply["result"]["preferences"];
  }
};

TEST_F(PreferenceCommands, QueryDeclaresEveryPreferenceInKeyOrder) {
  start();
  const json reply = ask("query.preferences");
  ASSERT_EQ(reply["ok"], true) << reply;
  EXPECT_FALSE(reply.contains("events"));
  const json& result = reply["result"];
  const json& declared = result["declared"];
  ASSERT_EQ(declared.size(), 58u);
  std::vector<std::string> keys;
  for (const json& row : declared) {
    keys.push_back(row["key"]);
    EXPECT_EQ(row["default"], result["defaults"][keys.back()]) << keys.back();
  }
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(result["defaults"].size(), 58u);
  EXPECT_EQ(result["preferences"], result["defaults"]);

  const auto row = [&](const std::string& key) {
    return declared[std::find(keys.begin(), keys.end(), key) - keys.begin()];
  };
  const json grid = row("sketch.gridSpacingMm");
  EXPECT_EQ(grid["type"], "number");
  EXPECT_EQ(grid["default"].dump() + " " + grid["minimum"].dump() + " " + grid["maximum"].dump(), "10 0.1 1000");
  EXPECT_EQ(grid["descriptionId"], "preferences.sketch.grid_spacing_mm");
  EXPECT_TRUE(grid["description"].get<std::string>().starts_with(
      "The sketch grid spacing at part scale, in millimetres."));
  EXPECT_EQ(row("ui.scale")["options"], json::parse(R"(["100", "125", "150", "175", "200"])"));
  EXPECT_EQ(row("units.fractionDenominator")["default"], "64");
  EXPECT_EQ(row("design.fitCalibration")["maxLength"], 1000);

  json listed = ask("query.commands", {{"filter", "preferences"}})["result"]["commands"];
  ASSERT_EQ(listed.size(), 2u) << listed;
  EXPECT_EQ(listed[0]["name"], "core.set_preferences");
  EXPECT_EQ(listed[0]["readOnly"], false);
  EXPECT_EQ(listed[0]["summary"],
            "Change application preferences \u2014 camera, sketch and display units. Atomic: a call with a bad key or "
            "an out-of-range value changes nothing at all. null restores a default.");
  EXPECT_EQ(listed[0]["schema"]["required"], json::array({"preferences"}));
  EXPECT_EQ(listed[1]["name"], "query.preferences");
  EXPECT_EQ(listed[1]["readOnly"], true);
  EXPECT_EQ(listed[1]["summary"],
            "Application preferences: what they are set to now, what they ship as, and what each one accepts. Session "
            "state, not document state \u2014 a new document does not reset them.");

  // Session state, not the document's: a new document leaves them as they are.
  ASSERT_EQ(set({{"units.length", "in"}})["ok"], true);
  ASSERT_EQ(ask("doc.new")["ok"], true);
  EXPECT_EQ(current()["units.length"], "in");
}

TEST_F(PreferenceCommands, ChangesReachEveryClientAndOnlyRealChangesCount) {
  start();
  std::unique_ptr<test::WsClient> other = core->connect();

  // The keys are applied and listed in byte order, whatever order the client wrote them in.
  client->send_text(
      R"({"id": "s1", "cmd": "core.set_preferences", "args": {"preferences": {"units.length": "in", "camera.durationMs": 0.0}}})");
  const json reply = client->reply_to("s1").value_or(json());
  ASSERT_EQ(reply["ok"], true) << reply;
  const json& result = reply["result"];
  EXPECT_EQ(result["changed"], json::parse(R"(["camera.durationMs", "units.length"])"));
  EXPECT_EQ(result["preferences"]["camera.durationMs"].dump(), "0");
  EXPECT_EQ(result["preferences"]["units.length"], "in");
  EXPECT_EQ(result["preferences"].size(), 58u);
  EXPECT_EQ(reply["events"], json::array({{{"type", "preferences.changed"}, {"payload", result}}}));
  const std::optional<json> seen = other->next_event("preferences.changed");
  ASSERT_TRUE(seen) << "the other client was not told";
  EXPECT_EQ((*seen)["payload"], result);
  EXPECT_EQ(current(), result["preferences"]);

  // The same values again change nothing and tell nobody: the other client's next frame is the
  // answer to its own question.
  const json same = set({{"units.length", "in"}, {"camera.durationMs", 0}});
  EXPECT_EQ(same["result"]["changed"], json::array());
  EXPECT_FALSE(same.contains("events"));
  other->send(json{{"id", "o1"}, {"cmd", "query.preferences"}, {"args", json::object()}});
  const std::optional<json> next = other->next_json();
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)["id"], "o1") << *next;

  // Null restores the default, and counts as a change only when there was one.
  const json restored = set({{"units.length", nullptr}, {"ui.theme", nullptr}});
  EXPECT_EQ(restored["result"]["changed"], json::array({"units.length"}));
  EXPECT_EQ(restored["result"]["preferences"]["units.length"], "mm");
  EXPECT_EQ(restored["events"][0]["payload"]["changed"], json::array({"units.length"}));

  // Structured texts are kept in their one written form.
  const json profile = set({{"print.profile", R"({"walls":2,"layerHeight":0.2})"},
                            {"shop.rates", R"({ "materialPerKg": 25, "currency": "EUR" })"}});
  ASSERT_EQ(profile["ok"], true) << profile;
  EXPECT_EQ(current()["print.profile"], R"({"layerHeight":0.2,"walls":2})");
  EXPECT_EQ(current()["shop.rates"], R"({"currency":"EUR","materialPerKg":25})");
}

TEST_F(PreferenceCommands, ABadValueChangesNothingAndSaysWhy) {
  start();
  EXPECT_EQ(refused({{"camera.durationMs", 6000}}), json::parse(R"({
    "code": "INVALID_ARGUMENT",
    "message": "camera.durationMs must be between 0 and 5000, and was given 6000.",
    "messageId": "preference_check.out_of_range",
    "hint": "Pick a value in that range, or send null to restore the default (300).",
    "hintId": "preference_check.out_of_range.hint",
    "messageArgs": {"key": "camera.durationMs", "minimum": "0", "maximum": "5000", "number": "6000",
                    "default": "300"}})"));

  // A good key before an unknown one is not applied either.
  const json unknown = refused({{"ui.theme", "light"}, {"ui.zoom", 2}});
  EXPECT_EQ(unknown["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(unknown["messageId"], "preference_check.unknown_key");
  EXPECT_EQ(unknown["message"], "There is no preference called ui.zoom.");
  EXPECT_TRUE(unknown["hint"].get<std::string>().starts_with("Use one of: ai.followDocument, ai.mcpHttp, "));
  EXPECT_EQ(current()["ui.theme"], "dark");

  // Of several bad keys the first in byte order is named, whatever order they were written in.
  client->send_text(
      R"({"id": "two", "cmd": "core.set_preferences", "args": {"preferences": {"ui.theme": "blue", "camera.durationMs": -1}}})");
  EXPECT_EQ(client->reply_to("two").value_or(json())["error"]["messageArgs"]["key"], "camera.durationMs");

  EXPECT_EQ(refused(json::object()), json::parse(R"({
    "code": "INVALID_ARGUMENT",
    "message": "`preferences` names no keys, so there is nothing to set.",
    "messageId": "session.preferences_empty",
    "hint": "Name at least one key. query.preferences lists every key with its default.",
    "hintId": "session.preferences_empty.hint"})"));

  const json currency = refused({{"shop.rates", R"({"currency": "usd"})"}});
  EXPECT_EQ(currency["messageId"], "preference_check.currency_not_code");
  EXPECT_EQ(currency["hintId"], "preference_check.shop_rates.hint");
  EXPECT_EQ(currency["message"],
            "shop.rates: currency is a three-letter code in capitals such as USD or EUR, and was given the string "
            "\"usd\".");

  const json name = refused({{"design.fitCalibration", R"({"printer": " Shop", "material": "PLA", "nozzle": 0.4})"}});
  EXPECT_EQ(name["messageId"], "preference_check.fit_calibration_name");
  EXPECT_EQ(name["messageArgs"]["problem"]["messageId"], "identity_name.edge_space");
  EXPECT_EQ(name["messageArgs"]["problem"]["messageArgs"], json({{"field", "printer"}}));
  EXPECT_TRUE(name["message"].get<std::string>().starts_with(
      "design.fitCalibration: `printer` may not begin or end with a space."));

  // What is no object of keys never reaches the handler: the schema refuses it first.
  for (const json& args : {json{{"preferences", 5}}, json{{"preferences", json::array()}}, json::object()}) {
    SCOPED_TRACE(args.dump());
    const json reply = ask("core.set_preferences", args);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"]["code"], "SCHEMA_VALIDATION_FAILED") << reply;
  }
  const json wrong_type = ask("core.set_preferences", {{"preferences", 5}})["error"];
  EXPECT_EQ(wrong_type["message"], "core.set_preferences: preferences expected object, got number.");
  const json missing = ask("core.set_preferences")["error"];
  EXPECT_EQ(missing["message"], "core.set_preferences: preferences is required.");
  EXPECT_EQ(ask("query.preferences", {{"key", "ui.theme"}})["error"]["code"], "SCHEMA_VALIDATION_FAILED");
}

// Only changes are written, only what differs from the shipped value is kept, and the next core
// starts with it.
TEST_F(PreferenceCommands, ChangesAreKeptForTheNextRun) {
  test::TempDir shared;
  const fs::path file = shared / "settings" / "preferences.json";
  const std::map<std::string, std::string> env = {{"KELVO_PREFERENCES_FILE", file.string()}};
  start(core_binary(), env);
  EXPECT_FALSE(fs::exists(file));
  ASSERT_EQ(set({{"units.length", "in"}, {"sketch.gridSpacingMm", 25.4}, {"ui.theme", "dark"},
                 {"print.profile", R"({"walls": 3})"}})["ok"],
            true);
  EXPECT_EQ(test::read_text(file),
            "{\n  \"preferences\": {\n    \"print.profile\": \"{\\\"walls\\\":3}\",\n"
            "    \"sketch.gridSpacingMm\": 25.4,\n    \"units.length\": \"in\"\n  },\n  \"version\": 1\n}\n");

  // A call that changes nothing writes nothing.
  fs::remove(file);
  EXPECT_EQ(set({{"units.length", "in"}})["result"]["changed"], json::array());
  EXPECT_FALSE(fs::exists(file));
  ASSERT_EQ(set({{"units.precision", 4}})["ok"], true);
  ASSERT_TRUE(fs::exists(file));
  const json kept = current();
  core->stop();

  start(core_binary(), env);
  EXPECT_EQ(current(), kept);
  EXPECT_EQ(core->err().find(file.string()), std::string::npos) << core->err();
}

// A file the core cannot use costs only what it holds: start-up says so once, on the console unless
// quiet and in the log, before the catalogs speak, and the first change writes a fresh file over it.
TEST_F(PreferenceCommands, AStoredFileOfAnotherVersion) {
  test::TempDir places;
  const fs::path materials = places / "materials";
  fs::create_directories(materials);
  const std::map<std::string, std::string> env = {{"KELVO_PREFERENCES_FILE", ""},
                                                  {"KELVO_MATERIALS_FILE", materials.string()}};
  const std::string newer = R"({"version": 2, "preferences": {"ui.theme": "light"}})";
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "not quiet");
    core = std::make_unique<Core>(env);
    fs::create_directories(core->data_folder());
    const fs::path file = core->data_folder() / "preferences.json";
    test::write_text(file, newer);
    launch(quiet ? std::vector<std::string>{"-q"} : std::vector<std::string>{});
    const std::string line = file.string() + version_two_warning_tail;
    const std::string err = core->err();
    if (quiet) {
      EXPECT_EQ(err.find("preferences"), std::string::npos) << err;
    } else {
      const std::string printed = "kelvo-core: " + line + "\n";
      const std::size_t at = err.find(printed);
      EXPECT_NE(at, std::string::npos) << err;
      EXPECT_EQ(err.find(line, at + printed.size()), std::string::npos) << "said twice: " << err;
      EXPECT_LT(at, err.find("kelvo-core: " + materials.string() + " could not be read")) << err;
    }
    EXPECT_NE(core->log().find("WARN  core[" + std::to_string(core->pid()) + "] id=- " + line), std::string::npos)
        << core->log();
    EXPECT_EQ(current()["ui.theme"], "dark");
    EXPECT_EQ(test::read_text(file), newer);

    ASSERT_EQ(set({{"ui.scale", "150"}})["ok"], true);
    EXPECT_EQ(test::read_text(file),
              "{\n  \"preferences\": {\n    \"ui.scale\": \"150\"\n  },\n  \"version\": 1\n}\n");
  }
}

// A FIFO where the file should be never holds start-up up; a place that cannot be written costs the
// next run its changes, says so in the log only, and the command still succeeds.
TEST_F(PreferenceCommands, APlaceThatIsNoFile) {
  test::TempDir places;
  const fs::path fifo = places / "preferences.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  start(core_binary(), {{"KELVO_PREFERENCES_FILE", fifo.string()}});
  EXPECT_NE(core->err().find("kelvo-core: " + fifo.string() +
                             " could not be read, so every preference is at its shipped default. Check its "
                             "permissions, or delete it and set your preferences again.\n"),
            std::string::npos)
      << core->err();
  EXPECT_EQ(current()["ui.theme"], "dark");
  core->stop();

  test::write_text(places / "file", "");
  const fs::path blocked = places / "file" / "preferences.json";
  start(core_binary(), {{"KELVO_PREFERENCES_FILE", blocked.string()}});
  const json reply = set({{"ui.theme", "light"}});
  ASSERT_EQ(reply["ok"], true) << reply;
  EXPECT_EQ(reply["result"]["changed"], json::array({"ui.theme"}));
  EXPECT_EQ(current()["ui.theme"], "light");
  const std::string sentence = "Your preferences were changed but could not be saved to " + blocked.string() + " (";
  EXPECT_NE(core->log().find("WARN  core[" + std::to_string(core->pid()) + "] id="), std::string::npos);
  EXPECT_NE(core->log().find(sentence), std::string::npos) << core->log();
  EXPECT_NE(core->log().find("), so they will be back to their previous values next time Kelvo starts. Check that the "
                             "folder is writable."),
            std::string::npos);
  EXPECT_EQ(core->err().find(sentence), std::string::npos) << core->err();
}

}  // namespace
}  // namespace kelvo
