// feature.loft end to end on the real kelvo-core: frustums, pyramids and spindles with their exact
// volumes, a sheet, a centerline, a cut that is undone and re-run from an edited record, and the
// refusals with their codes, texts and entities in the order the handler checks them.
#include <gtest/gtest.h>

#include <cmath>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

class FeatureLoft : public CoreSession {
 protected:
  void SetUp() override {
    start();
    result_of("doc.new");
  }

  // A sketch on XY, or on a new plane `height` above it, holding the given curves.
  std::string sketch_at(double height, json curves) {
    json support = {{"plane", "XY"}};
    if (height != 0) {
      const json plane = result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", height}});
      support = {{"constructionPlane", plane["planeId"]}};
    }
    const std::string sketch = result_of("sketch.new", support)["sketchId"];
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", std::move(curves)}});
    return sketch;
  }
  static json square(double from, double to) {
    return {{"type", "rectangle"}, {"start", xy(from, from)}, {"end", xy(to, to)}};
  }
  static json point(double x, double y) { return {{"type", "point"}, {"start", xy(x, y)}}; }

  // The refusal, after which the revision and the undo history are as they were.
  json refused(const json& args) { return refused_unchanged("feature.loft", args); }
};

// Frustum of square ends a and b, h apart: h/3 (a² + b² + ab).
double frustum(double a, double b, double h) { return h / 3 * (a * a + b * b + a * b); }

TEST_F(FeatureLoft, SquaresAndPointsMakeFrustumsPyramidsSpindlesAndSheets) {
  sketch_at(0, {square(0, 10)});                // pr:1.0
  sketch_at(10, {square(2.5, 7.5)});            // pr:2.0
  sketch_at(16, {point(5, 5)});                 // cu:3.0, a tip above both
  sketch_at(4, {point(5, 5)});                  // cu:4.0, a tip between them
  const json ruled = {{"transition", "ruled"}};

  json frustum_args = ruled;
  frustum_args["sections"] = {"pr:1.0", "pr:2.0"};
  const json reply = ok("feature.loft", frustum_args);
  const json& made = reply["result"];
  EXPECT_EQ(made["bodyId"], "bd:1");
  EXPECT_EQ(made["name"], "Loft1");
  EXPECT_EQ(made["featureId"], "ft:1");
  EXPECT_EQ(made["faceIds"].size(), 6u);
  EXPECT_FALSE(made.contains("sheet"));
  for (const char* axis : {"x", "y", "z"}) {
    EXPECT_NEAR(made["boundingBox"]["min"][axis].get<double>(), 0, 1e-6) << axis;
    EXPECT_NEAR(made["boundingBox"]["max"][axis].get<double>(), 10, 1e-6) << axis;
  }
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({"bd:1"}));
  EXPECT_EQ(last_step_label(), "Create Loft1");
  EXPECT_NEAR(volume("bd:1"), frustum(10, 5, 10), 1e-6);

  // The caller's order is the loft's: a smooth loft through two sections is the same frustum.
  const json reversed = result_of("feature.loft", {{"sections", {"pr:2.0", "pr:1.0"}}, {"name", "Back"}});
  EXPECT_EQ(reversed["name"], "Back");
  EXPECT_NEAR(volume(reversed["bodyId"]), frustum(10, 5, 10), 1e-4);

  // The tip as a construction point: the centre of a post's foot, 16 mm above the square.
  const std::string post = result_of("body.cylinder", {{"radius", 1}, {"height", 2}, {"origin", xyz(5, 5, 16)}})["bodyId"];
  const json edges = result_of("query.edges", {{"bodyId", post}})["edges"];
  std::string foot;
  for (const json& edge : edges) {
    if (edge["curve"] == "circle" && edge["points"][2] == 16) foot = edge["id"].get<std::string>();
  }
  ASSERT_FALSE(foot.empty()) << edges;
  EXPECT_EQ(result_of("construct.point", {{"type", "center"}, {"entity", foot}})["pointId"], "pt:1");
  json pyramid_args = ruled;
  pyramid_args["sections"] = {"pr:1.0", "pt:1"};
  const json pyramid = result_of("feature.loft", pyramid_args);
  EXPECT_EQ(pyramid["faceIds"].size(), 5u);
  EXPECT_NEAR(volume(pyramid["bodyId"]), 100.0 * 16 / 3, 1e-6);
  // Its skin: four sheet faces meeting at the tip.
  const json cone_skin = result_of("feature.loft", {{"sections", {"pr:1.0", "cu:3.0"}}, {"surface", true}});
  EXPECT_EQ(cone_skin["sheet"], true);
  EXPECT_EQ(cone_skin["faceIds"].size(), 4u);

  // A tip at each end of one section: two pyramids base to base, one below it and one above.
  json spindle_args = ruled;
  spindle_args["sections"] = {"cu:4.0", "pr:2.0", "cu:3.0"};
  const json spindle = result_of("feature.loft", spindle_args);
  EXPECT_NEAR(volume(spindle["bodyId"]), 25.0 * 6 / 3 + 25.0 * 6 / 3, 1e-6);

  const json sheet = result_of("feature.loft", {{"sections", {"pr:1.0", "pr:2.0"}}, {"surface", true}});
  EXPECT_EQ(sheet["sheet"], true);
  EXPECT_EQ(sheet["faceIds"].size(), 4u);

  const std::size_t steps = history_steps();
  ok("doc.undo");
  EXPECT_EQ(history_steps(), steps);
  EXPECT_EQ(error_of("query.measure", {{"entities", {sheet["bodyId"]}}})["code"], "UNKNOWN_ENTITY");
}

