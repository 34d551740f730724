// The commands that rewrite a document's recipe rather than add to it, end to end: suppression,
// reorder, the rollback marker and branches, on the core program with the test-only modelling
// commands (the real core has nothing yet to suppress or move).
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

const json changed_event = json::parse(R"([{"type":"document.changed","payload":{"documentId":"doc:1"}}])");

class HistoryCommands : public CoreSession {
protected:
  void SetUp() override {
    start(timeline_core_binary());
    result_of("doc.new");
  }
  json model() { return result_of("query.test_model"); }
  json features() { return result_of("query.features")["features"]; }
  std::vector<std::string> feature_ids() {
    std::vector<std::string> ids;
    for (const json& row : features()) ids.push_back(row["featureId"]);
    return ids;
  }
};

using RealCoreHistory = CoreSession;

TEST_F(RealCoreHistory, EveryHistoryCommandRefusesWithoutADocument) {
  start();
  for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
           {"feature.suppress", {{"feature", "ft:1"}, {"suppressed", true}}},
           {"feature.suppressed", {{"command", "body.box"}, {"label", "Box1"}, {"arguments", json::object()}}},
           {"feature.reorder", {{"feature", "ft:1"}}},
           {"feature.set_rollback", {{"to", "end"}}},
           {"doc.branch", {{"name", "b"}}},
           {"doc.switch_branch", {{"name", "b"}}},
           {"doc.delete_branch", {{"name", "b"}}},
           {"query.branches", json::object()}}) {
    json error = error_of(command, args);
    EXPECT_EQ(error["code"], "NO_DOCUMENT") << command;
    EXPECT_EQ(error["messageId"], "doc.none_open") << command;
    EXPECT_EQ(error["message"], "There is no open document to act on.") << command;
  }
  result_of("doc.new");
  EXPECT_EQ(result_of("query.branches")["current"], "main");
  EXPECT_EQ(error_of("feature.suppress", {{"feature", "ft:1"}, {"suppressed", true}})["code"], "UNKNOWN_ENTITY");
  // With no feature, the start is the end.
  EXPECT_EQ(result_of("feature.set_rollback", {{"to", "start"}})["changed"], false);
}

// Once its document stood unchanged for a moment, the core keeps on its road the states the
// document's next edit starts from, every record of them; the edit then runs only what it changed
// and makes the part a rebuild of every record makes.
TEST_F(RealCoreHistory, AnIdleCoreKeepsTheStatesTheNextEditStartsFrom) {
  start(geometry_core_binary());
  const auto box = [](double size) {
    return json{{"width", size}, {"depth", size}, {"height", size}, {"origin", xyz(3 * size, 0, 0)}};
  };
  const std::string document = result_of("doc.new")["documentId"];
  for (int i = 1; i <= 3; ++i) ok("body.box", box(i));
  // Asked by a watcher of its own, which may ask too often and be refused, then asks again.
  const std::unique_ptr<test::WsClient> watcher = core->connect();
  const json all_four = {{"records", 4}, {"kept", 4}};
  ASSERT_TRUE(test::eventually([&] {
    const json pending = ask(*watcher, "query.test_pending").value("result", json::object());
    return pending.value("keptAhead", json::object()).value(document, json()) == all_four;
  }));
  // The keeping's replay made a document no one sees: it spent no document number.
  const std::uint64_t number = std::stoull(document.substr(document.find(':') + 1));
  const json beside = result_of("doc.new", {{"keepCurrent", true}});
  EXPECT_EQ(beside["documentId"], "doc:" + std::to_string(number + 1)) << beside;
  ok("core.switch_document", {{"document", document}});
  const json edited = result_of("feature.edit", {{"feature", "ft:3"}, {"arguments", box(4)}});
  EXPECT_EQ(edited["replayed"], 4) << edited;
  EXPECT_EQ(edited["reused"], 3) << edited;
  EXPECT_NEAR(result_of("query.measure", {{"entities", {"bd:3"}}})["entities"][0]["volume"].get<double>(), 64, 1e-9);
}

// A change whose live run leaves what a replay of its record makes keeps that state as its record's:
// the document stands kept ahead as the reply goes, a copy reuses every record, and the idle
// keeping runs none of them again, a modelled thread least of all (it is cut once, in seconds).
// Once an undo has moved the document where no change kept it so, the next change is kept by the
// idle keeping, which runs that change's record again, as it always did.
TEST_F(RealCoreHistory, ALiveChangeKeepsItsStateSoTheIdleKeepingRunsItNotAgain) {
  start(geometry_core_binary());
  const std::string document = result_of("doc.new")["documentId"];
  ok("body.box", {{"width", 80}, {"depth", 50}, {"height", 30}});
  const std::string plane = result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 30}})["planeId"];
  const std::string sketch = result_of("sketch.new", {{"constructionPlane", plane}})["sketchId"];
  ok("sketch.draw", {{"sketchId", sketch}, {"curves", {{{"type", "point"}, {"start", xy(20, 25)}}}}});
  ok("feature.hole", {{"points", {"cu:" + sketch.substr(3) + ".0"}}, {"diameter", 6.8}, {"depth", -35}});
  const json walls = result_of("query.find_entities", {{"kind", "face"},
                                                       {"bodies", {"bd:1"}},
                                                       {"surface", "cylinder"},
                                                       {"radius", {{"value", 3.4}, {"tolerance", 1e-6}}}})["matches"];
  ASSERT_EQ(walls.size(), 1u) << walls;
  ok("feature.thread", {{"faces", {walls[0]["id"]}}, {"pitch", 1.25}, {"modeled", true}});
  const std::unique_ptr<test::WsClient> watcher = core->connect();
  // Asked by a watcher of its own, which may ask too often and be refused, then asks again.
  const auto pending = [&] { return ask(*watcher, "query.test_pending").value("result", json::object()); };
  const auto kept_ahead = [&](std::size_t records) {
    return pending().value("keptAhead", json::object()).value(document, json()) ==
           json{{"records", records}, {"kept", records}};
  };
  ASSERT_TRUE(test::eventually([&] { return kept_ahead(7); }));
  EXPECT_EQ(pending()["keepingRan"][document], 0);
  const json copy = result_of("core.duplicate_document");
  EXPECT_EQ(copy["ran"], 0) << copy;
  EXPECT_EQ(copy["reused"], 7) << copy;
  ok("core.switch_document", {{"document", document}});
  ok("doc.undo");
  ok("body.box", {{"width", 5}, {"depth", 5}, {"height", 5}, {"origin", xyz(100, 0, 0)}});
  ASSERT_TRUE(test::eventually([&] { return kept_ahead(7); }));
  EXPECT_EQ(pending()["keepingRan"][document], 1);
}

