// Interference reports, the pairs a document ignores, and explode states, on the real kelvo-core
// over its WebSocket: what each answers, its refusals leaving the document as it was, its events,
// undo, and a save and reopen.
#include <gtest/gtest.h>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Sends commands to a running core and compares its JSON answers with expected bodies, volumes,
// offsets and refusals. Each test gets a new core with an empty document from SetUp, builds boxes
// with cube_at and groups them with place, then queries or edits through the CoreSession helpers.
// The core numbers bodies, placements and explode states as they are made, and the tests write
// those ids out literally, so moving or adding a creation shifts the ids that later lines rely on.
// Ignored pairs are edits in the undo history, while explode states change outside it, and several
// undo counts depend on that difference.
class InterferenceExplode : public CoreSession {
protected:
  void SetUp() override {
    start(geometry_core_binary());
    ok("doc.new");
  }
  // The origin is the low corner and not the centre: cube_at(5) spans x from 5 to 15, and y and z
  // from 0 to 10.
  std::string cube_at(double x, double y = 0, double z = 0) {
    return result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}, {"origin", xyz(x, y, z)}})["bodyId"];
  }
  // Nested placements are named by id, so they have to be placed before the one that takes them
  // in. With both lists empty the result is a placement that holds no body.
  std::string place(std::vector<std::string> bodies, std::vector<std::string> nested = {}) {
    return result_of("assembly.test_placement", {{"bodies", bodies}, {"occurrences", nested}, {"name", "Part"}})
        ["occurrenceId"];
  }
  // The form in which answers name a body: its id with the placement directly holding it, or null
  // for a loose body.
  static json ref(const std::string& body, json occurrence = nullptr) {
    return {{"body", body}, {"occurrence", std::move(occurrence)}};
  }
  // Without arguments the whole document is checked; with bodies or occurrences, only what these
  // name.
  json report(json args = json::object()) { return unchanged_result("query.interference", args); }
};

TEST_F(InterferenceExplode, OverlapsAreMeasuredAndFlushFacesOnlyTouch) {
  cube_at(0);
  cube_at(5);
  // The cubes span x 0 to 10 and 5 to 15 and agree in y and z, so the shared part is 5 x 10 x 10 =
  // 500.
  const json overlap = report();
  ASSERT_EQ(overlap["pairs"].size(), 1u) << overlap;
  const json& pair = overlap["pairs"][0];
  EXPECT_EQ(pair["bodies"], json({ref("bd:1"), ref("bd:2")}));
  EXPECT_NEAR(pair["volume"].get<double>(), 500, 1e-6);
  const json& box = pair["boundingBox"];
  // Each row holds the corner's name, its x, and one value serving for both y and z: the box runs
  // from (5, 0, 0) to (10, 10, 10).
  for (const auto& [corner, x, top] : {std::tuple{"min", 5.0, 0.0}, std::tuple{"max", 10.0, 10.0}}) {
    EXPECT_NEAR(box[corner]["x"].get<double>(), x, 1e-6) << box;
    EXPECT_NEAR(box[corner]["y"].get<double>(), top, 1e-6) << box;
    EXPECT_NEAR(box[corner]["z"].get<double>(), top, 1e-6) << box;
  }
  // This counts bodies, not pairs: two bodies make one pair here, and a single body further down
  // still counts as 1.
  EXPECT_EQ(overlap["checked"], 2);
  EXPECT_EQ(overlap["ignored"], json::array());
  // The skipped key is left out when no body was set aside, whereas ignored is present even as an
  // empty list.
  EXPECT_FALSE(overlap.contains("skipped"));

  // Undo takes bd:2 away but does not free its number, so the next cube is bd:3.
  ok("doc.undo");
  cube_at(10);  // bd:3 shares a face with bd:1
  EXPECT_EQ(report()["pairs"], json::array());
  // Contact is reported only on request, as a pair with zero volume and no bounding box.
  EXPECT_EQ(report({{"touching", true}})["pairs"],
            json::parse(R"([{"bodies":[{"body":"bd:1","occurrence":null},{"body":"bd:3","occurrence":null}],
                             "volume":0.0,"boundingBox":null}])"));
  // One body alone is checked against nothing.
  EXPECT_EQ(report({{"bodies", {"bd:3"}}}), json::parse(R"({"pairs":[],"checked":1,"ignored":[]})"));
}

