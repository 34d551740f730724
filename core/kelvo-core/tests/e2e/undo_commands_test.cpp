// Undo, redo and the history list end to end: the real core with two clients on one document,
// and the timeline core for the steps that are taken back by rebuilding the recipe.
#include <gtest/gtest.h>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

class UndoCommands : public CoreSession {
protected:
  void SetUp() override {
    start();
    other = core->connect();
  }

  json measured(const std::string& body) {
    return result_of("query.measure", {{"entities", {body}}})["entities"][0];
  }
  json history(json args = json::object()) { return result_of("query.history", std::move(args)); }
  // Events of the commands before are still queued for a client that only listened.
  static std::optional<json> event_with(test::WsClient& listener, const std::string& type, const json& payload) {
    while (std::optional<json> event = listener.next_event(type)) {
      if ((*event)["payload"] == payload) return event;
    }
    return std::nullopt;
  }

  std::unique_ptr<test::WsClient> other;
};

TEST_F(UndoCommands, EveryCommandNeedsADocumentAndAnEmptyHistoryHasNothingToMove) {
  for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{{"doc.undo", json::object()},
                                                                              {"doc.redo", json::object()},
                                                                              {"doc.set_step", {{"step", 0}}},
                                                                              {"query.history", json::object()}}) {
    EXPECT_EQ(error_of(command, args)["code"], "NO_DOCUMENT") << command;
  }
  result_of("doc.new");
  // An empty history refuses before it looks at confirm.
  const json undo = error_of("doc.undo", {{"confirm", true}});
  EXPECT_EQ(undo, json({{"code", "NOTHING_TO_UNDO"},
                        {"message", "The undo stack is empty."},
                        {"messageId", "history_edit.undo_stack_empty"},
                        {"hint", "No action needed — the document is at its earliest state."},
                        {"hintId", "history_edit.undo_stack_empty.hint"}}))
      << undo;
  const json redo = error_of("doc.redo", json::object());
  EXPECT_EQ(redo["code"], "NOTHING_TO_REDO");
  EXPECT_EQ(redo["messageId"], "redo.nothing_undone");
  EXPECT_EQ(redo["message"], "Nothing has been undone, so there is nothing to redo.");
  EXPECT_EQ(redo["hint"], "No action needed — the document is at its latest state.");
  EXPECT_EQ(history(), json({{"documentId", "doc:1"},
                             {"steps", json::array()},
                             {"undoCount", 0},
                             {"redoCount", 0},
                             {"totalSteps", 0},
                             {"truncated", false}}));
  for (int limit : {0, 201}) {
    EXPECT_EQ(error_of("query.history", {{"limit", limit}})["code"], "SCHEMA_VALIDATION_FAILED") << limit;
  }
}

