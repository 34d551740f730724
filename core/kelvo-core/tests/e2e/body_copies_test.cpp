// feature.pattern, feature.mirror and body.composite_curve end to end on the real kelvo-core: copies
// of a body in a line, about an axis and along a path, kept as a body or cut as one tool; a body and
// a mesh reflected, and an image joined back to the body it came from; curves and edges joined into
// one wire. Every refusal carries its code and texts and changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// A 10 mm cube as raw triangles, corner i at 10 * (bit 0, bit 1, bit 2 of i), wound outward.
json cube_mesh() {
  json positions = json::array();
  for (int i = 0; i < 8; ++i) positions.insert(positions.end(), {10 * (i & 1), 10 * ((i >> 1) & 1), 10 * ((i >> 2) & 1)});
  return {{"positions", positions},
          {"triangles", {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4, 2, 7, 3, 2, 6, 7, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5}}};
}

json along_x(double x) { return xyz(x, 0, 0); }

class BodyCopies : public CoreSession {
 protected:
  void SetUp() override { start(geometry_core_binary()); }

  std::string box(double size, double x = 0, double y = 0, double z = 0) {
    return result_of("body.box", {{"width", size}, {"depth", size}, {"height", size}, {"origin", xyz(x, y, z)}})["bodyId"];
  }
  static void expect_box(const json& box, const json& low, const json& high) {
    for (const char* axis : {"x", "y", "z"}) {
      EXPECT_NEAR(box["min"][axis].get<double>(), low[axis].get<double>(), 1e-6) << box;
      EXPECT_NEAR(box["max"][axis].get<double>(), high[axis].get<double>(), 1e-6) << box;
    }
  }
  // A sketch on XY holding the curves; their ids in the order drawn.
  json sketch_of(std::initializer_list<json> curves) {
    const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
    json list = json::array();
    for (const json& curve : curves) list.push_back(curve);
    return result_of("sketch.draw", {{"sketchId", sketch}, {"curves", list}})["curveIds"];
  }
  static json line(double x1, double y1, double x2, double y2) {
    return {{"type", "line"}, {"start", xy(x1, y1)}, {"end", xy(x2, y2)}};
  }
  std::size_t body_count() { return result_of("query.tree")["bodyCount"]; }
  // The edge of the body running from `from` to `to`, either way.
  std::string edge_between(const std::string& body, const json& from, const json& to) {
    const auto near = [](const json& points, std::size_t at, const json& p) {
      return std::abs(points[at].get<double>() - p["x"].get<double>()) < 1e-9 &&
             std::abs(points[at + 1].get<double>() - p["y"].get<double>()) < 1e-9 &&
             std::abs(points[at + 2].get<double>() - p["z"].get<double>()) < 1e-9;
    };
    const json listed = result_of("query.edges", {{"bodyId", body}});
    for (const json& edge : listed["edges"]) {
      const json& points = edge["points"];
      const std::size_t last = points.size() - 3;
      if ((near(points, 0, from) && near(points, last, to)) || (near(points, 0, to) && near(points, last, from))) {
        return edge["id"];
      }
    }
    ADD_FAILURE() << "no edge of " << body << " from " << from << " to " << to << ": " << listed;
    return {};
  }
};

