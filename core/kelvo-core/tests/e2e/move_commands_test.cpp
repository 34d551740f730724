// feature.move on the real kelvo-core over its WebSocket: bodies slid, turned and resized where
// they stand with their ids kept, the refusals of the lists and of the motion with nothing moved,
// the step it leaves in the timeline and the undo history, and its replay when an earlier feature
// is edited.
#include <gtest/gtest.h>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Sends feature.move to a running core and checks the result from outside, through bounding boxes,
// centroids, the feature list and the undo history. The tests start the core themselves, so one of
// them can pick another binary, and they open a document before making bodies. IDs such as bd:1
// and ft:2 are written out rather than read from replies, so the order in which bodies and
// features are made matters. The free functions below build arguments and compare coordinates
// within 1e-6, while centroid() asks the core where a body or face is now.
class MoveCommands : public CoreSession {
protected:
  // Measures one entity per call, so the first row of the reply is the one asked about. Works for
  // faces as well as bodies.
  json centroid(const std::string& entity) {
    return result_of("query.measure", {{"entities", {entity}}})["entities"][0]["centroid"];
  }
};

json point(double x, double y, double z) { return {{"x", x}, {"y", y}, {"z", z}}; }

// `expected` holds the three minimums and then the three maximums. Index 4, for example, gives
// corners[1] and axes[1], the largest y.
void expect_box(const json& box, std::array<double, 6> expected) {
  const char* corners[] = {"min", "max"};
  const char* axes[] = {"x", "y", "z"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(box[corners[i / 3]][axes[i % 3]].get<double>(), expected[i], 1e-6) << box;
  }
}

void expect_point(const json& at, double x, double y, double z) {
  EXPECT_NEAR(at["x"].get<double>(), x, 1e-6) << at;
  EXPECT_NEAR(at["y"].get<double>(), y, 1e-6) << at;
  EXPECT_NEAR(at["z"].get<double>(), z, 1e-6) << at;
}

// Slides along X alone. An empty list is passed through as it is, which the refusals use to reach
// the schema check.
json slide(std::vector<std::string> bodies, double dx) {
  return {{"bodies", bodies}, {"type", "translate"}, {"delta", point(dx, 0, 0)}};
}

TEST_F(MoveCommands, ASlideKeepsIdsAndNamesAndIsOneStepAndOneFeature) {
  start();
  EXPECT_EQ(error_of("feature.move", slide({"bd:1"}, 10))["code"], "NO_DOCUMENT");
  result_of("doc.new");
  result_of("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  // Kept whole so that the comparison after the move catches any change of ID or name in this
  // branch of the tree, not just in the body's own row.
  const json names_before = result_of("query.tree", {{"depth", 3}})["tree"]["children"][1];
  const json face_before = centroid("fc:1.0");

  const json reply = ask("feature.move", slide({"bd:1"}, 10));
  // Stops the test on a refusal, since the lines below read into `result` and `events`.
  ASSERT_EQ(reply["ok"], true) << reply;
  // The box was ft:1, so the move is the second feature of the document.
  EXPECT_EQ(reply["result"]["featureId"], "ft:2");
  EXPECT_EQ(reply["result"]["bodyIds"], json({"bd:1"}));
  // The box stood from 0 to 10 in x; 10 mm along, it spans 10 to 20 while y and z stay put.
  expect_box(reply["result"]["boundingBoxes"]["bd:1"], {10, 0, 0, 20, 20, 30});
  // One move of one body announces itself once, naming just that body.
  ASSERT_EQ(reply["events"].size(), 1u) << reply;
  EXPECT_EQ(reply["events"][0]["type"], "geometry.changed");
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json({"bd:1"}));

  // The same body, name and face ids, each face where its namesake was, 10 mm along.
  EXPECT_EQ(result_of("query.tree", {{"depth", 3}})["tree"]["children"][1], names_before);
  EXPECT_EQ(result_of("query.provenance", {{"entity", "fc:1.0"}})["alive"], true);
  expect_point(centroid("fc:1.0"), face_before["x"].get<double>() + 10, face_before["y"], face_before["z"]);

  const json features = result_of("query.features")["features"];
  ASSERT_EQ(features.size(), 2u);
  EXPECT_EQ(features[1]["command"], "feature.move");
  EXPECT_EQ(features[1]["label"], "Move 1 body");
  // The expected arguments are built with the same helper as the call, so the timeline has to keep
  // them as sent, apart from the default added next.
  json recorded = slide({"bd:1"}, 10);
  recorded["group"] = "";  // the schema's default, filled in before the command ran
  EXPECT_EQ(features[1]["arguments"], recorded);

  // Two moves under one group are one undo step; the earlier move is a step of its own.
  json grouped = slide({"bd:1"}, 5);
  grouped["group"] = "nudge";
  result_of("feature.move", grouped);
  grouped["delta"] = point(0, 5, 0);
  result_of("feature.move", grouped);
  // From (5, 10, 15), the first move adds 10 in x, and the grouped pair adds 5 in x and 5 in y.
  expect_point(centroid("bd:1"), 20, 15, 15);
  result_of("doc.undo");
  // One undo takes back both grouped moves. Had they been separate steps, y would be back at 10
  // but x still at 20.
  expect_point(centroid("bd:1"), 15, 10, 15);
  result_of("doc.undo");
  expect_point(centroid("bd:1"), 5, 10, 15);
  // Undoing a move also takes its feature out of the timeline, so the box alone is left.
  EXPECT_EQ(result_of("query.features")["features"].size(), 1u);
}

