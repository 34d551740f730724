// Construction planes on the real kelvo-core over its WebSocket: each construction's frame, the
// references a plane reports back, its refusals with their exact codes and texts, the preview that
// changes nothing, its event and undo, and a sketch drawn on the plane it made.
#include <gtest/gtest.h>

#include <cmath>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Each test starts with an empty document, doc:1, so the first plane made is pl:1, the first body
// bd:1 and the first sketch sk:1. Tests spell these ids out, and adding a command in the middle of
// one can shift the numbers after it.
class ConstructionPlanes : public CoreSession {
protected:
  void SetUp() override {
    start();
    ok("doc.new");
  }

  // A real run's result, after checking the one event that announces the plane.
  json made_plane(json args) {
    // For real runs only: a preview sends no event, so the tests send previews through ok or
    // result_of instead.
    json reply = ok("construct.plane", std::move(args));
    const json& result = reply["result"];
    EXPECT_EQ(event_types(reply), std::vector<std::string>{"plane.changed"});
    EXPECT_EQ(reply["events"][0]["payload"]["planeId"], result["planeId"]);
    // `result` refers into the local reply; returning json by value copies it out before the reply
    // is gone.
    return result;
  }

  // A sketch holding the given points, in order, as cu:<n>.0, cu:<n>.1, ...
  std::string sketch_with_points(json support, const std::vector<std::pair<double, double>>& points) {
    // The sketch is new, so its first curve is number 0. Curves drawn into it later go on
    // counting: after four points, a line is cu:1.4.
    const std::string sketch = result_of("sketch.new", std::move(support))["sketchId"];
    json curves = json::array();
    for (const auto& [x, y] : points) curves.push_back({{"type", "point"}, {"start", {{"x", x}, {"y", y}}}});
    // The points go in one draw command, so a point's place in the list is its number.
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", std::move(curves)}});
    return sketch;
  }

  // The id of the straight edge of `body` whose polyline runs from `from` to `to`, in that order.
  std::string edge_running(const std::string& body, std::array<double, 3> from, std::array<double, 3> to) {
    const json edges = result_of("query.edges", {{"bodyId", body}})["edges"];
    for (const json& edge : edges) {
      // A flat list of x, y, z triples along the edge, first point to last.
      const std::vector<double> p = edge["points"];
      // Fewer than two points cannot be matched. The check also protects the next line, where an
      // unsigned size below 3 would wrap round to a huge index.
      if (p.size() < 6) continue;
      const std::size_t last = p.size() - 3;
      bool same = true;
      for (std::size_t i = 0; i < 3; ++i) {
        // Start is held against start and end against end, so an edge stored the other way round
        // is no match. Direction matters because a plane swings about an edge, or faces along it,
        // by the way that edge runs.
        same = same && std::abs(p[i] - from[i]) < 1e-9 && std::abs(p[last + i] - to[i]) < 1e-9;
      }
      if (same) return edge["id"];
    }
    ADD_FAILURE() << "no edge runs that way in " << edges;
    return {};
  }

  // The id of the box corner at that place.
  std::string corner_at(std::array<double, 3> at) {
    // Searches bd:1 alone, so the box has to be the first body of the test.
    const json corners = result_of("query.vertices", {{"bodyId", "bd:1"}})["vertices"];
    for (const json& corner : corners) {
      const json& p = corner["position"];
      // The sum of the three differences is near zero only when each of them is, so one comparison
      // covers all coordinates.
      if (std::abs(p["x"].get<double>() - at[0]) + std::abs(p["y"].get<double>() - at[1]) +
              std::abs(p["z"].get<double>() - at[2]) < 1e-9) {
        return corner["id"];
      }
    }
    ADD_FAILURE() << "no corner there";
    return {};
  }
};

// The checks are not fatal, so a wrong point reports each of its wrong coordinates. Comparing
// within 1e-9 also spares the tables from caring about rounding in turned axes.
void expect_xyz(const json& point, double x, double y, double z) {
  EXPECT_NEAR(point["x"].get<double>(), x, 1e-9) << point;
  EXPECT_NEAR(point["y"].get<double>(), y, 1e-9) << point;
  EXPECT_NEAR(point["z"].get<double>(), z, 1e-9) << point;
}

// origin, then X, Y and normal as three (x, y, z) rows.
void expect_frame(const json& frame, std::array<double, 3> origin, std::array<double, 3> x, std::array<double, 3> y,
                  std::array<double, 3> normal) {
  // Adds the whole frame to the message of any check that fails below, since a lone coordinate
  // does not say which axis it belongs to.
  SCOPED_TRACE(frame.dump());
  expect_xyz(frame["origin"], origin[0], origin[1], origin[2]);
  expect_xyz(frame["xAxis"], x[0], x[1], x[2]);
  expect_xyz(frame["yAxis"], y[0], y[1], y[2]);
  expect_xyz(frame["normal"], normal[0], normal[1], normal[2]);
}

// The world axes, used to spell out expected frames. X cross Y must give the normal, so an X of kX
// with a Y of kZ goes with a normal of -Y, and kY with kZ goes with kX.
constexpr std::array<double, 3> kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

// Takes one plane the whole way: made, described again by its own query, sketched on, and removed
// by undo.
TEST_F(ConstructionPlanes, AnOffsetPlaneIsStoredReportedUndoneAndSketchedOn) {
  const json plane = made_plane({{"type", "offset"}, {"plane", "XY"}, {"distance", 25}});
  EXPECT_EQ(plane["planeId"], "pl:1");
  EXPECT_EQ(plane["name"], "Plane1");
  EXPECT_EQ(plane["type"], "offset");
  EXPECT_EQ(plane["distance"], 25);
  expect_frame(plane["frame"], {0, 0, 25}, kX, kY, kZ);
  // The base comes back under the key it was sent with, here `plane`.
  EXPECT_EQ(plane["base"], json({{"plane", "XY"}}));
  // A plane measured from one base answers base and baseIssue. The list forms, bases and
  // baseIssues, go with kinds built from two bases or from none, and are left out here.
  EXPECT_FALSE(plane.contains("bases"));
  EXPECT_FALSE(plane.contains("baseIssues"));
  // at() throws on a missing key, so each of these must be present and null, not simply absent.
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
  // Display state aside, the stored plane must match the creation reply in every member.
  EXPECT_EQ(queried, plane);

  // The sketch records which plane it stands on and takes over that plane's frame, so drawing
  // happens at z = 25.
  const json sketch = result_of("sketch.new", {{"constructionPlane", "pl:1"}});
  EXPECT_EQ(sketch["constructionPlane"], "pl:1");
  expect_frame(sketch["frame"], {0, 0, 25}, kX, kY, kZ);

  // Undo takes the newest step first, and the sketch and the plane are one step each, so two calls
  // are needed to reach the plane.
  result_of("doc.undo");  // the sketch
  result_of("doc.undo");  // the plane
  EXPECT_EQ(error_of("query.plane", {{"planeId", "pl:1"}})["messageId"], "entity.unknown_construction_plane");
}