TEST_F(BodyCopies, RectangularAndCircularCopiesBecomeOneNewBodyAndUndoTakesItAway) {
  ok("doc.new");
  box(10);
  const json reply = ok("feature.pattern", {{"body", "bd:1"}, {"type", "rectangular"}, {"count", 3},
                                            {"direction", xyz(7, 0, 0)}, {"spacing", 20}});
  const json& made = reply["result"];
  EXPECT_EQ(made["bodyId"], "bd:2");
  EXPECT_EQ(made["name"], "Pattern2");
  EXPECT_TRUE(made["featureId"].get<std::string>().starts_with("ft:")) << made;
  EXPECT_EQ(made["faceIds"].size(), 12u);
  expect_box(made["boundingBox"], xyz(20, 0, 0), xyz(50, 10, 10));
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({"bd:2"}));
  EXPECT_EQ(last_step_label(), "Create Pattern2");
  EXPECT_NEAR(volume("bd:2"), 2000, 1e-6);
  EXPECT_NEAR(volume("bd:1"), 1000, 1e-6);
  ok("doc.undo");
  EXPECT_EQ(body_count(), 1u);

  struct Layout {
    const char* what;
    json args;
    json low, high;
    double volume;
  };
  const Layout layouts[] = {
      {"a negative step goes the other way", {{"type", "rectangular"}, {"direction", xyz(1, 0, 0)}, {"spacing", -20}},
       xyz(-40, 0, 0), xyz(-10, 10, 10), 2000},
      {"a skipped copy leaves the others where they were",
       {{"type", "rectangular"}, {"direction", xyz(0, 0, 3)}, {"spacing", 20}, {"skipInstances", {1}}}, xyz(0, 0, 40),
       xyz(10, 10, 50), 1000},
      // About Z through (0, 0, 0): quarter turns put the cube in the second and third quadrants.
      {"circular, origin left out", {{"type", "circular"}, {"axis", {{"direction", xyz(0, 0, 1)}}}, {"angle", 90}},
       xyz(-10, -10, 0), xyz(0, 10, 10), 2000},
      {"circular, the axis reversed",
       {{"type", "circular"}, {"axis", {{"direction", xyz(0, 0, -2)}, {"origin", xyz(0, 0, 0)}}}, {"angle", 90}},
       xyz(-10, -10, 0), xyz(10, 0, 10), 2000},
      {"circular, about an axis through (20, 0, 0)",
       {{"type", "circular"}, {"axis", {{"direction", xyz(0, 0, 1)}, {"origin", xyz(20, 0, 0)}}}, {"angle", 180}, {"count", 2}},
       xyz(30, -10, 0), xyz(40, 0, 10), 1000},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    json args = layout.args;
    args["body"] = "bd:1";
    if (!args.contains("count")) args["count"] = 3;
    const json copies = result_of("feature.pattern", args);
    expect_box(copies["boundingBox"], layout.low, layout.high);
    EXPECT_NEAR(volume(copies["bodyId"]), layout.volume, 1e-6);
    ok("doc.undo");
  }
  EXPECT_EQ(result_of("feature.pattern", {{"body", "bd:1"}, {"type", "rectangular"}, {"count", 2}, {"name", "Row"},
                                          {"direction", along_x(1)}, {"spacing", 1e-9}})["name"],
            "Row");
}

TEST_F(BodyCopies, ABoltCircleIsOneCutThatKeepsThePlateAndLeavesThePin) {
  ok("doc.new");
  const std::string plate = result_of("body.box", {{"width", 100}, {"depth", 100}, {"height", 10},
                                                   {"origin", xyz(-50, -50, 0)}})["bodyId"];
  const std::string pin = result_of("body.cylinder", {{"radius", 5}, {"height", 20}, {"origin", xyz(30, 0, -5)}})["bodyId"];
  const double pin_volume = volume(pin);
  const json reply = ok("feature.pattern", {{"body", pin}, {"type", "circular"}, {"count", 6}, {"angle", 60},
                                            {"axis", {{"direction", xyz(0, 0, 1)}}}, {"operation", "cut"},
                                            {"targets", {plate}}});
  EXPECT_EQ(reply["result"]["bodyIds"], json::array({plate}));
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({plate}));
  EXPECT_EQ(last_step_label(), "Cut Box1");
  // Five holes: the pin itself is instance 0 and no part of the tool.
  EXPECT_NEAR(volume(plate), 100000 - 1250 * std::numbers::pi, 1e-3);
  EXPECT_NEAR(volume(pin), pin_volume, 1e-9);
  EXPECT_EQ(body_count(), 2u);
  // The sixth hole is the pin's own, cut as the command's description says.
  ok("feature.combine", {{"target", plate}, {"tools", {pin}}, {"operation", "cut"}});
  EXPECT_NEAR(volume(plate), 100000 - 1500 * std::numbers::pi, 1e-3);
  ok("doc.undo");
  ok("doc.undo");
  EXPECT_NEAR(volume(plate), 100000, 1e-6);

  // Joined: a hole's wall comes from the pin's side face in copy 3, and is named so.
  const json joined = result_of("feature.pattern", {{"body", pin}, {"type", "rectangular"}, {"count", 4},
                                                    {"direction", xyz(0, 1, 0)}, {"spacing", 12}, {"operation", "join"},
                                                    {"targets", {plate}}});
  EXPECT_EQ(joined["bodyIds"], json::array({plate}));
  bool traced = false;
  for (const json& face : joined["faceIds"][plate]) {
    const json origin = result_of("query.provenance", {{"entity", face}});
    const std::string seeds = origin["seeds"].dump();
    traced = traced || (seeds.find("copy:000003") != std::string::npos && seeds.find("fc:2.") != std::string::npos);
  }
  EXPECT_TRUE(traced) << joined;
  ok("doc.undo");

  // The mesh scan is bd:3.
  result_of("body.test_mesh", cube_mesh());
  expect_refusals(
      "feature.pattern",
      {
          {"a join meeting the plate and the pin",
           {{"body", pin}, {"type", "rectangular"}, {"count", 2}, {"direction", along_x(1)}, {"spacing", 8},
            {"operation", "join"}},
           "INVALID_ARGUMENT", "sketch.join_meets_bodies_joining", {{"count", 2}}, json::array({plate, pin})},
          {"copies that meet nothing", {{"body", pin}, {"type", "rectangular"}, {"count", 2}, {"direction", xyz(0, 0, 1)},
            {"spacing", 100}, {"operation", "cut"}},
           "NOTHING_TO_MEET", "sweep_operation.meets_nothing", {{"operation", "cut"}, {"shape", "pattern"}}},
          {"a mesh cut", {{"body", "bd:3"}, {"type", "rectangular"}, {"count", 2}, {"direction", along_x(1)},
            {"spacing", 5}, {"operation", "cut"}},
           "INVALID_ARGUMENT", "sketch.pattern_mesh_cannot_combine", {{"id", "bd:3"}, {"operation", "cut"}},
           json::array({"bd:3"})},
          {"a mesh target", {{"body", pin}, {"type", "rectangular"}, {"count", 2}, {"direction", along_x(1)},
            {"spacing", 5}, {"operation", "cut"}, {"targets", {plate, "bd:3"}}},
           "INVALID_ARGUMENT", "not_exact.pattern_targets", {{"id", "bd:3"}, {"representation", "mesh"}},
           json::array({"bd:3"}), "not_exact_hint.other"},
      });
}