TEST_F(MoveCommands, TurnsAndResizesMoveEveryNamedBodyUnderOneTransform) {
  start();
  result_of("doc.new");
  result_of("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  result_of("body.box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", point(20, 0, 0)}});

  // A quarter turn about Z through the origin, the axis given at a length of its own.
  const json turned = result_of("feature.move", {{"bodies", {"bd:1", "bd:2"}},
                                                 {"type", "rotate"},
                                                 {"axis", {{"direction", point(0, 0, 7)}}},
                                                 {"angle", 90}});
  // A quarter turn sends (x, y) to (-y, x): x from 0 to 10 becomes y from 0 to 10, and y from 0 to
  // 20 becomes x from -20 to 0.
  expect_box(turned["boundingBoxes"]["bd:1"], {-20, 0, 0, 0, 10, 30});
  // The second box swings about the same axis instead of turning on the spot: its corner at x = 20
  // lands at y = 20.
  expect_box(turned["boundingBoxes"]["bd:2"], {-2, 20, 0, 0, 22, 2});
  // The reversed axis turns back.
  result_of("feature.move", {{"bodies", {"bd:1", "bd:2"}},
                             {"type", "rotate"},
                             {"axis", {{"direction", point(0, 0, -1)}, {"origin", point(0, 0, 0)}}},
                             {"angle", 90}});

  // Doubled about the first box's middle: it grows in place, the volume eight times over.
  const json scaled = result_of(
      "feature.move", {{"bodies", {"bd:1"}}, {"type", "scale"}, {"center", point(5, 10, 15)}, {"factor", 2}});
  // Each corner moves to twice its distance from the centre: x = 0 goes to 5 - 2 * 5 = -5 and x =
  // 10 to 15. These numbers also need the turn back to have restored the box exactly.
  expect_box(scaled["boundingBoxes"]["bd:1"], {-5, -10, -15, 15, 30, 45});
  // 10 * 20 * 30 is 6000, and doubling three lengths makes it 48000.
  EXPECT_NEAR(result_of("query.measure", {{"entities", {"bd:1"}}})["entities"][0]["volume"].get<double>(), 48000,
              1e-6);
  const json labels = result_of("query.features")["features"];
  // Features 0 and 1 are the boxes, 2 and 3 the turn and the turn back, 4 the resize.
  EXPECT_EQ(labels[2]["label"], "Rotate 2 bodies");
  EXPECT_EQ(labels[4]["label"], "Scale 1 body");
}

TEST_F(MoveCommands, RefusalsNameWhatIsWrongAndMoveNothing) {
  start();
  result_of("doc.new");
  result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  // Serves as `delta` in some cases and as `center` in others.
  const json yz = point(0, 1, 0);
  const json z_axis = {{"direction", point(0, 0, 1)}};
  // Carries two arguments that do not belong to a rotate, `delta` and `factor`, to pin which of
  // them the refusal names.
  const json two_strays = {
      {"bodies", {"bd:1"}}, {"type", "rotate"}, {"delta", yz}, {"factor", 2}, {"axis", z_axis}, {"angle", 5}};
  // One refused call and what its error must say. An empty message_id skips the entities check as
  // well, which suits schema failures, where the code alone is compared.
  struct Case {
    json args;
    const char* code;
    const char* message_id;
    const char* message;  // empty: not compared
    json entities;
  };
  // The first row is used again below for its hint, so it has to stay first. Angles of 360 and
  // -360 pass the schema and are refused as whole turns, while 361 fails the schema itself. The
  // row with 359.99999999999 is 1e-11 degrees short of a turn, about 1.7e-13 radians, which is
  // inside the 1e-12 limit.
  const std::vector<Case> cases = {
      {{{"type", "translate"}, {"delta", point(1, 0, 0)}}, "INVALID_ARGUMENT",
       "feature_move.move_needs_something_move", "A move needs something to move.", json::array()},
      {{{"bodies", {"bd:1"}}, {"occurrences", {"oc:1"}}, {"type", "translate"}, {"delta", yz}}, "INVALID_ARGUMENT",
       "feature_move.both_bodies_occurrences_given",
       "Both `bodies` and `occurrences` were given, and a move takes one list.", json::array()},
      {slide({"bd:1", "bd:1"}, 1), "INVALID_ARGUMENT", "feature_move.body_named_twice_bodies",
       "Body bd:1 is named twice in `bodies`.", {"bd:1"}},
      {slide({"bd:1", "bd:9"}, 1), "UNKNOWN_ENTITY", "entity.unknown_body", "No body bd:9 exists in this document.",
       {"bd:9"}},
      {slide({"fc:1.0"}, 1), "INVALID_ARGUMENT", "id_text.not_body", "\"fc:1.0\" is not a body ID.", {"fc:1.0"}},
      {slide({"box"}, 1), "INVALID_ARGUMENT", "id_text.not_body", "\"box\" is not a body ID.", json::array()},
      {{{"occurrences", {"cp:1"}}, {"type", "translate"}, {"delta", yz}}, "INVALID_ARGUMENT",
       "assembly_edit.component_placement_id", "\"cp:1\" is not a component placement ID.", {"cp:1"}},
      // The names are resolved before the motion is looked at, a scale of placements included.
      {{{"occurrences", {"oc:9"}}, {"type", "scale"}, {"center", yz}, {"factor", 2}}, "UNKNOWN_ENTITY",
       "placement.not_found", "There is no component placement oc:9 in this document.", {"oc:9"}},
      {slide({"bd:1"}, 0), "INVALID_ARGUMENT", "feature_move.delta_zero_nothing_would",
       "`delta` is zero, so nothing would move.", json::array()},
      {{{"bodies", {"bd:1"}}, {"type", "translate"}, {"delta", yz}, {"angle", 10}}, "INVALID_ARGUMENT",
       "feature_move.axis_angle_factor_center",
       "`axis`, `angle`, `factor` or `center` was given with type \"translate\", which slides rather than turns or "
       "resizes.",
       json::array()},
      {{{"bodies", {"bd:1"}}, {"type", "translate"}}, "INVALID_ARGUMENT", "sketch.move.translate_needs_delta",
       "A translate needs `delta`, and it is missing.", json::array()},
      {two_strays, "INVALID_ARGUMENT", "feature_move.given_type_rotate_turns",
       "`delta` was given with type \"rotate\", which turns rather than slides or resizes.", json::array()},
      {{{"bodies", {"bd:1"}}, {"type", "rotate"}, {"axis", z_axis}}, "INVALID_ARGUMENT",
       "feature_move.rotate_needs_axis_angle", "A rotate needs `axis` and `angle`, and one of them is missing.",
       json::array()},
      {{{"bodies", {"bd:1"}}, {"type", "rotate"}, {"axis", {{"direction", point(0, 0, 0)}}}, {"angle", 5}},
       "INVALID_ARGUMENT", "feature_move.axis_direction_length_names",
       "`axis.direction` has no length, so it names no axis.", json::array()},
      {{{"bodies", {"bd:1"}}, {"type", "rotate"}, {"axis", z_axis}, {"angle", 360}}, "INVALID_ARGUMENT",
       "sketch.move.angle_whole_turns", "`angle` is a whole number of turns.", json::array()},
      {{{"bodies", {"bd:1"}}, {"type", "rotate"}, {"axis", z_axis}, {"angle", -360}}, "INVALID_ARGUMENT",
       "sketch.move.angle_whole_turns", "", json::array()},
      {{{"bodies", {"bd:1"}}, {"type", "rotate"}, {"axis", z_axis}, {"angle", 0}}, "INVALID_ARGUMENT",
       "sketch.move.angle_whole_turns", "", json::array()},
      // Within 1e-12 radians of a whole turn.
      {{{"bodies", {"bd:1"}}, {"type", "rotate"}, {"axis", z_axis}, {"angle", 359.99999999999}}, "INVALID_ARGUMENT",
       "sketch.move.angle_whole_turns", "", json::array()},
      {{{"bodies", {"bd:1"}}, {"type", "scale"}, {"axis", z_axis}, {"angle", 5}, {"center", yz}, {"factor", 2}},
       "INVALID_ARGUMENT", "feature_move.given_type_scale_resizes",
       "`axis` was given with type \"scale\", which resizes rather than slides or turns.", json::array()},
      {{{"bodies", {"bd:1"}}, {"type", "scale"}, {"factor", 2}}, "INVALID_ARGUMENT",
       "sketch.move.scale_needs_center_and_factor", "A scale needs `center` and `factor`, and one of them is missing.",
       json::array()},
      {{{"bodies", {"bd:1"}}, {"type", "scale"}, {"center", yz}, {"factor", 0}}, "INVALID_ARGUMENT",
       "sketch.move.factor_not_positive", "`factor` is not greater than zero.", json::array()},
      {{{"bodies", {"bd:1"}}, {"type", "scale"}, {"center", yz}, {"factor", -2}}, "INVALID_ARGUMENT",
       "sketch.move.factor_not_positive", "", json::array()},
      {{{"bodies", {"bd:1"}}, {"type", "scale"}, {"center", yz}, {"factor", 1}}, "INVALID_ARGUMENT",
       "sketch.move.factor_one", "`factor` is 1.", json::array()},
      // Past the modelling volume: refused before the kernel is asked, and still nothing moved.
      {{{"bodies", {"bd:1"}}, {"type", "scale"}, {"center", yz}, {"factor", 1e300}}, "INVALID_ARGUMENT",
       "feature_move.outside_modelling_volume", "That resize would carry bd:1 outside the modelling volume.",
       json::array({"bd:1"})},
      {slide({}, 1), "SCHEMA_VALIDATION_FAILED", "", "", json::array()},
      {{{"bodies", {"bd:1"}}, {"type", "rotate"}, {"axis", z_axis}, {"angle", 361}}, "SCHEMA_VALIDATION_FAILED", "",
       "", json::array()},
  };
  // All cases run against the same document, one after another, so a refused call that moved the
  // box after all would show in the centroid checked at the end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const json error = error_of("feature.move", c.args);
    EXPECT_EQ(error["code"], c.code);
    if (*c.message_id) {
      EXPECT_EQ(error["messageId"], c.message_id);
      // An error without `entities` counts as one with an empty list.
      EXPECT_EQ(error.value("entities", json::array()), c.entities);
    }
    if (*c.message) {
      EXPECT_EQ(error["message"], c.message);
    }
  }
  const json stray = error_of("feature.move", two_strays);
  // With both `delta` and `factor` out of place, `delta` is the one reported.
  EXPECT_EQ(stray["messageArgs"], json({{"stray", "delta"}}));
  EXPECT_EQ(stray["hint"],
            "A rotate turns the bodies about `axis` by `angle` degrees. `delta` belongs to type translate, `factor` "
            "and `center` to type scale. Two motions in one call is two calls -- send them with the same `group` and "
            "they undo together.");
  EXPECT_EQ(error_of("feature.move", cases[0].args)["hint"],
            "Give `bodies` to shift solids where they stand, or `occurrences` to shift component placements as units "
            "-- each one carries every body under it, nested sub-assemblies included. Not both.");

  // Nothing moved and nothing was recorded.
  expect_point(centroid("bd:1"), 5, 5, 5);
  EXPECT_EQ(result_of("query.features")["features"].size(), 1u);
  // The one step is the making of the box; refused calls must not leave anything to undo.
  EXPECT_EQ(result_of("query.history")["steps"].size(), 1u);
}