TEST_F(UndoCommands, UndoAndRedoGiveBackTheSameBodiesAndTellEveryClientOfTheDocument) {
  result_of("doc.new");
  result_of("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  result_of("body.cylinder", {{"radius", 2}, {"height", 5}});
  const json box = measured("bd:1");
  const json cylinder = measured("bd:2");

  const json undone = ask("doc.undo");
  ASSERT_EQ(undone["ok"], true) << undone;
  EXPECT_EQ(undone["result"]["undone"], true);
  EXPECT_EQ(undone["result"]["command"], "body.cylinder");
  EXPECT_EQ(undone["result"]["bodyIds"], json::array({"bd:2"}));
  EXPECT_EQ(undone["result"]["canUndo"], true);
  EXPECT_EQ(undone["result"]["canRedo"], true);
  const json cylinder_gone = {{"bodyIds", {"bd:2"}}, {"documentId", "doc:1"}};
  EXPECT_EQ(undone["events"], json::array({{{"type", "geometry.changed"}, {"payload", cylinder_gone}}}));
  EXPECT_TRUE(event_with(*other, "geometry.changed", cylinder_gone)) << "the other client was not told";
  EXPECT_EQ(error_of("query.measure", {{"entities", {"bd:2"}}})["code"], "UNKNOWN_ENTITY");

  const json first = result_of("doc.undo");
  EXPECT_EQ(first["bodyIds"], json::array({"bd:1"}));
  EXPECT_EQ(first["canUndo"], false);
  EXPECT_EQ(first["canRedo"], true);
  EXPECT_EQ(history()["steps"][0]["undone"], true);

  const json redone = result_of("doc.redo");
  EXPECT_EQ(redone["redone"], true);
  EXPECT_EQ(redone["bodyIds"], json::array({"bd:1"}));
  EXPECT_EQ(measured("bd:1"), box);
  // The redo tail lives on until a new change discards it.
  EXPECT_EQ(result_of("doc.redo")["canRedo"], false);
  EXPECT_EQ(measured("bd:2"), cylinder);
  EXPECT_EQ(error_of("doc.redo", json::object())["code"], "NOTHING_TO_REDO");
}

// Each undo and redo is a record of the recipe, which every rebuild and save replays: a pair that
// takes a step back and brings it again leaves nothing of itself there.
TEST_F(UndoCommands, SteppingBackAndForthLeavesTheRecipeAsLongAsTheChangesInIt) {
  result_of("doc.new");
  result_of("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  result_of("body.cylinder", {{"radius", 2}, {"height", 5}});
  const json cylinder = measured("bd:2");
  TempDir files;
  const auto saved_operations = [&](const std::string& name) {
    const fs::path path = files / (name + ".kelvo");
    result_of("doc.save", {{"path", path.string()}});
    return json::parse(test::read_text(path))["operations"].size();
  };
  const std::size_t made = saved_operations("made");
  for (int round = 0; round < 40; ++round) {
    result_of("doc.undo");
    result_of("doc.redo");
  }
  result_of("doc.undo");
  result_of("doc.undo");
  result_of("doc.redo");
  result_of("doc.undo");
  result_of("doc.redo");
  // Of the last five moves only the undo of the cylinder is left.
  const fs::path path = files / "moved.kelvo";
  result_of("doc.save", {{"path", path.string()}});
  const json operations = json::parse(test::read_text(path))["operations"];
  ASSERT_EQ(operations.size(), made + 1) << operations;
  EXPECT_EQ(operations.back()["command"], "doc.undo");
  EXPECT_EQ(saved_operations("again"), made + 1);

  // Opened again, the file holds the box, the cylinder undone and still to be redone.
  result_of("doc.new", {{"name", "Other"}});
  result_of("doc.open", {{"path", path.string()}});
  EXPECT_EQ(error_of("query.measure", {{"entities", {"bd:2"}}})["code"], "UNKNOWN_ENTITY");
  EXPECT_EQ(result_of("doc.redo")["bodyIds"], json::array({"bd:2"}));
  EXPECT_EQ(measured("bd:2"), cylinder);
  EXPECT_EQ(error_of("doc.redo", json::object())["code"], "NOTHING_TO_REDO");
}

// A jump names where it lands, so it stands in the recipe for the moves straight before it.
TEST_F(UndoCommands, AJumpThereAndBackLeavesOneRecordOfTheMovesInTheRecipe) {
  result_of("doc.new");
  result_of("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  result_of("body.cylinder", {{"radius", 2}, {"height", 5}});
  const json steps = history()["steps"];
  TempDir files;
  const auto saved = [&](const std::string& name) {
    const fs::path path = files / (name + ".kelvo");
    result_of("doc.save", {{"path", path.string()}});
    return json::parse(test::read_text(path))["operations"];
  };
  const std::size_t made = saved("made").size();

  result_of("doc.set_step", {{"step", steps[0]["step"]}});
  result_of("doc.set_step", {{"step", steps[1]["step"]}});
  json operations = saved("there_and_back");
  ASSERT_EQ(operations.size(), made + 1) << operations;
  EXPECT_EQ(operations.back()["command"], "doc.set_step");
  EXPECT_EQ(operations.back()["args"]["step"], steps[1]["step"]);

  result_of("doc.undo");
  result_of("doc.undo");
  result_of("doc.redo");
  result_of("doc.set_step", {{"step", steps[0]["step"]}});
  operations = saved("moved");
  ASSERT_EQ(operations.size(), made + 1) << operations;
  EXPECT_EQ(operations.back()["args"]["step"], steps[0]["step"]);

  // Opened again, the file holds the box, the cylinder undone and still to be redone.
  result_of("doc.new", {{"name", "Other"}});
  result_of("doc.open", {{"path", (files / "moved.kelvo").string()}});
  EXPECT_EQ(error_of("query.measure", {{"entities", {"bd:2"}}})["code"], "UNKNOWN_ENTITY");
  EXPECT_EQ(history()["redoCount"], 1);
  ASSERT_EQ(ask("doc.redo")["ok"], true);
  EXPECT_EQ(ask("query.measure", {{"entities", {"bd:2"}}})["ok"], true);
}

// Moving through the history is recorded like any other change, so its number may follow a
// parameter as every recorded command's numbers may.
TEST_F(UndoCommands, AStepToMoveToMayBeAnExpression) {
  result_of("doc.new");
  result_of("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  const std::uint64_t box = history()["steps"][0]["step"];
  result_of("param.create", {{"name", "landing"}, {"expression", std::to_string(box)}});
  result_of("body.cylinder", {{"radius", 2}, {"height", 5}});

  const json moved = ask("doc.set_step", {{"step", 0}, {"expressions", {{"step", "landing"}}}});
  ASSERT_EQ(moved["ok"], true) << moved;
  EXPECT_EQ(moved["result"]["step"], box);
  EXPECT_EQ(result_of("query.tree")["bodyCount"], 1);
  EXPECT_EQ(ask("doc.redo", {{"expressions", json::object()}})["ok"], true);
  EXPECT_EQ(ask("doc.undo", {{"expressions", json::object()}})["ok"], true);
  EXPECT_EQ(error_of("doc.undo", {{"expressions", {{"confirm", "landing"}}}})["code"], "INVALID_ARGUMENT");
}

TEST_F(UndoCommands, AnotherClientsStepIsUndoneOnlyWhenConfirmedButAnyoneMayRedo) {
  result_of("doc.new");
  result_of("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
  const json step = history()["steps"][0];
  const std::string label = step["label"];

  const json refused = ask(*other, "doc.undo");
  ASSERT_EQ(refused["ok"], false) << refused;
  const json& error = refused["error"];
  EXPECT_EQ(error["code"], "UNDO_NOT_YOURS");
  EXPECT_EQ(error["messageId"], "history_edit.undo_step_not_yours");
  EXPECT_EQ(error["message"], "Step " + step["step"].dump() + " (" + label + ") was made by another client.");
  EXPECT_EQ(error["messageArgs"], json({{"step", step["step"].dump()}, {"label", label}}));
  EXPECT_EQ(error["details"], json({{"step", step["step"]},
                                    {"command", "body.box"},
                                    {"label", label},
                                    {"clientId", step["clientId"]},
                                    {"at", step["at"]}}));
  EXPECT_EQ(error["entities"], json::array({"bd:1"}));
  EXPECT_EQ(history()["undoCount"], 1);

  // The history read by the other client shows the step as not its own, and who made it.
  result_of("core.identify", {{"kind", "ai"}, {"name", "Claude (MCP)"}});
  const json seen = call(*other, "h1", "query.history", json::object())["result"]["steps"][0];
  EXPECT_EQ(seen["mine"], false);
  EXPECT_EQ(seen["authorKind"], "ai");
  EXPECT_EQ(seen["authorName"], "Claude (MCP)");
  EXPECT_EQ(history()["steps"][0]["mine"], true);

  const json confirmed = ask(*other, "doc.undo", {{"confirm", true}});
  ASSERT_EQ(confirmed["ok"], true) << confirmed;
  EXPECT_EQ(confirmed["result"]["clientId"], step["clientId"]);
  EXPECT_TRUE(event_with(*client, "geometry.changed", {{"bodyIds", {"bd:1"}}, {"documentId", "doc:1"}}))
      << "the maker was not told";
  EXPECT_EQ(ask(*other, "doc.redo")["ok"], true);
}

TEST_F(UndoCommands, TheHistoryListsTheNewestStepsAndSkipsTheNumbersOfADiscardedTail) {
  result_of("doc.new");
  for (int size : {1, 2, 3}) result_of("body.box", {{"width", size}, {"depth", 1}, {"height", 1}});
  const json all = history({{"limit", 200}});
  ASSERT_EQ(all["steps"].size(), 3u);
  const json& newest = all["steps"][2];
  EXPECT_EQ(newest["command"], "body.box");
  EXPECT_EQ(newest["commands"], 1);
  EXPECT_EQ(newest["entities"], json::array({"bd:3"}));
  EXPECT_EQ(newest["featureIds"], json::array({"ft:3"}));
  EXPECT_EQ(newest["authorKind"], nullptr);
  EXPECT_EQ(newest["authorName"], nullptr);
  EXPECT_TRUE(newest["at"].get<std::string>().ends_with("Z")) << newest["at"];

  const json two = history({{"limit", 2}});
  EXPECT_EQ(two["truncated"], true);
  EXPECT_EQ(two["totalSteps"], 3);
  EXPECT_EQ(two["steps"][0], all["steps"][1]);

  result_of("doc.undo");
  result_of("doc.undo");
  const json undone = history();
  EXPECT_EQ(undone["undoCount"], 1);
  EXPECT_EQ(undone["redoCount"], 2);
  EXPECT_EQ(undone["steps"][1]["undone"], true);
  EXPECT_EQ(undone["steps"][2]["undone"], true);

  result_of("body.box", {{"width", 4}, {"depth", 1}, {"height", 1}});
  const json after = history();
  ASSERT_EQ(after["totalSteps"], 2);
  EXPECT_GT(after["steps"][1]["step"].get<std::uint64_t>(), all["steps"][2]["step"].get<std::uint64_t>());
  EXPECT_EQ(after["redoCount"], 0);

  // Without a limit only the fifty newest are listed, still oldest first.
  for (int size = 5; size < 63; ++size) result_of("body.box", {{"width", size}, {"depth", 1}, {"height", 1}});
  const json newest_fifty = history();
  const json every = history({{"limit", 200}});
  ASSERT_EQ(every["totalSteps"], 60);
  EXPECT_EQ(newest_fifty["totalSteps"], 60);
  EXPECT_EQ(newest_fifty["truncated"], true);
  ASSERT_EQ(newest_fifty["steps"].size(), 50u);
  EXPECT_EQ(newest_fifty["steps"][0], every["steps"][10]);
  EXPECT_EQ(newest_fifty["steps"][49], every["steps"][59]);
}

TEST_F(UndoCommands, AJumpCrossesManyStepsInOneReplyAndNeedsConfirmOnlyToReverseOthersWork) {
  result_of("doc.new");
  for (int size : {1, 2, 3}) result_of("body.box", {{"width", size}, {"depth", 1}, {"height", 1}});
  const json steps = history()["steps"];
  const json first = steps[0];

  const json back = ask("doc.set_step", {{"step", first["step"]}});
  ASSERT_EQ(back["ok"], true) << back;
  EXPECT_EQ(back["result"]["step"], first["step"]);
  EXPECT_EQ(back["result"]["label"], first["label"]);
  EXPECT_EQ(back["result"]["moved"], 2);
  EXPECT_EQ(back["result"]["direction"], "undo");
  EXPECT_EQ(back["result"]["bodyIds"], json::array({"bd:2", "bd:3"}));
  EXPECT_EQ(back["events"], json::array({{{"type", "geometry.changed"},
                                          {"payload", {{"bodyIds", {"bd:2", "bd:3"}}, {"documentId", "doc:1"}}}}}));
  EXPECT_EQ(history()["undoCount"], 1);

  const json empty = result_of("doc.set_step", {{"step", 0}});
  EXPECT_EQ(empty["step"], 0);
  EXPECT_EQ(empty["command"], "");
  EXPECT_EQ(empty["label"], "");
  EXPECT_EQ(empty["clientId"], "");
  EXPECT_EQ(empty["canUndo"], false);

  // Forward never needs confirming, even over another client's steps.
  const json forward = ask(*other, "doc.set_step", {{"step", steps[2]["step"]}});
  ASSERT_EQ(forward["ok"], true) << forward;
  EXPECT_EQ(forward["result"]["moved"], 3);
  EXPECT_EQ(forward["result"]["direction"], "redo");
  const json still = ask("doc.set_step", {{"step", steps[2]["step"]}});
  EXPECT_EQ(still["result"]["direction"], "none");
  EXPECT_FALSE(still.contains("events"));

  // Its own newest step is reversed freely and counts neither as foreign nor as the nearest.
  ASSERT_EQ(ask(*other, "body.box", {{"width", 4}, {"depth", 1}, {"height", 1}})["ok"], true);
  const json foreign = ask(*other, "doc.set_step", {{"step", first["step"]}});
  ASSERT_EQ(foreign["ok"], false) << foreign;
  const json& error = foreign["error"];
  EXPECT_EQ(error["code"], "UNDO_NOT_YOURS");
  EXPECT_EQ(error["messageId"], "history_edit.jump_reverses_foreign");
  EXPECT_EQ(error["message"], "Moving to step " + first["step"].dump() + " would reverse 2 steps made by another "
                              "client, the nearest being step " + steps[2]["step"].dump() + " (" +
                              steps[2]["label"].get<std::string>() + ").");
  EXPECT_EQ(error["details"]["foreignSteps"], 2);
  EXPECT_EQ(error["details"]["step"], steps[2]["step"]);
  EXPECT_EQ(error["entities"], json::array({"bd:3", "bd:2"}));
  EXPECT_EQ(history()["undoCount"], 4);

  const json gone = error_of("doc.set_step", {{"step", 99}});
  EXPECT_EQ(gone["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(gone["messageId"], "history_edit.step_not_on_timeline");
  EXPECT_EQ(gone["message"], "Step 99 is not on this document's timeline.");
  EXPECT_EQ(gone["messageArgs"]["highest"], history()["steps"][3]["step"].dump());
}

// A rebuild, for an edit or a move through the history, leaves out the records of steps a new step
// discarded and replays the others at the state they are rebuilt in: the ids the records after a
// discarded step name, and an explode state's row for a body the rebuild finds suppressed, must
// stand as they were made, and a jump back over steps it cannot rebuild takes them back.
TEST_F(UndoCommands, ARebuildKeepsTheIdsAndRowsMadeAfterAnUndoAndAJumpBackLandsOnTheStepItNames) {
  const json box = {{"width", 2}, {"depth", 2}, {"height", 2}};
  const json second_box = {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", xyz(4, 0, 0)}};
  const json explode = {{"bodies", {"bd:2"}}, {"offset", xyz(0, 0, 10)}};
  const auto suppress = [](const char* feature, bool suppressed) {
    return json{{"feature", feature}, {"suppressed", suppressed}};
  };
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, json>> sent;  // every one accepted
    std::pair<std::string, json> then;               // accepted too, naming what the rebuild kept
  };
  const std::vector<Case> cases = {
      {"a sketch after an undone sketch, the box before it suppressed",
       {{"sketch.new", {{"plane", "XY"}}}, {"doc.undo", json::object()}, {"body.box", box},
        {"sketch.new", {{"plane", "XZ"}}}, {"feature.suppress", suppress("ft:1", true)}},
       {"query.sketch", {{"sketchId", "sk:2"}}}},
      {"a drawing's sheet after an undone drawing, the box before it suppressed",
       {{"drawing.create", json::object()}, {"doc.undo", json::object()}, {"body.box", box},
        {"drawing.create", json::object()}, {"drawing.add_sheet", {{"drawing", "dw:2"}}},
        {"feature.suppress", suppress("ft:1", true)}},
       {"drawing.add_sheet", {{"drawing", "dw:2"}}}},
      {"an explode state of a box, the box suppressed and back",
       {{"body.box", box}, {"body.box", second_box}, {"assembly.create_explode_state", explode},
        {"feature.suppress", suppress("ft:2", true)}, {"feature.suppress", suppress("ft:2", false)}},
       {"query.explode_states", json::object()}},
      {"a jump back to a suppression across an explode state made after it",
       {{"body.box", box}, {"body.box", second_box}, {"feature.suppress", suppress("ft:2", true)},
        {"feature.suppress", suppress("ft:2", false)}, {"assembly.create_explode_state", explode},
        {"doc.set_step", {{"step", 3}}}},
       {"doc.set_step", {{"step", 4}}}},
      {"a jump to the start across a cut suppressed and a chamfer made on what it left",
       {{"body.box", {{"width", 8}, {"depth", 5}, {"height", 1}}}, {"body.box", {{"width", 8}, {"depth", 1}, {"height", 4}}},
        {"feature.combine", {{"operation", "cut"}, {"target", "bd:1"}, {"tools", {"bd:2"}}}},
        {"feature.suppress", suppress("ft:3", true)},
        {"feature.chamfer", {{"edges", {{{"edge", "eg:1.5"}, {"distance", 0.25}}}}}}, {"doc.set_step", {{"step", 0}}}},
       {"doc.set_step", {{"step", 4}}}},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    result_of("doc.new");
    for (const auto& [command, args] : one.sent) {
      const json reply = ask(command, args);
      ASSERT_EQ(reply["ok"], true) << command << " " << args << ": " << reply;
    }
    const json then = ask(one.then.first, one.then.second);
    ASSERT_EQ(then["ok"], true) << then;
    if (one.then.first == "doc.set_step") EXPECT_EQ(then["result"]["step"], one.then.second["step"]);
    if (one.then.first == "query.explode_states") {
      EXPECT_EQ(then["result"]["explodeStates"][0]["offsets"][0]["body"], "bd:2") << then;
    }
  }
}

class RebuildingUndo : public CoreSession {
protected:
  void SetUp() override {
    start(timeline_core_binary());
    result_of("doc.new");
  }
  json model() { return result_of("query.test_model"); }
};

const json rebuilt_event = json::parse(R"([{"type":"document.changed","payload":{"documentId":"doc:1"}}])");

TEST_F(RebuildingUndo, AFeatureEditIsUndoneAndRedoneByRebuildingAndTheRevisionOnlyGrows) {
  result_of("body.test_box", {{"size", 20}});
  result_of("feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", 30}}}});
  const json edited = model();
  ASSERT_EQ(edited["bodies"][0]["max"], json::array({30.0, 30.0, 10.0}));

  const json undone = ask("doc.undo");
  ASSERT_EQ(undone["ok"], true) << undone;
  EXPECT_EQ(undone["events"], rebuilt_event);
  EXPECT_EQ(undone["result"]["command"], "feature.edit");
  EXPECT_EQ(undone["result"]["canRedo"], true);
  const json before = model();
  EXPECT_EQ(before["bodies"][0]["max"], json::array({20.0, 20.0, 10.0}));
  EXPECT_GT(before["revision"].get<std::uint64_t>(), edited["revision"].get<std::uint64_t>());
  // The rebuilt recipe holds the change as it stands: the undo itself is no record of it.
  for (const json& record : before["recipe"]) EXPECT_NE(record["command"], "doc.undo") << before["recipe"];

  const json redone = ask("doc.redo");
  ASSERT_EQ(redone["ok"], true) << redone;
  EXPECT_EQ(redone["events"], rebuilt_event);
  const json again = model();
  EXPECT_EQ(again["bodies"], edited["bodies"]);
  EXPECT_GT(again["revision"].get<std::uint64_t>(), before["revision"].get<std::uint64_t>());
  EXPECT_EQ(result_of("query.history")["undoCount"], 2);
}

TEST_F(RebuildingUndo, AnUndoneStepThatCannotBuildInTheStateAnUndoRestoresLeavesTheRedoTail) {
  result_of("body.test_box", {{"size", 20}});
  result_of("feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", 30}}}});
  result_of("feature.test_grow", {{"body", "bd:1"}, {"by", -25}});
  // Undone, the grow stays in the recipe behind its undo: against the smaller box it cannot build.
  result_of("doc.undo");

  // The undo restores the box as it was; the grow, which that box cannot take, is no longer redone.
  const json undone = ask("doc.undo");
  ASSERT_EQ(undone["ok"], true) << undone;
  EXPECT_EQ(undone["result"]["command"], "feature.edit");
  EXPECT_EQ(undone["result"]["canRedo"], true);
  EXPECT_EQ(model()["bodies"][0]["max"], json::array({20.0, 20.0, 10.0}));
  const json history = result_of("query.history");
  EXPECT_EQ(history["redoCount"], 1) << history;
  // Redone, the edit is back; the grow's step went with the tail.
  ASSERT_EQ(ask("doc.redo")["ok"], true);
  EXPECT_EQ(model()["bodies"][0]["max"], json::array({30.0, 30.0, 10.0}));
  EXPECT_EQ(error_of("doc.redo", json::object())["code"], "NOTHING_TO_REDO");
}