// A call asking for what already stands changes nothing, so it joins neither the history nor the
// recipe: once the step that made what it names is undone and a new step discards it, a move
// across the rollback marker rebuilds the recipe without tripping on it.
TEST_F(RealCoreHistory, ACallThatChangesNothingLeavesNothingForALaterRebuildToTripOn) {
  start(geometry_core_binary());
  const auto box = [](double x) {
    return json{{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", xyz(x, 0, 0)}};
  };
  const auto placed = [](const char* body) { return std::pair<std::string, json>{"assembly.test_placement", {{"bodies", {body}}}}; };
  const std::pair<std::string, json> second_box{"body.box", box(3)};
  struct Case {
    const char* command;
    json args;
    std::vector<std::pair<std::string, json>> made;  // after a box bd:1 at the origin
  };
  const std::vector<Case> cases = {
      {"doc.move_to_folder", {{"entities", {"bd:2"}}, {"folder", nullptr}}, {second_box}},
      {"doc.move_to_timeline_group", {{"features", {"ft:2"}}, {"timelineGroup", nullptr}}, {second_box}},
      {"assembly.set_interference_ignored", {{"bodies", {"bd:1", "bd:2"}}, {"ignored", false}}, {second_box}},
      {"assembly.set_grounded", {{"occurrences", {"oc:1"}}, {"grounded", false}}, {placed("bd:1")}},
      {"assembly.replace_component",
       {{"occurrence", "oc:2"}, {"component", "cp:1"}},
       {{"assembly.create_component", {{"bodies", {"bd:1"}}}}, {"assembly.place_component", {{"component", "cp:1"}}}}},
      {"assembly.set_joint_value",
       {{"joint", "jt:1"}, {"value", 0}},
       {second_box, placed("bd:1"), placed("bd:2"),
        {"assembly.create_joint",
         {{"child", "oc:2"}, {"childOrigin", "fc:2.4"}, {"parent", "oc:1"}, {"parentOrigin", "fc:1.5"}, {"type", "revolute"}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ok("doc.new");
    ok("body.box", box(0));
    for (const auto& [command, args] : c.made) ok(command, args);
    const std::uint64_t steps = result_of("query.history")["undoCount"];
    ok(c.command, c.args);
    EXPECT_EQ(result_of("query.history")["undoCount"], steps);
    ok("doc.undo");
    ok("body.box", box(10));
    ok("feature.set_rollback", {{"to", "start"}});
    ok("doc.undo");
    // Undone, the marker move no longer holds the first box back.
    ok("query.measure", {{"entities", {"bd:1"}}});
  }
}

// An edit of the first of 400 steps rebuilds all of them; its undo and its redo return to states
// the document already stood in, and take them back whole: every record's state was kept, none ran.
TEST_F(HistoryCommands, AnEditEarlyInALongRecipeIsUndoneAndRedoneWithoutReplayingIt) {
  result_of("body.test_box", {{"size", 10}});
  // Two more clients on the document, each within its own rate limit.
  const std::unique_ptr<test::WsClient> growers[] = {core->connect(), core->connect()};
  for (int i = 1; i < 400; ++i) ok(*growers[i % 2], "feature.test_grow", {{"body", "bd:1"}, {"by", 0.01}});
  const json before = model();
  ASSERT_EQ(before["recipe"].size(), 401u);

  const json edited = result_of("feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", 20}, {"height", 10}}}});
  EXPECT_EQ(edited["replayed"], 401);
  const json after = model();
  EXPECT_NE(after["bodies"], before["bodies"]);
  for (const char* move : {"doc.undo", "doc.redo", "doc.undo"}) {
    const json moved = result_of(move);
    EXPECT_EQ(moved["replayed"], 401) << move;
    EXPECT_EQ(moved["ran"], 0) << move;
    EXPECT_EQ(moved["reused"], 401) << move;
  }
  EXPECT_EQ(model()["bodies"], before["bodies"]);
  EXPECT_EQ(model()["recipe"], before["recipe"]);
  result_of("doc.redo");
  EXPECT_EQ(model()["bodies"], after["bodies"]);
}

TEST_F(HistoryCommands, SuppressingTakesAFeatureOutOfTheRecipeAndPutsItBackAsItWas) {
  result_of("body.test_box", {{"size", 20}});
  result_of("feature.test_grow", {{"body", "bd:1"}, {"by", 2}});
  EXPECT_EQ(result_of("body.test_described_box", {{"size", 5}})["featureId"], "ft:3");
  const json before = model();
  const std::string label = features()[2]["label"];

  json suppressed = ask("feature.suppress", {{"feature", "ft:3"}, {"suppressed", true}});
  ASSERT_EQ(suppressed["ok"], true) << suppressed;
  EXPECT_EQ(suppressed["result"], json({{"featureId", "ft:3"},
                                        {"command", "body.test_described_box"},
                                        {"suppressed", true},
                                        {"changed", true},
                                        {"documentId", "doc:1"},
                                        {"replayed", 4},
                                        {"ran", suppressed["result"]["ran"]},
                                        {"reused", suppressed["result"]["reused"]},
                                        {"step", suppressed["result"]["step"]}}));
  // How many of the live build's states an idle core kept ahead before the suppression came
  // depends on the machine's speed; every record is either run or reused.
  EXPECT_EQ(suppressed["result"]["ran"].get<int>() + suppressed["result"]["reused"].get<int>(), 4);
  EXPECT_EQ(suppressed["events"], changed_event);
  json after = model();
  // The record keeps the feature's place and number, and what rebuilds it beside what it reports.
  EXPECT_EQ(after["recipe"][3]["command"], "feature.suppressed");
  EXPECT_EQ(after["recipe"][3]["feature"], 3);
  EXPECT_EQ(after["recipe"][3]["args"], json({{"command", "body.test_described_box"},
                                              {"label", label},
                                              {"arguments", {{"describes", "a box of 5 mm"}}},
                                              {"recipe", {{"size", 5}, {"height", 10}}}}));
  EXPECT_EQ(after["bodies"].size(), 1u);
  EXPECT_EQ(after["steps"].back(),
            json({{"step", suppressed["result"]["step"]}, {"command", "feature.suppress"}, {"label", "Suppress " + label}}));
  json row = features()[2];
  EXPECT_EQ(row["featureId"], "ft:3");
  EXPECT_EQ(row["suppressed"], true);
  EXPECT_EQ(row["command"], "body.test_described_box");

  json again = ask("feature.suppress", {{"feature", "ft:3"}, {"suppressed", true}});
  EXPECT_EQ(again["result"], json({{"featureId", "ft:3"},
                                   {"command", "body.test_described_box"},
                                   {"suppressed", true},
                                   {"changed", false}}));
  EXPECT_FALSE(again.contains("events"));
  EXPECT_EQ(model(), after);

  // A feature whose arguments carry the request comes back without a separate recipe.
  result_of("feature.suppress", {{"feature", "ft:2"}, {"suppressed", true}});
  EXPECT_EQ(model()["recipe"][2]["args"], json({{"command", "feature.test_grow"},
                                               {"label", "Grow2"},
                                               {"arguments", {{"body", "bd:1"}, {"by", 2}}}}));
  for (const std::string id : {"ft:2", "ft:3"}) {
    json back = ask("feature.suppress", {{"feature", id}, {"suppressed", false}});
    ASSERT_EQ(back["ok"], true) << back;
    EXPECT_EQ(back["result"]["suppressed"], false);
  }
  json restored = model();
  EXPECT_EQ(restored["recipe"], before["recipe"]);
  EXPECT_EQ(restored["bodies"], before["bodies"]);
  EXPECT_EQ(restored["steps"].back()["label"], "Unsuppress " + label);
}

TEST_F(HistoryCommands, ASuppressionThatBreaksALaterFeatureIsRefusedAndChangesNothing) {
  result_of("body.test_box", {{"size", 20}});
  result_of("feature.test_grow", {{"body", "bd:1"}, {"by", 2}});
  const json before = model();
  const json rows = features();

  json refused = error_of("feature.suppress", {{"feature", "ft:1"}, {"suppressed", true}});
  EXPECT_EQ(refused["code"], "RESULT_INVALID");
  EXPECT_EQ(refused["messageId"], "feature.suppress.rebuild_failed");
  EXPECT_EQ(refused["message"],
            "Suppressing ft:1 failed to rebuild: ft:2 (feature.test_grow) refused: UNKNOWN_ENTITY - No body bd:1 "
            "exists in this document.");
  EXPECT_EQ(refused["messageArgs"]["way"], "suppress");
  EXPECT_EQ(refused["messageArgs"]["hasLate"], "no");
  EXPECT_EQ(refused["hint"],
            "The document has not changed. Suppress or delete whatever the message names first, or leave this "
            "feature where it is.");
  EXPECT_EQ(refused["details"], json({{"featureId", "ft:1"},
                                      {"command", "body.test_box"},
                                      {"firstFailureIndex", 3},
                                      {"failedCommand", "feature.test_grow"},
                                      {"failedFeature", "ft:2"}}));
  EXPECT_EQ(refused["entities"], json({"ft:1", "bd:1", "ft:2"}));
  EXPECT_EQ(model(), before);
  EXPECT_EQ(features(), rows);

  for (const std::string sent : {"ft:0", "ft:1.1", "ft:9"}) {
    json error = error_of("feature.suppress", {{"feature", sent}, {"suppressed", true}});
    EXPECT_EQ(error["code"], "UNKNOWN_ENTITY") << sent;
    EXPECT_EQ(error["messageId"], "feature_lookup.not_found") << sent;
    EXPECT_EQ(error["message"], "There is no feature " + sent + " in this document.");
    EXPECT_EQ(error["hint"], "Call query.features for the ft: ids this document holds.");
    EXPECT_EQ(error["entities"], json::array({sent}));
  }
  EXPECT_EQ(error_of("feature.suppress", {{"feature", "ft:1"}})["code"], "SCHEMA_VALIDATION_FAILED");

  // The recipe's own record is for replays; a client is pointed at the command it meant.
  json own = error_of("feature.suppressed",
                      {{"command", "body.test_box"}, {"label", "Box"}, {"arguments", {{"size", 3}}}});
  EXPECT_EQ(own["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(own["messageId"], "feature_suppress.feature_suppressed_recipe_own");
  EXPECT_EQ(own["message"],
            "feature.suppressed is the recipe's own record of a suppressed feature, and only a replay of a document "
            "may send it.");
  EXPECT_EQ(own["hint"], "To suppress or unsuppress a feature, send feature.suppress.");
  EXPECT_EQ(model(), before);
}

TEST_F(HistoryCommands, AReorderMovesOneFeatureAndKeepsEveryIdOrChangesNothing) {
  result_of("body.test_box", {{"size", 20}});                     // ft:1, bd:1
  result_of("feature.test_grow", {{"body", "bd:1"}, {"by", 2}});  // ft:2
  result_of("body.test_box", {{"size", 3}});                      // ft:3
  result_of("body.test_box", {{"size", 4}});                      // ft:4
  result_of("body.test_box", {{"size", 5}});                      // ft:5
  EXPECT_EQ(result_of("doc.test_timeline_group", {{"name", "Legs"}, {"features", {"ft:3", "ft:4", "ft:5"}}})["groupId"],
            "tg:1");
  const json before = model();

  for (const json& same : {json({{"feature", "ft:1"}}), json({{"feature", "ft:2"}, {"after", "ft:1"}})}) {
    json unchanged = ask("feature.reorder", same);
    EXPECT_EQ(unchanged["result"],
              json({{"featureId", same["feature"]}, {"after", same.value("after", "")}, {"changed", false}}));
    EXPECT_FALSE(unchanged.contains("events"));
  }

  struct Case {
    json args;
    std::string code;
    std::string message_id;
    std::string message;
    json entities;
  };
  const std::vector<Case> refusals = {
      {{{"feature", "ft:2"}, {"after", "ft:2"}}, "INVALID_ARGUMENT",
       "feature_reorder.feature_placed_immediately_behind", "A feature cannot be placed immediately behind itself.",
       {"ft:2"}},
      {{{"feature", "ft:2"}, {"after", "ft:99"}}, "UNKNOWN_ENTITY", "feature_lookup.not_found",
       "There is no feature ft:99 in this document.", {"ft:99"}},
      {{{"feature", "ft:9"}, {"after", "ft:1"}}, "UNKNOWN_ENTITY", "feature_lookup.not_found",
       "There is no feature ft:9 in this document.", {"ft:9"}},
      {{{"feature", "ft:4"}, {"after", "ft:1"}}, "INVALID_ARGUMENT", "timeline_group_run.leaves",
       "Moving ft:4 there would take it out of its timeline group's run (tg:1).", {"ft:4", "tg:1"}},
      {{{"feature", "ft:2"}, {"after", "ft:3"}}, "INVALID_ARGUMENT", "timeline_group_run.enters",
       "Moving ft:2 there would land it inside timeline group tg:1's run without being in it.", {"ft:2", "tg:1"}},
  };
  for (const Case& refusal : refusals) {
    json error = error_of("feature.reorder", refusal.args);
    EXPECT_EQ(error["code"], refusal.code) << refusal.args;
    EXPECT_EQ(error["messageId"], refusal.message_id) << refusal.args;
    EXPECT_EQ(error["message"], refusal.message) << refusal.args;
    EXPECT_EQ(error["entities"], refusal.entities) << refusal.args;
  }
  EXPECT_EQ(error_of("feature.reorder", {{"feature", "ft:2"}, {"after", "ft:99"}})["hintId"],
            "feature_lookup.not_found.hint_feature_reorder");

  // The grow rounds bd:1, which the box after which it would now run has not made yet.
  json refused = error_of("feature.reorder", {{"feature", "ft:2"}});
  EXPECT_EQ(refused["code"], "RESULT_INVALID");
  EXPECT_EQ(refused["messageId"], "feature.reorder.rebuild_failed");
  EXPECT_EQ(refused["message"],
            "Moving ft:2 failed to rebuild: ft:2 (feature.test_grow) refused: UNKNOWN_ENTITY - No body bd:1 exists in "
            "this document. bd:1 is in this document, but the recipe does not make it until after ft:2, so there is "
            "nothing by that name where ft:2 runs.");
  EXPECT_EQ(refused["hint"],
            "The document has not changed. Whatever the message names is built from something that would no longer "
            "come first - move ft:2 somewhere it still does, or move that feature too.");
  EXPECT_EQ(refused["details"], json({{"featureId", "ft:2"},
                                      {"firstFailureIndex", 2},
                                      {"failedCommand", "feature.test_grow"},
                                      {"failedFeature", "ft:2"}}));
  EXPECT_EQ(refused["entities"], json({"ft:2", "bd:1"}));
  EXPECT_EQ(model(), before);

  // A group's first member may step inside its own run.
  const std::string label = features()[2]["label"];
  json moved = ask("feature.reorder", {{"feature", "ft:3"}, {"after", "ft:4"}});
  ASSERT_EQ(moved["ok"], true) << moved;
  EXPECT_EQ(moved["result"], json({{"featureId", "ft:3"},
                                   {"after", "ft:4"},
                                   {"changed", true},
                                   {"documentId", "doc:1"},
                                   {"replayed", 7},
                                   {"ran", 4},
                                   {"reused", 3},
                                   {"step", moved["result"]["step"]}}));
  EXPECT_EQ(moved["events"], changed_event);
  EXPECT_EQ(feature_ids(), std::vector<std::string>({"ft:1", "ft:2", "ft:4", "ft:3", "ft:5"}));
  json after = model();
  EXPECT_EQ(after["bodies"].size(), before["bodies"].size());
  EXPECT_EQ(after["steps"].back()["label"], "Move " + label);
  EXPECT_EQ(after["steps"].back()["command"], "feature.reorder");
}

TEST_F(HistoryCommands, TheRollbackMarkerHoldsWhatFollowsItAndMovesAsOneStep) {
  result_of("body.test_box", {{"size", 20}});                     // ft:1, bd:1
  result_of("feature.test_grow", {{"body", "bd:1"}, {"by", -8}});  // ft:2
  result_of("doc.set_units", {{"units", "in"}});                  // makes no feature
  result_of("body.test_box", {{"size", 3}});                      // ft:3
  result_of("body.test_box", {{"size", 4}});                      // ft:4

  json at_end = ask("feature.set_rollback", {{"to", "end"}});
  EXPECT_EQ(at_end["result"], json({{"rolledBack", false},
                                    {"after", nullptr},
                                    {"held", 0},
                                    {"changed", false},
                                    {"documentId", "doc:1"}}));
  EXPECT_FALSE(at_end.contains("events"));
  for (const std::string to : {"ft:0", "ft:3.1", "bd:1", "", "End"}) {
    json error = error_of("feature.set_rollback", {{"to", to}});
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT") << to;
    EXPECT_EQ(error["messageId"], "timeline_rollback.place_timeline") << to;
    EXPECT_EQ(error["message"], "to is \"" + to + "\", which is not a place in the timeline.");
    EXPECT_EQ(error["messageArgs"], json({{"to", to}}));
  }
  json unknown = error_of("feature.set_rollback", {{"to", "ft:99"}});
  EXPECT_EQ(unknown["code"], "UNKNOWN_ENTITY");
  EXPECT_EQ(unknown["entities"], json::array({"ft:99"}));

  // The units record after ft:2's stays built with it.
  json rolled = ask("feature.set_rollback", {{"to", "ft:2"}});
  ASSERT_EQ(rolled["ok"], true) << rolled;
  EXPECT_EQ(rolled["result"], json({{"rolledBack", true},
                                    {"after", "ft:2"},
                                    {"held", 2},
                                    {"changed", true},
                                    {"documentId", "doc:1"},
                                    {"replayed", 4},
                                    {"ran", rolled["result"]["ran"]},
                                    {"reused", rolled["result"]["reused"]},
                                    {"step", rolled["result"]["step"]}}));
  EXPECT_EQ(rolled["result"]["ran"].get<int>() + rolled["result"]["reused"].get<int>(), 4);
  EXPECT_EQ(rolled["events"], changed_event);
  json model_rolled = model();
  EXPECT_EQ(model_rolled["recipe"].size(), 4u);
  EXPECT_EQ(model_rolled["recipe"][3]["command"], "doc.set_units");
  EXPECT_EQ(model_rolled["bodies"].size(), 1u);
  EXPECT_EQ(model_rolled["steps"].back()["label"], "Roll back to Grow2");
  json listed = result_of("query.features");
  EXPECT_EQ(listed["rollback"], json({{"after", "ft:2"}, {"held", 2}}));
  ASSERT_EQ(listed["features"].size(), 4u);
  EXPECT_EQ(listed["features"][2]["featureId"], "ft:3");
  EXPECT_EQ(listed["features"][2]["rolledBack"], true);
  EXPECT_EQ(listed["features"][2]["mine"], true);
  EXPECT_FALSE(listed["features"][1].contains("rolledBack"));
  EXPECT_EQ(ask("feature.set_rollback", {{"to", "ft:2"}})["result"]["changed"], false);

  // Made at the marker: numbered above what is held, and built before it when rolled forward.
  EXPECT_EQ(result_of("body.test_box", {{"size", 6}})["featureId"], "ft:5");
  json forward = result_of("feature.set_rollback", {{"to", "ft:4"}});
  EXPECT_EQ(forward["rolledBack"], false);
  EXPECT_EQ(feature_ids(), std::vector<std::string>({"ft:1", "ft:2", "ft:5", "ft:3", "ft:4"}));
  EXPECT_EQ(model()["steps"].back()["label"], "Roll back to Create Box3");

  // Everything from the first feature on is held at the start.
  json start = result_of("feature.set_rollback", {{"to", "start"}});
  EXPECT_EQ(start["after"], nullptr);
  EXPECT_EQ(start["held"], 5);
  EXPECT_EQ(model()["recipe"].size(), 1u);
  EXPECT_EQ(model()["steps"].back()["label"], "Roll back to start");

  // A held feature that no longer builds: the marker stays where it was.
  result_of("feature.set_rollback", {{"to", "ft:1"}});
  result_of("feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", 5}}}});
  const json before = model();
  const json rows = result_of("query.features");
  json refused = error_of("feature.set_rollback", {{"to", "end"}});
  EXPECT_EQ(refused["code"], "RESULT_INVALID");
  EXPECT_EQ(refused["messageId"], "timeline.rollback.rebuild_failed");
  EXPECT_EQ(refused["message"],
            "Rolling to end failed to rebuild: ft:2 (feature.test_grow) refused: INVALID_ARGUMENT - bd:1 would "
            "shrink to nothing.");
  EXPECT_EQ(refused["hint"],
            "The document has not changed. Edit or suppress whatever the message names first, or roll forward less "
            "far.");
  EXPECT_EQ(refused["details"], json({{"to", "end"},
                                      {"firstFailureIndex", 3},
                                      {"failedCommand", "feature.test_grow"},
                                      {"failedFeature", "ft:2"}}));
  EXPECT_EQ(refused["entities"], json({"bd:1", "ft:2"}));
  EXPECT_EQ(model(), before);
  EXPECT_EQ(result_of("query.features"), rows);
  EXPECT_EQ(result_of("feature.set_rollback", {{"to", "ft:1"}})["changed"], false);
}

