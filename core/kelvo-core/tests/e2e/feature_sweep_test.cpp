// feature.sweep end to end on the real kelvo-core: a profile carried along sketch curves and body
// edges, open and closed, with a guide rail, as a sheet and as a cut; edited, undone, and refused
// with its exact codes and texts.
#include <gtest/gtest.h>

#include <cmath>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Drives feature.sweep with small profiles and simple paths whose volumes, bounds and face counts
// can be worked out by hand, then compares the replies with those figures. SetUp gives each test a
// started core and a new document, so ids such as pr:1.0 and cu:2.0 follow from the order in which
// the test draws its sketches; adding or moving a sketch_with call shifts the ids used after it.
// Accepted sweeps go through ok or result_of, and refused ones through refused or a table given to
// expect_refusals. Several tests undo a sweep before the next, so that each measurement starts
// from the same bodies.
constexpr double kSweepTestPi = 3.141592653589793;

class FeatureSweep : public CoreSession {
 protected:
  void SetUp() override {
    start();
    result_of("doc.new");
  }

  // A new sketch on a base plane holding the curves; its id.
  std::string sketch_with(const std::string& plane, const std::vector<json>& curves) {
    // The number in the new sketch's id comes back inside the ids of its curves and profiles: the
    // second sketch of a document holds cu:2.0, cu:2.1 and so on, in the order the curves are
    // listed.
    const std::string sketch = result_of("sketch.new", {{"plane", plane}})["sketchId"];
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", json(curves)}});
    return sketch;
  }
  static json circle(double x, double y, double radius) {
    return {{"type", "circle"}, {"center", xy(x, y)}, {"radius", radius}};
  }
  static json line(double x0, double y0, double x1, double y1) {
    return {{"type", "line"}, {"start", xy(x0, y0)}, {"end", xy(x1, y1)}};
  }
  json refused(const json& args) { return refused_unchanged("feature.sweep", args); }
  // The edge of `body` running straight from (x, y, z0) to (x, y, z1), either way round.
  std::string upright_edge(const std::string& body, double x, double y, double z0, double z1) {
    const json edges = result_of("query.edges", {{"bodyId", body}})["edges"];
    for (const json& edge : edges) {
      // Six numbers are two xyz points, so an edge with more points, such as a sampled curve, is
      // passed over before its coordinates are read.
      const std::vector<double> p = edge["points"];
      if (p.size() != 6) continue;
      // The four offsets are summed, so both ends must stand over (x, y); testing one end alone
      // would also accept a horizontal edge that starts there.
      const bool above = std::abs(p[0] - x) + std::abs(p[1] - y) + std::abs(p[3] - x) + std::abs(p[4] - y) < 1e-9;
      // Taking the lower and the upper z makes the stored direction irrelevant: an edge listed
      // from 20 down to 0 still matches z0 = 0 and z1 = 20.
      const bool spans = std::abs(std::min(p[2], p[5]) - z0) < 1e-9 && std::abs(std::max(p[2], p[5]) - z1) < 1e-9;
      if (above && spans) return edge["id"];
    }
    // ADD_FAILURE marks the test failed but does not stop it, so the caller carries on with an
    // empty id and its later expectations may fail as well.
    ADD_FAILURE() << "no edge at " << x << ", " << y << " among " << edges;
    return "";
  }
};