TEST_F(RebuildingUndo, AJumpBackAcrossTwoEditsOfOneFeatureRebuildsOnceFromTheOldestArguments) {
  result_of("body.test_box", {{"size", 20}});
  const json original = model();
  const std::uint64_t first = result_of("query.history")["steps"][0]["step"];
  result_of("feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", 30}}}});
  result_of("feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", 40}}}});

  const json back = ask("doc.set_step", {{"step", first}});
  ASSERT_EQ(back["ok"], true) << back;
  EXPECT_EQ(back["events"], rebuilt_event);
  EXPECT_EQ(back["result"]["moved"], 2);
  EXPECT_EQ(model()["bodies"], original["bodies"]);
  EXPECT_EQ(result_of("query.history")["redoCount"], 2);

  const json forward = ask("doc.redo");
  ASSERT_EQ(forward["ok"], true) << forward;
  EXPECT_EQ(model()["bodies"][0]["max"], json::array({30.0, 30.0, 10.0}));
}

// Box1, grown, rolled back to before the grow, and a second box made while rolled back: the marker
// move sits between two steps of the caller's.
class RolledBackHistory : public RebuildingUndo {
protected:
  void SetUp() override {
    RebuildingUndo::SetUp();
    result_of("body.test_box", {{"size", 20}});
    result_of("feature.test_grow", {{"body", "bd:1"}, {"by", 2}});
    marker_at_end = result_of("query.features")["rollback"];
    result_of("feature.set_rollback", {{"to", "ft:1"}});
    result_of("body.test_box", {{"size", 5}});
    rolled = model();
    steps = result_of("query.history")["steps"];
    // The grow's step is held with its record: box, marker move, second box.
    ASSERT_EQ(steps.size(), 3u) << steps;
    ASSERT_EQ(steps[1]["command"], "feature.set_rollback");
  }
  std::vector<std::uint64_t> step_numbers() {
    const json listed = result_of("query.history");
    std::vector<std::uint64_t> numbers;
    for (const json& step : listed["steps"]) numbers.push_back(step["step"]);
    return numbers;
  }
  std::vector<std::uint64_t> first_numbers() {
    std::vector<std::uint64_t> numbers;
    for (const json& step : steps) numbers.push_back(step["step"]);
    return numbers;
  }
  // The box, the grow, the marker move and the second box.
  std::vector<std::uint64_t> unrolled_numbers() {
    std::vector<std::uint64_t> numbers = first_numbers();
    numbers.insert(numbers.begin() + 1, 2);
    return numbers;
  }
  json grown_box() const { return json::array({22.0, 22.0, 10.0}); }