TEST_F(HistoryCommands, BranchesAreNamedCopiesOfTheRecipeThatASwitchReplays) {
  json fresh = ask("query.branches");
  EXPECT_EQ(fresh["result"], json::parse(R"({"branches":[{"name":"main","forkedFrom":null,"operations":1,
                                           "current":true}],"current":"main"})"));
  EXPECT_FALSE(fresh.contains("events"));
  for (const std::string& name : {std::string(), std::string(" \t\r\n"), std::string(65, 'w')}) {
    json error = error_of("doc.branch", {{"name", name}});
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT");
    EXPECT_EQ(error["messageId"], "branch.bad_name");
    EXPECT_EQ(error["message"], "A branch name must be 1 to 64 characters and not only whitespace.");
  }
  json taken = error_of("doc.branch", {{"name", "main"}});
  EXPECT_EQ(taken["messageId"], "branch.name_taken");
  EXPECT_EQ(taken["message"], "This document already has a branch called 'main'.");
  EXPECT_EQ(taken["messageArgs"], json({{"name", "main"}, {"branches", "main"}}));
  result_of("doc.branch", {{"name", std::string(64, 'w')}});
  result_of("doc.branch", {{"name", " \f "}});

  result_of("body.test_box", {{"size", 20}});  // ft:1
  json branched = ask("doc.branch", {{"name", "thinner-wall"}});
  EXPECT_EQ(branched["result"], json({{"name", "thinner-wall"},
                                      {"forkedFrom", "main"},
                                      {"operations", 2},
                                      {"documentId", "doc:1"}}));
  EXPECT_EQ(branched["events"], json::parse(R"([{"type":"document.branches_changed",
                                              "payload":{"documentId":"doc:1","current":"main"}}])"));
  result_of("feature.test_grow", {{"body", "bd:1"}, {"by", -8}});  // ft:2
  result_of("body.test_box", {{"size", 3}});                      // ft:3
  json listed = result_of("query.branches");
  EXPECT_EQ(listed["current"], "main");
  ASSERT_EQ(listed["branches"].size(), 4u);
  EXPECT_EQ(listed["branches"][0]["name"], " \f ");
  EXPECT_EQ(listed["branches"][1], json({{"name", "main"}, {"forkedFrom", nullptr}, {"operations", 4}, {"current", true}}));
  EXPECT_EQ(listed["branches"][2],
            json({{"name", "thinner-wall"}, {"forkedFrom", "main"}, {"operations", 2}, {"current", false}}));
  const json main_model = model();

  EXPECT_EQ(ask("doc.switch_branch", {{"name", "main"}})["result"], json({{"name", "main"},
                                                                          {"from", "main"},
                                                                          {"operations", 4},
                                                                          {"replayed", 0},
                                                                          {"ran", 0},
                                                                          {"reused", 0},
                                                                          {"changed", false},
                                                                          {"documentId", "doc:1"}}));
  json switched = ask("doc.switch_branch", {{"name", "thinner-wall"}});
  ASSERT_EQ(switched["ok"], true) << switched;
  const std::string id = switched["result"]["documentId"];
  EXPECT_NE(id, "doc:1");
  // Its new document from the state its first record's replay kept; the box made once branches
  // stood beside (which no live state is kept past) runs again.
  EXPECT_EQ(switched["result"], json({{"name", "thinner-wall"},
                                      {"from", "main"},
                                      {"operations", 2},
                                      {"replayed", 2},
                                      {"ran", 1},
                                      {"reused", 1},
                                      {"changed", true},
                                      {"documentId", id}}));
  EXPECT_EQ(switched["events"], json({{{"type", "document.changed"}, {"payload", {{"documentId", id}}}},
                                      // An empty payload is left off the wire.
                                      {{"type", "document.list_changed"}},
                                      {{"type", "document.branches_changed"},
                                       {"payload", {{"documentId", id}, {"current", "thinner-wall"}}}}}));
  EXPECT_EQ(feature_ids(), std::vector<std::string>{"ft:1"});
  const json branch_model = model();
  EXPECT_EQ(branch_model["bodies"][0]["max"], json::array({20.0, 20.0, 10.0}));
  // The tab keeps counting revisions although the shorter branch replayed fewer changes.
  EXPECT_GT(branch_model["revision"].get<std::uint64_t>(), main_model["revision"].get<std::uint64_t>());
  // No number another branch has used is handed out again.
  EXPECT_EQ(result_of("body.test_box", {{"size", 4}})["featureId"], "ft:4");
  const std::uint64_t before_back = model()["revision"];

  json open_one = error_of("doc.delete_branch", {{"name", "thinner-wall"}});
  EXPECT_EQ(open_one["messageId"], "branch.delete_open");
  EXPECT_EQ(open_one["message"], "'thinner-wall' is the branch that is open, so it cannot be deleted.");
  json no_such = error_of("doc.delete_branch", {{"name", "thicker"}});
  EXPECT_EQ(no_such["messageId"], "branch.no_such");
  EXPECT_EQ(no_such["message"], "There is no branch called 'thicker' in this document.");
  EXPECT_EQ(no_such["hint"], "This document's branches are:  \f , main, thinner-wall, " + std::string(64, 'w') +
                                 ". Read them with query.branches.");
  EXPECT_EQ(error_of("doc.switch_branch", {{"name", "thicker"}})["messageId"], "branch.no_such");

  json back = result_of("doc.switch_branch", {{"name", "main"}});
  EXPECT_EQ(back["from"], "thinner-wall");
  EXPECT_EQ(back["operations"], 4);
  json back_model = model();
  EXPECT_EQ(back_model["recipe"], main_model["recipe"]);
  EXPECT_EQ(back_model["bodies"], main_model["bodies"]);
  EXPECT_GT(back_model["revision"].get<std::uint64_t>(), before_back);
  EXPECT_EQ(result_of("query.branches")["branches"][2]["operations"], 3);

  json deleted = ask("doc.delete_branch", {{"name", "thinner-wall"}});
  EXPECT_EQ(deleted["result"], json({{"name", "thinner-wall"}, {"documentId", back["documentId"]}}));
  EXPECT_EQ(deleted["events"][0]["type"], "document.branches_changed");
  EXPECT_EQ(result_of("query.branches")["branches"].size(), 3u);
}