TEST_F(MoveCommands, TheLeastMotionsThatMoveSomethingPass) {
  start();
  result_of("doc.new");
  result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  const json z_axis = {{"direction", point(0, 0, 1)}};
  // The accepted side of the limits tested above: 0.1 degree short of a full turn, a half turn, a
  // factor just over 1 and a slide of a millionth of a millimetre. Nothing is undone in between,
  // so each motion starts from where the last one left the box.
  const std::vector<json> passing = {
      {{"bodies", {"bd:1"}}, {"type", "rotate"}, {"axis", z_axis}, {"angle", 359.9}},
      {{"bodies", {"bd:1"}}, {"type", "rotate"}, {"axis", z_axis}, {"angle", 180}},
      {{"bodies", {"bd:1"}}, {"type", "scale"}, {"center", point(0, 0, 0)}, {"factor", 1.0000001}},
      {{"bodies", {"bd:1"}}, {"type", "translate"}, {"delta", point(0, 0, 1e-9)}},
  };
  for (const json& args : passing) {
    // Uses the whole reply, so a refusal is printed next to the arguments that caused it and the
    // remaining motions still run.
    const json reply = ask("feature.move", args);
    EXPECT_EQ(reply["ok"], true) << args << reply;
  }
}

TEST_F(MoveCommands, AMeshBodyMovesByItsCornersAndStaysAMesh) {
  // Unlike the other tests here, this one names the binary to start, since it goes on to call
  // body.test_mesh.
  start(geometry_core_binary());
  result_of("doc.new");
  result_of("body.test_mesh");
  const json moved = result_of("feature.move",
                               {{"bodies", {"bd:1"}}, {"type", "scale"}, {"center", point(0, 0, 0)}, {"factor", 3}});
  // Three times a mesh that spans 0 to 10 on each axis, scaled about its own corner at the origin.
  expect_box(moved["boundingBoxes"]["bd:1"], {0, 0, 0, 30, 30, 30});
  // Still a mesh: the exact-only queries turn it away.
  EXPECT_EQ(error_of("query.vertices", {{"bodyId", "bd:1"}})["messageArgs"]["representation"], "mesh");
  // Takes the resize back, so the slide starts from the original 10 mm size: -4 to 6 in x.
  result_of("doc.undo");
  const json slid = result_of("feature.move", slide({"bd:1"}, -4));
  expect_box(slid["boundingBoxes"]["bd:1"], {-4, 0, 0, 6, 10, 10});
}

