// The symmetry reads on the real kelvo-core over its WebSocket: the mirror planes and rotation
// axes of exact and mesh bodies, spelled for the commands that take them, and their refusals, with
// nothing changed, recorded or announced.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Asks a running core for the mirror planes and rotation axes of bodies whose symmetry is known
// beforehand, and checks the replies against figures worked out by hand. The helpers wrap the two
// queries, and a free function picks an axis out of a reply by its direction. Start-up opens no
// document, so a test has to call doc.new before it makes a body; the refusal test uses the gap to
// ask with none open. Boxes, a ball, a cylinder and an irregular tetrahedron cover few, endless
// and no symmetries.
class SymmetryAnalysis : public CoreSession {
 protected:
  void SetUp() override { start(geometry_core_binary()); }

  // The options come in by value, so adding the body here leaves the caller's object alone.
  json mirror_planes(const std::string& body, json extra = json::object()) {
    extra["body"] = body;
    return unchanged_result("query.mirror_planes", extra);
  }
  json rotation_axes(const std::string& body) { return unchanged_result("query.rotation_axes", {{"body", body}}); }
};

// The axis along `direction` of a reply, or null.
json axis_along(const json& reply, const json& direction) {
  // Matches the direction exactly, sign included, so an axis reported as (0, 0, -1) is not found
  // under (0, 0, 1).
  for (const json& axis : reply["axes"]) {
    if (axis["direction"] == direction) return axis;
  }
  // Marks the test as failed but lets it run on, so callers have to assert that the axis is not
  // null before reading its members.
  ADD_FAILURE() << "no axis along " << direction << " in " << reply;
  return nullptr;
}