TEST_F(FeatureSweep, AProfileTravelsAnyOrderOfItsPathAndIsEditedAndUndone) {
  sketch_with("XY", {circle(0, 0, 2)});                                 // pr:1.0
  sketch_with("XZ", {line(0, 0, 0, 10), line(0, 10, 0, 30)});          // cu:2.0, cu:2.1: up z to 30
  // Area times length: radius 2 gives 4 pi, and the two lines of 10 and 20 make 30, about 376.99
  // in all.
  const double cylinder = kSweepTestPi * 4 * 30;

  // The upper line is named first on purpose. The sweep has to chain the curves by their shared
  // point at z 10 and start from the end lying on the profile's plane, whatever order the
  // arguments use.
  const json reply = ok("feature.sweep", {{"profiles", {"pr:1.0"}}, {"path", {"cu:2.1", "cu:2.0"}}});
  const json& made = reply["result"];
  EXPECT_EQ(made["bodyId"], "bd:1");
  EXPECT_EQ(made["name"], "Sweep1");
  EXPECT_EQ(made["featureId"], "ft:1");
  EXPECT_FALSE(made.contains("sheet"));
  EXPECT_NEAR(made["boundingBox"]["min"]["z"].get<double>(), 0, 1e-6);
  EXPECT_NEAR(made["boundingBox"]["max"]["z"].get<double>(), 30, 1e-6);
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({"bd:1"}));
  EXPECT_NEAR(volume("bd:1"), cylinder, 1e-3);

  // Named in travel order, the same path gives the same solid.
  const json again = result_of("feature.sweep", {{"profiles", {"pr:1.0"}}, {"path", {"cu:2.0", "cu:2.1"}}});
  // The boxes are compared as JSON, with no tolerance, so both orders must lead to exactly the
  // same numbers.
  EXPECT_EQ(again["boundingBox"], made["boundingBox"]);
  EXPECT_EQ(again["faceIds"].size(), made["faceIds"].size());
  EXPECT_NEAR(volume("bd:2"), cylinder, 1e-3);

  // The recorded feature rebuilds from new arguments, and undo restores the old solid.
  result_of("feature.edit", {{"feature", "ft:1"}, {"arguments", {{"profiles", {"pr:1.0"}}, {"path", {"cu:2.0"}}}}});
  EXPECT_NEAR(volume("bd:1"), kSweepTestPi * 4 * 10, 1e-3);
  ok("doc.undo");
  EXPECT_NEAR(volume("bd:1"), cylinder, 1e-3);
}

TEST_F(FeatureSweep, OrientationAndTwistDecideHowTheSectionIsCarried) {
  sketch_with("XY", {json{{"type", "rectangle"}, {"start", xy(-2, -1)}, {"end", xy(2, 1)}}});  // pr:1.0, 4 x 2
  // cu:2.0 rises from the origin and bends an eighth of a turn about (10, 0); cu:2.1 stands upright.
  sketch_with("XZ", {json{{"type", "arc"}, {"center", xy(10, 0)}, {"radius", 10}, {"startAngle", 135},
                          {"endAngle", 180}},
                     line(20, 0, 20, 10)});
  // Kept square to the bend, the section sweeps its area along the arc (Pappus); kept level, every
  // horizontal slice is the profile, over the height the arc rises.
  const json square = result_of("feature.sweep", {{"profiles", {"pr:1.0"}}, {"path", {"cu:2.0"}}});
  // The arc is 10 x pi / 4 = 7.854 long, which with the 4 x 2 section gives about 62.83.
  EXPECT_NEAR(volume(square["bodyId"]), 8 * kSweepTestPi / 4 * 10, 1e-3);
  const json level =
      result_of("feature.sweep", {{"profiles", {"pr:1.0"}}, {"path", {"cu:2.0"}}, {"orientation", "fixed"}});
  // The arc climbs 10 x sin 45 degrees = 7.071, so the level section gives about 56.57. The gap
  // between the two volumes is what shows that the orientation argument took effect.
  EXPECT_NEAR(volume(level["bodyId"]), 8 * 10 * std::sqrt(0.5), 1e-3);

  // Rolling about the upright path, the section's corners swing out to their full reach.
  sketch_with("XY", {json{{"type", "rectangle"}, {"start", xy(18, -1)}, {"end", xy(22, 1)}}});  // pr:3.0
  const json straight = result_of("feature.sweep", {{"profiles", {"pr:3.0"}}, {"path", {"cu:2.1"}}});
  EXPECT_NEAR(straight["boundingBox"]["max"]["y"].get<double>(), 1, 1e-6);
  const json turned = result_of("feature.sweep", {{"profiles", {"pr:3.0"}}, {"path", {"cu:2.1"}}, {"twist", 90}});
  // A corner lies sqrt(2 x 2 + 1 x 1) = 2.236 from the axis and points straight along y after
  // about 63 degrees of roll. The end section alone would reach only 2, so this bound also proves
  // the turn is spread along the path.
  EXPECT_NEAR(turned["boundingBox"]["max"]["y"].get<double>(), std::sqrt(5.0), 1e-3);
  // Rolling a section about its own centre leaves its area alone, so the volume stays 80; the
  // tolerance is wider than for the untwisted solids.
  EXPECT_NEAR(volume(turned["bodyId"]), 8 * 10, 1e-2);
}