TEST_F(BodyCopies, APathPatternMarchesFromTheNearerEnd) {
  ok("doc.new");
  box(10);
  // A 100 mm line from the cube's far side, named end first: the copies still start at x 5.
  const json row = sketch_of({line(105, 20, 5, 20)});  // sk:1
  for (const char* orientation : {"perpendicular", "fixed"}) {
    SCOPED_TRACE(orientation);
    const json made = result_of("feature.pattern", {{"body", "bd:1"}, {"type", "path"}, {"count", 5}, {"spacing", 25},
                                                    {"path", row}, {"orientation", orientation}});
    expect_box(made["boundingBox"], xyz(25, 0, 0), xyz(110, 10, 10));
    EXPECT_NEAR(volume(made["bodyId"]), 4000, 1e-6);
    ok("doc.undo");
  }
  // A quarter circle of radius 50 about (0, 60) from (0, 10): carried on its frame, the copy at its
  // end is turned a quarter; kept parallel, it is not.
  const json bend = sketch_of({{{"type", "arc"}, {"center", xy(0, 60)}, {"radius", 50}, {"startAngle", -90}, {"endAngle", 0}}});
  const double quarter = 50 * std::numbers::pi / 2;
  const json carried = result_of("feature.pattern", {{"body", "bd:1"}, {"type", "path"}, {"count", 2},
                                                     {"spacing", quarter}, {"path", bend}});
  const json kept = result_of("feature.pattern", {{"body", "bd:1"}, {"type", "path"}, {"count", 2}, {"spacing", quarter},
                                                  {"path", bend}, {"orientation", "fixed"}});
  expect_box(kept["boundingBox"], xyz(50, 50, 0), xyz(60, 60, 10));
  expect_box(carried["boundingBox"], xyz(50, 60, 0), xyz(60, 70, 10));

  const json short_run = sketch_of({line(0, -5, 35, -5)});
  const json across = sketch_of({line(-50, 5, 60, 5)});  // both ends 50 mm from the cube
  const json corner = sketch_of({line(0, -20, 30, -20), line(30, -20, 30, 40)});
  const json ring = sketch_of({{{"type", "circle"}, {"center", xy(40, 40)}, {"radius", 5}}});
  expect_refusals(
      "feature.pattern",
      {
          {"a run too short", {{"body", "bd:1"}, {"type", "path"}, {"count", 5}, {"spacing", 10}, {"path", short_run},
            {"skipInstances", {4}}},
           "INVALID_ARGUMENT", "sketch.pattern_path_overrun", {{"span", "40"}, {"total", "35"}}, json::array()},
          {"the operand midway", {{"body", "bd:1"}, {"type", "path"}, {"count", 2}, {"spacing", 10}, {"path", across}},
           "INVALID_ARGUMENT", "sketch.pattern_ends_equidistant_operand", {{"distance", "50"}, {"operand", "bd:1"}},
           json::array({"bd:1"})},
          {"a hard corner", {{"body", "bd:1"}, {"type", "path"}, {"count", 3}, {"spacing", 20}, {"path", corner}},
           "INVALID_ARGUMENT", "sketch.pattern_path_corner_at", {{"station", "30"}}, json::array(),
           "sketch.pattern_path_corner.hint"},
          {"a closed path", {{"body", "bd:1"}, {"type", "path"}, {"count", 2}, {"spacing", 1}, {"path", ring}},
           "INVALID_ARGUMENT", "sketch.path_closed_free_end", json::object(), ring, "sketch.path_closed_free_end.hint_2"},
          {"a negative spacing", {{"body", "bd:1"}, {"type", "path"}, {"count", 2}, {"spacing", -1}, {"path", row}},
           "INVALID_ARGUMENT", "sketch.pattern.path_spacing_negative", json::object(), nullptr,
           "sketch.pattern.path_spacing_negative.hint_sketch"},
          {"a spacing nearly zero", {{"body", "bd:1"}, {"type", "path"}, {"count", 2}, {"spacing", 5e-7}, {"path", row}},
           "INVALID_ARGUMENT", "sketch.pattern.path_spacing_zero"},
      });
}