TEST_F(HistoryCommands, ABranchLeftRolledBackComesBackRolledBack) {
  result_of("body.test_box", {{"size", 20}});
  result_of("body.test_box", {{"size", 3}});
  result_of("body.test_box", {{"size", 4}});
  result_of("feature.set_rollback", {{"to", "ft:1"}});
  const json rows = result_of("query.features");
  result_of("doc.branch", {{"name", "rolled"}});
  result_of("feature.set_rollback", {{"to", "end"}});
  result_of("doc.switch_branch", {{"name", "rolled"}});

  json again = result_of("query.features");
  EXPECT_EQ(again["rollback"], rows["rollback"]);
  ASSERT_EQ(again["features"].size(), rows["features"].size());
  for (std::size_t i = 0; i < rows["features"].size(); ++i) {
    EXPECT_EQ(again["features"][i]["featureId"], rows["features"][i]["featureId"]);
    EXPECT_EQ(again["features"][i].contains("rolledBack"), rows["features"][i].contains("rolledBack"));
    EXPECT_EQ(again["features"][i]["arguments"], rows["features"][i]["arguments"]);
  }
  // Its recipe still holds the marker where it was left.
  EXPECT_EQ(result_of("query.branches")["branches"][1]["operations"], 5);
}

// ---- A rolled-back document, whichever way it enters a session ----------------------------------

