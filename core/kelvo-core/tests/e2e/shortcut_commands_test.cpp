// The keyboard shortcuts on the real kelvo-core over its WebSocket: query.shortcuts lists every
// action, core.set_shortcuts moves them all or not at all and tells every client, and the
// shortcuts file keeps the moves across runs, with what start-up says about overrides it cannot use.
#include <gtest/gtest.h>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

class ShortcutCommands : public CoreSession {
protected:
  json set(json shortcuts) { return ask("core.set_shortcuts", {{"shortcuts", std::move(shortcuts)}}); }

  json rows() {
    const json reply = ask("query.shortcuts");
    EXPECT_EQ(reply["ok"], true) << reply;
    EXPECT_FALSE(reply.contains("events"));
    EXPECT_EQ(reply["result"]["version"], 1);
    return reply["result"]["shortcuts"];
  }

  std::string binding_of(const std::string& id) {
    for (const json& row : rows()) {
      if (row["id"] == id) return row["binding"];
    }
    return "(no such row)";
  }

  // The refusal of a call that must change nothing, with every binding as it was.
  json refused(json shortcuts) {
    const json before = rows();
    const json reply = set(std::move(shortcuts));
    EXPECT_EQ(reply["ok"], false) << reply;
    EXPECT_FALSE(reply.contains("events")) << reply;
    EXPECT_EQ(rows(), before);
    return reply["error"];
  }
};

TEST_F(ShortcutCommands, QueryListsEveryActionInIdOrder) {
  start();
  const json listed = rows();
  ASSERT_EQ(listed.size(), 61u);
  std::vector<std::string> ids;
  for (const json& row : listed) {
    ids.push_back(row["id"]);
    EXPECT_EQ(row["binding"], row["default"]) << row;
    EXPECT_EQ(row["source"], "default") << row;
  }
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(listed[0], json::parse(R"({"id": "browser.rename", "label": "Rename the focused browser row",
      "scope": "global", "default": "F2", "binding": "F2", "source": "default"})"));
  EXPECT_EQ(listed[60], json::parse(R"({"id": "view.uiScaleUp", "label": "Make the interface larger",
      "scope": "global", "default": "Ctrl+=", "binding": "Ctrl+=", "source": "default"})"));

  const json commands = ask("query.commands", {{"filter", "shortcuts"}})["result"]["commands"];
  ASSERT_EQ(commands.size(), 2u) << commands;
  EXPECT_EQ(commands[0]["name"], "core.set_shortcuts");
  EXPECT_EQ(commands[0]["readOnly"], false);
  EXPECT_EQ(commands[0]["schema"]["required"], json::array({"shortcuts"}));
  EXPECT_TRUE(commands[0]["summary"].get<std::string>().starts_with("Move a keyboard shortcut onto another key."));
  EXPECT_EQ(commands[1]["name"], "query.shortcuts");
  EXPECT_EQ(commands[1]["readOnly"], true);
  EXPECT_EQ(commands[1]["schema"]["additionalProperties"], false);
  EXPECT_EQ(ask("query.shortcuts", {{"id", "view.fit"}})["error"]["code"], "SCHEMA_VALIDATION_FAILED");
}

TEST_F(ShortcutCommands, MovesReachEveryClientAndOnlyRealChangesCount) {
  start();
  std::unique_ptr<test::WsClient> other = core->connect();

  const json moved = set({{"view.fit", "ctrl+shift+f"}});
  ASSERT_EQ(moved["ok"], true) << moved;
  const json& result = moved["result"];
  EXPECT_EQ(result["changed"], json::array({"view.fit"}));
  ASSERT_EQ(result["shortcuts"].size(), 61u);
  EXPECT_EQ(result["shortcuts"], rows());
  EXPECT_EQ(binding_of("view.fit"), "Ctrl+Shift+F");
  EXPECT_EQ(moved["events"], json::array({{{"type", "shortcut.changed"}, {"payload", result}}}));
  const std::optional<json> seen = other->next_event("shortcut.changed");
  ASSERT_TRUE(seen) << "the other client was not told";
  EXPECT_EQ((*seen)["payload"], result);

  // The same key again, and null for an action at its shipped key, change nothing and tell nobody:
  // the other client's next frame is the answer to its own question.
  const json same = set({{"view.fit", "Ctrl+Shift+F"}, {"view.top", nullptr}});
  ASSERT_EQ(same["ok"], true) << same;
  EXPECT_EQ(same["result"]["changed"], json::array());
  EXPECT_FALSE(same.contains("events"));
  other->send(json{{"id", "o1"}, {"cmd", "query.shortcuts"}, {"args", json::object()}});
  const std::optional<json> next = other->next_json();
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)["id"], "o1") << *next;

  // Its shipped key, in any letter case, takes the override away again.
  const json back = set({{"view.fit", "f"}});
  EXPECT_EQ(back["result"]["changed"], json::array({"view.fit"}));
  EXPECT_EQ(binding_of("view.fit"), "F");

  // A model action may take a key a sketch action answers; they never meet.
  EXPECT_EQ(set({{"tool.hole", "L"}})["result"]["changed"], json::array({"tool.hole"}));
}