TEST_F(FeatureLoft, ThroughThreeSectionsAlongACenterlineAndRoundARing) {
  sketch_at(0, {square(0, 10)});      // pr:1.0
  sketch_at(10, {square(2, 8)});      // pr:2.0
  sketch_at(20, {square(0, 10)});     // pr:3.0
  // The waist: smooth passes the narrow section from both sides, so it is slimmer than ruled.
  const double ruled = volume(result_of("feature.loft", {{"sections", {"pr:1.0", "pr:2.0", "pr:3.0"}},
                                                         {"transition", "ruled"}})["bodyId"]);
  EXPECT_NEAR(ruled, 2 * frustum(10, 6, 10), 1e-6);
  const double smooth = volume(result_of("feature.loft", {{"sections", {"pr:1.0", "pr:2.0", "pr:3.0"}}})["bodyId"]);
  EXPECT_LT(smooth, ruled);
  EXPECT_GT(smooth, 20 * 36);

  // A centerline that runs straight up beside the sections changes nothing about where they are.
  ok("sketch.new", {{"plane", "XZ"}});  // sk:4
  ok("sketch.draw", {{"sketchId", "sk:4"}, {"curves", {{{"type", "line"}, {"start", xy(20, 0)}, {"end", xy(20, 20)}}}}});
  const json along = result_of("feature.loft", {{"sections", {"pr:1.0", "pr:2.0", "pr:3.0"}},
                                               {"centerline", {"cu:4.0"}}});
  EXPECT_NEAR(along["boundingBox"]["min"]["z"].get<double>(), 0, 1e-6);
  EXPECT_NEAR(along["boundingBox"]["max"]["z"].get<double>(), 20, 1e-6);
  EXPECT_NEAR(volume(along["bodyId"]), smooth, smooth * 0.02);

  // A rail beside the straight centerline keeps the sections upright: the same solid again.
  ok("sketch.new", {{"plane", "YZ"}});  // sk:5
  ok("sketch.draw", {{"sketchId", "sk:5"}, {"curves", {{{"type", "line"}, {"start", xy(20, 20)}, {"end", xy(20, 0)}}}}});
  const json railed = result_of("feature.loft", {{"sections", {"pr:1.0", "pr:2.0", "pr:3.0"}},
                                                {"centerline", {"cu:4.0"}}, {"guide", {"cu:5.0"}}});
  EXPECT_NEAR(volume(railed["bodyId"]), volume(along["bodyId"]), smooth * 0.02);

  // The centerline may be an edge of a body: a box's upright edge beside the sections.
  const std::string post = result_of("body.box", {{"width", 5}, {"depth", 5}, {"height", 20},
                                                  {"origin", xyz(40, 0, 0)}})["bodyId"];
  std::string upright;
  const json edges = result_of("query.edges", {{"bodyId", post}})["edges"];
  for (const json& edge : edges) {
    const std::vector<double> p = edge["points"];
    const std::size_t last = p.size() - 3;
    if (p[0] == 40 && p[1] == 0 && p[last] == 40 && p[last + 1] == 0) upright = edge["id"].get<std::string>();
  }
  ASSERT_FALSE(upright.empty()) << edges;
  const json by_edge = result_of("feature.loft", {{"sections", {"pr:1.0", "pr:2.0", "pr:3.0"}}, {"centerline", {upright}}});
  EXPECT_NEAR(volume(by_edge["bodyId"]), volume(along["bodyId"]), smooth * 0.02);

  // Four sections round the z axis make a ring: every face is a side, there are no caps.
  ok("sketch.new", {{"plane", "XZ"}});  // sk:6: pr:6.0 at +x, pr:6.1 at -x
  ok("sketch.draw", {{"sketchId", "sk:6"}, {"curves", {{{"type", "rectangle"}, {"start", xy(20, 0)}, {"end", xy(30, 10)}},
                                                       {{"type", "rectangle"}, {"start", xy(-30, 0)}, {"end", xy(-20, 10)}}}}});
  ok("sketch.new", {{"plane", "YZ"}});  // sk:7: pr:7.0 at +y, pr:7.1 at -y
  ok("sketch.draw", {{"sketchId", "sk:7"}, {"curves", {{{"type", "rectangle"}, {"start", xy(20, 0)}, {"end", xy(30, 10)}},
                                                       {{"type", "rectangle"}, {"start", xy(-30, 0)}, {"end", xy(-20, 10)}}}}});
  // The far half of the ring is drawn on planes facing against the travel, and still the ruled
  // ring is the square annulus (outer corners 30 from the axis, inner 20) 10 mm tall.
  const json ring_sections = {"pr:6.0", "pr:7.0", "pr:6.1", "pr:7.1"};
  const json ruled_ring = result_of("feature.loft", {{"sections", ring_sections}, {"closed", true}, {"transition", "ruled"}});
  EXPECT_EQ(ruled_ring["faceIds"].size(), 16u) << ruled_ring;
  EXPECT_NEAR(volume(ruled_ring["bodyId"]), (2 * 30 * 30 - 2 * 20 * 20) * 10, 1e-6);
  const json ring = result_of("feature.loft", {{"sections", ring_sections}, {"closed", true}});
  EXPECT_EQ(ring["faceIds"].size(), 4u) << ring;
  // Smooth, the skin bulges past the straight facets towards the round ring through the centres.
  const double smooth_ring = volume(ring["bodyId"]);
  EXPECT_GT(smooth_ring, 10000);
  EXPECT_NEAR(smooth_ring, 2 * M_PI * 25 * 100, 2 * M_PI * 25 * 100 * 0.1);
}