TEST_F(InterferenceExplode, NamedBodiesAndPlacementsAreCheckedOnceInTheOrderNamed) {
  cube_at(0);                              // bd:1 in oc:1
  cube_at(5);                              // bd:2 in oc:2, nested in oc:1
  cube_at(100);                            // bd:3 loose, far away
  const std::string mesh = result_of("body.test_mesh")["bodyId"];  // bd:4 in oc:2
  // The inner placement must exist before the outer one can name it, so it takes the first number
  // and the outer one becomes oc:2, which the assertion below pins.
  const std::string inner = place({"bd:2", mesh});
  const std::string outer = place({"bd:1"}, {inner});
  ASSERT_EQ(outer, "oc:2");

  // bd:2 named first is the left body; oc:2 and the nested oc:1 add bd:1 once and set the mesh aside.
  const json named = report({{"bodies", {"bd:2"}}, {"occurrences", {outer, inner}}});
  ASSERT_EQ(named["pairs"].size(), 1u) << named;
  // The order within the pair follows the request, not the body numbers, and each body carries its
  // own direct placement: bd:2 the inner one, bd:1 the outer one.
  EXPECT_EQ(named["pairs"][0]["bodies"], json({ref("bd:2", inner), ref("bd:1", outer)}));
  // bd:2 is reached by its own name, through the inner placement and through the outer one, yet
  // counts once. With bd:1 that makes 2; the mesh is not counted and bd:3 was not named.
  EXPECT_EQ(named["checked"], 2);
  // The mesh too is reached through both placements and listed once.
  EXPECT_EQ(named["skipped"], json({mesh}));

  // The rows give a label, the arguments, the error code, the message id with its arguments, the
  // ids concerned and sometimes a hint id. An id of the wrong kind, such as cp:1, is still listed
  // among the ids, while plain text such as "bracket" leaves that list empty.
  expect_refusals("query.interference",
                  {
                      {"no such body", {{"bodies", {"bd:9"}}}, "UNKNOWN_ENTITY", "entity.unknown_body",
                       {{"id", "bd:9"}}, {"bd:9"}},
                      {"a body twice", {{"bodies", {"bd:1", "bd:1"}}}, "INVALID_ARGUMENT", "named_twice.bodies",
                       {{"id", "bd:1"}}, {"bd:1"}},
                      {"a component", {{"occurrences", {"cp:1"}}}, "INVALID_ARGUMENT",
                       "assembly_edit.component_placement_id", {{"text", "cp:1"}}, {"cp:1"}},
                      {"no id at all", {{"occurrences", {"bracket"}}}, "INVALID_ARGUMENT",
                       "assembly_edit.component_placement_id", {{"text", "bracket"}}, json::array()},
                      {"no such placement", {{"occurrences", {"oc:9"}}}, "UNKNOWN_ENTITY", "placement.not_found",
                       {{"id", "oc:9"}}, {"oc:9"}},
                      {"a placement twice", {{"occurrences", {inner, inner}}}, "INVALID_ARGUMENT",
                       "assembly_edit.placement_named_twice_occurrences", {{"text", inner}}, {inner}},
                      // Named by id, a mesh body meets the representation gate before the check.
                      {"a mesh named", {{"bodies", {mesh}}}, "INVALID_ARGUMENT", "not_exact.untaught", nullptr, {mesh},
                       "not_exact_hint.other"},
                  });
}

TEST_F(InterferenceExplode, NothingExactToCheckIsRefused) {
  const std::string mesh = result_of("body.test_mesh")["bodyId"];
  const std::string held = place({mesh});
  // Meshes are set aside quietly when something exact remains to check; here nothing does, so the
  // request fails. Naming a placement and asking about the whole document give different messages,
  // though the second borrows the hint of the first.
  expect_refusals("query.interference",
                  {
                      {"a placement of meshes", {{"occurrences", {held}}}, "INVALID_ARGUMENT",
                       "assembly_edit.nothing_you_named_holds", json::object(), json::array()},
                      {"only meshes", json::object(), "INVALID_ARGUMENT",
                       "assembly_edit.document_bodies_check_interference", json::object(), json::array(),
                       "assembly_edit.nothing_you_named_holds.hint"},
                  });
  const json error = error_of("query.interference", json::object());
  EXPECT_EQ(error["message"], "This document has no bodies to check for interference.");
}