TEST_F(BodyCopies, AMeshIsPatternedAndMirroredIntoNewMeshBodies) {
  ok("doc.new");
  const std::string scan = result_of("body.test_mesh", cube_mesh())["bodyId"];
  const json reply = ok("feature.pattern", {{"body", scan}, {"type", "rectangular"}, {"count", 3},
                                            {"direction", xyz(0, 1, 0)}, {"spacing", 15}});
  const json& copies = reply["result"];
  EXPECT_EQ(copies["representation"], "mesh");
  EXPECT_EQ(copies["triangles"], 24);
  EXPECT_EQ(copies["faceIds"], json::array());
  EXPECT_EQ(copies["name"], "Pattern2");
  expect_box(copies["boundingBox"], xyz(0, 15, 0), xyz(10, 40, 10));
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(last_step_label(), "Create Pattern2");

  const json image = result_of("feature.mirror", {{"body", scan}, {"plane", "XY"}, {"name", "Below"}});
  EXPECT_EQ(image["representation"], "mesh");
  EXPECT_EQ(image["triangles"], 12);
  EXPECT_EQ(image["name"], "Below");
  expect_box(image["boundingBox"], xyz(0, 0, -10), xyz(10, 10, 0));
  // Still a closed solid facing outward: its measured volume is positive.
  EXPECT_NEAR(volume(image["bodyId"]), 1000, 1e-6);
  expect_refusals("feature.mirror", {{"a mesh join", {{"body", scan}, {"plane", "XY"}, {"operation", "join"}},
                                      "INVALID_ARGUMENT", "sketch.mirror_mesh_cannot_combine",
                                      {{"id", scan}, {"operation", "join"}}, json::array({scan})}});
  expect_refusals("feature.pattern",
                  {{"a mesh along a path",
                    {{"body", scan}, {"type", "path"}, {"count", 2}, {"spacing", 1}, {"path", sketch_of({line(0, 0, 9, 0)})}},
                    "INVALID_ARGUMENT", "sketch.mesh_body_path_pattern", {{"body", scan}}, json::array({scan})}});
}