  json marker_at_end;
  json rolled;
  json steps;
};

TEST_F(RolledBackHistory, UndoingPastAMarkerMoveKeepsTheRedoTailAndRedoBringsItBack) {
  ASSERT_EQ(ask("doc.undo")["ok"], true);
  const json undone = ask("doc.undo");
  ASSERT_EQ(undone["ok"], true) << undone;
  EXPECT_EQ(undone["events"], rebuilt_event);
  EXPECT_EQ(undone["result"]["command"], "feature.set_rollback");
  const json at_end = model();
  ASSERT_EQ(at_end["bodies"].size(), 1u) << at_end["bodies"];
  EXPECT_EQ(at_end["bodies"][0]["max"], grown_box());
  EXPECT_EQ(result_of("query.features")["rollback"], marker_at_end);
  // The grow's step comes back with its record, and the two steps above the box stay, undone,
  // under their numbers.
  EXPECT_EQ(step_numbers(), unrolled_numbers());
  EXPECT_EQ(result_of("query.history")["redoCount"], 2);

  const json redone = ask("doc.redo");
  ASSERT_EQ(redone["ok"], true) << redone;
  EXPECT_EQ(redone["result"]["command"], "feature.set_rollback");
  EXPECT_EQ(model()["bodies"][0]["max"], json::array({20.0, 20.0, 10.0}));
  const json again = ask("doc.redo");
  ASSERT_EQ(again["ok"], true) << again;
  EXPECT_EQ(again["result"]["command"], "body.test_box");
  const json back = model();
  EXPECT_EQ(back["bodies"], rolled["bodies"]);
  EXPECT_EQ(step_numbers(), first_numbers());
  EXPECT_EQ(error_of("doc.redo", json::object())["code"], "NOTHING_TO_REDO");

  // A new step still discards a tail kept so.
  ASSERT_EQ(ask("doc.undo")["ok"], true);
  ASSERT_EQ(ask("doc.undo")["ok"], true);
  result_of("body.test_box", {{"size", 7}});
  EXPECT_EQ(result_of("query.history")["redoCount"], 0);
  EXPECT_EQ(error_of("doc.redo", json::object())["code"], "NOTHING_TO_REDO");
}