// Each row is built as a preview and then for real, and both must give the same frame. The rows
// share one setting: pl:1 at z = 10, a cylinder of radius 5 about x = 10, and a box with a face
// touching that cylinder at y = 5.
TEST_F(ConstructionPlanes, EachConstructionPutsItsFrameWhereItBelongs) {
  made_plane({{"type", "offset"}, {"plane", "XY"}, {"distance", 10}});  // pl:1, the second midplane base
  ok("body.cylinder", {{"radius", 5}, {"height", 20}, {"origin", {{"x", 10}, {"y", 0}, {"z", 0}}}});
  // fc:2.2 lies at y = 5 against the cylinder, its normal towards the axis.
  ok("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}, {"origin", {{"x", 0}, {"y", 5}, {"z", 0}}}});
  // cu:1.0 is the origin, cu:1.1 lies along +X and cu:1.2 along +Y; the three-point rows use these
  // three.
  const std::string points = sketch_with_points({{"plane", "XY"}}, {{0, 0}, {10, 0}, {0, 10}, {20, 0}});
  // The rows name the points as cu:1.n, so the sketch must be number 1 for them to mean anything.
  ASSERT_EQ(points, "sk:1");
  struct Case {
    std::string name;
    json args;
    // Trace of the tangent row swung 90: at angle 0 the plane's origin is (0, -5, 0), which is
    // (-10, -5) seen from the axis at x = 10. A quarter turn about Z makes that (5, -10), so the
    // origin lands at (15, -10, 0), while the normal turns from -Y to +X.
    std::array<double, 3> origin, x, y, normal;
  };
  // XZ faces -Y, so an offset of 10 lands at y = -10. An offset from pl:1 adds up, 10 + 5 = 15.
  // Midplanes take the mean of 0 and 10, whichever base comes first. The face at y = 5 looks
  // towards the axis, so its tangent plane comes out on the far side, at y = -5. Three points put
  // the origin on the first and X towards the second; swapping the last two turns the normal over.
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
    // The preview comes before the real call, so its frame cannot have been read from a plane
    // already stored.
    preview_args["preview"] = true;
    const json preview_reply = ok("construct.plane", preview_args);
    // Stricter than an empty list: the key itself must be missing.
    EXPECT_FALSE(preview_reply.contains("events"));
    const json& preview = preview_reply["result"];
    EXPECT_TRUE(preview["planeId"].is_null());
    EXPECT_TRUE(preview["name"].is_null());
    const json made = made_plane(c.args);
    expect_frame(made["frame"], c.origin, c.x, c.y, c.normal);
    // Compared exactly and not within a tolerance, so both runs must arrive at the same numbers.
    EXPECT_EQ(preview["frame"], made["frame"]);
  }
  // Thirteen rows after pl:1 end at pl:14. Had the previews taken numbers, the count would have
  // gone past that, so pl:15 must be unknown to the tree and to the query alike.
  EXPECT_EQ(result_of("query.tree", {{"depth", 2}}).dump().find("pl:15"), std::string::npos);
  EXPECT_EQ(error_of("query.plane", {{"planeId", "pl:15"}})["messageId"], "entity.unknown_construction_plane");
  EXPECT_EQ(result_of("query.plane", {{"planeId", "pl:14"}})["name"], "Plane14");
}