TEST_F(InterferenceExplode, AnIgnoredPairIsListedApartUntilUndone) {
  cube_at(0);
  cube_at(5);
  cube_at(200);  // bd:3, its box far from both
  const std::string mesh = result_of("body.test_mesh")["bodyId"];
  // Counted after the bodies are made, so that the comparison below sees the ignore command alone.
  const std::uint64_t steps = history_steps();
  // The pair is given as bd:2, bd:1 but listed later as bd:1, bd:2: the order in which it is named
  // carries no meaning.
  const json set = ok("assembly.set_interference_ignored", {{"bodies", {"bd:2", "bd:1"}}, {"ignored", true}});
  EXPECT_EQ(set["result"], json({{"changed", true}}));
  EXPECT_EQ(event_types(set), std::vector<std::string>{"component.changed"});
  EXPECT_EQ(history_steps(), steps + 1);
  EXPECT_EQ(last_step_label(), "Ignore interference");
  // The same pair the other way round is already ignored: nothing changes.
  EXPECT_EQ(unchanged_result("assembly.set_interference_ignored", {{"bodies", {"bd:1", "bd:2"}}, {"ignored", true}}),
            json({{"changed", false}}));
  // Clearing a pair that was never ignored is accepted as an edit without effect, not refused.
  EXPECT_EQ(unchanged_result("assembly.set_interference_ignored", {{"bodies", {"bd:1", "bd:3"}}, {"ignored", false}}),
            json({{"changed", false}}));
  // These two boxes do not meet. The pair is listed all the same, because the ignored list depends
  // on which bodies are checked and not on whether they overlap.
  ok("assembly.set_interference_ignored", {{"bodies", {"bd:3", "bd:1"}}, {"ignored", true}});

  const json ignored = report();
  EXPECT_EQ(ignored["pairs"], json::array());
  EXPECT_EQ(ignored["ignored"], json({{{"bodies", {ref("bd:1"), ref("bd:2")}}}, {{"bodies", {ref("bd:1"), ref("bd:3")}}}}));
  // Only pairs whose two bodies are both checked are listed.
  EXPECT_EQ(report({{"bodies", {"bd:1", "bd:2"}}})["ignored"], json({{{"bodies", {ref("bd:1"), ref("bd:2")}}}}));
  EXPECT_EQ(ignored["skipped"], json({mesh}));

  // The first undo takes back the pair with bd:3, the second the pair with bd:2, whose overlap is
  // then reported again. Two are enough only because the calls without effect in between added no
  // steps.
  ok("doc.undo");
  ok("doc.undo");
  EXPECT_EQ(report()["pairs"].size(), 1u);
  // One redo restores the earlier edit, the bd:1 and bd:2 pair, which is the only overlapping one.
  ok("doc.redo");
  EXPECT_EQ(report()["pairs"], json::array());
  // Taking a pair off the list is a step of its own with its own label, so it can be undone
  // separately.
  const json reported = ok("assembly.set_interference_ignored", {{"bodies", {"bd:1", "bd:2"}}, {"ignored", false}});
  EXPECT_EQ(reported["result"]["changed"], true);
  EXPECT_EQ(last_step_label(), "Report interference");
  ok("doc.undo");
  EXPECT_EQ(report()["pairs"], json::array()) << "undoing a report puts the pair back on the list";

  expect_refusals("assembly.set_interference_ignored",
                  {
                      {"an unknown first body before a bad second", {{"bodies", {"bd:9", "bd:1"}}, {"ignored", true}},
                       "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:9"}}, {"bd:9"}},
                      {"an unknown second", {{"bodies", {"bd:1", "nine"}}, {"ignored", true}}, "UNKNOWN_ENTITY",
                       "entity.unknown_body", {{"id", "nine"}}, json::array()},
                      {"one body twice", {{"bodies", {"bd:2", "bd:2"}}, {"ignored", true}}, "INVALID_ARGUMENT",
                       "assembly_edit.named_twice_body_clash", {{"id", "bd:2"}}, {"bd:2"}},
                      {"a mesh body", {{"bodies", {"bd:1", mesh}}, {"ignored", true}}, "INVALID_ARGUMENT",
                       "not_exact.untaught", nullptr, {mesh}, "not_exact_hint.other"},
                  });
}