TEST_F(RolledBackHistory, AJumpCrossesAMarkerMoveTheWayUndoAndRedoDoAndBackAgain) {
  // Back to just after the box: the marker move taken back brings the grow's step back into the
  // history, and the box as it stood before the grow is where the jump ends.
  const json back = ask("doc.set_step", {{"step", steps[0]["step"]}});
  ASSERT_EQ(back["ok"], true) << back;
  EXPECT_EQ(back["events"], rebuilt_event);
  EXPECT_EQ(back["result"]["moved"], 3);
  EXPECT_EQ(back["result"]["direction"], "undo");
  EXPECT_EQ(back["result"]["step"], steps[0]["step"]);
  EXPECT_EQ(back["result"]["bodyIds"], json::array({"bd:1", "bd:2"}));
  const json at_box = model();
  ASSERT_EQ(at_box["bodies"].size(), 1u) << at_box["bodies"];
  EXPECT_EQ(at_box["bodies"][0]["max"], json::array({20.0, 20.0, 10.0}));
  EXPECT_EQ(result_of("query.features")["rollback"], marker_at_end);
  EXPECT_EQ(step_numbers(), unrolled_numbers());
  EXPECT_EQ(result_of("query.history")["redoCount"], 3);

  // Forward again across the grow and the marker move, which holds the grow once more.
  const json forward = ask("doc.set_step", {{"step", steps[2]["step"]}});
  ASSERT_EQ(forward["ok"], true) << forward;
  EXPECT_EQ(forward["result"]["moved"], 3);
  EXPECT_EQ(forward["result"]["direction"], "redo");
  EXPECT_EQ(forward["result"]["canRedo"], false);
  EXPECT_EQ(model()["bodies"], rolled["bodies"]);
  EXPECT_NE(result_of("query.features")["rollback"], marker_at_end);
  EXPECT_EQ(step_numbers(), first_numbers());

  // Onto the marker move itself, to the empty document past it, and back to the newest step.
  const json onto = ask("doc.set_step", {{"step", steps[1]["step"]}});
  ASSERT_EQ(onto["ok"], true) << onto;
  EXPECT_EQ(onto["result"]["moved"], 1);
  EXPECT_EQ(model()["bodies"].size(), 1u);
  const json empty = ask("doc.set_step", {{"step", 0}});
  ASSERT_EQ(empty["ok"], true) << empty;
  EXPECT_EQ(model()["bodies"].size(), 0u);
  EXPECT_EQ(result_of("query.history")["redoCount"], 4);
  const json from_empty = ask("doc.set_step", {{"step", steps[2]["step"]}});
  ASSERT_EQ(from_empty["ok"], true) << from_empty;
  EXPECT_EQ(model()["bodies"], rolled["bodies"]);
  EXPECT_EQ(step_numbers(), first_numbers());
}

