// Construction planes on the real kelvo-core over its WebSocket: each construction's frame, the
// references a plane reports back, its refusals with their exact codes and texts, the preview that
// changes nothing, its event and undo, and a sketch drawn on the plane it made.
#include <gtest/gtest.h>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

class ConstructionPlanes : public CoreSession {
protected:
  void SetUp() override {
    start();
    ok("doc.new");
  }

  // A real run's result, after checking the one event that announces the plane.
  json made_plane(json args) {
    json reply = ok("construct.plane", std::move(args));
    const json& result = reply["result"];
    EXPECT_EQ(event_types(reply), std::vector<std::string>{"plane.changed"});
    EXPECT_EQ(reply["events"][0]["payload"]["planeId"], result["planeId"]);
    return result;
  }

  // A sketch holding the given points, in order, as cu:<n>.0, cu:<n>.1, ...
  std::string sketch_with_points(json support, const std::vector<std::pair<double, double>>& points) {
    const std::string sketch = result_of("sketch.new", std::move(support))["sketchId"];
    json curves = json::array();
    for (const auto& [x, y] : points) curves.push_back({{"type", "point"}, {"start", {{"x", x}, {"y", y}}}});
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", std::move(curves)}});
    return sketch;
  }
};

void expect_xyz(const json& point, double x, double y, double z) {
  EXPECT_NEAR(point["x"].get<double>(), x, 1e-9) << point;
  EXPECT_NEAR(point["y"].get<double>(), y, 1e-9) << point;
  EXPECT_NEAR(point["z"].get<double>(), z, 1e-9) << point;
}

// origin, then X, Y and normal as three (x, y, z) rows.
void expect_frame(const json& frame, std::array<double, 3> origin, std::array<double, 3> x, std::array<double, 3> y,
                  std::array<double, 3> normal) {
  SCOPED_TRACE(frame.dump());
  expect_xyz(frame["origin"], origin[0], origin[1], origin[2]);
  expect_xyz(frame["xAxis"], x[0], x[1], x[2]);
  expect_xyz(frame["yAxis"], y[0], y[1], y[2]);
  expect_xyz(frame["normal"], normal[0], normal[1], normal[2]);
}

constexpr std::array<double, 3> kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

TEST_F(ConstructionPlanes, AnOffsetPlaneIsStoredReportedUndoneAndSketchedOn) {
  const json plane = made_plane({{"type", "offset"}, {"plane", "XY"}, {"distance", 25}});
  EXPECT_EQ(plane["planeId"], "pl:1");
  EXPECT_EQ(plane["name"], "Plane1");
  EXPECT_EQ(plane["type"], "offset");
  EXPECT_EQ(plane["distance"], 25);
  expect_frame(plane["frame"], {0, 0, 25}, kX, kY, kZ);
  EXPECT_EQ(plane["base"], json({{"plane", "XY"}}));
  EXPECT_FALSE(plane.contains("bases"));
  EXPECT_FALSE(plane.contains("baseIssues"));
  for (const char* empty : {"angle", "edge", "cylinder", "point", "normal", "points", "baseIssue", "edgeIssue",
                            "cylinderIssue", "normalIssue", "pointIssues", "curve", "fraction", "curveIssue"}) {
    EXPECT_TRUE(plane.at(empty).is_null()) << empty;
  }

  // query.plane answers the same description, with the plane's display state.
  json queried = result_of("query.plane", {{"planeId", "pl:1"}});
  EXPECT_EQ(queried["visible"], true);
  EXPECT_EQ(queried["units"], "mm");
  queried.erase("visible");
  queried.erase("units");
  EXPECT_EQ(queried, plane);

  const json sketch = result_of("sketch.new", {{"constructionPlane", "pl:1"}});
  EXPECT_EQ(sketch["constructionPlane"], "pl:1");
  expect_frame(sketch["frame"], {0, 0, 25}, kX, kY, kZ);

  result_of("doc.undo");  // the sketch
  result_of("doc.undo");  // the plane
  EXPECT_EQ(error_of("query.plane", {{"planeId", "pl:1"}})["messageId"], "entity.unknown_construction_plane");
}