// Two actions swap keys only in one call; either half alone would collide with the other.
TEST_F(ShortcutCommands, KeysSwapInOneCallAndClashesAreRefused) {
  start();
  const json line_alone = refused({{"sketch.tool.line", "W"}});
  EXPECT_EQ(line_alone, json::parse(R"({
    "code": "INVALID_ARGUMENT",
    "message": "W would answer both Line (sketch.tool.line) and Slot (sketch.tool.slot), and the two are answered in the same place - so one of them could never be pressed.",
    "messageId": "shortcuts.binding_clash",
    "hint": "Pick another key, or move sketch.tool.slot in the same call: the whole call is judged together, so two actions can swap keys in one send. query.shortcuts lists what every key is now, and where each one is answered.",
    "hintId": "shortcuts.binding_clash.hint",
    "messageArgs": {"binding": "W", "first": "sketch.tool.line", "firstLabel": "Line",
                    "second": "sketch.tool.slot", "secondLabel": "Slot"}})"));
  EXPECT_EQ(refused({{"sketch.tool.slot", "L"}})["messageArgs"]["binding"], "L");

  const json swapped = set({{"sketch.tool.slot", "L"}, {"sketch.tool.line", "W"}});
  ASSERT_EQ(swapped["ok"], true) << swapped;
  EXPECT_EQ(swapped["result"]["changed"], json::parse(R"(["sketch.tool.line", "sketch.tool.slot"])"));
  EXPECT_EQ(swapped["events"][0]["type"], "shortcut.changed");
  EXPECT_EQ(binding_of("sketch.tool.line"), "W");
  EXPECT_EQ(binding_of("sketch.tool.slot"), "L");

  // A global action meets actions of both other scopes: the earlier id of the pair is named first.
  const json global = refused({{"view.showAll", "e"}});
  EXPECT_EQ(global["messageArgs"], json::parse(R"({"binding": "E", "first": "sketch.tool.pattern",
      "firstLabel": "Pattern", "second": "view.showAll", "secondLabel": "Show everything hidden"})"));
  EXPECT_EQ(refused({{"tool.hole", "Shift+H"}})["messageArgs"]["first"], "tool.hole");
}

TEST_F(ShortcutCommands, ABadMemberChangesNothingAndTheFirstInIdOrderIsNamed) {
  start();
  // A good move written before an unknown id is not applied either.
  client->send_text(R"({"id": "u", "cmd": "core.set_shortcuts",
      "args": {"shortcuts": {"view.fit": "Ctrl+Shift+F", "zz.unknown": "G"}}})");
  const json unknown = client->reply_to("u").value_or(json());
  EXPECT_EQ(unknown["error"], json::parse(R"({
    "code": "INVALID_ARGUMENT",
    "message": "There is no shortcut called zz.unknown.",
    "messageId": "shortcuts.unknown_action",
    "hint": "query.shortcuts lists every action id with its label, the place it is answered and the key it ships with.",
    "hintId": "shortcuts.unknown_action.hint",
    "messageArgs": {"id": "zz.unknown"}})"));
  EXPECT_EQ(binding_of("view.fit"), "F");

  EXPECT_EQ(refused({{"view.fit", "Ctrl+Esc"}, {"zz.unknown", "G"}})["messageId"], "binding_check.esc");
  EXPECT_EQ(refused({{"view.fit", "Ctrl+Esc"}, {"aa.unknown", "G"}})["messageId"], "shortcuts.unknown_action");

  // The binding check's own sentence, under INVALID_ARGUMENT.
  EXPECT_EQ(refused({{"view.fit", "Control+S"}}), json::parse(R"({
    "code": "INVALID_ARGUMENT",
    "message": "\"Control\" is not a modifier.",
    "messageId": "binding_check.not_a_modifier",
    "hint": "The modifiers are Ctrl, Alt and Shift. Write the modifiers Ctrl, Alt and Shift before the key, joined by + and unspaced - Ctrl+S, Shift+F, F2, Del, or a single character. query.shortcuts lists every action with the binding it ships with.",
    "hintId": "binding_check.not_a_modifier.hint",
    "messageArgs": {"part": "Control"}})"));

  const std::pair<json, std::string> not_text[] = {
      {5, "view.fit takes a key written as text, and was given 5."},
      {json::object({{"key", "F"}}), "view.fit takes a key written as text, and was given an object."},
      {json::array({"F"}), "view.fit takes a key written as text, and was given an array."},
      {true, "view.fit takes a key written as text, and was given true."},
  };
  for (const auto& [value, message] : not_text) {
    SCOPED_TRACE(value.dump());
    const json error = refused({{"view.fit", value}});
    EXPECT_EQ(error["messageId"], "shortcuts.binding_not_text");
    EXPECT_EQ(error["message"], message);
    EXPECT_EQ(error["hint"], "Send a string like \"Ctrl+S\" or \"Shift+F\", or null to restore the shipped key.");
  }

  EXPECT_EQ(refused(json::object()), json::parse(R"({
    "code": "INVALID_ARGUMENT",
    "message": "`shortcuts` names no actions, so there is nothing to set.",
    "messageId": "session.shortcuts_empty",
    "hint": "Name at least one action. query.shortcuts lists every id with the key it ships with.",
    "hintId": "session.shortcuts_empty.hint"})"));
  // What is no object of actions never reaches the handler: the schema refuses it first.
  for (const json& args : {json{{"shortcuts", 5}}, json{{"shortcuts", json::array()}}, json::object()}) {
    SCOPED_TRACE(args.dump());
    EXPECT_EQ(ask("core.set_shortcuts", args)["error"]["code"], "SCHEMA_VALIDATION_FAILED");
  }
}