TEST_F(InterferenceExplode, ExplodeStatesDrawBodiesAwayWithoutAStep) {
  cube_at(0);                                      // bd:1 loose
  cube_at(20);                                     // bd:2 in oc:1
  const std::string mesh = result_of("body.test_mesh")["bodyId"];  // bd:3 in oc:1
  const std::string held = place({"bd:2", mesh});
  // The baseline for showing that creating states and setting offsets add no undo steps.
  const std::uint64_t steps = history_steps();

  const json empty = ok("assembly.create_explode_state");
  EXPECT_EQ(empty["result"], json::parse(R"({"explodeState":"ex:1","name":"Explode1","bodies":0})"));
  EXPECT_EQ(event_types(empty), std::vector<std::string>{"explode.changed"});
  EXPECT_EQ(empty["events"][0]["payload"]["explodeStateId"], "ex:1");
  EXPECT_EQ(history_steps(), steps);
  // A body named and again under its placement gets one row, at its named position; meshes count.
  const json lid = result_of("assembly.create_explode_state",
                             {{"name", "Lid off"}, {"bodies", {mesh}}, {"occurrences", {held}}, {"offset", xyz(0, 0, 5)}});
  EXPECT_EQ(lid, json::parse(R"({"explodeState":"ex:2","name":"Lid off","bodies":2})"));

  // Fills in the state and returns the whole reply, so that callers can read the events as well as
  // the result.
  const auto set = [&](json args) {
    args["explodeState"] = "ex:1";
    return ok("assembly.set_explode_offset", std::move(args));
  };
  // The revision must grow although the step count does not: a change to an explode state is still
  // a change to the document.
  const std::uint64_t at = revision();
  // Coordinates left out count as zero: giving only z stores (0, 0, 50), which is why the full
  // vector sent next changes nothing.
  const json moved = set({{"bodies", {"bd:1"}}, {"offset", {{"z", 50}}}});
  EXPECT_EQ(moved["result"], json::parse(R"({"explodeState":"ex:1","bodies":1,"changed":1})"));
  EXPECT_EQ(event_types(moved), std::vector<std::string>{"explode.changed"});
  EXPECT_GT(revision(), at);
  EXPECT_EQ(unchanged_result("assembly.set_explode_offset",
                             {{"explodeState", "ex:1"}, {"bodies", {"bd:1"}}, {"offset", xyz(0, 0, 50)}})["changed"],
            0);
  // The placement stands for the bodies it holds, bd:2 and the mesh, so one id changes two rows.
  EXPECT_EQ(set({{"occurrences", {held}}, {"offset", xyz(1, 0, 0)}})["result"]["changed"], 2);
  // An offset replaces the earlier one and is not added to it: bd:1 had (0, 0, 50) and is listed
  // below with (0, 2, 0), not (0, 2, 50).
  EXPECT_EQ(set({{"bodies", {"bd:1"}}, {"offset", xyz(0, 2, 0)}})["result"]["changed"], 1);
  EXPECT_EQ(history_steps(), steps);

  const json listed = unchanged_result("query.explode_states", json::object());
  // The row of bd:1 stays first although it was set again last.
  EXPECT_EQ(listed["explodeStates"][0],
            json({{"id", "ex:1"},
                  {"name", "Explode1"},
                  {"offsets",
                   {{{"body", "bd:1"}, {"occurrence", nullptr}, {"offset", xyz(0, 2, 0)}},
                    {{"body", "bd:2"}, {"occurrence", held}, {"offset", xyz(1, 0, 0)}},
                    {{"body", mesh}, {"occurrence", held}, {"offset", xyz(1, 0, 0)}}}}}));
  EXPECT_EQ(listed["explodeStates"][1]["offsets"].size(), 2u);
  // The mesh leads because it was named directly; bd:2 follows from the placement.
  EXPECT_EQ(listed["explodeStates"][1]["offsets"][0]["body"], mesh);

  // Home again with null: the row goes, and a body without one changes nothing.
  EXPECT_EQ(set({{"bodies", {"bd:2", "bd:1"}}, {"offset", nullptr}})["result"]["changed"], 2);
  EXPECT_EQ(set({{"bodies", {"bd:2"}}, {"offset", nullptr}})["result"]["changed"], 0);
  EXPECT_EQ(unchanged_result("query.explode_states", json::object())["explodeStates"][0]["offsets"],
            json({{{"body", mesh}, {"occurrence", held}, {"offset", xyz(1, 0, 0)}}}));
  // Undoing a model step beneath the states leaves them as they were: the placement goes, the row stays.
  ok("doc.undo");
  EXPECT_EQ(unchanged_result("query.explode_states", json::object())["explodeStates"][0]["offsets"],
            json({{{"body", mesh}, {"occurrence", nullptr}, {"offset", xyz(1, 0, 0)}}}));
  // The row of a body that is gone is left out, and kept for the body's return.
  const std::string later = cube_at(60);
  set({{"bodies", {later}}, {"offset", xyz(0, 0, 9)}});
  // This removes the cube and not its offset, since setting the offset made no step. Of the two
  // rows only the mesh's is then listed.
  ok("doc.undo");
  EXPECT_EQ(unchanged_result("query.explode_states", json::object())["explodeStates"][0]["offsets"].size(), 1u);
  ok("doc.redo");
  EXPECT_EQ(unchanged_result("query.explode_states", json::object())["explodeStates"][0]["offsets"][1],
            json({{"body", later}, {"occurrence", nullptr}, {"offset", xyz(0, 0, 9)}}));
}