// Planes that lean on real edges and on sketch curves. The first table gives their frames, the
// queries after it what each plane records, and the second table the arguments that angle,
// point_normal and along_curve refuse.
TEST_F(ConstructionPlanes, EdgesAndCurvesSwingAimAndPlacePlanes) {
  ok("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  // cu:1.0 at (3, 4). The line drawn next becomes cu:1.1 and runs from (0, 0) to (10, 0).
  sketch_with_points({{"plane", "XY"}}, {{3, 4}});
  ok("sketch.draw", {{"sketchId", "sk:1"}, {"curves", {{{"type", "line"}, {"start", {{"x", 0}, {"y", 0}}},
                                                         {"end", {{"x", 10}, {"y", 0}}}}}}});
  // Along +X in XY, and along +X 30 above it; a vertical edge either way up.
  std::string along_x = edge_running("bd:1", {0, 0, 0}, {10, 0, 0});
  if (along_x.empty()) along_x = edge_running("bd:1", {10, 0, 0}, {0, 0, 0});
  const double sense = edge_running("bd:1", {0, 0, 0}, {10, 0, 0}) == along_x ? 1.0 : -1.0;
  std::string above = edge_running("bd:1", {0, 0, 30}, {10, 0, 30});
  if (above.empty()) above = edge_running("bd:1", {10, 0, 30}, {0, 0, 30});
  std::string upright = edge_running("bd:1", {0, 0, 0}, {0, 0, 30});
  const double up = upright.empty() ? -1.0 : 1.0;
  if (upright.empty()) upright = edge_running("bd:1", {0, 0, 30}, {0, 0, 0});
  ASSERT_FALSE(along_x.empty() || above.empty() || upright.empty());

  struct Case {
    std::string name;
    json args;
    std::array<double, 3> origin, x, y, normal;
  };
  // About an edge along +X, a quarter turn takes Y to Z and Z to -Y; along -X both signs flip,
  // which is what `sense` carries. `up` does the same for the normal taken from the upright edge.
  // Angle 0 is allowed for the edge at z = 30, because the plane passes through that edge and so
  // stands 30 above its base instead of on it.
  const std::vector<Case> cases = {
      // Swung a right-hand quarter turn about the edge's own direction.
      {"angle 90 about an edge in the base", {{"type", "angle"}, {"plane", "XY"}, {"edge", along_x}, {"angle", 90}},
       {0, 0, 0}, kX, {0, 0, sense}, {0, -sense, 0}},
      {"angle 0 about an edge above the base", {{"type", "angle"}, {"plane", "XY"}, {"edge", above}, {"angle", 0}},
       {0, 0, 30}, kX, kY, kZ},
      {"point and normal", {{"type", "point_normal"}, {"point", "cu:1.0"}, {"normal", upright}}, {3, 4, 0},
       {up, 0, 0}, kY, {0, 0, up}},
      {"three corners", {{"type", "three_point"}, {"points", {corner_at({0, 0, 0}), corner_at({10, 0, 0}), corner_at({0, 20, 0})}}},
       {0, 0, 0}, kX, kY, kZ},
      {"along a sketch line, halfway", {{"type", "along_curve"}, {"curve", "cu:1.1"}, {"fraction", 0.5}}, {5, 0, 0},
       kY, kZ, kX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json preview_args = c.args;
    preview_args["preview"] = true;
    const json preview = result_of("construct.plane", preview_args);
    const json made = made_plane(c.args);
    expect_frame(made["frame"], c.origin, c.x, c.y, c.normal);
    EXPECT_EQ(preview["frame"], made["frame"]);
  }

  // What each records, and its references' state.
  const json angled = result_of("query.plane", {{"planeId", "pl:1"}});
  EXPECT_EQ(angled["angle"], 90);
  EXPECT_EQ(angled["edge"], along_x);
  EXPECT_EQ(angled["base"], json({{"plane", "XY"}}));
  EXPECT_TRUE(angled["edgeIssue"].is_null());
  const json aimed = result_of("query.plane", {{"planeId", "pl:3"}});
  // One entry for each of the three points, in place of a single value.
  EXPECT_EQ(result_of("query.plane", {{"planeId", "pl:4"}})["pointIssues"], json::parse("[null, null, null]"));
  EXPECT_EQ(aimed["point"], "cu:1.0");
  EXPECT_EQ(aimed["normal"], upright);
  EXPECT_TRUE(aimed["normalIssue"].is_null());
  // A kind with no base answers an empty list here, not null.
  EXPECT_EQ(aimed["bases"], json::array());

  // Along an edge with no fraction: at the curve's start, fraction 0 recorded, facing the way it runs.
  const json along = made_plane({{"type", "along_curve"}, {"curve", along_x}});
  EXPECT_EQ(along["curve"], along_x);
  EXPECT_EQ(along["fraction"], 0);
  EXPECT_TRUE(along["curveIssue"].is_null());
  const json& normal = along["frame"]["normal"];
  // The sign is left open, because the edge may run either way along X.
  EXPECT_NEAR(std::abs(normal["x"].get<double>()), 1, 1e-9);
  const json& origin = along["frame"]["origin"];
  // Fraction 0 is where the edge starts, and the normal shows the way it runs: facing +X it starts
  // at x = 0, facing -X at x = 10.
  expect_xyz(origin, normal["x"].get<double>() > 0 ? 0 : 10, 0, 0);
  EXPECT_EQ(result_of("sketch.new", {{"constructionPlane", along["planeId"]}})["frame"], along["frame"]);

  struct Refusal {
    json args;
    std::string message_id, message;
    // Left out of a row, this is an empty list, which then demands that the error names no entity.
    std::vector<std::string> entities;
  };
  // Rows often lack more than one thing, which pins the order of the checks: an argument of
  // another kind is named before a missing one, then base, edge and angle in turn. Type angle with
  // a distance hears about the distance although it has no base either. An angle of 180 is refused
  // like 0, as the turned plane covers its base again. Sent both angle and distance, along_curve
  // names the distance.
  const std::vector<Refusal> refusals = {
      {{{"type", "angle"}, {"distance", 5}}, "sketch.angled_plane_measured_degrees",
       "An angled plane is measured in degrees, and a distance was given."},
      {{{"type", "angle"}, {"bases", {{{"plane", "XY"}}, {{"plane", "XZ"}}}}}, "sketch.angled_plane_swings_from",
       "An angled plane swings from one base, and a bases list was given."},
      {{{"type", "angle"}, {"cylinder", "fc:1.0"}}, "sketch.angled_plane_swings_about",
       "An angled plane swings about an edge, and a cylinder to touch was given."},
      {{{"type", "angle"}, {"angle", 30}}, "sketch.support_none_given",
       "A construction plane needs something to sit on, and none was given."},
      {{{"type", "angle"}, {"plane", "XY"}, {"angle", 30}}, "sketch.angled_plane_needs_edge",
       "An angled plane needs an edge to swing about, and none was given."},
      {{{"type", "angle"}, {"plane", "XY"}, {"edge", "fc:1.0"}, {"angle", 30}}, "id_text.not_edge",
       "\"fc:1.0\" is not an edge ID.", {"fc:1.0"}},
      {{{"type", "angle"}, {"plane", "XY"}, {"edge", along_x}}, "sketch.angled_plane_needs_angle",
       "An angled plane needs an angle, and none was given."},
      {{{"type", "angle"}, {"plane", "XY"}, {"edge", upright}, {"angle", 30}}, "sketch.edge_crosses_plane_would",
       "Edge " + upright + " crosses the plane it would swing from, so there is nothing for the plane to hinge on.",
       {upright}},
      {{{"type", "angle"}, {"plane", "XY"}, {"edge", along_x}, {"angle", 0}}, "sketch.angle_would_put_plane",
       "That angle would put the plane on top of its base."},
      {{{"type", "angle"}, {"plane", "XY"}, {"edge", along_x}, {"angle", 180}}, "sketch.angle_would_put_plane",
       "That angle would put the plane on top of its base."},
      {{{"type", "point_normal"}, {"distance", 5}}, "sketch.point_normal_plane_placed_point",
       "A point_normal plane is placed by the point it passes through, and a distance was given."},
      {{{"type", "point_normal"}, {"angle", 5}}, "sketch.point_normal_plane_swung_angle",
       "A point_normal plane is not swung by an angle, and one was given."},
      {{{"type", "point_normal"}, {"edge", along_x}}, "sketch.point_normal_plane_takes_normal",
       "A point_normal plane takes its normal from `normal`, and `edge` was given."},
      {{{"type", "point_normal"}, {"constructionPlane", "pl:1"}}, "sketch.point_normal_plane_built_from",
       "A point_normal plane is built from a point and a direction, and a base was given."},
      {{{"type", "point_normal"}, {"normal", upright}}, "sketch.point_normal_plane_needs_point",
       "A point_normal plane needs a point to pass through, and none was given."},
      {{{"type", "point_normal"}, {"point", "cu:1.0"}}, "sketch.point_normal_plane_needs_direction",
       "A point_normal plane needs a direction to face, and none was given."},
      {{{"type", "point_normal"}, {"point", "vx:1.0"}, {"normal", upright}}, "sketch.point_not_curve_id",
       "\"vx:1.0\" is not a sketch curve ID.", {"vx:1.0"}},
      {{{"type", "point_normal"}, {"point", "cu:1.1"}, {"normal", upright}}, "sketch.plane_needs_point",
       "Curve cu:1.1 is a line, and a plane stands on a point.", {"cu:1.1"}},
      {{{"type", "point_normal"}, {"point", "cu:1.0"}, {"normal", "cu:1.1"}}, "id_text.not_edge",
       "\"cu:1.1\" is not an edge ID.", {"cu:1.1"}},
      {{{"type", "along_curve"}, {"curve", "cu:1.1"}, {"plane", "XY"}}, "sketch.along_curve_plane_takes_curve",
       "An along_curve plane is placed by its curve and fraction alone, and a base was given."},
      {{{"type", "along_curve"}, {"curve", "cu:1.1"}, {"angle", 5}, {"distance", 1}},
       "sketch.along_curve_plane_takes_curve",
       "An along_curve plane is placed by its curve and fraction alone, and `distance` was given."},
      {{{"type", "along_curve"}, {"fraction", 0.5}}, "sketch.along_curve_plane_needs_curve",
       "An along_curve plane needs a curve to stand square to, and none was given."},
      {{{"type", "along_curve"}, {"curve", "cu:1.1"}, {"fraction", 1.5}}, "sketch.along_curve_fraction_range",
       "fraction is a share of the curve's length and runs from 0 to 1."},
      {{{"type", "along_curve"}, {"curve", "cu:1.1"}, {"fraction", -0.1}}, "sketch.along_curve_fraction_range",
       "fraction is a share of the curve's length and runs from 0 to 1."},
      {{{"type", "along_curve"}, {"curve", "cu:1.0"}}, "sketch.along_curve_no_length",
       "Curve cu:1.0 is a point with no length, so there is nothing to stand square to.", {"cu:1.0"}},
  };
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.args.dump());
    const json error = error_of("construct.plane", c.args);
    // One code serves the whole table, so it is not kept in the rows.
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT");
    EXPECT_EQ(error["messageId"], c.message_id);
    EXPECT_EQ(error["message"], c.message);
    EXPECT_EQ(error.value("entities", json::array()).get<std::vector<std::string>>(), c.entities);
  }
}