TEST_F(RolledBackHistory, AJumpAcrossAMarkerMoveStillAsksBeforeTakingBackAnotherClientsStep) {
  auto other = core->connect();
  const json reply = ask(*other, "body.test_box", {{"size", 3}});
  ASSERT_EQ(reply["ok"], true) << reply;
  const json before = model();
  const json refused = error_of("doc.set_step", {{"step", steps[0]["step"]}});
  EXPECT_EQ(refused["code"], "UNDO_NOT_YOURS");
  EXPECT_EQ(refused["messageId"], "history_edit.jump_reverses_foreign");
  EXPECT_EQ(model(), before);
  const json confirmed = ask("doc.set_step", {{"step", steps[0]["step"]}, {"confirm", true}});
  ASSERT_EQ(confirmed["ok"], true) << confirmed;
  EXPECT_EQ(model()["bodies"].size(), 1u);
}

// Held by the marker, another client's grow is no row of the history until the jump takes the
// marker move back; reversing it then still needs confirm, and the refused jump changes nothing.
TEST_F(RebuildingUndo, AJumpAsksBeforeReversingAnotherClientsStepAMarkerMoveHeld) {
  auto other = core->connect();
  result_of("body.test_box", {{"size", 20}});
  const json grown = ask(*other, "feature.test_grow", {{"body", "bd:1"}, {"by", 2}});
  ASSERT_EQ(grown["ok"], true) << grown;
  result_of("feature.set_rollback", {{"to", "ft:1"}});
  result_of("body.test_box", {{"size", 5}});
  const json steps = result_of("query.history")["steps"];
  ASSERT_EQ(steps.size(), 3u) << steps;
  const json before = model();
  const json features = result_of("query.features");

  const json refused = error_of("doc.set_step", {{"step", steps[0]["step"]}});
  EXPECT_EQ(refused["code"], "UNDO_NOT_YOURS") << refused;
  EXPECT_EQ(refused["messageId"], "history_edit.jump_reverses_foreign");
  EXPECT_EQ(refused["details"]["command"], "feature.test_grow");
  EXPECT_EQ(model(), before);
  EXPECT_EQ(result_of("query.features"), features);

  const json confirmed = ask("doc.set_step", {{"step", steps[0]["step"]}, {"confirm", true}});
  ASSERT_EQ(confirmed["ok"], true) << confirmed;
  EXPECT_EQ(model()["bodies"][0]["max"], json::array({20.0, 20.0, 10.0}));
}