// Only moves are written, only what differs from the shipped key is kept, and the next core starts
// with them; overrides it can no longer use are reported at start-up and cost only themselves.
TEST_F(ShortcutCommands, MovesAreKeptForTheNextRun) {
  test::TempDir shared;
  const fs::path file = shared / "settings" / "shortcuts.json";
  const std::map<std::string, std::string> env = {{"KELVO_SHORTCUTS_FILE", file.string()}};
  start(core_binary(), env);
  EXPECT_FALSE(fs::exists(file));
  ASSERT_EQ(set({{"sketch.tool.line", "W"}, {"sketch.tool.slot", "L"}, {"view.top", "5"}})["ok"], true);
  EXPECT_EQ(test::read_text(file), "{\n  \"shortcuts\": {\n    \"sketch.tool.line\": \"W\",\n"
                                   "    \"sketch.tool.slot\": \"L\"\n  },\n  \"version\": 1\n}\n");
  // A call that changes nothing writes nothing.
  fs::remove(file);
  EXPECT_EQ(set({{"sketch.tool.line", "w"}})["result"]["changed"], json::array());
  EXPECT_FALSE(fs::exists(file));
  ASSERT_EQ(set({{"view.iso", "Alt+8"}})["ok"], true);
  const json kept = rows();
  core->stop();

  start(core_binary(), env);
  EXPECT_EQ(rows(), kept);
  EXPECT_EQ(core->err().find(file.string()), std::string::npos) << core->err();
  core->stop();

  // Shift+H is a global action's shipped key now; the other two are no shortcut of this build.
  test::write_text(file, R"({"version": 1, "shortcuts": {"tool.hole": "Shift+H", "view.iso": 8,
      "zz.gone": "G", "view.fit": "Ctrl+Shift+F"}})");
  start(core_binary(), env);
  const std::string tail = " Every other stored shortcut still applies.";
  for (const std::string& warning : {
           "Ignoring the stored tool.hole: Shift+H is view.showAll's, and the two are answered in the same place. "
           "This build's shipped keys have moved since the file was written. Set it again to a free key." + tail,
           "Ignoring the stored view.iso: its key is not text." + tail,
           "Ignoring the stored zz.gone: this build of Kelvo has no such shortcut." + tail}) {
    const std::string line = file.string() + ": " + warning;
    EXPECT_NE(core->err().find("kelvo-core: " + line + "\n"), std::string::npos) << core->err();
    EXPECT_NE(core->log().find("WARN  core[" + std::to_string(core->pid()) + "] id=- " + line), std::string::npos)
        << core->log();
  }
  EXPECT_EQ(binding_of("tool.hole"), "H");
  EXPECT_EQ(binding_of("view.fit"), "Ctrl+Shift+F");
  // The first move writes a fresh file holding only what applies.
  ASSERT_EQ(set({{"view.top", "Alt+5"}})["ok"], true);
  EXPECT_EQ(test::read_text(file), "{\n  \"shortcuts\": {\n    \"view.fit\": \"Ctrl+Shift+F\",\n"
                                   "    \"view.top\": \"Alt+5\"\n  },\n  \"version\": 1\n}\n");
}

// A place that cannot be written costs the next run its moves and says so in the log only; the
// command still succeeds.
TEST_F(ShortcutCommands, AFileThatCannotBeSavedIsLoggedAndTheMoveStands) {
  test::TempDir places;
  test::write_text(places / "file", "");
  const fs::path blocked = places / "file" / "shortcuts.json";
  start(core_binary(), {{"KELVO_SHORTCUTS_FILE", blocked.string()}});
  const json reply = set({{"view.fit", "Alt+F"}});
  ASSERT_EQ(reply["ok"], true) << reply;
  EXPECT_EQ(binding_of("view.fit"), "Alt+F");
  const std::string sentence =
      "Your keyboard shortcuts were changed but could not be saved to " + blocked.string() + " (";
  EXPECT_NE(core->log().find(sentence), std::string::npos) << core->log();
  EXPECT_NE(core->log().find("), so they will be back to their previous keys next time Kelvo starts. Check that the "
                             "folder is writable."),
            std::string::npos);
  EXPECT_EQ(core->err().find(sentence), std::string::npos) << core->err();
}

}  // namespace
}  // namespace kelvo