// Shows under which keys a plane answers its references. They come back as sent and in the same
// order, with an issue entry beside each that is null while there is nothing to report.
TEST_F(ConstructionPlanes, APlaneReportsWhatItWasBuiltFrom) {
  made_plane({{"type", "offset"}, {"plane", "XY"}, {"distance", 10}});
  ok("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  sketch_with_points({{"plane", "XY"}}, {{3, 4}, {8, 1}});

  // The second plane, pl:2, with a name of its own. Its two bases are of different sorts, a base
  // plane and a construction plane, and each must come back under its own key.
  const json midplane = made_plane({{"type", "midplane"}, {"bases", {{{"plane", "XY"}}, {{"constructionPlane", "pl:1"}}}},
                                    {"name", "Middle"}});
  EXPECT_EQ(midplane["name"], "Middle");
  EXPECT_EQ(midplane["bases"], json::parse(R"([{"plane": "XY"}, {"constructionPlane": "pl:1"}])"));
  EXPECT_EQ(midplane["baseIssues"], json::parse("[null, null]"));
  // Two bases give a list and leave the single key out; an offset plane does the reverse.
  EXPECT_FALSE(midplane.contains("base"));

  const json on_face = made_plane({{"type", "offset"}, {"face", "fc:1.5"}, {"distance", 1}, {"name", ""}});
  // The third plane is Plane3 although the second was called Middle: a default name follows the
  // plane's number. An empty name counts as none.
  EXPECT_EQ(on_face["name"], "Plane3");
  EXPECT_EQ(on_face["base"], json({{"face", "fc:1.5"}}));
  EXPECT_TRUE(on_face["baseIssue"].is_null());

  // Which corner stands at index 7 is not assumed; its position is read here and compared with the
  // frame below.
  const json corner = result_of("query.vertices", {{"bodyId", "bd:1"}})["vertices"][7];
  // A corner of a body and points of a sketch may be mixed in one list.
  const json three = made_plane({{"type", "three_point"}, {"points", {corner["id"], "cu:1.0", "cu:1.1"}}});
  EXPECT_EQ(three["points"], json::array({corner["id"], "cu:1.0", "cu:1.1"}));
  EXPECT_EQ(three["bases"], json::array());
  EXPECT_EQ(three["baseIssues"], json::array());
  EXPECT_EQ(three["pointIssues"], json::parse("[null, null, null]"));
  // The first point named becomes the plane's origin.
  expect_xyz(three["frame"]["origin"], corner["position"]["x"], corner["position"]["y"], corner["position"]["z"]);

  // Numbers refer to nothing in the document, so no reference is reported for them: bases is
  // empty, points is null, and the origin appears in the frame alone.
  const json numbers = made_plane({{"type", "coordinates"}, {"origin", {{"x", 0}, {"y", 0}, {"z", 0}}},
                                   {"direction", {{"x", 0}, {"y", 0}, {"z", 1}}}});
  EXPECT_EQ(numbers["bases"], json::array());
  EXPECT_TRUE(numbers["points"].is_null());
  EXPECT_FALSE(numbers.contains("origin"));

  // A base plane, which this test did not make; it answers the same query with type origin and an
  // empty base.
  const json base = result_of("query.plane", {{"planeId", "dp:2"}});
  // The object is compared as a whole, so one key too many or too few fails the test. The normal
  // is -Y because X cross Z is -Y.
  EXPECT_EQ(base, json::parse(R"({
      "planeId": "dp:2", "name": "XZ", "type": "origin", "distance": null, "angle": null, "edge": null,
      "cylinder": null, "point": null, "normal": null,
      "frame": {"origin": {"x": 0.0, "y": 0.0, "z": 0.0}, "xAxis": {"x": 1.0, "y": 0.0, "z": 0.0},
                "yAxis": {"x": 0.0, "y": 0.0, "z": 1.0}, "normal": {"x": 0.0, "y": -1.0, "z": 0.0}},
      "visible": false, "base": {}, "baseIssue": null, "edgeIssue": null, "cylinderIssue": null,
      "normalIssue": null, "curve": null, "fraction": null, "curveIssue": null, "units": "mm"})"));
}

// Three ways of naming no plane: a base plane number that does not exist, a construction plane
// that does not, and an id of another kind. The last is an argument error, while the first two are
// unknown entities.
TEST_F(ConstructionPlanes, QueryPlaneRefusesWhatNamesNoPlane) {
  struct Case {
    std::string id, code, message_id, message;
  };
  const std::vector<Case> cases = {
      {"dp:4", "UNKNOWN_ENTITY", "sketch.base_plane", "There is no base plane dp:4."},
      {"pl:9", "UNKNOWN_ENTITY", "entity.unknown_construction_plane",
       "No construction plane pl:9 exists in this document."},
      // The bus answers an id of another kind before the handler's own search.
      {"pt:1", "INVALID_ARGUMENT", "wrong_kind.other_kind", "\"pt:1\" is a construction point ID, not a construction plane ID."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const json error = error_of("query.plane", {{"planeId", c.id}});
    EXPECT_EQ(error["code"], c.code);
    EXPECT_EQ(error["messageId"], c.message_id);
    EXPECT_EQ(error["message"], c.message);
    EXPECT_EQ(error["entities"], json::array({c.id}));
  }
}

// Refusals for offset, midplane, tangent, three_point and coordinates, each tried with and without
// preview. The setup gives every geometric refusal something real to fail on: a touching face,
// points on a line, two points in one place, and a line where a point is wanted.
TEST_F(ConstructionPlanes, BadArgumentsAreRefusedAndTakeNoNumber) {
  // The axis is at x = 10, y = 0 and the radius is 5, so the cylinder reaches from y = -5 to y =
  // 5.
  ok("body.cylinder", {{"radius", 5}, {"height", 20}, {"origin", {{"x", 10}, {"y", 0}, {"z", 0}}}});
  // The box ends at y = -15 + 20 = 5, flush with the cylinder. Its face there looks along +Y, and
  // the tangent plane on that side is y = 5 too, so the row using fc:2.3 is told that the plane
  // would sit on its base.
  ok("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}, {"origin", {{"x", 0}, {"y", -15}, {"z", 0}}}});
  // cu:1.0, cu:1.1 and cu:1.2 all lie on the X axis, so together they fix no plane.
  sketch_with_points({{"plane", "XY"}}, {{0, 0}, {10, 0}, {20, 0}});
  // cu:2.0 shares the place of cu:1.0 without being the same curve. That separates two points in
  // one place from one point named twice, which has its own message.
  sketch_with_points({{"plane", "XY"}}, {{0, 0}});
  // Numbered cu:1.3 after the three points, for the row that offers a line where a point is
  // needed.
  ok("sketch.draw", {{"sketchId", "sk:1"}, {"curves", {{{"type", "line"}, {"start", {{"x", 0}, {"y", 0}}},
                                                         {"end", {{"x", 5}, {"y", 5}}}}}}});
  // Used both as a direction and as an origin. The name hides the xyz() helper for the rest of
  // this test, so other points are spelled out as objects.
  const json xyz = {{"x", 0}, {"y", 0}, {"z", 1}};
  struct Case {
    json args;
    std::string message_id, message;
    std::vector<std::string> entities;
  };
  // Offset with points also lacks a base and a distance, and its points are not even ids, yet the
  // foreign argument is what gets reported. Of point and normal, point is named. Each kind then
  // turns away borrowed arguments before it asks for missing ones. A distance of -0.0 is refused
  // and worded like 0. A direction of length 1e-8 counts as having none, while the frames table
  // above accepts 1e-6.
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
    // A preview is held to the same rules as a real run, with the same texts and the same
    // entities.
    for (const bool preview : {false, true}) {
      json args = c.args;
      if (preview) args["preview"] = true;
      const json error = error_of("construct.plane", args);
      EXPECT_EQ(error["messageId"], c.message_id);
      EXPECT_EQ(error["message"], c.message);
      EXPECT_EQ(error.value("entities", json::array()).get<std::vector<std::string>>(), c.entities);
    }
  }
  // Number 1 after all those attempts: a refused plane takes no number, as a preview takes none.
  const json first = made_plane({{"type", "offset"}, {"plane", "XY"}, {"distance", 1}});
  EXPECT_EQ(first["planeId"], "pl:1");
}

// --- Re-pointing a plane ------------------------------------------------------------------------

class ReattachedPlanes : public ConstructionPlanes {
protected:
  // Counts the listed steps, so comparing before and after tells whether a command left a trace in
  // the history.
  std::size_t history_size() { return result_of("query.history")["steps"].size(); }

  // A change: one step labelled `label`, one plane.changed for the plane, and the plane's id,
  // name, type and numbers kept.
  json reattached(const json& args, const std::string& label) {
    // Read before the command, because afterwards the query answers the new state.
    const json before = result_of("query.plane", {{"planeId", args["planeId"]}});
    const std::size_t steps = history_size();
    const json reply = ok("construct.reattach", args);
    const json& result = reply["result"];
    EXPECT_EQ(event_types(reply), std::vector<std::string>{"plane.changed"});
    EXPECT_EQ(reply["events"][0]["payload"]["planeId"], args["planeId"]);
    EXPECT_EQ(history_size(), steps + 1);
    EXPECT_EQ(last_step_label(), label);
    // A reattach changes what the plane refers to, not its numbers. A key that does not apply to
    // the plane's kind is null on both sides and compares equal.
    for (const char* kept : {"planeId", "name", "type", "distance", "angle", "fraction"}) {
      EXPECT_EQ(result[kept], before[kept]) << kept;
    }
    // The plane as stored must be the one the reply described, so the reply cannot be a result
    // that was worked out but not kept.
    json queried = result_of("query.plane", {{"planeId", args["planeId"]}});
    queried.erase("visible");
    queried.erase("units");
    EXPECT_EQ(queried, result);
    return result;
  }

  // No change: the plane as it stands, and no event or step.
  json unchanged(const json& args) {
    // Meant for references the plane already has. The command still succeeds and answers the
    // plane, which the caller can hold against an earlier result.
    const std::size_t steps = history_size();
    const json reply = ok("construct.reattach", args);
    EXPECT_FALSE(reply.contains("events")) << reply;
    EXPECT_EQ(history_size(), steps);
    return reply["result"];
  }

  // The frame construct.plane builds from the same references, which a reattach must reproduce.
  json fresh_frame(json args) {
    // As a preview it takes no plane number and adds no step, so it can run between two reattaches
    // without shifting the ids or counts that follow.
    args["preview"] = true;
    return result_of("construct.plane", std::move(args))["frame"];
  }

  // Within 1e-9 and not exactly, as the two frames come from different commands.
  void expect_same_frame(const json& actual, const json& expected) {
    for (const char* member : {"origin", "xAxis", "yAxis", "normal"}) {
      const json& e = expected[member];
      expect_xyz(actual[member], e["x"].get<double>(), e["y"].get<double>(), e["z"].get<double>());
    }
  }
};

// Nine planes, covering each kind that has references, are pointed elsewhere one after another.
// The yardstick is construct.plane itself: a re-pointed plane must have the frame that command
// gives for the new references.
TEST_F(ReattachedPlanes, EveryKindIsRepointedAndRebuiltByItsOwnConstruction) {
  ok("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});                                       // bd:1
  ok("body.cylinder", {{"radius", 5}, {"height", 20}, {"origin", {{"x", 10}, {"y", 0}, {"z", 0}}}});  // bd:2
  ok("body.cylinder", {{"radius", 3}, {"height", 20}, {"origin", {{"x", 30}, {"y", 0}, {"z", 0}}}});  // bd:3
  // By place, cu:1.0 is (3, 4), cu:1.1 the origin, cu:1.2 (10, 0) and cu:1.3 (0, 10).
  sketch_with_points({{"plane", "XY"}}, {{3, 4}, {0, 0}, {10, 0}, {0, 10}});                         // cu:1.0-3
  // cu:1.4 runs 10 along X and cu:1.5 runs 20 along Y. Their halfway points and directions differ,
  // so a plane moved from one to the other must change its whole frame.
  ok("sketch.draw", {{"sketchId", "sk:1"},
                     {"curves", {{{"type", "line"}, {"start", {{"x", 0}, {"y", 0}}}, {"end", {{"x", 10}, {"y", 0}}}},
                                 {{"type", "line"}, {"start", {{"x", 0}, {"y", 0}}}, {"end", {{"x", 0}, {"y", 20}}}}}}});
  const std::string along_x = edge_running("bd:1", {0, 0, 0}, {10, 0, 0});
  const std::string above = edge_running("bd:1", {0, 0, 30}, {10, 0, 30});
  const std::string upright = edge_running("bd:1", {0, 0, 0}, {0, 0, 30});
  ASSERT_FALSE(along_x.empty() || above.empty() || upright.empty());

  made_plane({{"type", "offset"}, {"plane", "XY"}, {"distance", 25}});                                  // pl:1
  made_plane({{"type", "offset"}, {"plane", "XY"}, {"distance", 10}});                                  // pl:2
  // Midway between z = 0 and z = 10, so at z = 5.
  made_plane({{"type", "midplane"}, {"bases", {{{"plane", "XY"}}, {{"constructionPlane", "pl:2"}}}}});  // pl:3
  made_plane({{"type", "angle"}, {"plane", "XY"}, {"edge", along_x}, {"angle", 90}});                   // pl:4
  made_plane({{"type", "tangent"}, {"plane", "XZ"}, {"cylinder", "fc:2.2"}, {"angle", 90}});            // pl:5
  made_plane({{"type", "point_normal"}, {"point", "cu:1.0"}, {"normal", upright}});                     // pl:6
  made_plane({{"type", "three_point"}, {"points", {"cu:1.1", "cu:1.2", "cu:1.3"}}});                    // pl:7
  made_plane({{"type", "along_curve"}, {"curve", "cu:1.4"}, {"fraction", 0.5}});                        // pl:8
  // Stands on pl:2, at 10 + 5 = 15. It serves as a new base for the midplane, and later shows what
  // happens when a base itself moves.
  made_plane({{"type", "offset"}, {"constructionPlane", "pl:2"}, {"distance", 5}});                     // pl:9
  // Made before the first reattach, so that a sketch stands on pl:1 with the old frame at z = 25.
  const json sketch_before = result_of("sketch.new", {{"constructionPlane", "pl:1"}});                 // sk:2

  // An offset plane moved to another base plane, with exact numbers.
  const json moved = reattached({{"planeId", "pl:1"}, {"plane", "XZ"}}, "Reattach Plane1 to plane XZ");
  // The distance of 25 is kept and now measured along the normal of XZ, which is -Y.
  expect_frame(moved["frame"], {0, -25, 0}, kX, kZ, {0, -1, 0});
  EXPECT_EQ(moved["base"], json({{"plane", "XZ"}}));
  // Sent a second time, the same base is no change, and the answer is the plane as the first call
  // left it.
  EXPECT_EQ(unchanged({{"planeId", "pl:1"}, {"plane", "XZ"}}), moved);
  // What stands on the plane keeps naming it, and is not rebuilt by the repair; a new sketch
  // takes the new frame.
  const json sketch_after = result_of("query.sketch", {{"sketchId", "sk:2"}});
  EXPECT_EQ(sketch_after["constructionPlane"], "pl:1");
  EXPECT_EQ(sketch_after["frame"], sketch_before["frame"]);
  EXPECT_EQ(result_of("sketch.new", {{"constructionPlane", "pl:1"}})["frame"], moved["frame"]);

  struct Case {
    std::string name;
    json args;
    std::string label;
    json construction;  // construct.plane's arguments for the same plane built afresh
  };
  // Rows build on each other, so their order counts. The first gives the midplane bases at z = 0
  // and z = 15, middle 7.5; the second swaps base 0 for pl:2 at z = 10 and must keep pl:9 from the
  // row before, middle 12.5. The labels follow the arguments sent: two different references are
  // joined by "and", while the three points are listed with commas.
  const std::vector<Case> cases = {
      {"the second base of a midplane",
       {{"planeId", "pl:3"}, {"constructionPlane", "pl:9"}, {"baseIndex", 1}},
       "Reattach Plane3 to construction plane pl:9",
       {{"type", "midplane"}, {"bases", {{{"plane", "XY"}}, {{"constructionPlane", "pl:9"}}}}}},
      {"the first base of a midplane",
       {{"planeId", "pl:3"}, {"constructionPlane", "pl:2"}, {"baseIndex", 0}},
       "Reattach Plane3 to construction plane pl:2",
       {{"type", "midplane"}, {"bases", {{{"constructionPlane", "pl:2"}}, {{"constructionPlane", "pl:9"}}}}}},
      {"an angled plane's base and edge at once",
       {{"planeId", "pl:4"}, {"plane", "XZ"}, {"edge", above}},
       "Reattach Plane4 to plane XZ and edge " + above,
       {{"type", "angle"}, {"plane", "XZ"}, {"edge", above}, {"angle", 90}}},
      {"a tangent plane's cylinder, its angle kept",
       {{"planeId", "pl:5"}, {"cylinder", "fc:3.2"}},
       "Reattach Plane5 to cylinder fc:3.2",
       {{"type", "tangent"}, {"plane", "XZ"}, {"cylinder", "fc:3.2"}, {"angle", 90}}},
      {"a point_normal plane's point",
       {{"planeId", "pl:6"}, {"point", "cu:1.3"}},
       "Reattach Plane6 to point cu:1.3",
       {{"type", "point_normal"}, {"point", "cu:1.3"}, {"normal", upright}}},
      {"a point_normal plane's point and normal at once",
       {{"planeId", "pl:6"}, {"point", "cu:1.1"}, {"normal", along_x}},
       "Reattach Plane6 to point cu:1.1 and normal " + along_x,
       {{"type", "point_normal"}, {"point", "cu:1.1"}, {"normal", along_x}}},
      {"the same three points in another order: the new first is the origin",
       {{"planeId", "pl:7"}, {"points", {"cu:1.2", "cu:1.1", "cu:1.3"}}},
       "Reattach Plane7 to points cu:1.2, cu:1.1, cu:1.3",
       {{"type", "three_point"}, {"points", {"cu:1.2", "cu:1.1", "cu:1.3"}}}},
      {"an along_curve plane, the same share along the new curve",
       {{"planeId", "pl:8"}, {"curve", "cu:1.5"}},
       "Reattach Plane8 to curve cu:1.5",
       {{"type", "along_curve"}, {"curve", "cu:1.5"}, {"fraction", 0.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // C++ does not fix which argument is evaluated first. Either order works, since the fresh
    // frame is only a preview and does not refer to the plane being re-pointed.
    expect_same_frame(reattached(c.args, c.label)["frame"], fresh_frame(c.construction));
  }
  // cu:1.2, now named first, lies at (10, 0), so the origin has moved there from cu:1.1.
  expect_xyz(result_of("query.plane", {{"planeId", "pl:7"}})["frame"]["origin"], 10, 0, 0);
  // Half of the line along Y, which is 20 long, is y = 10.
  expect_xyz(result_of("query.plane", {{"planeId", "pl:8"}})["frame"]["origin"], 0, 10, 0);
  EXPECT_EQ(result_of("query.plane", {{"planeId", "pl:8"}})["fraction"], 0.5);

  // Re-sent as they are recorded: nothing changes.
  unchanged({{"planeId", "pl:7"}, {"points", {"cu:1.2", "cu:1.1", "cu:1.3"}}});
  // Nor does it join the recipe: the operations naming the cylinder are the real repair alone.
  const auto naming_cylinder = [this] { return result_of("query.provenance", {{"entity", "fc:3.2"}})["dependents"]; };
  const json recorded = naming_cylinder();
  // Fatal, as the next line reads the first entry. The plane was created on fc:2.2, so the
  // reattach is the one operation naming fc:3.2; the preview that checked the frame is not listed.
  ASSERT_EQ(recorded.size(), 1u) << recorded;
  EXPECT_EQ(recorded[0]["command"], "construct.reattach");
  unchanged({{"planeId", "pl:5"}, {"cylinder", "fc:3.2"}});
  EXPECT_EQ(naming_cylinder(), recorded);
  // pl:2 has not moved yet, so naming it again changes nothing. The very same arguments do count
  // as a change below, once pl:2 has been moved.
  unchanged({{"planeId", "pl:9"}, {"constructionPlane", "pl:2"}});

  // The same base after it moved is a change: the frame follows where that base now lies.
  reattached({{"planeId", "pl:2"}, {"plane", "YZ"}}, "Reattach Plane2 to plane YZ");
  const json followed = reattached({{"planeId", "pl:9"}, {"constructionPlane", "pl:2"}},
                                   "Reattach Plane9 to construction plane pl:2");
  // pl:2 now lies at x = 10, and pl:9 another 5 along the same normal, so x = 15.
  expect_frame(followed["frame"], {15, 0, 0}, kY, kZ, kX);

  // Undo puts the old references and frame back, redo the new ones.
  const json pl9_new = result_of("query.plane", {{"planeId", "pl:9"}});
  // Takes back the reattach of pl:9 alone; pl:2 stays on YZ.
  result_of("doc.undo");
  const json pl9_old = result_of("query.plane", {{"planeId", "pl:9"}});
  // Back at z = 15, though its base pl:2 now stands at x = 10. Undo restores the frame the plane
  // had and does not work it out from where the base lies now.
  expect_frame(pl9_old["frame"], {0, 0, 15}, kX, kY, kZ);
  EXPECT_EQ(pl9_old["base"], json({{"constructionPlane", "pl:2"}}));
  EXPECT_NE(pl9_old, pl9_new);
  result_of("doc.redo");
  // Redo must bring back the whole description, references as well as frame.
  EXPECT_EQ(result_of("query.plane", {{"planeId", "pl:9"}}), pl9_new);
}

// Nine planes are set up, each bad reattach is tried, and at the end the length of the history and
// the full description of all nine must be what they were.
TEST_F(ReattachedPlanes, RefusalsNameWhatIsWrongAndLeaveThePlaneAlone) {
  ok("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});  // bd:1
  ok("body.cylinder", {{"radius", 5}, {"height", 20}, {"origin", {{"x", 10}, {"y", 0}, {"z", 0}}}});  // bd:2
  // cu:1.0, cu:1.1 and cu:1.3 lie on the X axis and cu:1.2 off it. So pl:3 can be built from the
  // first three, and exchanging cu:1.2 for cu:1.3 puts its points on one straight line.
  sketch_with_points({{"plane", "XY"}}, {{0, 0}, {10, 0}, {0, 10}, {20, 0}});  // cu:1.0-3
  ok("sketch.draw", {{"sketchId", "sk:1"}, {"curves", {{{"type", "line"}, {"start", {{"x", 0}, {"y", 0}}},
                                                         {"end", {{"x", 10}, {"y", 0}}}}}}});  // cu:1.4
  const std::string upright = edge_running("bd:1", {0, 0, 0}, {0, 0, 30});
  made_plane({{"type", "offset"}, {"plane", "XY"}, {"distance", 25}});                                  // pl:1
  made_plane({{"type", "midplane"}, {"bases", {{{"plane", "XY"}}, {{"constructionPlane", "pl:1"}}}}});  // pl:2
  made_plane({{"type", "three_point"}, {"points", {"cu:1.0", "cu:1.1", "cu:1.2"}}});                    // pl:3
  made_plane({{"type", "coordinates"}, {"origin", {{"x", 0}, {"y", 0}, {"z", 0}}},
              {"direction", {{"x", 0}, {"y", 0}, {"z", 1}}}});                                          // pl:4
  made_plane({{"type", "tangent"}, {"plane", "XZ"}, {"cylinder", "fc:2.2"}});                           // pl:5
  made_plane({{"type", "point_normal"}, {"point", "cu:1.0"}, {"normal", upright}});                     // pl:6
  made_plane({{"type", "along_curve"}, {"curve", "cu:1.4"}});                                           // pl:7
  // With the plane made next this forms a chain, pl:9 on pl:8 on pl:1. The plane in between shows
  // that a loop is found further down than the direct base.
  made_plane({{"type", "offset"}, {"constructionPlane", "pl:1"}, {"distance", 5}});                     // pl:8
  made_plane({{"type", "offset"}, {"constructionPlane", "pl:8"}, {"distance", 5}});                     // pl:9
  // Collects everything query.plane tells about pl:1 to pl:9, so references, frames, names and
  // visibility are compared together.
  const auto planes = [this] {
    json all = json::array();
    for (int n = 1; n <= 9; ++n) all.push_back(result_of("query.plane", {{"planeId", "pl:" + std::to_string(n)}}));
    return all;
  };
  const json planes_before = planes();
  const std::size_t steps = history_size();

  struct Refusal {
    json args;
    // An empty message_id, message or hint_id means that field is not compared for the row.
    std::string code, message_id, message, hint_id;
    // Null leaves the message arguments unchecked, while an empty object demands that there are
    // none.
    json message_args;
    std::vector<std::string> entities;
  };
  const json none = json::object();
  const auto typed = [](const char* name, const char* type) { return json{{"name", name}, {"type", type}}; };
  // Several rows break two rules to fix the order of the checks: pl:5 is sent an edge it cannot
  // use and a cylinder it can, and hears about the edge. pl:2 lies between XY and pl:1, so XZ as
  // base 1 meets XY at an angle, and XY as base 1 repeats base 0. A point sent three times is
  // listed once, but a plane offered as its own base is listed twice, as plane and as base.
  const std::vector<Refusal> refusals = {
      {{{"planeId", "pl:1"}, {"baseIndex", 0}}, "INVALID_ARGUMENT", "sketch.plane_edit_nothing",
       "Plane1 was given nothing to re-point.", "sketch.plane_edit_nothing.hint",
       {{"name", "Plane1"}, {"kernel", "yes"}}, {}},
      {{{"planeId", "pl:4"}, {"plane", "XY"}}, "INVALID_ARGUMENT", "sketch.placed_numbers_built_from",
       "Plane4 is placed by numbers, so it is built from nothing in this document and there is nothing to re-point.",
       "sketch.placed_numbers_built_from.hint", {{"name", "Plane4"}}, {"pl:4"}},
      {{{"planeId", "pl:1"}, {"baseIndex", 0}, {"edge", "eg:1.1"}}, "INVALID_ARGUMENT", "sketch.baseindex_says_base_re",
       "baseIndex says which base to re-point, and no base was given.", "sketch.baseindex_says_base_re.hint", none, {}},
      {{{"planeId", "pl:1"}, {"plane", "XZ"}, {"baseIndex", 0}}, "INVALID_ARGUMENT", "sketch.built_from_base_index",
       "Plane1 is built from one base, so there is no index to choose.", "sketch.built_from_base_index.hint",
       {{"name", "Plane1"}}, {}},
      // The index check comes before the one for a plane with no base at all.
      {{{"planeId", "pl:3"}, {"plane", "XZ"}, {"baseIndex", 0}}, "INVALID_ARGUMENT", "sketch.built_from_base_index",
       "Plane3 is built from one base, so there is no index to choose.", "sketch.built_from_base_index.hint",
       {{"name", "Plane3"}}, {}},
      {{{"planeId", "pl:2"}, {"plane", "XZ"}}, "INVALID_ARGUMENT", "sketch.built_from_bases_none",
       "Plane2 is built from 2 bases, and none was named.", "sketch.built_from_bases_none.hint",
       {{"name", "Plane2"}, {"count", 2}}, {}},
      {{{"planeId", "pl:2"}, {"plane", "XZ"}, {"baseIndex", 2}}, "INVALID_ARGUMENT", "sketch.baseindex_out_range_built",
       "baseIndex 2 is out of range: Plane2 is built from 2 bases.", "sketch.baseindex_out_range_built.hint",
       {{"given", 2}, {"name", "Plane2"}, {"count", 2}}, {}},
      // A whole number written with a fraction part is the same index, not base 0.
      {{{"planeId", "pl:2"}, {"plane", "XZ"}, {"baseIndex", 2.0}}, "INVALID_ARGUMENT",
       "sketch.baseindex_out_range_built", "baseIndex 2 is out of range: Plane2 is built from 2 bases.",
       "sketch.baseindex_out_range_built.hint", {{"given", 2}, {"name", "Plane2"}, {"count", 2}}, {}},
      // The type checks run edge, cylinder, point or normal, points, curve.
      {{{"planeId", "pl:5"}, {"edge", "eg:1.1"}, {"cylinder", "fc:2.2"}}, "INVALID_ARGUMENT",
       "sketch.plane_edit.edge_needs_angle", "Plane5 is a tangent plane, and only an angled plane swings about an edge.",
       "sketch.plane_edit.repoint_base.hint", typed("Plane5", "tangent"), {}},
      {{{"planeId", "pl:1"}, {"cylinder", "fc:2.2"}}, "INVALID_ARGUMENT", "sketch.plane_edit.cylinder_needs_tangent",
       "Plane1 is an offset plane, and only a tangent plane touches a cylinder.", "sketch.plane_edit.repoint_base.hint",
       typed("Plane1", "offset"), {}},
      {{{"planeId", "pl:2"}, {"normal", "eg:1.1"}}, "INVALID_ARGUMENT", "sketch.plane_edit.point_needs_point_normal",
       "Plane2 is a midplane plane, and only a point_normal plane stands on a point.",
       "sketch.plane_edit.repoint_base.hint", typed("Plane2", "midplane"), {}},
      {{{"planeId", "pl:6"}, {"points", {"cu:1.0", "cu:1.1", "cu:1.2"}}}, "INVALID_ARGUMENT",
       "sketch.plane_edit.points_need_three_point",
       "Plane6 is a point_normal plane, and only a three_point plane stands on three points.",
       "sketch.plane_edit.repoint_base.hint", typed("Plane6", "point_normal"), {}},
      {{{"planeId", "pl:3"}, {"curve", "cu:1.4"}}, "INVALID_ARGUMENT", "sketch.plane_edit.curve_needs_along_curve",
       "Plane3 is a three_point plane, and only an along_curve plane stands square to a curve.",
       "sketch.plane_edit.repoint_base.hint", typed("Plane3", "three_point"), {}},
      {{{"planeId", "pl:3"}, {"points", {"cu:1.1", "cu:1.0", "cu:1.1"}}}, "INVALID_ARGUMENT",
       "sketch.plane_point_named_twice", "points names cu:1.1 twice, and a plane needs three different points.",
       "sketch.plane_point_named_twice.hint", {{"point", "cu:1.1"}}, {"cu:1.1"}},
      {{{"planeId", "pl:3"}, {"points", {"cu:1.3", "cu:1.3", "cu:1.3"}}}, "INVALID_ARGUMENT",
       "sketch.plane_point_named_twice", "points names cu:1.3 twice, and a plane needs three different points.",
       "sketch.plane_point_named_twice.hint", {{"point", "cu:1.3"}}, {"cu:1.3"}},
      {{{"planeId", "pl:3"}, {"plane", "XY"}}, "INVALID_ARGUMENT", "sketch.plane_edit.no_base",
       "Plane3 is a three_point plane, which is built from no base at all.", "sketch.plane_edit.no_base.hint",
       typed("Plane3", "three_point"), {}},
      {{{"planeId", "pl:7"}, {"face", "fc:1.1"}}, "INVALID_ARGUMENT", "sketch.plane_edit.no_base",
       "Plane7 is a along_curve plane, which is built from no base at all.", "sketch.plane_edit.no_base.hint_curve",
       typed("Plane7", "along_curve"), {}},
      {{{"planeId", "pl:6"}, {"constructionPlane", "pl:1"}}, "INVALID_ARGUMENT", "sketch.plane_edit.no_base",
       "Plane6 is a point_normal plane, which is built from no base at all.", "sketch.plane_edit.no_base.hint_2",
       typed("Plane6", "point_normal"), {}},
      {{{"planeId", "pl:1"}, {"constructionPlane", "pl:1"}}, "INVALID_ARGUMENT", "sketch.plane_edit_loop",
       "Plane1 cannot be built from itself.", "sketch.plane_edit_loop.hint",
       {{"itself", "yes"}, {"name", "Plane1"}, {"base", "pl:1"}}, {"pl:1", "pl:1"}},
      // pl:9 stands on pl:8, which stands on pl:1.
      {{{"planeId", "pl:1"}, {"constructionPlane", "pl:9"}}, "INVALID_ARGUMENT", "sketch.plane_edit_loop",
       "pl:9 is built from Plane1, so building Plane1 from it would be a loop.", "sketch.plane_edit_loop.hint",
       {{"itself", "no"}, {"name", "Plane1"}, {"base", "pl:9"}}, {"pl:1", "pl:9"}},
      // The rebuild's own refusals.
      {{{"planeId", "pl:2"}, {"plane", "XZ"}, {"baseIndex", 1}}, "INVALID_ARGUMENT",
       "sketch.midplane_needs_two_parallel", "A midplane needs two parallel planes, and those two meet at an angle.",
       "sketch.midplane_needs_two_parallel.hint", none, {}},
      {{{"planeId", "pl:2"}, {"plane", "XY"}, {"baseIndex", 1}}, "INVALID_ARGUMENT", "sketch.those_two_bases_same",
       "Those two bases are the same plane, so the plane midway between them is that plane.",
       "sketch.those_two_bases_same.hint", none, {}},
      {{{"planeId", "pl:3"}, {"points", {"cu:1.0", "cu:1.1", "cu:1.3"}}}, "INVALID_ARGUMENT",
       "sketch.plane_three_points_now",
       "That plane's three points now lie on one straight line, so infinitely many planes pass through them.",
       "sketch.plane_three_points_now.hint", none, {"pl:3"}},
      {{{"planeId", "pl:5"}, {"cylinder", "fc:1.1"}}, "INVALID_ARGUMENT", "sketch.tangent_plane_face_not_cylinder",
       "", "sketch.tangent_plane_face_not_cylinder.hint", nullptr, {"fc:1.1"}},
      // The base reader's refusals pass up unchanged.
      {{{"planeId", "pl:1"}, {"plane", "XZ"}, {"constructionPlane", "pl:8"}}, "INVALID_ARGUMENT",
       "sketch.support_more_than_one", "", "", nullptr, {}},
      {{{"planeId", "pl:1"}, {"constructionPlane", "pl:77"}}, "UNKNOWN_ENTITY", "entity.unknown_construction_plane", "",
       "", nullptr, {"pl:77"}},
      {{{"planeId", "pl:99"}, {"plane", "XY"}}, "UNKNOWN_ENTITY", "entity.unknown_construction_plane", "", "", nullptr,
       {"pl:99"}},
      {{{"planeId", "pl:1"}, {"plane", "XZ"}, {"preview", true}}, "SCHEMA_VALIDATION_FAILED", "", "", "", nullptr, {}},
      {{{"planeId", "pl:3"}, {"points", {"cu:1.0", "cu:1.1"}}}, "SCHEMA_VALIDATION_FAILED", "", "", "", nullptr, {}},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.args.dump());
    const json error = error_of("construct.reattach", r.args);
    EXPECT_EQ(error["code"], r.code);
    if (!r.message_id.empty()) {
      EXPECT_EQ(error["messageId"], r.message_id);
    }
    if (!r.message.empty()) {
      EXPECT_EQ(error["message"], r.message);
    }
    if (!r.hint_id.empty()) {
      EXPECT_EQ(error["hintId"], r.hint_id);
    }
    if (!r.message_args.is_null()) {
      // An error that carries no messageArgs counts as an empty object, which is what `none` asks
      // for.
      EXPECT_EQ(error.value("messageArgs", json::object()), r.message_args);
    }
    // The last two rows are stopped by the schema: this command takes no `preview`, and a points
    // list needs three entries. For them the code alone is compared.
    if (r.code != "SCHEMA_VALIDATION_FAILED") {
      EXPECT_EQ(error.value("entities", json::array()).get<std::vector<std::string>>(), r.entities);
    }
  }
  EXPECT_EQ(history_size(), steps);
  // Catches a refusal that came after part of a plane was already changed, which the step count
  // alone would not show.
  EXPECT_EQ(planes(), planes_before);
}

// Closes doc:1, the document SetUp opened. The arguments are well formed and dp:1 is a base plane,
// so the refusals are due to the missing document and come before any lookup of ids.
TEST_F(ConstructionPlanes, WithNoDocumentOpenNothingIsMade) {
  ok("doc.close", {{"document", "doc:1"}});
  EXPECT_EQ(error_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 1}})["code"], "NO_DOCUMENT");
  EXPECT_EQ(error_of("query.plane", {{"planeId", "dp:1"}})["code"], "NO_DOCUMENT");
  EXPECT_EQ(error_of("construct.reattach", {{"planeId", "pl:1"}, {"plane", "XY"}})["code"], "NO_DOCUMENT");
}

}  // namespace
}  // namespace kelvo