TEST_F(MoveCommands, EditingAnEarlierFeatureReplaysTheMove) {
  start();
  result_of("doc.new");
  result_of("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  // The axis stands at x = 10, on the side of the narrow box, so a change of width alters where
  // the box lies relative to the axis and with it the outcome of the turn.
  result_of("feature.move", {{"bodies", {"bd:1"}},
                             {"type", "rotate"},
                             {"axis", {{"direction", point(0, 0, 1)}, {"origin", point(10, 0, 0)}}},
                             {"angle", 90}});
  // Changes the width from 10 to 20 after the move was made. The centroid tells the outcomes
  // apart: (0, -5, 15) would be the old box left as it was, (10, 10, 15) the new box without its
  // turn, and (0, 0, 15) the new box turned.
  result_of("feature.edit",
            {{"feature", "ft:1"}, {"arguments", {{"width", 20}, {"depth", 20}, {"height", 30}}}});
  // The wider box turned about the same line: its middle was 10 mm along +Y from it, now 10 mm along -X.
  expect_point(centroid("bd:1"), 0, 0, 15);
  const json features = result_of("query.features")["features"];
  // The edit changes the box's feature in place, and the move is still there as the second one.
  ASSERT_EQ(features.size(), 2u);
  EXPECT_EQ(features[1]["label"], "Rotate 1 body");
}

}  // namespace
}  // namespace kelvo