TEST_F(SymmetryAnalysis, ABoxMirrorsAcrossItsThreeMidPlanesExactAndAsAMesh) {
  ok("doc.new");
  const std::string exact = result_of("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}})["bodyId"];
  const std::string meshed = result_of("body.to_mesh", {{"body", exact}})["bodyId"];
  // The exact box and its mesh must give the same planes. Just the representation differs.
  for (const std::string& body : {exact, meshed}) {
    SCOPED_TRACE(body);
    const json reply = mirror_planes(body);
    EXPECT_EQ(reply["body"], body);
    EXPECT_EQ(reply["units"], "mm");
    EXPECT_EQ(reply["representation"], body == exact ? "brep" : "mesh");
    // The default tolerance follows the size of the body: 0.005 times the box diagonal, the root
    // of 10² + 20² + 30² = 1400, which gives about 0.187.
    EXPECT_NEAR(reply["tolerance"].get<double>(), 0.005 * std::sqrt(1400.0), 1e-9);
    // Two each of 10 x 20, 10 x 30 and 20 x 30: 2 x (200 + 300 + 600) = 2200.
    EXPECT_NEAR(reply["area"].get<double>(), 2200, 1e-6);
    EXPECT_EQ(reply["samples"], 4096);
    // Six flat faces need at least two triangles each. It is a lower bound, so a finer split
    // passes too.
    EXPECT_GE(reply["triangles"].get<int>(), 12);
    EXPECT_EQ(reply["truncated"], false);
    ASSERT_EQ(reply["planes"].size(), 3u) << reply;
    // Each square to its axis, exactly, at the box's middle; XZ faces along -Y.
    const std::map<std::string, std::pair<json, double>> expected = {
        {"YZ", {xyz(1, 0, 0), 5.0}}, {"XZ", {xyz(0, 1, 0), -10.0}}, {"XY", {xyz(0, 0, 1), 15.0}}};
    // Three planes were asserted above, so three different keys at the end mean that no base plane
    // came twice.
    std::map<std::string, int> seen;
    for (const json& plane : reply["planes"]) {
      const std::string base = plane["basePlane"];
      ++seen[base];
      ASSERT_TRUE(expected.contains(base)) << plane;
      EXPECT_EQ(plane["normal"], expected.at(base).first);
      // The distance is signed along the base plane's own facing and the offset is its size. For
      // XZ the middle is y = 10, but the plane faces -Y, so the distance is -10 while the offset
      // and the origin's y are both 10.
      EXPECT_EQ(plane["distance"], expected.at(base).second);
      EXPECT_EQ(plane["offset"], std::abs(expected.at(base).second));
      EXPECT_GT(plane["coverage"].get<double>(), 0.999);
      EXPECT_LT(plane["deviation"].get<double>(), 1e-6);
      // Matched and unmatched area must add up to the whole surface, so no part goes uncounted.
      EXPECT_NEAR(plane["matchedArea"].get<double>() + plane["unmatchedArea"].get<double>(), 2200, 1e-6);
      const json& origin = plane["origin"];
      EXPECT_EQ(origin[base == "YZ" ? "x" : base == "XZ" ? "y" : "z"], std::abs(expected.at(base).second));
    }
    EXPECT_EQ(seen.size(), 3u);
  }
  // A tolerance given is the one used, however far from sense.
  EXPECT_EQ(mirror_planes(exact, {{"tolerance", 0.2}})["tolerance"], 0.2);
  EXPECT_EQ(mirror_planes(meshed, {{"tolerance", 0.2}})["tolerance"], 0.2);
  // These sit near the ends of what a double can hold. Squaring 1e-300 gives 0 and squaring 1e300
  // gives infinity, so a tolerance that was squared or scaled on the way would not come back
  // equal.
  for (const double extreme : {1e-300, 1e300, 1.7e308}) {
    EXPECT_EQ(mirror_planes(meshed, {{"tolerance", extreme}})["tolerance"], extreme);
    EXPECT_EQ(unchanged_result("query.rotation_axes", {{"body", exact}, {"tolerance", extreme}})["tolerance"], extreme);
  }
}

TEST_F(SymmetryAnalysis, ATurnedBoxKeepsOneBasePlaneAndABallHasMoreThanTwelve) {
  ok("doc.new");
  const std::string box = result_of("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}})["bodyId"];
  // Turning about z tilts the two upright mid-planes away from the base planes and leaves the
  // level one at z = 15 parallel to XY.
  result_of("feature.move",
            {{"bodies", {box}}, {"type", "rotate"}, {"axis", {{"direction", xyz(0, 0, 1)}}}, {"angle", 30}});
  const json turned = mirror_planes(box);
  // The three planes it is a whole mirror image across; a plane a few degrees off the middle one
  // that mirrors the two broad sides onto themselves may follow, partly matched.
  json whole = json::array();
  // Sorts the planes by coverage: above 0.99 counts as a whole mirror image. A partly matched
  // extra is tolerated as long as it claims no base plane.
  for (const json& plane : turned["planes"]) {
    if (plane["coverage"].get<double>() > 0.99) {
      whole.push_back(plane);
    } else {
      EXPECT_TRUE(plane["basePlane"].is_null()) << plane;
    }
  }
  ASSERT_EQ(whole.size(), 3u) << turned;
  // The list has to open with a full match, even when partly matched planes follow.
  EXPECT_EQ(turned["planes"][0]["coverage"], 1.0);
  int square = 0;
  for (const json& plane : whole) {
    if (plane["basePlane"] == "XY") {
      ++square;
      EXPECT_EQ(plane["normal"], xyz(0, 0, 1));
      EXPECT_EQ(plane["distance"], 15);
      continue;
    }
    // A plane parallel to no base plane has neither a name nor a distance to give, so both are
    // null. Its normal must still be exactly level, since the turn was about z.
    EXPECT_TRUE(plane["basePlane"].is_null()) << plane;
    EXPECT_TRUE(plane["distance"].is_null()) << plane;
    EXPECT_EQ(plane["normal"]["z"], 0) << plane;
    EXPECT_GT(plane["coverage"].get<double>(), 0.99);
  }
  EXPECT_EQ(square, 1);
  // Asked again, the same answer to the last bit.
  EXPECT_EQ(mirror_planes(box), turned);

  const std::string ball = result_of("body.sphere", {{"radius", 10}})["bodyId"];
  const json round = mirror_planes(ball);
  // Any plane through a ball's centre mirrors it, so the list has to stop somewhere. It stops at
  // 12 and says so with truncated.
  EXPECT_EQ(round["planes"].size(), 12u);
  EXPECT_EQ(round["truncated"], true);
}

TEST_F(SymmetryAnalysis, RotationAxesOfACubeACylinderAndAnAsymmetricPart) {
  ok("doc.new");
  const std::string cube = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
  const std::string cube_mesh = result_of("body.to_mesh", {{"body", cube}})["bodyId"];
  for (const std::string& body : {cube, cube_mesh}) {
    SCOPED_TRACE(body);
    const json reply = rotation_axes(body);
    EXPECT_EQ(reply["units"], "mm");
    EXPECT_EQ(reply["samples"], 4096);
    // The diagonal of a 10 cube is the root of 300, so the default tolerance is about 0.087.
    EXPECT_NEAR(reply["tolerance"].get<double>(), 0.005 * std::sqrt(300.0), 1e-9);
    for (const json& direction : {xyz(1, 0, 0), xyz(0, 1, 0), xyz(0, 0, 1)}) {
      const json axis = axis_along(reply, direction);
      ASSERT_FALSE(axis.is_null());
      // A quarter turn brings the cube back onto itself: four positions, 360 / 4 = 90 degrees
      // apart. The cube's other axes are not checked here.
      EXPECT_EQ(axis["count"], 4);
      EXPECT_EQ(axis["angle"], 90);
      EXPECT_EQ(axis["round"], false);
      EXPECT_GT(axis["coverage"].get<double>(), 0.99);
    }
  }

  const std::string drum = result_of("body.cylinder", {{"radius", 10}, {"height", 30}})["bodyId"];
  const json turned = rotation_axes(drum);
  const json axis = axis_along(turned, xyz(0, 0, 1));
  ASSERT_FALSE(axis.is_null());
  // A cylinder looks the same after any turn about its axis, so there is no count or smallest
  // angle to report and both are null.
  EXPECT_EQ(axis["round"], true);
  EXPECT_TRUE(axis["count"].is_null());
  EXPECT_TRUE(axis["angle"].is_null());
  // Exactly on the round face's axis.
  EXPECT_EQ(axis["origin"]["x"], 0);
  EXPECT_EQ(axis["origin"]["y"], 0);
  // The same line must not be listed a second time pointing the other way.
  for (const json& other : turned["axes"]) EXPECT_NE(other["direction"], xyz(0, 0, -1));

  // A tetrahedron on (0, 0, 0), (10, 0, 0), (0, 17, 0) and (3, 4, 23). Its six edges all differ in
  // length, so no turn can bring it back onto itself.
  const std::string lump =
      result_of("body.test_mesh", {{"positions", {0, 0, 0, 10, 0, 0, 0, 17, 0, 3, 4, 23}},
                                   {"triangles", {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2}}})["bodyId"];
  const json none = rotation_axes(lump);
  EXPECT_EQ(none["axes"], json::array());
  EXPECT_EQ(none["triangles"], 4);
  EXPECT_EQ(none["representation"], "mesh");
}

TEST_F(SymmetryAnalysis, BodiesWithoutASurfaceToCompareAreRefused) {
  // Has to run before doc.new below, as it needs a core with no document open.
  for (const char* command : {"query.mirror_planes", "query.rotation_axes"}) {
    EXPECT_EQ(error_of(command, {{"body", "bd:1"}})["code"], "NO_DOCUMENT");
  }
  ok("doc.new");
  const std::string box = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
  const std::string helix = result_of("body.helix", {{"turns", 2}, {"pitch", 4}, {"radius", 10}})["bodyId"];
  const std::string subdiv = result_of("body.subdiv_box", {{"width", 20}, {"depth", 20}, {"height", 20}})["bodyId"];
  // Three points in a line along x, and a second triangle that names one corner twice. Both have
  // zero area, so the mesh has faces but no surface to compare.
  const std::string flat = result_of("body.test_mesh", {{"positions", {0, 0, 0, 1, 0, 0, 2, 0, 0}},
                                                        {"triangles", {0, 1, 2, 0, 0, 1}}})["bodyId"];
  const json untaught_args = {{"id", subdiv}, {"representation", "subdiv"}};
  // Builds the same list for both queries, with the message ids that differ passed in. The shared
  // arguments are copied before the command name is added, so the second call does not inherit the
  // first one's.
  const auto cases = [&](const std::string& command, const char* wire, const char* wire_hint, const char* no_area) {
    json untaught = untaught_args;
    untaught["command"] = command;
    // No sketch is made in this test, so sk:1 is turned down for its kind and not for being
    // missing. A tolerance of 0 fails the schema, while the tiny 1e-300 in the box test is
    // accepted: it has to be above zero.
    return std::vector<RefusalCase>{
        {"a wire body", {{"body", helix}}, "INVALID_ARGUMENT", wire, {{"id", helix}}, {helix}, wire_hint},
        {"a subdivision body", {{"body", subdiv}}, "INVALID_ARGUMENT", "not_exact.untaught", untaught, {subdiv},
         "not_exact_hint.subdiv"},
        {"a mesh without area", {{"body", flat}}, "INVALID_ARGUMENT", no_area, {{"id", flat}}, {flat}},
        {"no such body", {{"body", "bd:99"}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:99"}}, {"bd:99"}},
        {"a sketch's id", {{"body", "sk:1"}}, "INVALID_ARGUMENT", "wrong_kind.other_kind", nullptr, {"sk:1"}},
        {"no body", json::object(), "SCHEMA_VALIDATION_FAILED"},
        {"a tolerance of nothing", {{"body", box}, {"tolerance", 0}}, "SCHEMA_VALIDATION_FAILED"},
        {"a negative tolerance", {{"body", box}, {"tolerance", -1}}, "SCHEMA_VALIDATION_FAILED"},
        {"an unknown member", {{"body", box}, {"axis", "z"}}, "SCHEMA_VALIDATION_FAILED"},
    };
  };
  expect_refusals("query.mirror_planes", cases("query.mirror_planes", "wire_body.mirror_planes",
                                               "wire_body_hint.mirror_planes",
                                               "mirror_planes_refusal.body_surface_area_compare"));
  expect_refusals("query.rotation_axes", cases("query.rotation_axes", "wire_body.rotation_axes",
                                               "wire_body_hint.rotation_axes",
                                               "rotation_axes_refusal.body_surface_area_compare"));
  // The sentences as the refusal tables word them.
  EXPECT_EQ(error_of("query.mirror_planes", {{"body", helix}})["message"],
            helix + " is a wire body - curves with no faces and no enclosed material. A mirror image is compared "
                    "surface to surface, and a curve has none.");
  // Checks the finished text with the body's id filled in, which the message ids in the cases
  // above do not show.
  EXPECT_EQ(error_of("query.rotation_axes", {{"body", flat}})["message"],
            "Body " + flat + " has no surface area to compare with itself turned.");
  EXPECT_EQ(error_of("query.rotation_axes", {{"body", flat}})["hint"],
            "A body with no area has no shape to repeat. query.measure says what it holds.");
}

}  // namespace
}  // namespace kelvo