TEST_F(FeatureSweep, AClosedPathMakesACaplessRingThatCannotTwist) {
  sketch_with("XY", {circle(0, 0, 1)});           // pr:1.0
  // The circle passes through the origin heading straight up, so it crosses the profile's plane at
  // a right angle in the profile's centre.
  sketch_with("XZ", {circle(10, 0, 10)});         // cu:2.0, through the origin
  const json ring = result_of("feature.sweep", {{"profiles", {"pr:1.0"}}, {"path", {"cu:2.0"}}});
  // Pappus: the section's area times the path its centre travels.
  EXPECT_NEAR(volume(ring["bodyId"]), kSweepTestPi * 1 * 2 * kSweepTestPi * 10, 1e-2);
  // One circular edge carried round a closed path leaves a single face; a cap or a seam splitting
  // the ring would raise the count.
  EXPECT_EQ(ring["faceIds"].size(), 1u);

  const json twisted = refused({{"profiles", {"pr:1.0"}}, {"path", {"cu:2.0"}}, {"twist", 90}});
  EXPECT_EQ(twisted["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(twisted["messageId"], "sweep.untwistable");
  EXPECT_EQ(twisted["hintId"], "sweep.untwistable.hint");
  EXPECT_EQ(twisted["messageArgs"]["profile"], "pr:1.0");
  // The kernel's own reason travels nested inside the sweep's message arguments with its own id,
  // so both layers of the refusal are checked separately.
  EXPECT_EQ(twisted["messageArgs"]["reason"]["messageId"], "kernel.path_closed_twist_nowhere_end_start");
  EXPECT_EQ(twisted["entities"], json::array({"pr:1.0", "cu:2.0"}));
  EXPECT_TRUE(twisted["message"].get<std::string>().starts_with("Profile pr:1.0 cannot be twisted along that path: "))
      << twisted;
}

TEST_F(FeatureSweep, AHoledProfileSweepsABoreOrTwoSkins) {
  // The inner circle becomes a hole in the profile and not a second profile, so pr:1.0 has an area
  // of 25 pi - 4 pi.
  sketch_with("XY", {circle(0, 0, 5), circle(0, 0, 2)});  // pr:1.0 the ring between them
  sketch_with("XZ", {line(0, 0, 0, 10)});
  const json solid = result_of("feature.sweep", {{"profiles", {"pr:1.0"}}, {"path", {"cu:2.0"}}});
  EXPECT_NEAR(volume(solid["bodyId"]), kSweepTestPi * (25 - 4) * 10, 1e-3);

  const json sheet = result_of("feature.sweep", {{"profiles", {"pr:1.0"}}, {"path", {"cu:2.0"}}, {"surface", true}});
  EXPECT_EQ(sheet["sheet"], true);
  // One skin comes from the outer circle and one from the inner; end caps would make it four.
  EXPECT_EQ(sheet["faceIds"].size(), 2u);
  // Sheets and solids share one count for their default names, so the second sweep is Sweep2
  // although it is the first sheet.
  EXPECT_EQ(sheet["name"], "Sweep2");
}

TEST_F(FeatureSweep, AGuideRailTurnsTheSectionButDecidesItsRollAlone) {
  sketch_with("XY", {json{{"type", "rectangle"}, {"start", xy(-1, -1)}, {"end", xy(1, 1)}}});  // pr:1.0
  // The curves become cu:2.0, cu:2.1 and cu:2.2. The rail overshoots the path at both ends, from
  // -1 to 25 against 0 to 20, while the short one covers only 2 to 15.
  sketch_with("XZ", {line(0, 0, 0, 20), line(5, -1, 5, 25), line(5, 2, 5, 15)});       // path, rail, short rail
  const json plain = {{"profiles", {"pr:1.0"}}, {"path", {"cu:2.0"}}, {"guide", {"cu:2.1"}}};
  const json railed = result_of("feature.sweep", plain);
  // The rail stands 5 away from the path, yet the 2 x 2 section keeps its size: 4 x 20 = 80. A
  // rail that also scaled the section would change this volume.
  EXPECT_NEAR(volume(railed["bodyId"]), 4 * 20, 1e-3);

  struct RailCase {
    const char* what;
    json extra;
    const char* hint_id;
    const char* reason_id;
  };
  const std::vector<RailCase> cases = {
      {"twist", {{"twist", 5}}, "sweep.unbuildable.hint_rail_rolls", "kernel.guide_rail_twist_were_both_given"},
      {"fixed", {{"orientation", "fixed"}}, "sweep.unbuildable.hint_rail_rolls",
       "kernel.guide_rail_turns_section_travels_fixed"},
      {"short", {{"guide", {"cu:2.2"}}}, "sweep.unbuildable.hint_rail_short", "kernel.guide_rail_not_reach_end_path"},
  };
  for (const RailCase& rail : cases) {
    SCOPED_TRACE(rail.what);
    json args = plain;
    // update overwrites keys that are already there, so the short case swaps the guide while the
    // other two add a field beside the good rail.
    args.update(rail.extra);
    const json error = refused(args);
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT");
    EXPECT_EQ(error["messageId"], "sweep.unbuildable");
    EXPECT_EQ(error["hintId"], rail.hint_id);
    EXPECT_EQ(error["messageArgs"]["reason"]["messageId"], rail.reason_id) << error;
    // The refusal names the profile and the rail but not the path, and the rail is read from the
    // merged arguments because the short case replaces it.
    EXPECT_EQ(error["entities"], json::array({"pr:1.0", args["guide"][0]}));
  }
}

TEST_F(FeatureSweep, BodyEdgesCarryTheProfileAndTheSweepCutsWhatItMeets) {
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 20}});  // bd:1
  // The box has a corner at the origin, so this circle is centred on its upright edge and only a
  // quarter of it lies inside the box.
  sketch_with("XY", {circle(0, 0, 1)});                            // pr:1.0 about one upright edge
  const std::string edge = upright_edge("bd:1", 0, 0, 0, 20);
  const json pipe = result_of("feature.sweep", {{"profiles", {"pr:1.0"}}, {"path", {edge}}});
  EXPECT_EQ(pipe["bodyId"], "bd:2");
  // As a new body the pipe keeps its full round section, 20 pi or about 62.83, although it
  // overlaps the box.
  EXPECT_NEAR(volume("bd:2"), kSweepTestPi * 20, 1e-3);
  // Each trial sweep is undone, so the later ones and the cut meet the plain box alone.
  ok("doc.undo");
  // A rail of the same body: the edge beside the path, as long as it.
  const std::string beside = upright_edge("bd:1", 10, 0, 0, 20);
  const json railed = result_of("feature.sweep", {{"profiles", {"pr:1.0"}}, {"path", {edge}}, {"guide", {beside}}});
  EXPECT_NEAR(volume(railed["bodyId"]), kSweepTestPi * 20, 1e-3);
  ok("doc.undo");
  const json skin = result_of("feature.sweep", {{"profiles", {"pr:1.0"}}, {"path", {edge}}, {"surface", true}});
  EXPECT_EQ(skin["sheet"], true);
  EXPECT_NEAR(skin["boundingBox"]["max"]["z"].get<double>(), 20, 1e-6);
  ok("doc.undo");

  const double box = 10 * 10 * 20;
  const json cut = ok("feature.sweep", {{"profiles", {"pr:1.0"}}, {"path", {edge}}, {"operation", "cut"}});
  // A cut answers with the list of bodies it changed, where a sweep making a new body answers with
  // one bodyId. No targets were named, so the box was found by what the sweep meets.
  EXPECT_EQ(cut["result"]["bodyIds"], json::array({"bd:1"}));
  EXPECT_EQ(event_types(cut), std::vector<std::string>{"geometry.changed"});
  // Only the quarter inside the box is removed: 2000 - 20 pi / 4, about 1984.29. The edge that
  // served as the path is cut away with it.
  EXPECT_NEAR(volume("bd:1"), box - kSweepTestPi * 20 / 4, 1e-3);
  // rfind with position 0 can match only at the start, which makes this a prefix test on the
  // label.
  EXPECT_EQ(last_step_label().rfind("Cut ", 0), 0u) << last_step_label();
  ok("doc.undo");
  EXPECT_NEAR(volume("bd:1"), box, 1e-6);
}