TEST_F(InterferenceExplode, ExplodeRefusalsLeaveTheStatesAlone) {
  cube_at(0);
  // Placed with no bodies, so that a valid placement id still yields nothing to move.
  const std::string empty_placement = place({});
  ok("assembly.create_explode_state");
  const json zero = xyz(0, 0, 0);
  expect_refusals(
      "assembly.create_explode_state",
      {
          {"bodies without an offset", {{"bodies", {"bd:1"}}}, "INVALID_ARGUMENT", "explode.you_named_bodies_offset",
           {{"example", "{\"offset\": {\"x\": 0, \"y\": 0, \"z\": 50}}"}}},
          {"an offset alone", {{"offset", xyz(0, 0, 5)}}, "INVALID_ARGUMENT", "explode.you_gave_offset_but",
           {{"example", "{\"bodies\": [\"bd:2\"]}"}, {"example2", "{\"occurrences\": [\"oc:2\"]}"}}},
          {"no such body", {{"bodies", {"bd:7"}}, {"offset", xyz(0, 0, 5)}}, "UNKNOWN_ENTITY", "entity.unknown_body",
           {{"id", "bd:7"}}, {"bd:7"}},
          {"a body", {{"occurrences", {"bd:1"}}, {"offset", xyz(0, 0, 5)}}, "INVALID_ARGUMENT",
           "explode.not_placement_id", {{"id", "bd:1"}}, {"bd:1"}},
          {"an empty placement", {{"occurrences", {empty_placement}}, {"offset", xyz(0, 0, 5)}}, "INVALID_ARGUMENT",
           "explode.nothing_you_named_holds", json::object(), json::array()},
          {"zero", {{"bodies", {"bd:1"}}, {"offset", zero}}, "INVALID_ARGUMENT", "explode.offset_zero_would_draw",
           {{"example", "{\"x\": 0, \"y\": 0, \"z\": 50}"}}},
      });
  // A null offset is a valid request to send bodies home, so the first rows use it to leave the
  // state id or the missing bodies as the only cause. A missing offset is not the same as null and
  // is refused. An empty object reads as (0, 0, 0), which is refused like any zero offset, with
  // null shown as the way home.
  expect_refusals(
      "assembly.set_explode_offset",
      {
          {"a body for the state", {{"explodeState", "bd:1"}, {"bodies", {"bd:1"}}, {"offset", nullptr}},
           "INVALID_ARGUMENT", "explode.not_state_id", {{"id", "bd:1"}}, {"bd:1"}},
          {"no such state", {{"explodeState", "ex:9"}, {"bodies", {"bd:1"}}, {"offset", nullptr}}, "UNKNOWN_ENTITY",
           "entity.unknown_explode_state", {{"id", "ex:9"}}, {"ex:9"}},
          {"nothing named", {{"explodeState", "ex:1"}, {"offset", nullptr}}, "INVALID_ARGUMENT",
           "explode.you_named_bodies_set"},
          {"no offset", {{"explodeState", "ex:1"}, {"bodies", {"bd:1"}}}, "INVALID_ARGUMENT",
           "explode.you_named_bodies_but"},
          {"a number", {{"explodeState", "ex:1"}, {"bodies", {"bd:1"}}, {"offset", 50}}, "INVALID_ARGUMENT",
           "explode.offset_neither_displacement_nor", {{"example", "{\"x\": 0, \"y\": 0, \"z\": 50}"}}},
          {"a text coordinate", {{"explodeState", "ex:1"}, {"bodies", {"bd:1"}}, {"offset", {{"z", "50"}}}},
           "INVALID_ARGUMENT", "explode.offset_neither_displacement_nor"},
          {"an empty object is zero", {{"explodeState", "ex:1"}, {"bodies", {"bd:1"}}, {"offset", json::object()}},
           "INVALID_ARGUMENT", "explode.offset_zero_would_draw",
           {{"example", "{\"offset\": null}"}, {"example2", "{\"x\": 0, \"y\": 0, \"z\": 50}"}}, json::array(),
           "explode.offset_zero_would_draw.hint_2"},
      });
  // One state with no offsets: none of the refused creations left a state behind, and none of the
  // refused edits left a row.
  EXPECT_EQ(result_of("query.explode_states")["explodeStates"],
            json::parse(R"([{"id":"ex:1","name":"Explode1","offsets":[]}])"));
  // Numbers are never handed out twice.
  EXPECT_EQ(result_of("assembly.create_explode_state", {{"name", ""}})["explodeState"], "ex:2");
}