// How a document rolled back to its first feature comes into the session the moves then run in:
// its file saved and opened, copied into a tab, left for a branch and switched back to, or
// recovered from the journal of a core killed with it open.
enum class Entry { save_then_open, duplicate, branch_and_back, kill_then_recover };

struct RolledBackEntry {
  const char* name;
  Entry entry;
};

// A command sent to the core, answered with its result.
using Send = std::function<json(const std::string& command, json args)>;

// A square plate `side` wide at x, drawn in a new sketch on XY and extruded 2 high: a feature whose
// records take a sketch's number, which the records after it name.
void extruded_square(const Send& send, double x, double side) {
  const std::string sketch = send("sketch.new", {{"plane", "XY"}})["sketchId"];
  send("sketch.draw", {{"sketchId", sketch},
                       {"curves", {{{"type", "rectangle"}, {"start", {{"x", x}, {"y", 0}}}, {"end", {{"x", x + side}, {"y", side}}}}}}});
  send("feature.extrude", {{"profiles", {"pr:" + sketch.substr(3) + ".0"}},
                           {"extent", {{"end", {{"type", "distance"}, {"distance", 2}}}}},
                           {"operation", "new_body"}});
}

// Moves of the marker and the history after the document entered, as a person makes them, and the
// volumes of the bodies they leave.
struct MarkerMoves {
  const char* name;
  std::function<void(const Send&)> moves;
  std::vector<double> volumes;
};