TEST_F(FeatureSweep, RefusalsCarryTheirCodesAndTextsAndChangeNothing) {
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 20}});  // bd:1
  ok("body.box", {{"width", 4}, {"depth", 4}, {"height", 4}});     // bd:2
  sketch_with("XY", {circle(40, 40, 1)});                        // pr:1.0, far from both boxes
  sketch_with("XZ", {line(40, 0, 40, 10), line(40, 1, 40, 10)});  // cu:2.0 from the plane, cu:2.1 1 mm above
  const std::string edge = upright_edge("bd:1", 0, 0, 0, 20);
  // Both boxes have a corner at the origin, so the two edges share their foot and differ in
  // height: 20 for bd:1 and 4 for bd:2.
  const std::string other_edge = upright_edge("bd:2", 0, 0, 0, 4);
  // Braces round a single string make a one-element array here, which is the shape that profiles
  // and path take.
  const json profile = {"pr:1.0"};
  const json path = {"cu:2.0"};
  // Each row spoils one thing in an otherwise acceptable call, so the code it gets can be put down
  // to that fault. The last row has nothing malformed: its cylinder reaches x 39 to 41, while the
  // larger box ends at 10.
  const std::vector<RefusalCase> cases = {
      {"not a profile", {{"profiles", {"cu:2.0"}}, {"path", path}}, "INVALID_ARGUMENT", "sketch.profile_id_2",
       {{"first", "cu:2.0"}}, {"cu:2.0"}},
      {"two profiles", {{"profiles", {"pr:1.0", "pr:1.0"}}, {"path", path}}, "SCHEMA_VALIDATION_FAILED", nullptr,
       nullptr, nullptr},
      {"a preview", {{"profiles", profile}, {"path", path}, {"preview", true}}, "SCHEMA_VALIDATION_FAILED", nullptr,
       nullptr, nullptr},
      {"curves path, edge guide", {{"profiles", profile}, {"path", path}, {"guide", {edge}}}, "INVALID_ARGUMENT",
       "sketch.path_named_guide_rail", {{"along_model", "other"}, {"along_model2", "yes"}}, {"cu:2.0", edge}},
      {"edges of two bodies", {{"profiles", profile}, {"path", {edge}}, {"guide", {other_edge}}}, "INVALID_ARGUMENT",
       "sketch.guide_rail_made_edges", {{"id", "bd:2"}, {"id2", "bd:1"}}, {edge, other_edge}},
      {"surface with cut", {{"profiles", profile}, {"path", path}, {"surface", true}, {"operation", "cut"}},
       "INVALID_ARGUMENT", "sketch.surface_true_given_operation", {{"operation", "cut"}}, nullptr,
       "sketch.surface_true_given_operation.hint_sketch_2"},
      {"targets with a surface", {{"profiles", profile}, {"path", path}, {"surface", true}, {"targets", {"bd:1"}}},
       "INVALID_ARGUMENT", "sketch.targets_given_operation_new_body", json::object(), nullptr},
      {"name with cut", {{"profiles", profile}, {"path", path}, {"operation", "cut"}, {"name", "x"}},
       "INVALID_ARGUMENT", "sketch.name_given_operation_makes", {{"operation", "cut"}}, nullptr},
      {"occurrence with join", {{"profiles", profile}, {"path", path}, {"operation", "join"}, {"occurrence", "oc:1"}},
       "INVALID_ARGUMENT", "sketch.occurrence_given_operation_files", {{"operation", "join"}}, nullptr},
      {"target not a body", {{"profiles", profile}, {"path", path}, {"operation", "cut"}, {"targets", {"fc:1.2"}}},
       "INVALID_ARGUMENT", "id_text.not_body", {{"text", "fc:1.2"}}, {"fc:1.2"}, "id_text.not_body.hint_sketch_2"},
      {"unknown target", {{"profiles", profile}, {"path", path}, {"operation", "cut"}, {"targets", {"bd:9"}}},
       "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:9"}}, {"bd:9"}, "entity.unknown_body.hint_holds"},
      {"target twice", {{"profiles", profile}, {"path", path}, {"operation", "cut"}, {"targets", {"bd:1", "bd:1"}}},
       "INVALID_ARGUMENT", "sketch.body_named_twice_targets", {{"text", "bd:1"}}, {"bd:1"}},
      {"path off the plane", {{"profiles", profile}, {"path", {"cu:2.1"}}}, "INVALID_ARGUMENT",
       "sweep.path_off_profile", nullptr, {"pr:1.0", "cu:2.1"}},
      {"cut meeting nothing", {{"profiles", profile}, {"path", path}, {"operation", "cut"}}, "NOTHING_TO_MEET",
       "sweep_operation.meets_nothing", nullptr, nullptr},
  };
  expect_refusals("feature.sweep", cases);

  // The same refusal as in the table, asked again to read its tolerance, nested reason and hint
  // text. The line starts 1 mm above the plane, far beyond the 0.000001 mm that is allowed.
  const json off = refused({{"profiles", profile}, {"path", {"cu:2.1"}}});
  EXPECT_EQ(off["messageArgs"]["minimum"], "0.000001");
  EXPECT_EQ(off["messageArgs"]["profile"], "pr:1.0");
  EXPECT_EQ(off["messageArgs"]["reason"]["messageId"], "kernel.neither_end_path_reaches_profile_plane");
  EXPECT_NE(off["hint"].get<std::string>().find("within 0.000001 mm"), std::string::npos) << off;
  EXPECT_EQ(refused({{"profiles", profile}, {"path", path}, {"surface", true}, {"operation", "cut"}})["message"],
            "`surface: true` was given with operation \"cut\", and a sheet has no material to join, cut or "
            "intersect with.");
}

}  // namespace
}  // namespace kelvo