TEST_F(BodyCopies, TheArgumentsAreCheckedInOrderAndRefusalsChangeNothing) {
  EXPECT_EQ(error_of("feature.pattern", {{"body", "bd:1"}, {"type", "rectangular"}, {"count", 2}})["code"], "NO_DOCUMENT");
  ok("doc.new");
  box(10);
  const json rectangular = {{"body", "bd:1"}, {"type", "rectangular"}, {"count", 3}, {"direction", along_x(1)}, {"spacing", 20}};
  const auto with = [&](json changes, std::vector<std::string> dropped = {}) {
    if (changes.is_null()) changes = json::object();
    json args = rectangular;
    for (const std::string& key : dropped) args.erase(key);
    args.update(changes);
    return args;
  };
  const json circular = {{"body", "bd:1"}, {"type", "circular"}, {"count", 3}, {"axis", {{"direction", xyz(0, 0, 1)}}},
                         {"angle", 90}};
  const auto turned = [&](json changes) {
    json args = circular;
    args.update(changes);
    return args;
  };
  expect_refusals(
      "feature.pattern",
      {
          {"both operands", with({{"occurrence", "oc:1"}}), "INVALID_ARGUMENT", "sketch.both_body_occurrence_given",
           json::object()},
          {"no operand", with({}, {"body"}), "INVALID_ARGUMENT", "sketch.pattern_needs_something_repeat", json::object(),
           nullptr, "sketch.both_body_occurrence_given.hint"},
          {"a face for a body", with({{"body", "fc:1.0"}}), "INVALID_ARGUMENT", "id_text.not_body",
           {{"text", "fc:1.0"}}, json::array({"fc:1.0"})},
          {"no such body", with({{"body", "bd:9"}}), "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:9"}},
           json::array({"bd:9"})},
          {"a component for a placement", with({{"occurrence", "cp:1"}}, {"body"}), "INVALID_ARGUMENT",
           "sketch.component_placement_id", {{"occurrence", "cp:1"}}, json::array({"cp:1"})},
          {"no such placement", with({{"occurrence", "oc:4"}}, {"body"}), "UNKNOWN_ENTITY", "placement.not_found",
           {{"id", "oc:4"}}, json::array({"oc:4"})},
          {"a stray axis", with({{"axis", {{"direction", xyz(0, 0, 1)}}}, {"path", {"cu:1.0"}}}), "INVALID_ARGUMENT",
           "sketch.pattern_key_other_type", {{"stray", "axis"}, {"kind", "rectangular"}, {"arm", "rectangular"}}},
          {"orientation on a circle", turned({{"orientation", "fixed"}}), "INVALID_ARGUMENT",
           "sketch.pattern_key_other_type", {{"stray", "orientation"}, {"kind", "circular"}, {"arm", "circular"}}},
          {"no spacing", with({}, {"spacing"}), "INVALID_ARGUMENT", "sketch.pattern_needs_key",
           {{"missing", "spacing"}, {"kind", "rectangular"}, {"arm", "rectangular"}}},
          {"a path with no path", {{"body", "bd:1"}, {"type", "path"}, {"count", 2}}, "INVALID_ARGUMENT",
           "sketch.pattern_needs_key", {{"missing", "path"}, {"kind", "path"}, {"arm", "path"}}},
          {"a zero spacing", with({{"spacing", 0}}), "INVALID_ARGUMENT", "sketch.rectangular_pattern_spacing_zero"},
          {"a whole turn", turned({{"angle", -360}}), "INVALID_ARGUMENT", "sketch.circular_pattern_angle_whole"},
          {"no angle", turned({{"angle", 0}}), "INVALID_ARGUMENT", "sketch.circular_pattern_angle_whole"},
          {"a direction of no length", with({{"direction", xyz(0, 0, 0)}}), "INVALID_ARGUMENT",
           "sketch.pattern_direction_no_length", {{"circular", "no"}}},
          {"an axis of no length", turned({{"axis", {{"direction", xyz(1e-8, 0, 0)}}}}), "INVALID_ARGUMENT",
           "sketch.pattern_direction_no_length", {{"circular", "yes"}}},
          {"every copy skipped", with({{"count", 2}, {"skipInstances", {1}}}), "INVALID_ARGUMENT",
           "sketch.pattern_skip_every_copy"},
          {"targets with new_body", with({{"targets", {"bd:1"}}}), "INVALID_ARGUMENT",
           "sketch.targets_given_operation_new_body"},
          {"a name with a cut", with({{"operation", "cut"}, {"name", "Holes"}}), "INVALID_ARGUMENT",
           "sketch.name_given_operation_makes", {{"operation", "cut"}}},
          {"a body named twice", with({{"operation", "cut"}, {"targets", {"bd:1", "bd:1"}}}), "INVALID_ARGUMENT",
           "sketch.body_named_twice_targets", {{"text", "bd:1"}}, json::array({"bd:1"})},
          {"a target that is no body", with({{"operation", "cut"}, {"targets", {"sk:1"}}}), "INVALID_ARGUMENT",
           "id_text.not_body", {{"text", "sk:1"}}, json::array({"sk:1"}), "id_text.not_body.hint_sketch_2"},
          {"a missing target", with({{"operation", "cut"}, {"targets", {"bd:7"}}}), "UNKNOWN_ENTITY",
           "entity.unknown_body", {{"id", "bd:7"}}, json::array({"bd:7"}), "entity.unknown_body.hint_holds"},
      });
  // 359.999 degrees is no whole turn, and instances that coincide are made as asked.
  EXPECT_NEAR(volume(result_of("feature.pattern", turned({{"angle", 359.999}, {"count", 2}}))["bodyId"]), 1000, 1e-3);
  const json coinciding = result_of("feature.pattern", turned({{"count", 8}}));
  expect_box(coinciding["boundingBox"], xyz(-10, -10, 0), xyz(10, 10, 10));
}