const std::vector<MarkerMoves>& marker_moves() {
  const auto roll = [](const Send& send, const char* to) { send("feature.set_rollback", {{"to", to}}); };
  static const std::vector<MarkerMoves> moves = {
      {"rolled to the end", [=](const Send& send) { roll(send, "end"); }, {8, 8, 18}},
      {"rolled to a held feature", [=](const Send& send) { roll(send, "ft:2"); }, {8, 8}},
      {"undo and redo across the rollback",
       [=](const Send& send) {
         roll(send, "ft:2");
         roll(send, "end");
         for (const char* move : {"doc.undo", "doc.undo", "doc.redo", "doc.redo"}) send(move, json::object());
       },
       {8, 8, 18}},
      // Its sketch takes a number after the held one's, and stands before it in the recipe.
      {"a new feature made while rolled back",
       [=](const Send& send) {
         extruded_square(send, 30, 4);
         roll(send, "end");
       },
       {8, 8, 18, 32}},
  };
  return moves;
}

class RolledBackEntries : public CoreSession, public ::testing::WithParamInterface<RolledBackEntry> {
protected:
  void SetUp() override { start(); }

  Send send_on(test::WsClient& on) {
    return [this, &on](const std::string& command, json args) { return ok(on, command, std::move(args))["result"]; };
  }