TEST_F(InterferenceExplode, StatesAndIgnoredPairsComeBackFromTheFile) {
  cube_at(0);
  cube_at(5);
  cube_at(40);
  ok("assembly.set_interference_ignored", {{"bodies", {"bd:2", "bd:1"}}, {"ignored", true}});
  // Naming bd:3 before bd:1 gives rows out of number order, so the comparison after reopening also
  // covers their order.
  ok("assembly.create_explode_state", {{"name", "Apart"}, {"bodies", {"bd:3", "bd:1"}}, {"offset", xyz(0, 0, 30)}});
  ok("assembly.create_explode_state");
  ok("assembly.set_explode_offset", {{"explodeState", "ex:2"}, {"bodies", {"bd:2"}}, {"offset", {{"x", -4}}}});
  // Leaves ex:1 with bd:3 alone, so the file has to carry the state as edited and not as first
  // created.
  ok("assembly.set_explode_offset", {{"explodeState", "ex:1"}, {"bodies", {"bd:1"}}, {"offset", nullptr}});
  // Both answers are taken before saving and serve as the expected values after reopening.
  const json states = result_of("query.explode_states");
  const json checked = result_of("query.interference");

  TempDir files;
  const fs::path saved = files.path() / "apart.kelvo";
  ok("doc.save", {{"path", saved.string()}});
  // Closing needs the document's id, which is read from the root of the tree. The later answers
  // can then come only from the opened file.
  ok("doc.close", {{"document", result_of("query.tree", {{"depth", 1}})["tree"]["id"]}});
  ok("doc.open", {{"path", saved.string()}});
  EXPECT_EQ(result_of("query.explode_states"), states);
  EXPECT_EQ(result_of("query.interference"), checked);
  // Shows that the comparison above was not between two empty lists.
  EXPECT_EQ(checked["ignored"].size(), 1u);
  // The numbering goes on after ex:1 and ex:2 instead of starting again in the reopened document.
  EXPECT_EQ(result_of("assembly.create_explode_state")["explodeState"], "ex:3");
}

}  // namespace
}  // namespace kelvo