TEST_F(BodyCopies, AMirrorImageIsANewBodyOrJoinsTheBodyItCameFrom) {
  ok("doc.new");
  box(10);
  const json reply = ok("feature.mirror", {{"body", "bd:1"}, {"plane", "YZ"}});
  const json& image = reply["result"];
  EXPECT_EQ(image["bodyId"], "bd:2");
  EXPECT_EQ(image["name"], "Mirror2");
  expect_box(image["boundingBox"], xyz(-10, 0, 0), xyz(0, 10, 10));
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(last_step_label(), "Create Mirror2");
  ok("doc.undo");

  // The YZ plane is the cube's own face: the image touches it, and a join makes one body of both.
  const json joined = ok("feature.mirror", {{"body", "bd:1"}, {"plane", "YZ"}, {"operation", "join"}});
  EXPECT_EQ(joined["result"]["bodyIds"], json::array({"bd:1"}));
  EXPECT_EQ(last_step_label(), "Join Box1");
  EXPECT_NEAR(volume("bd:1"), 2000, 1e-6);
  EXPECT_EQ(body_count(), 1u);
  ok("doc.undo");
  EXPECT_NEAR(volume("bd:1"), 1000, 1e-6);

  // A face of the cube in place of a base plane: its top, mirrored upward.
  const json up = result_of("feature.mirror", {{"body", "bd:1"}, {"face", face_facing("bd:1", 1)}});
  expect_box(up["boundingBox"], xyz(0, 0, 10), xyz(10, 10, 20));
  ok("doc.undo");

  const std::string drum = result_of("body.cylinder", {{"radius", 5}, {"height", 10}, {"origin", xyz(40, 0, 0)}})["bodyId"];
  std::string curved;
  for (int i = 0; i < 3 && curved.empty(); ++i) {
    const std::string face = "fc:" + drum.substr(3) + "." + std::to_string(i);
    const json measured = result_of("query.measure", {{"entities", {face}}})["entities"][0];
    if (!measured.contains("normal") || !measured["normal"].is_object()) curved = face;
  }
  expect_refusals(
      "feature.mirror",
      {
          {"a name with a join", {{"body", "bd:1"}, {"plane", "YZ"}, {"operation", "join"}, {"name", "Twin"}},
           "INVALID_ARGUMENT", "sketch.name_given_operation_makes", {{"operation", "join"}}},
          {"targets with new_body", {{"body", "bd:1"}, {"plane", "YZ"}, {"targets", {"bd:1"}}}, "INVALID_ARGUMENT",
           "sketch.targets_given_operation_new_body"},
          {"a curved face", {{"body", "bd:1"}, {"face", curved}}, "INVALID_ARGUMENT", "sketch.support_face_not_flat",
           nullptr, nullptr, "support_curved_face.mirror"},
          {"no plane", {{"body", "bd:1"}}, "INVALID_ARGUMENT", "sketch.support_none_given", nullptr, nullptr,
           "sketch.support_exactly_one.hint"},
          {"a sketch for a body", {{"body", "sk:1"}, {"plane", "YZ"}}, "INVALID_ARGUMENT", "sketch.body_id",
           {{"body", "sk:1"}}, json::array({"sk:1"})},
          {"no such body", {{"body", "bd:9"}, {"plane", "YZ"}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:9"}},
           json::array({"bd:9"})},
          {"a join meeting nothing", {{"body", drum}, {"plane", "XY"}, {"operation", "cut"}, {"targets", {"bd:1"}}},
           "NOTHING_TO_MEET", "sweep_operation.meets_nothing", {{"operation", "cut"}, {"shape", "mirror"}}},
      });
}

TEST_F(BodyCopies, CurvesAndEdgesJoinIntoOneWireInAnyOrder) {
  ok("doc.new");
  // A, B, C: three lines each drawn from the end of the one before.
  const json abc = sketch_of({line(0, 0, 10, 0), line(10, 0, 10, 10), line(10, 10, 0, 10)});
  const json reply = ok("body.composite_curve", {{"curves", {abc[2], abc[1], abc[0]}}});
  const json& wire = reply["result"];
  EXPECT_EQ(wire["wire"], true);
  EXPECT_EQ(wire["faceIds"], json::array());
  EXPECT_EQ(wire["edgeIds"].size(), 3u);
  EXPECT_EQ(wire["edgeIds"][0], wire["bodyId"].get<std::string>().replace(0, 3, "eg:") + ".0");
  EXPECT_EQ(wire["name"], "Composite_curve1");
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(last_step_label(), "Create Composite_curve1");
  EXPECT_NEAR(result_of("query.measure", {{"entities", {wire["bodyId"]}}})["totals"]["length"].get<double>(), 30, 1e-6);

  // A sketch line carrying on from a body's edge; deleting the line leaves the wire as it was.
  const std::string cube = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10},
                                                  {"origin", xyz(20, 0, 0)}})["bodyId"];
  const json onward = sketch_of({line(30, 0, 40, 0)});
  const std::string rim = edge_between(cube, xyz(20, 0, 0), xyz(30, 0, 0));
  const json mixed = result_of("body.composite_curve", {{"curves", {onward[0], rim}}, {"name", "Rail"}});
  EXPECT_EQ(mixed["edgeIds"].size(), 2u);
  EXPECT_EQ(mixed["name"], "Rail");
  ok("sketch.delete", {{"sketchId", "sk:2"}, {"curves", {onward[0]}}});
  EXPECT_NEAR(result_of("query.measure", {{"entities", {mixed["bodyId"]}}})["totals"]["length"].get<double>(), 20, 1e-6);
  EXPECT_EQ(result_of("body.composite_curve", {{"curves", {abc[1]}}, {"segments", 8}})["edgeIds"].size(), 1u);

  const json apart = sketch_of({line(0, -20, 10, -20), line(10.00001, -20, 20, -20),
                                {{"type", "circle"}, {"center", xy(50, 50)}, {"radius", 5}}});
  const json tee = sketch_of({line(0, 40, 10, 40), line(10, 40, 20, 40), line(10, 40, 10, 50)});
  expect_refusals(
      "body.composite_curve",
      {
          {"ends 1e-5 mm apart", {{"curves", {apart[0], apart[1]}}}, "INVALID_ARGUMENT", "sketch.chain_separate_pieces",
           {{"noun", "chain"}, {"owner", "composite_curve"}}, json::array({apart[0], apart[1]})},
          {"a circle with a line", {{"curves", {apart[0], apart[2]}}}, "INVALID_ARGUMENT",
           "sketch.composite_ring_with_others", {{"curve", apart[2]}, {"count", 1}}, json::array({apart[2]})},
          {"a fork", {{"curves", tee}}, "INVALID_ARGUMENT", "sketch.chain_branches"},
          {"a profile", {{"curves", {"pr:1.0"}}}, "INVALID_ARGUMENT", "sketch.profile_composite_curve_made",
           {{"text", "pr:1.0"}}, json::array({"pr:1.0"})},
          {"a body", {{"curves", {"bd:1"}}}, "INVALID_ARGUMENT", "sketch.sketch_curve_body_edge", {{"text", "bd:1"}},
           json::array({"bd:1"})},
          {"a curve twice", {{"curves", {abc[0], abc[1], abc[0]}}}, "INVALID_ARGUMENT", "sketch.curve_named_twice",
           {{"text", abc[0]}}, json::array({abc[0]})},
          {"an edge twice", {{"curves", {rim, rim}}}, "INVALID_ARGUMENT", "sketch.curve_named_twice", {{"text", rim}},
           json::array({rim})},
          {"a curve of no sketch", {{"curves", {"cu:9.0"}}}, "UNKNOWN_ENTITY"},
          {"a placement that is not there", {{"curves", {abc[0]}}, {"occurrence", "oc:3"}}, "UNKNOWN_ENTITY",
           "placement.not_found"},
      });
}

}  // namespace
}  // namespace kelvo