  // Two boxes, ft:1 and ft:2, and a square extruded from a sketch, ft:3, rolled back to the first.
  void make_rolled_back(test::WsClient& on) {
    const Send send = send_on(on);
    send("doc.new", {{"name", "Part"}});
    for (double x : {0.0, 10.0}) send("body.box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", xyz(x, 0, 0)}});
    extruded_square(send, 20, 3);
    EXPECT_EQ(send("feature.set_rollback", {{"to", "ft:1"}})["held"], 2);
  }

  // The document this client is on, after the moves: every feature, built or held, each body with
  // its volume, and the records the file saved then holds.
  json after_moves(const MarkerMoves& moves, const fs::path& file) {
    moves.moves(send_on(*client));
    json features = json::array();
    const json listed = result_of("query.features");
    for (const json& row : listed["features"]) {
      features.push_back({row["featureId"], row["command"], row["arguments"], row.value("rolledBack", false)});
    }
    json bodies = json::array();
    const json tree = result_of("query.tree", {{"depth", 3}, {"limit", 200}});
    for (const json& folder : tree["tree"]["children"]) {
      for (const json& node : folder.value("children", json::array())) {
        if (node["kind"] != "body") continue;
        bodies.push_back({node["id"], result_of("query.measure", {{"entities", {node["id"]}}})["entities"][0]["volume"]});
      }
    }
    ok("doc.save", {{"path", file.string()}});
    json records = json::array();
    const json saved = json::parse(test::read_text(file));
    for (const json& operation : saved["operations"]) {
      // The first names the document, which a copy or an open names anew.
      if (operation["command"] == "doc.new") continue;
      records.push_back({operation["command"], operation.value("feature", 0), operation["args"]});
    }
    return {{"features", features}, {"bodies", bodies}, {"records", records}};
  }

  // Makes the rolled-back document and brings it in as the case says; the client is then on it.
  void enter(Entry entry, const fs::path& folder) {
    if (entry == Entry::kill_then_recover) {
      Core lost;
      lost.start();
      ASSERT_NE(lost.listening(), 0) << lost.err();
      std::unique_ptr<test::WsClient> on_lost = lost.connect();
      make_rolled_back(*on_lost);
      ASSERT_EQ(lost.journals().size(), 1u);
      ASSERT_EQ(::kill(lost.pid(), SIGKILL), 0);
      lost.finish();
      const fs::path recording = core->journal / lost.journals()[0].filename();
      fs::create_directories(core->journal);
      fs::copy_file(lost.journals()[0], recording);
      const json recovered = result_of("doc.recover", {{"path", recording.string()}});
      EXPECT_FALSE(recovered.contains("firstFailure")) << recovered;
    } else {
      make_rolled_back(*client);
    }
    switch (entry) {
      case Entry::save_then_open:
        ok("doc.save", {{"path", (folder / "rolled.kelvo").string()}});
        ok("doc.open", {{"path", (folder / "rolled.kelvo").string()}});
        break;
      case Entry::duplicate:
        ok("core.duplicate_document");
        break;
      case Entry::branch_and_back:
        ok("doc.branch", {{"name", "aside"}});
        ok("doc.switch_branch", {{"name", "aside"}});
        ok("doc.switch_branch", {{"name", "main"}});
        break;
      case Entry::kill_then_recover:
        break;
    }
    EXPECT_EQ(result_of("query.features")["rollback"], json({{"after", "ft:1"}, {"held", 2}}));
  }

  TempDir files;
};