TEST_F(FeatureLoft, ACutLoftIsUndoneAndRebuiltFromItsEditedRecord) {
  const std::string box_name = result_of("body.box", {{"width", 20}, {"depth", 20}, {"height", 20}})["name"];
  sketch_at(5, {square(5, 15)});     // pr:1.0
  sketch_at(15, {square(7.5, 12.5)});  // pr:2.0
  const json cut_args = {{"sections", {"pr:1.0", "pr:2.0"}}, {"transition", "ruled"}, {"operation", "cut"}};
  const json cut = ok("feature.loft", cut_args);
  EXPECT_EQ(cut["result"]["bodyIds"], json::array({"bd:1"}));
  EXPECT_EQ(event_types(cut), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(last_step_label(), "Cut " + box_name);
  EXPECT_NEAR(volume("bd:1"), 8000 - frustum(10, 5, 10), 1e-6);
  ok("doc.undo");
  EXPECT_NEAR(volume("bd:1"), 8000, 1e-6);
  ok("doc.redo");

  // The record replays with new arguments: sections the other way round cut the same frustum
  // upside down, and a ring of nothing in the body meets nothing.
  json edited = cut_args;
  edited["sections"] = {"pr:2.0", "pr:1.0"};
  result_of("feature.edit", {{"feature", cut["result"]["featureId"]}, {"arguments", edited}});
  EXPECT_NEAR(volume("bd:1"), 8000 - frustum(10, 5, 10), 1e-6);

  sketch_at(30, {square(40, 50)});  // pr:3.0, far from the box
  sketch_at(40, {square(40, 50)});  // pr:4.0
  const json missed = refused({{"sections", {"pr:3.0", "pr:4.0"}}, {"operation", "cut"}, {"targets", {"bd:1"}}});
  EXPECT_EQ(missed["code"], "NOTHING_TO_MEET");
}

TEST_F(FeatureLoft, RefusalsComeInStepOrderWithTheirCodesTextsAndEntities) {
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});  // bd:1
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}, {"origin", xyz(50, 0, 0)}});  // bd:2
  sketch_at(0, {square(0, 10), point(40, 40)});  // pr:1.0 and the point cu:1.4 in its plane
  sketch_at(10, {square(2, 8)});                 // pr:2.0
  sketch_at(16, {point(5, 5)});                  // cu:3.0
  sketch_at(1e-7, {square(0, 10)});              // pr:4.0, in pr:1.0's plane
  sketch_at(1e-5, {square(0, 10)});              // pr:5.0, just clear of it
  sketch_at(20, {square(0, 10), {{"type", "circle"}, {"center", xy(5, 5)}, {"radius", 2}}});  // sk:6, a ring
  ok("sketch.new", {{"plane", "XZ"}});  // sk:7
  ok("sketch.draw", {{"sketchId", "sk:7"}, {"curves", {{{"type", "line"}, {"start", xy(20, 0)}, {"end", xy(20, 20)}}}}});
  ok("sketch.new", {{"plane", "XZ"}});  // sk:8, standing across pr:1.0
  ok("sketch.draw", {{"sketchId", "sk:8"}, {"curves", {{{"type", "rectangle"}, {"start", xy(0, -5)}, {"end", xy(10, 5)}}}}});
  std::string holed;
  const json ringed = result_of("query.profiles", {{"sketchId", "sk:6"}});
  for (const json& profile : ringed["profiles"]) {
    if (!profile["holes"].empty()) holed = profile["id"].get<std::string>();
  }
  ASSERT_FALSE(holed.empty()) << result_of("query.profiles", {{"sketchId", "sk:6"}});

  const json two = {"pr:1.0", "pr:2.0"};
  const json three = {"pr:1.0", "pr:2.0", "pr:4.0"};
  const json centerline = {"cu:7.0"};
  const std::vector<RefusalCase> cases = {
      {"ring of two, a malformed entry unread", {{"sections", {"pr:1.0", "?"}}, {"closed", true}}, "INVALID_ARGUMENT",
       "sketch.closed_loft_ring_through", {{"count", 2}}},
      {"ring along a centerline", {{"sections", three}, {"closed", true}, {"centerline", centerline}, {"transition", "ruled"}},
       "INVALID_ARGUMENT", "sketch.closed_centerline_both_given", json::object()},
      {"ruled along a centerline, guide wrong too",
       {{"sections", two}, {"centerline", centerline}, {"transition", "ruled"}, {"guide", {"eg:1.0"}}}, "INVALID_ARGUMENT",
       "sketch.centerline_given_transition_ruled", json::object()},
      {"guide alone, before surface", {{"sections", two}, {"guide", centerline}, {"surface", true}}, "INVALID_ARGUMENT",
       "sketch.guide_given_without_centerline", json::object()},
      {"surface along a centerline, chain unread", {{"sections", two}, {"centerline", {"cu:99.0"}}, {"surface", true}},
       "INVALID_ARGUMENT", "sketch.surface_true_given_centerline", json::object()},
      {"centerline of curves, guide of edges", {{"sections", two}, {"centerline", centerline}, {"guide", {"eg:1.0"}}},
       "INVALID_ARGUMENT", "sketch.centerline_named_guide_rail", {{"along_model", "other"}, {"along_model2", "yes"}},
       {"cu:7.0", "eg:1.0"}},
      {"chains of two bodies", {{"sections", two}, {"centerline", {"eg:1.0"}}, {"guide", {"eg:2.0"}}}, "INVALID_ARGUMENT",
       "sketch.guide_rail_made_edges_2", {{"id", "bd:2"}, {"id2", "bd:1"}}, {"eg:1.0", "eg:2.0"}},
      {"a corner twice, found before its kind", {{"sections", {"vx:1.4", "vx:1.4"}}}, "INVALID_ARGUMENT",
       "sketch.section_named_twice", {{"text", "vx:1.4"}}, {"vx:1.4"}},
      {"a point in a ring", {{"sections", {"cu:3.0", "pr:1.0", "pr:2.0"}}, {"closed", true}}, "INVALID_ARGUMENT",
       "sketch.section_point_closed_loft", {{"text", "cu:3.0"}}, {"cu:3.0"}},
      {"a point along a centerline", {{"sections", {"pr:1.0", "cu:3.0"}}, {"centerline", centerline}}, "INVALID_ARGUMENT",
       "sketch.section_point_loft_along", {{"text", "cu:3.0"}}, {"cu:3.0"}},
      {"a point in the middle", {{"sections", {"pr:1.0", "cu:3.0", "pr:2.0"}}}, "INVALID_ARGUMENT",
       "sketch.section_profile_first_last", {{"text", "cu:3.0"}}, {"cu:3.0"}},
      {"an unknown point", {{"sections", {"pt:9", "pr:1.0"}}}, "UNKNOWN_ENTITY", "entity.unknown_construction_point",
       nullptr, nullptr, "entity.unknown_construction_point.hint_2"},
      {"only points", {{"sections", {"cu:3.0", "vx:1.4"}}}, "INVALID_ARGUMENT", "sketch.every_section_named_point",
       json::object()},
      {"not an id at all", {{"sections", {"junk", "pr:1.0"}}}, "INVALID_ARGUMENT", "sketch.profile_id",
       {{"profile", "junk"}}, {"junk"}, "sketch.profile_id.hint_sketch"},
      {"a face as a section", {{"sections", {"pr:1.0", "fc:1.0"}}}, "INVALID_ARGUMENT", "sketch.profile_id",
       {{"profile", "fc:1.0"}}, {"fc:1.0"}, "sketch.profile_id.hint_sketch"},
      {"no such sketch", {{"sections", {"pr:1.0", "pr:99.0"}}}, "UNKNOWN_ENTITY", "entity.unknown_sketch", {{"id", "sk:99"}}},
      {"a region never held", {{"sections", {"pr:1.0", "pr:2.5"}}}, "UNKNOWN_ENTITY", "sketch.profile_never_held",
       nullptr},
      {"a section with a hole", {{"sections", {"pr:1.0", holed}}}, "INVALID_ARGUMENT", "sketch.loft_section_has_hole",
       {{"section", holed}}, {holed}},
      {"neighbours 1e-7 apart", {{"sections", {"pr:2.0", "pr:1.0", "pr:4.0"}}}, "INVALID_ARGUMENT",
       "sketch.loft_neighbours_share_plane", {{"first", "pr:1.0"}, {"second", "pr:4.0"}}, {"pr:1.0", "pr:4.0"}},
      {"a ring closing on its own plane", {{"sections", three}, {"closed", true}}, "INVALID_ARGUMENT",
       "sketch.sections_lie_same_plane", {{"back", "pr:4.0"}, {"front", "pr:1.0"}}, {"pr:4.0", "pr:1.0"}},
      {"first tip before last tip", {{"sections", {"cu:1.4", "pr:1.0", "cu:3.0"}}}, "INVALID_ARGUMENT",
       "sketch.first_section_point_lying", {{"front", "pr:1.0"}}, {"cu:1.4", "pr:1.0"}},
      {"a last tip on its section's plane", {{"sections", {"pr:2.0", "pr:1.0", "cu:1.4"}}}, "INVALID_ARGUMENT",
       "sketch.last_section_point_lying", {{"back", "pr:1.0"}}, {"cu:1.4", "pr:1.0"}, "sketch.last_section_point_lying.hint"},
      {"sections crossing", {{"sections", {"pr:1.0", "pr:8.0"}}, {"transition", "ruled"}}, "RESULT_INVALID",
       "loft.body_with_nothing_in_it", nullptr},
      {"surface joined", {{"sections", two}, {"surface", true}, {"operation", "join"}}, "INVALID_ARGUMENT",
       "sketch.surface_true_given_operation", {{"operation", "join"}}, nullptr,
       "sketch.surface_true_given_operation.hint_sketch_3"},
      {"targets of a new body", {{"sections", two}, {"targets", {"bd:1"}}}, "INVALID_ARGUMENT",
       "sketch.targets_given_operation_new_body", json::object()},
      {"name before occurrence", {{"sections", two}, {"operation", "cut"}, {"name", "x"}, {"occurrence", "oc:1"}},
       "INVALID_ARGUMENT", "sketch.name_given_operation_makes", {{"operation", "cut"}}},
      {"occurrence of a cut", {{"sections", two}, {"operation", "cut"}, {"occurrence", "oc:1"}}, "INVALID_ARGUMENT",
       "sketch.occurrence_given_operation_files", {{"operation", "cut"}}},
      {"unknown occurrence", {{"sections", two}, {"occurrence", "oc:9"}}, "UNKNOWN_ENTITY", nullptr, nullptr},
      {"a target twice", {{"sections", two}, {"operation", "cut"}, {"targets", {"bd:1", "bd:1"}}}, "INVALID_ARGUMENT",
       "sketch.body_named_twice_targets", {{"text", "bd:1"}}, {"bd:1"}},
      {"an unknown target", {{"sections", two}, {"operation", "cut"}, {"targets", {"bd:9"}}}, "UNKNOWN_ENTITY",
       "entity.unknown_body", {{"id", "bd:9"}}, {"bd:9"}, "entity.unknown_body.hint_holds"},
      {"a face as a target", {{"sections", two}, {"operation", "cut"}, {"targets", {"fc:1.2"}}}, "INVALID_ARGUMENT",
       "id_text.not_body", {{"text", "fc:1.2"}}, {"fc:1.2"}, "id_text.not_body.hint_sketch_2"},
      {"one section", {{"sections", {"pr:1.0"}}}, "SCHEMA_VALIDATION_FAILED", nullptr, nullptr},
      {"a preview", {{"sections", two}, {"preview", true}}, "SCHEMA_VALIDATION_FAILED", nullptr, nullptr},
  };
  expect_refusals("feature.loft", cases);

  // Two neighbours 1e-5 mm apart are on two planes: whatever the kernel makes of the sliver, the
  // plane test lets it through.
  const json sliver = ask("feature.loft", {{"sections", {"pr:1.0", "pr:5.0"}}, {"transition", "ruled"}});
  if (!sliver["ok"].get<bool>()) {
    EXPECT_NE(sliver["error"]["messageId"], "sketch.loft_neighbours_share_plane");
  }
  // Planes may be shared by sections that are not neighbours: the loft doubles back.
  EXPECT_GT(volume(result_of("feature.loft", {{"sections", three}, {"transition", "ruled"}})["bodyId"]), 0);

  EXPECT_EQ(refused({{"sections", {"pr:1.0", "?"}}, {"closed", true}})["message"],
            "A closed loft is a ring through three or more sections, and 2 were named.");
  EXPECT_EQ(refused({{"sections", {"cu:3.0", "vx:1.4"}}})["hint"],
            "Name a profile — \"pr:1.0\", from query.profiles. Two points with nothing between them do not bound a "
            "solid.");
}

}  // namespace
}  // namespace kelvo