TEST_F(RebuildingUndo, ARecordedJumpIsReplayedToTheSameStepWhenTheRecipeIsRebuilt) {
  result_of("body.test_box", {{"size", 20}});
  result_of("feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", 30}}}});
  result_of("body.test_box", {{"size", 5}});
  result_of("body.test_box", {{"size", 6}});
  // Behind the edit, the replay numbers of the later steps differ from their numbers.
  const json steps = result_of("query.history")["steps"];
  result_of("doc.set_step", {{"step", steps[2]["step"]}});
  const json recipe = model()["recipe"];
  EXPECT_EQ(recipe.back()["command"], "doc.set_step");
  EXPECT_EQ(recipe.back()["args"]["step"], 2) << recipe.back();

  // The rebuild replays the jump: it must land on the same step, with the last box undone.
  result_of("feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", 25}}}});
  const json after = model();
  EXPECT_EQ(after["bodies"].size(), 2u) << after["bodies"];
  const json history = result_of("query.history");
  EXPECT_EQ(history["redoCount"], 0);
  EXPECT_EQ(history["steps"].size(), 4u);
}

TEST_F(RebuildingUndo, TheRevisionOnlyGrowsAcrossMovesOfTheRollbackMarkerAndTheirUndo) {
  result_of("body.test_box", {{"size", 20}});
  result_of("feature.test_grow", {{"body", "bd:1"}, {"by", 2}});
  std::uint64_t seen = model()["revision"];
  for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
           {"feature.set_rollback", {{"to", "ft:1"}}},
           {"feature.set_rollback", {{"to", "end"}}},
           {"doc.undo", json::object()},
           {"doc.redo", json::object()}}) {
    result_of(command, args);
    const std::uint64_t now = model()["revision"];
    EXPECT_GT(now, seen) << command << " " << args;
    seen = now;
  }
}

}  // namespace
}  // namespace kelvo