// Every move after it enters brings back every feature and body the moves bring back in the
// document that never left its session, and the file saved then holds every record.
TEST_P(RolledBackEntries, KeepWhatTheyHoldBackThroughEveryMoveAfter) {
  for (const MarkerMoves& moves : marker_moves()) {
    SCOPED_TRACE(moves.name);
    const fs::path folder = files / std::to_string(&moves - marker_moves().data());
    fs::create_directories(folder);
    make_rolled_back(*client);
    const json made_here = after_moves(moves, folder / "made-here.kelvo");
    enter(GetParam().entry, folder);
    if (HasFatalFailure()) return;
    const json entered = after_moves(moves, folder / "entered.kelvo");
    EXPECT_EQ(entered["features"], made_here["features"]);
    EXPECT_EQ(entered["bodies"], made_here["bodies"]);
    EXPECT_EQ(entered["records"], made_here["records"]);
    // Each extrude stands on its own square, the held one on the sketch made before the marker.
    std::vector<double> volumes;
    for (const json& body : entered["bodies"]) volumes.push_back(std::round(body[1].get<double>() * 1e6) / 1e6);
    std::sort(volumes.begin(), volumes.end());
    EXPECT_EQ(volumes, moves.volumes) << entered["bodies"];
    std::size_t making = 0;
    for (const json& record : entered["records"]) making += record[1] != 0 ? 1 : 0;
    EXPECT_EQ(making, entered["features"].size()) << entered["records"];
    EXPECT_EQ(entered["features"].size(), moves.volumes.size() == 4 ? 4u : 3u) << entered["features"];
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, RolledBackEntries,
                         ::testing::Values(RolledBackEntry{"SaveThenOpen", Entry::save_then_open},
                                           RolledBackEntry{"Duplicate", Entry::duplicate},
                                           RolledBackEntry{"BranchAndSwitchBack", Entry::branch_and_back},
                                           RolledBackEntry{"KillThenRecover", Entry::kill_then_recover}),
                         [](const ::testing::TestParamInfo<RolledBackEntry>& info) { return info.param.name; });

}  // namespace
}  // namespace kelvo