TEST_F(ConstructionPlanes, EachConstructionPutsItsFrameWhereItBelongs) {
  made_plane({{"type", "offset"}, {"plane", "XY"}, {"distance", 10}});  // pl:1, the second midplane base
  ok("body.cylinder", {{"radius", 5}, {"height", 20}, {"origin", {{"x", 10}, {"y", 0}, {"z", 0}}}});
  // fc:2.2 lies at y = 5 against the cylinder, its normal towards the axis.
  ok("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}, {"origin", {{"x", 0}, {"y", 5}, {"z", 0}}}});
  const std::string points = sketch_with_points({{"plane", "XY"}}, {{0, 0}, {10, 0}, {0, 10}, {20, 0}});
  ASSERT_EQ(points, "sk:1");
  struct Case {
    std::string name;
    json args;
    std::array<double, 3> origin, x, y, normal;
  };
  const std::vector<Case> cases = {
      {"offset along the XZ normal", {{"type", "offset"}, {"plane", "XZ"}, {"distance", 10}}, {0, -10, 0}, kX, kZ,
       {0, -1, 0}},
      {"offset against the normal", {{"type", "offset"}, {"plane", "XY"}, {"distance", -5}}, {0, 0, -5}, kX, kY, kZ},
      {"offset from a construction plane",
       {{"type", "offset"}, {"constructionPlane", "pl:1"}, {"distance", 5}}, {0, 0, 15}, kX, kY, kZ},
      {"midplane", {{"type", "midplane"}, {"bases", {{{"plane", "XY"}}, {{"constructionPlane", "pl:1"}}}}},
       {0, 0, 5}, kX, kY, kZ},
      {"midplane, entries swapped, a stray plane ignored",
       {{"type", "midplane"}, {"plane", "YZ"}, {"bases", {{{"constructionPlane", "pl:1"}}, {{"plane", "XY"}}}}},
       {0, 0, 5}, kX, kY, kZ},
      {"tangent, angle omitted", {{"type", "tangent"}, {"plane", "XZ"}, {"cylinder", "fc:1.2"}}, {0, -5, 0}, kX, kZ,
       {0, -1, 0}},
      {"tangent swung 90", {{"type", "tangent"}, {"plane", "XZ"}, {"cylinder", "fc:1.2"}, {"angle", 90}},
       {15, -10, 0}, kY, kZ, kX},
      {"tangent from a base touching it, on the far side",
       {{"type", "tangent"}, {"face", "fc:2.2"}, {"cylinder", "fc:1.2"}}, {0, -5, 0}, kX, kZ, {0, -1, 0}},
      {"three points", {{"type", "three_point"}, {"points", {"cu:1.0", "cu:1.1", "cu:1.2"}}}, {0, 0, 0}, kX, kY, kZ},
      {"three points, last two swapped", {{"type", "three_point"}, {"points", {"cu:1.0", "cu:1.2", "cu:1.1"}}},
       {0, 0, 0}, kY, kX, {0, 0, -1}},
      {"coordinates", {{"type", "coordinates"}, {"origin", {{"x", 0}, {"y", 0}, {"z", 10}}},
                       {"direction", {{"x", 0}, {"y", 0}, {"z", 2}}}},
       {0, 0, 10}, kX, kY, kZ},
      {"coordinates facing X", {{"type", "coordinates"}, {"origin", {{"x", 1}, {"y", 2}, {"z", 3}}},
                                {"direction", {{"x", 1}, {"y", 0}, {"z", 0}}}},
       {1, 2, 3}, kY, kZ, kX},
      {"coordinates, a short but real direction",
       {{"type", "coordinates"}, {"origin", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"direction", {{"x", 0}, {"y", 0}, {"z", 1e-6}}}},
       {0, 0, 0}, kX, kY, kZ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A preview answers the frame a real run stores, and takes no plane number.
    json preview_args = c.args;
    preview_args["preview"] = true;
    const json preview_reply = ok("construct.plane", preview_args);
    EXPECT_FALSE(preview_reply.contains("events"));
    const json& preview = preview_reply["result"];
    EXPECT_TRUE(preview["planeId"].is_null());
    EXPECT_TRUE(preview["name"].is_null());
    const json made = made_plane(c.args);
    expect_frame(made["frame"], c.origin, c.x, c.y, c.normal);
    EXPECT_EQ(preview["frame"], made["frame"]);
  }
  EXPECT_EQ(result_of("query.tree", {{"depth", 2}}).dump().find("pl:15"), std::string::npos);
  EXPECT_EQ(error_of("query.plane", {{"planeId", "pl:15"}})["messageId"], "entity.unknown_construction_plane");
  EXPECT_EQ(result_of("query.plane", {{"planeId", "pl:14"}})["name"], "Plane14");
}

TEST_F(ConstructionPlanes, APlaneReportsWhatItWasBuiltFrom) {
  made_plane({{"type", "offset"}, {"plane", "XY"}, {"distance", 10}});
  ok("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  sketch_with_points({{"plane", "XY"}}, {{3, 4}, {8, 1}});

  const json midplane = made_plane({{"type", "midplane"}, {"bases", {{{"plane", "XY"}}, {{"constructionPlane", "pl:1"}}}},
                                    {"name", "Middle"}});
  EXPECT_EQ(midplane["name"], "Middle");
  EXPECT_EQ(midplane["bases"], json::parse(R"([{"plane": "XY"}, {"constructionPlane": "pl:1"}])"));
  EXPECT_EQ(midplane["baseIssues"], json::parse("[null, null]"));
  EXPECT_FALSE(midplane.contains("base"));

  const json on_face = made_plane({{"type", "offset"}, {"face", "fc:1.5"}, {"distance", 1}, {"name", ""}});
  EXPECT_EQ(on_face["name"], "Plane3");
  EXPECT_EQ(on_face["base"], json({{"face", "fc:1.5"}}));
  EXPECT_TRUE(on_face["baseIssue"].is_null());

  const json corner = result_of("query.vertices", {{"bodyId", "bd:1"}})["vertices"][7];
  const json three = made_plane({{"type", "three_point"}, {"points", {corner["id"], "cu:1.0", "cu:1.1"}}});
  EXPECT_EQ(three["points"], json::array({corner["id"], "cu:1.0", "cu:1.1"}));
  EXPECT_EQ(three["bases"], json::array());
  EXPECT_EQ(three["baseIssues"], json::array());
  EXPECT_EQ(three["pointIssues"], json::parse("[null, null, null]"));
  expect_xyz(three["frame"]["origin"], corner["position"]["x"], corner["position"]["y"], corner["position"]["z"]);

  const json numbers = made_plane({{"type", "coordinates"}, {"origin", {{"x", 0}, {"y", 0}, {"z", 0}}},
                                   {"direction", {{"x", 0}, {"y", 0}, {"z", 1}}}});
  EXPECT_EQ(numbers["bases"], json::array());
  EXPECT_TRUE(numbers["points"].is_null());
  EXPECT_FALSE(numbers.contains("origin"));

  const json base = result_of("query.plane", {{"planeId", "dp:2"}});
  EXPECT_EQ(base, json::parse(R"({
      "planeId": "dp:2", "name": "XZ", "type": "origin", "distance": null, "angle": null, "edge": null,
      "cylinder": null, "point": null, "normal": null,
      "frame": {"origin": {"x": 0.0, "y": 0.0, "z": 0.0}, "xAxis": {"x": 1.0, "y": 0.0, "z": 0.0},
                "yAxis": {"x": 0.0, "y": 0.0, "z": 1.0}, "normal": {"x": 0.0, "y": -1.0, "z": 0.0}},
      "visible": false, "base": {}, "baseIssue": null, "edgeIssue": null, "cylinderIssue": null,
      "normalIssue": null, "curve": null, "fraction": null, "curveIssue": null, "units": "mm"})"));
}

TEST_F(ConstructionPlanes, QueryPlaneRefusesWhatNamesNoPlane) {
  struct Case {
    std::string id, message_id, message;
  };
  const std::vector<Case> cases = {
      {"dp:4", "sketch.base_plane", "There is no base plane dp:4."},
      {"pl:9", "entity.unknown_construction_plane", "No construction plane pl:9 exists in this document."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const json error = error_of("query.plane", {{"planeId", c.id}});
    EXPECT_EQ(error["code"], "UNKNOWN_ENTITY");
    EXPECT_EQ(error["messageId"], c.message_id);
    EXPECT_EQ(error["message"], c.message);
    EXPECT_EQ(error["entities"], json::array({c.id}));
  }
}

TEST_F(ConstructionPlanes, BadArgumentsAreRefusedAndTakeNoNumber) {
  ok("body.cylinder", {{"radius", 5}, {"height", 20}, {"origin", {{"x", 10}, {"y", 0}, {"z", 0}}}});
  ok("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}, {"origin", {{"x", 0}, {"y", -15}, {"z", 0}}}});
  sketch_with_points({{"plane", "XY"}}, {{0, 0}, {10, 0}, {20, 0}});
  sketch_with_points({{"plane", "XY"}}, {{0, 0}});
  ok("sketch.draw", {{"sketchId", "sk:1"}, {"curves", {{{"type", "line"}, {"start", {{"x", 0}, {"y", 0}}},
                                                         {"end", {{"x", 5}, {"y", 5}}}}}}});
  const json xyz = {{"x", 0}, {"y", 0}, {"z", 1}};
  struct Case {
    json args;
    std::string message_id, message;
    std::vector<std::string> entities;
  };
  const std::vector<Case> cases = {
      // Arguments that belong to another construction, checked before the construction's own.
      {{{"type", "offset"}, {"points", {"a", "b", "c"}}},
       "sketch.plane_key_three_point",
       "`points` belongs to type three_point, and type offset was asked for."},
      {{{"type", "angle"}, {"point", "cu:1.0"}, {"normal", "eg:1.0"}},
       "sketch.plane_key_point_normal",
       "`point` belongs to type point_normal, and type angle was asked for."},
      {{{"type", "midplane"}, {"direction", xyz}},
       "sketch.plane_key_coordinates",
       "`direction` belongs to type coordinates, and type midplane was asked for."},
      {{{"type", "coordinates"}, {"fraction", 0.5}},
       "sketch.plane_key_along_curve",
       "`fraction` belongs to type along_curve, and type coordinates was asked for."},
      // offset
      {{{"type", "offset"}, {"plane", "XY"}, {"bases", {{{"plane", "XY"}}, {{"plane", "XZ"}}}}},
       "sketch.offset_plane_measured_from",
       "An offset plane is measured from one base, and a bases list was given."},
      {{{"type", "offset"}, {"plane", "XY"}, {"edge", "eg:1.0"}},
       "sketch.offset_plane_measured_millimetres",
       "An offset plane is measured in millimetres, and an angled plane's arguments were given."},
      {{{"type", "offset"}, {"plane", "XY"}, {"cylinder", "fc:1.2"}},
       "sketch.offset_plane_measured_millimetres_2",
       "An offset plane is measured in millimetres, and a cylinder to touch was given."},
      {{{"type", "offset"}, {"distance", 5}},
       "sketch.support_none_given",
       "A construction plane needs something to sit on, and none was given."},
      {{{"type", "offset"}, {"face", "fc:1.2"}, {"distance", 5}},
       "sketch.support_face_not_flat",
       "Face fc:1.2 is a cylinder.",
       {"fc:1.2"}},
      {{{"type", "offset"}, {"plane", "XY"}},
       "sketch.offset_plane_needs_distance",
       "An offset plane needs a distance, and none was given."},
      {{{"type", "offset"}, {"plane", "XY"}, {"distance", 0}},
       "sketch.offset_mm_would_put",
       "An offset of 0 mm would put the plane on top of its base."},
      {{{"type", "offset"}, {"plane", "XY"}, {"distance", -0.0}},
       "sketch.offset_mm_would_put",
       "An offset of 0 mm would put the plane on top of its base."},
      // midplane
      {{{"type", "midplane"}, {"distance", 5}},
       "sketch.midplane_offset_distance_given",
       "A midplane is not offset by a distance, and one was given."},
      {{{"type", "midplane"}, {"angle", 5}},
       "sketch.midplane_swung_about_edge",
       "A midplane is not swung about an edge, and an angled plane's arguments were given."},
      {{{"type", "midplane"}, {"cylinder", "fc:1.2"}},
       "sketch.midplane_sits_between_two",
       "A midplane sits between two planes, and a cylinder to touch was given."},
      {{{"type", "midplane"}, {"plane", "XY"}},
       "sketch.midplane_needs_two_planes",
       "A midplane needs two planes to sit between, and none were given."},
      {{{"type", "midplane"}, {"bases", {{{"plane", "XY"}}, {{"plane", "XY"}, {"face", "fc:2.0"}}}}},
       "sketch.support_more_than_one",
       "Each entry in bases sits on exactly one thing, and more than one was given."},
      {{{"type", "midplane"}, {"bases", {{{"plane", "XY"}}, {{"constructionPlane", "pl:7"}}}}},
       "entity.unknown_construction_plane",
       "No construction plane pl:7 exists in this document.",
       {"pl:7"}},
      {{{"type", "midplane"}, {"bases", {{{"plane", "XY"}}, {{"plane", "XZ"}}}}},
       "sketch.midplane_needs_two_parallel",
       "A midplane needs two parallel planes, and those two meet at an angle."},
      {{{"type", "midplane"}, {"bases", {{{"plane", "XY"}}, {{"plane", "XY"}}}}},
       "sketch.those_two_bases_same",
       "Those two bases are the same plane, so the plane midway between them is that plane."},
      // tangent
      {{{"type", "tangent"}, {"distance", 5}},
       "sketch.tangent_plane_placed_cylinder",
       "A tangent plane is placed by the cylinder it touches, and a distance was given."},
      {{{"type", "tangent"}, {"bases", {{{"plane", "XY"}}, {{"plane", "XZ"}}}}},
       "sketch.tangent_plane_swung_from",
       "A tangent plane is swung from one base, and a bases list was given."},
      {{{"type", "tangent"}, {"edge", "eg:1.0"}},
       "sketch.tangent_plane_swings_about",
       "A tangent plane swings about a cylinder's own axis, and an edge was given."},
      {{{"type", "tangent"}, {"plane", "XZ"}},
       "sketch.tangent_plane_needs_cylinder",
       "A tangent plane needs a cylinder to touch, and none was given."},
      {{{"type", "tangent"}, {"plane", "XZ"}, {"cylinder", "fc:1.1"}},
       "sketch.tangent_plane_face_not_cylinder",
       "Face fc:1.1 is a plane.",
       {"fc:1.1"}},
      // The cylinder's own end cap is square to its axis.
      {{{"type", "tangent"}, {"face", "fc:1.1"}, {"cylinder", "fc:1.2"}},
       "sketch.face_axis_crosses_plane",
       "Face fc:1.2's axis crosses the plane it would swing from, so there is no tangent plane parallel to that base.",
       {"fc:1.2"}},
      // The box's side face at y = 5 touches the cylinder, its normal pointing away from the axis.
      {{{"type", "tangent"}, {"face", "fc:2.3"}, {"cylinder", "fc:1.2"}},
       "sketch.base_already_tangent_plane",
       "That base is already tangent to fc:1.2 there, so the plane would sit on top of it.",
       {"fc:1.2"}},
      // three_point
      {{{"type", "three_point"}, {"distance", 5}},
       "sketch.three_point_plane_placed_points",
       "A three_point plane is placed by the points it passes through, and a distance was given."},
      {{{"type", "three_point"}, {"angle", 5}},
       "sketch.three_point_plane_swung_angle",
       "A three_point plane is not swung by an angle, and one was given."},
      {{{"type", "three_point"}, {"cylinder", "fc:1.2"}},
       "sketch.three_point_plane_fixed_three",
       "A three_point plane is fixed by its three points, and `cylinder` was given."},
      {{{"type", "three_point"}, {"face", "fc:1.0"}},
       "sketch.three_point_plane_built_from",
       "A three_point plane is built from three points, and a base was given."},
      {{{"type", "three_point"}},
       "sketch.three_point_plane_needs_three",
       "A three_point plane needs three points to pass through, and none were given."},
      {{{"type", "three_point"}, {"points", {"cu:1.0", "cu:1.1", "cu:1.0"}}},
       "sketch.plane_point_named_twice",
       "points names cu:1.0 twice, and a plane needs three different points.",
       {"cu:1.0"}},
      {{{"type", "three_point"}, {"points", {"cu:1.0", "eg:1.0", "cu:1.1"}}},
       "sketch.point",
       "\"eg:1.0\" is not a point.",
       {"eg:1.0"}},
      {{{"type", "three_point"}, {"points", {"cu:1.0", "cu:1.1", "cu:1.3"}}},
       "sketch.plane_needs_point",
       "Curve cu:1.3 is a line, and a plane stands on a point.",
       {"cu:1.3"}},
      {{{"type", "three_point"}, {"points", {"cu:1.0", "cu:1.1", "cu:2.0"}}},
       "sketch.two_those_three_points",
       "Two of those three points are in the same place, so they span no plane.",
       {"cu:1.0", "cu:1.1", "cu:2.0"}},
      {{{"type", "three_point"}, {"points", {"cu:1.0", "cu:1.1", "cu:1.2"}}},
       "sketch.those_three_points_lie",
       "Those three points lie on one straight line, so infinitely many planes pass through them.",
       {"cu:1.0", "cu:1.1", "cu:1.2"}},
      // coordinates
      {{{"type", "coordinates"}, {"distance", 5}},
       "sketch.coordinates_plane_placed_numbers",
       "A coordinates plane is placed by the numbers it is given, and a distance was given."},
      {{{"type", "coordinates"}, {"angle", 5}},
       "sketch.coordinates_plane_swung_angle",
       "A coordinates plane is not swung by an angle, and one was given."},
      {{{"type", "coordinates"}, {"edge", "eg:1.0"}},
       "sketch.coordinates_plane_faces_direction",
       "A coordinates plane faces `direction`, and `edge` was given."},
      {{{"type", "coordinates"}, {"plane", "XY"}},
       "sketch.coordinates_plane_built_from",
       "A coordinates plane is built from numbers, and a base was given."},
      {{{"type", "coordinates"}, {"direction", xyz}},
       "sketch.coordinates_plane_needs_point",
       "A coordinates plane needs a point to pass through, and none was given."},
      {{{"type", "coordinates"}, {"origin", xyz}},
       "sketch.coordinates_plane_needs_direction",
       "A coordinates plane needs a direction to face, and none was given."},
      {{{"type", "coordinates"}, {"origin", xyz}, {"direction", {{"x", 0}, {"y", 0}, {"z", 0}}}},
       "sketch.direction_sent_length",
       "The direction sent has no length."},
      {{{"type", "coordinates"}, {"origin", xyz}, {"direction", {{"x", 0}, {"y", 0}, {"z", 1e-8}}}},
       "sketch.direction_sent_length",
       "The direction sent has no length."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    for (const bool preview : {false, true}) {
      json args = c.args;
      if (preview) args["preview"] = true;
      const json error = error_of("construct.plane", args);
      EXPECT_EQ(error["messageId"], c.message_id);
      EXPECT_EQ(error["message"], c.message);
      EXPECT_EQ(error.value("entities", json::array()).get<std::vector<std::string>>(), c.entities);
    }
  }
  const json first = made_plane({{"type", "offset"}, {"plane", "XY"}, {"distance", 1}});
  EXPECT_EQ(first["planeId"], "pl:1");
}

TEST_F(ConstructionPlanes, WithNoDocumentOpenNothingIsMade) {
  ok("doc.close", {{"document", "doc:1"}});
  EXPECT_EQ(error_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 1}})["code"], "NO_DOCUMENT");
  EXPECT_EQ(error_of("query.plane", {{"planeId", "dp:1"}})["code"], "NO_DOCUMENT");
}

}  // namespace
}  // namespace kelvo
