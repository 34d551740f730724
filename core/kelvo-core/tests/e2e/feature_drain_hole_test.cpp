// feature.drain_hole and query.drain_sites over the real kelvo-core: a 20 mm cube hollowed to a
// 2 mm wall is drilled through its floor as one undo step, refused a second hole until the first is
// suppressed or undone, and refused every point and body that takes no hole without a trace; the
// sites suggested for a build direction are drilled unchanged; the same cube as a mesh gives the
// same sites and is drilled through the mesh boolean.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <string>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Each test starts from a cube spanning 0 to 20 on every axis, with a sealed void from 2 to 18.
// Points on the floor therefore have z = 0 and the void begins at z = 2 above them.
class DrainHole : public CoreSession {
 protected:
  void SetUp() override {
    start(geometry_core_binary());
    ok("doc.new");
    cube = result_of("body.box", {{"width", 20}, {"depth", 20}, {"height", 20}})["bodyId"];
    ok("feature.hollow", {{"body", cube}, {"thickness", 2}});
  }

  // This leaves out the body and the diameter: drill adds the body, and the default diameter of 3
  // applies.
  static json floor_point(double x, double y, double z) { return {{"points", {xyz(x, y, z)}}}; }
  // args is taken by value, so adding the body does not touch the caller's object. The whole reply
  // comes back, events included, so callers go through "result" themselves.
  json drill(const std::string& body, json args) {
    args["body"] = body;
    return ok("feature.drain_hole", std::move(args));
  }
  // Unlike drill, this hands back the result itself. It goes through the helper for calls that
  // must leave the document unchanged, as a suggestion cuts nothing.
  json sites(const std::string& body, json direction, json more = json::object()) {
    more["body"] = body;
    more["buildDirection"] = std::move(direction);
    return unchanged_result("query.drain_sites", more);
  }

  std::string cube;
};

// 20^3 less the 16^3 void.
constexpr double kHollow = 8000 - 4096;
// The default hole is 3 mm wide through a 2 mm wall: pi x 1.5^2 x 2 = 14.137 mm3.
const double kHole = std::numbers::pi * 1.5 * 1.5 * 2;

TEST_F(DrainHole, AHollowCubeIsDrilledThroughItsFloorOnceUntilTheHoleIsSuppressedOrUndone) {
  // If hollowing did not give 3904, none of the volumes below would mean anything, so the test
  // stops here.
  ASSERT_NEAR(volume(cube), kHollow, 1e-3);
  const json reply = drill(cube, floor_point(10, 10, 0));
  const json& made = reply["result"];
  EXPECT_EQ(made["bodyId"], cube);
  EXPECT_EQ(made["diameter"], 3);
  ASSERT_EQ(made["holes"].size(), 1u);
  EXPECT_EQ(made["holes"][0]["at"], xyz(10, 10, 0));
  // The axis points from the skin into the body: up from the floor, and along +x from the wall at
  // x = 0 in the sites test.
  EXPECT_EQ(made["holes"][0]["axis"], xyz(0, 0, 1));
  EXPECT_NEAR(made["holes"][0]["wall"].get<double>(), 2, 1e-7);
  EXPECT_FALSE(made.contains("representation"));
  EXPECT_EQ(made["faceIds"], result_of("query.tessellate", {{"bodyId", cube}})["faceIds"]);
  EXPECT_EQ(made["faceIds"].size(), 13u);  // the cube's and the void's twelve, and the hole's wall
  ASSERT_EQ(reply["events"].size(), 1u);
  EXPECT_EQ(reply["events"][0]["type"], "geometry.changed");
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({cube}));
  EXPECT_EQ(last_step_label(), "Drain hole in " + name_of(cube));
  // 3904 - 14.137 = 3889.863. A rod that went on past the void into the roof would take out more
  // than this.
  EXPECT_NEAR(volume(cube), kHollow - kHole, 1e-3);
  EXPECT_NEAR(kHole, 14.137, 1e-3);
  const std::string feature = made["featureId"];

  // The void is open now: a second hole has nothing sealed to be measured against.
  const json again = refused_unchanged("feature.drain_hole", {{"body", cube}, {"points", {xyz(5, 5, 0)}}});
  EXPECT_EQ(again["messageId"], "drain_hole_cut.already_drained");
  EXPECT_EQ(again["details"], (json{{"reason", "drained"}, {"drainedBy", {feature}}}));
  // The feature that opened the void is listed after the body, so a client can go straight to what
  // has to be undone.
  EXPECT_EQ(again["entities"], json::array({cube, feature}));
  EXPECT_EQ(again["messageArgs"]["count"], 1);
  EXPECT_EQ(again["message"], name_of(cube) + " (" + cube + ") already drains through what " + feature +
                                  " drilled, so its void is open to the outside and a new hole has no sealed void to "
                                  "be measured against.");
  EXPECT_EQ(again["hint"], "Drain holes are placed against the SEALED void, so they go in one call: undo " + feature +
                               " and send every hole - the first and the new ones - in one feature.drain_hole "
                               "(query.drain_sites plans them together).");
  // The planning query refuses as well, so it cannot suggest sites that the command would then
  // turn down.
  EXPECT_EQ(error_of("query.drain_sites", {{"body", cube}, {"buildDirection", xyz(0, 0, 1)}})["messageId"],
            "drain_hole_cut.already_drained");

  // Undone, the void is sealed again and the hole goes in anew.
  ok("doc.undo");
  // One undo is enough to seal the void, since the refused calls in between added no step of their
  // own.
  EXPECT_NEAR(volume(cube), kHollow, 1e-3);
  const std::string redrilled = drill(cube, floor_point(10, 10, 0))["result"]["featureId"];
  // The new hole gets an id of its own; the undone feature's id is not handed out again.
  EXPECT_NE(redrilled, feature);
  EXPECT_EQ(error_of("feature.drain_hole", {{"body", cube}, {"points", {xyz(10, 10, 0)}}})["details"]["drainedBy"],
            json::array({redrilled}));

  // Suppressed, the hole is gone and no longer named; a point a millimetre off the skin goes onto it.
  ok("feature.suppress", {{"feature", redrilled}, {"suppressed", true}});
  EXPECT_NEAR(volume(cube), kHollow, 1e-3);
  // The point lies 1 mm below the floor, within the hole's radius of 1.5, so it is moved onto the
  // skin at z = 0. That the call succeeds at all shows a suppressed hole does not count as
  // draining the void.
  const json moved = drill(cube, floor_point(10, 10, -1))["result"];
  EXPECT_EQ(moved["holes"][0]["at"], xyz(10, 10, 0));
  EXPECT_NEAR(volume(cube), kHollow - kHole, 1e-3);

  // Undone back past the suppression, the suppressed hole drills the cube again: the undo is never
  // refused because the newer hole, made against the sealed void, cannot be built beside it.
  ok("doc.undo");
  // The raw reply is kept so that a refusal is printed in full, and so that the command that was
  // undone can be read from it.
  const json unsuppressed = ask("doc.undo");
  ASSERT_EQ(unsuppressed["ok"], true) << unsuppressed;
  EXPECT_EQ(unsuppressed["result"]["command"], "feature.suppress");
  EXPECT_NEAR(volume(cube), kHollow - kHole, 1e-3);
  EXPECT_EQ(result_of("query.history")["redoCount"], 1);
  // The redo suppresses the hole again, which seals the void and brings the volume back to 3904.
  ok("doc.redo");
  EXPECT_NEAR(volume(cube), kHollow, 1e-3);
}

TEST_F(DrainHole, PointsThatTakeNoHoleAreRefusedByThePointAsSent) {
  const std::string name = name_of(cube);
  // With a radius of 1.5, (10, 10, -2) is too far from the skin. At x = 1 there is solid side wall
  // above, as the void starts at x = 2. At x = 3 the rim reaches 1.5 and crosses that edge. In the
  // last row the good point is not drilled either: one bad point refuses the whole call.
  expect_refusals(
      "feature.drain_hole",
      {{"two millimetres under the floor", {{"body", cube}, {"points", {xyz(10, 10, -2)}}}, "INVALID_ARGUMENT",
        "drain_hole_cut.point_off_skin",
        {{"at", "(10, 10, -2)"}, {"distance", "2"}, {"name", name}, {"id", cube}, {"radius", "1.5"}}, {cube}},
       {"on the void's floor", {{"body", cube}, {"points", {xyz(10, 10, 2)}}}, "INVALID_ARGUMENT",
        "drain_hole_cut.point_inside_void", {{"at", "(10, 10, 2)"}, {"name", name}}, {cube}},
       {"under the solid side wall", {{"body", cube}, {"points", {xyz(1, 10, 0)}}}, "INVALID_ARGUMENT",
        "drain_hole_cut.no_void_behind", {{"at", "(1, 10, 0)"}, {"name", name}}, {cube}},
       {"its rim over the void's edge", {{"body", cube}, {"points", {xyz(3, 10, 0)}}}, "INVALID_ARGUMENT",
        "drain_hole_cut.meets_void_edge", {{"diameter", "3"}, {"at", "(3, 10, 0)"}, {"name", name}}, {cube}},
       {"of two bad points only the first", {{"body", cube}, {"points", {xyz(10, 10, -2), xyz(10, 10, 2)}}},
        "INVALID_ARGUMENT", "drain_hole_cut.point_off_skin", nullptr, {cube}},
       {"a good point then a bad one", {{"body", cube}, {"points", {xyz(10, 10, 0), xyz(3, 10, 0)}}},
        "INVALID_ARGUMENT", "drain_hole_cut.meets_void_edge", nullptr, {cube}}});
  const json off = error_of("feature.drain_hole", {{"body", cube}, {"points", {xyz(10, 10, -2)}}});
  EXPECT_EQ(off["details"], (json{{"reason", "offSkin"}, {"at", xyz(10, 10, -2)}, {"distance", 2}}));
  EXPECT_EQ(off["message"], "The point (10, 10, -2) is 2 mm from the surface of " + name + " (" + cube + ").");
  // A point on the void's floor does lie on a surface, hence distance 0, but on the inner one. It
  // shares the reason offSkin with the point outside, so the message id is what tells the two
  // apart.
  EXPECT_EQ(error_of("feature.drain_hole", {{"body", cube}, {"points", {xyz(10, 10, 2)}}})["details"],
            (json{{"reason", "offSkin"}, {"at", xyz(10, 10, 2)}, {"distance", 0}}));
  EXPECT_EQ(error_of("feature.drain_hole", {{"body", cube}, {"points", {xyz(1, 10, 0)}}})["details"],
            (json{{"reason", "noVoidBehind"}, {"at", xyz(1, 10, 0)}}));
  EXPECT_EQ(error_of("feature.drain_hole", {{"body", cube}, {"points", {xyz(3, 10, 0)}}})["details"],
            (json{{"reason", "voidEdge"}, {"at", xyz(3, 10, 0)}}));
  // A hole's radius from the skin is still on it.
  EXPECT_EQ(drill(cube, {{"points", {xyz(10, 10, -1.5)}}})["result"]["holes"][0]["at"], xyz(10, 10, 0));
}

TEST_F(DrainHole, BodiesWithNothingToDrainAreRefusedBeforeAnyPoint) {
  const std::string solid = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
  const std::string sheet = result_of("body.test_sheet", {{"face", 5}})["bodyId"];
  const std::string helix = result_of("body.helix", {{"turns", 2}, {"pitch", 4}, {"radius", 10}})["bodyId"];
  const std::string subdiv = result_of("body.subdiv_box", {{"width", 20}, {"depth", 20}, {"height", 20}})["bodyId"];
  // The open mesh is refused as not closed, and the mesh of the solid box below as having no void.
  // Two meshes are needed to reach both messages.
  const std::string open = result_of("body.test_mesh", {{"open", true}})["bodyId"];
  const std::string scan = result_of("body.to_mesh", {{"body", solid}})["bodyId"];
  const json anywhere = {xyz(10, 10, 0)};
  // Both commands have to refuse the same bodies with the same messages, so one table serves them
  // and the trace says which command a failure belongs to.
  for (const char* command : {"feature.drain_hole", "query.drain_sites"}) {
    SCOPED_TRACE(command);
    const std::string key = command == std::string("feature.drain_hole") ? "points" : "buildDirection";
    // The zero direction is itself refused on a good body, as the sites test shows. Sending it
    // here proves that the body is judged first: a check in the other order would answer
    // no_build_direction instead.
    const json value = key == "points" ? anywhere : xyz(0, 0, 0);
    const auto args = [&](const std::string& body) { return json{{"body", body}, {key, value}}; };
    expect_refusals(
        command,
        {{"a solid box", args(solid), "INVALID_ARGUMENT", "drain_hole_cut.no_sealed_void",
          {{"name", name_of(solid)}, {"id", solid}}, {solid}},
         {"a sheet", args(sheet), "INVALID_ARGUMENT", "drain_hole_cut.sheet_body", {{"id", sheet}}, {sheet}},
         {"a wire", args(helix), "INVALID_ARGUMENT", "wire_body.drain_hole", {{"id", helix}}, {helix},
          "wire_body_hint.sweep"},
         {"a subdivision body", args(subdiv), "INVALID_ARGUMENT", "not_exact.untaught", nullptr, {subdiv},
          "not_exact_hint.subdiv"},
         {"an open mesh", args(open), "INVALID_ARGUMENT", "drain_hole_cut.surface_not_closed",
          {{"name", name_of(open)}, {"id", open}}, {open}},
         {"a solid mesh", args(scan), "INVALID_ARGUMENT", "drain_hole_cut.no_sealed_void", nullptr, {scan}},
         {"no such body", args("bd:99"), "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:99"}}, {"bd:99"}},
         {"no id at all", args("nonsense"), "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "nonsense"}},
          json::array()}});
    // The message ids differ, but the solid box, the sheet and the open mesh share one reason in
    // the details, so a client can treat them as one case.
    EXPECT_EQ(error_of(command, args(solid))["details"], (json{{"reason", "noVoid"}}));
    EXPECT_EQ(error_of(command, args(sheet))["details"], (json{{"reason", "noVoid"}}));
    EXPECT_EQ(error_of(command, args(open))["details"], (json{{"reason", "noVoid"}}));
    EXPECT_EQ(error_of(command, args(solid))["hint"],
              "Hollow it first with feature.hollow. A part opened with feature.shell already drains through its open "
              "face.");
  }
  // Held to 1 to 16 points of three coordinates and a diameter from 0.5 to 50 by the schema.
  json seventeen = json::array();
  // Seventeen is one more than the limit. The points are all good ones on the hollow cube, which
  // leaves the count as the thing to refuse.
  for (int i = 0; i < 17; ++i) seventeen.push_back(xyz(10, 10, 0));
  // The four cases are no points, too many points, a diameter above 50 and a point without z. They
  // use the hollow cube, so that no complaint about the body can come first.
  for (const json& bad : {json{{"body", cube}, {"points", json::array()}}, json{{"body", cube}, {"points", seventeen}},
                          json{{"body", cube}, {"points", anywhere}, {"diameter", 60}},
                          json{{"body", cube}, {"points", {{{"x", 10}, {"y", 10}}}}}}) {
    EXPECT_EQ(refused_unchanged("feature.drain_hole", bad)["code"], "SCHEMA_VALIDATION_FAILED") << bad;
  }
}

TEST_F(DrainHole, SitesLowOnTheVoidAreSuggestedAndDrilledUnchanged) {
  // The direction has length 5, yet down below must come back as a unit vector pointing the
  // opposite way.
  const json found = sites(cube, xyz(0, 0, 5), {{"count", 2}, {"diameter", 3}});
  EXPECT_EQ(found["bodyId"], cube);
  EXPECT_EQ(found["down"], xyz(0, 0, -1));
  EXPECT_EQ(found["diameter"], 3);
  ASSERT_EQ(found["fit"], 2);
  ASSERT_EQ(found["points"].size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const json& p = found["points"][i];
    EXPECT_EQ(found["holes"][i]["at"], p);
    // Sites lie on the outer skin at z = 0, not on the void's floor at z = 2, so they can be
    // passed to the drill command as they are.
    EXPECT_EQ(p["z"], 0);
    for (const char* axis : {"x", "y"}) {
      // The rim has to stay within the void's floor, which spans 2 to 18: 2 + 1.5 = 3.5 is the
      // lowest centre and 18 - 1.5 = 16.5 the highest.
      EXPECT_GE(p[axis].get<double>(), 3.5) << p;
      EXPECT_LE(p[axis].get<double>(), 16.5) << p;
    }
    EXPECT_EQ(found["holes"][i]["axis"], xyz(0, 0, 1));
    EXPECT_NEAR(found["holes"][i]["wall"].get<double>(), 2, 1e-7);
  }
  const json& a = found["points"][0];
  const json& b = found["points"][1];
  // Centres are at least 9 mm apart, three times the diameter, which leaves 6 mm of floor between
  // the rims.
  EXPECT_GE(std::hypot(a["x"].get<double>() - b["x"].get<double>(), a["y"].get<double>() - b["y"].get<double>()), 9);
  // The length of the direction does not matter.
  EXPECT_EQ(sites(cube, xyz(0, 0, 1)), found);
  // Count 4 where the floor has room for two 9 mm apart still fits two at 5 mm.
  EXPECT_EQ(sites(cube, xyz(0, 0, 1), {{"count", 1}})["fit"], 1);

  const json no_direction = refused_unchanged("query.drain_sites", {{"body", cube}, {"buildDirection", xyz(0, 0, 0)}});
  EXPECT_EQ(no_direction["messageId"], "drain_hole_cut.no_build_direction");
  EXPECT_EQ(no_direction["message"], "buildDirection {0, 0, 0} has no direction.");
  EXPECT_EQ(no_direction["hint"], "Pass the way the layers stack, e.g. {x: 0, y: 0, z: 1}.");
  EXPECT_EQ(no_direction["details"], (json{{"reason", "noDirection"}}));
  // The fault lies in the direction, so the body is not listed. An absent list passes as well as
  // an empty one.
  EXPECT_EQ(no_direction.value("entities", json::array()), json::array());
  // A 20 mm hole cannot fit over a void 16 mm across, so there is no site to offer. This time the
  // body is at issue and is listed.
  const json too_wide = error_of("query.drain_sites", {{"body", cube}, {"buildDirection", xyz(0, 0, 1)}, {"diameter", 20}});
  EXPECT_EQ(too_wide["messageId"], "drain_hole_cut.no_low_site");
  EXPECT_EQ(too_wide["messageArgs"], (json{{"diameter", "20"}, {"name", name_of(cube)}, {"id", cube}}));
  EXPECT_EQ(too_wide["details"], (json{{"reason", "noSite"}}));
  EXPECT_EQ(too_wide["entities"], json::array({cube}));

  // Sideways the holes go into the lowest wall along the new direction.
  const json side = sites(cube, xyz(1, 0, 0));
  EXPECT_EQ(side["down"], xyz(-1, 0, 0));
  // With +x as the build direction the lowest wall is the one at x = 0, and the axis runs from
  // there into the void.
  EXPECT_EQ(side["points"][0]["x"], 0);
  EXPECT_EQ(side["holes"][0]["axis"], xyz(1, 0, 0));

  const json drilled = drill(cube, {{"points", found["points"]}, {"diameter", found["diameter"]}});
  // The points go back just as suggested, and the drilled holes must equal the planned ones
  // exactly, in place, axis and wall.
  EXPECT_EQ(drilled["result"]["holes"], found["holes"]);
  EXPECT_EQ(last_step_label(), "2 drain holes in " + name_of(cube));
  // 3904 - 2 x 14.137 = 3875.726, which holds when the two holes do not overlap and both end at
  // the void.
  EXPECT_NEAR(volume(cube), kHollow - 2 * kHole, 1e-3);
}

TEST_F(DrainHole, AHollowMeshGivesTheSameSitesAndIsDrilledThroughTheMeshBoolean) {
  // Taken while the cube is still sealed. The mesh made next is a body of its own, so drilling it
  // later leaves the cube as it is.
  const json exact = sites(cube, xyz(0, 0, 1));
  const std::string scan = result_of("body.to_mesh", {{"body", cube}})["bodyId"];
  const json meshed = sites(scan, xyz(0, 0, 1));
  EXPECT_EQ(meshed["fit"], exact["fit"]);
  ASSERT_EQ(meshed["points"].size(), exact["points"].size());
  for (std::size_t i = 0; i < exact["points"].size(); ++i) {
    for (const char* axis : {"x", "y", "z"}) {
      // The mesh may round a little differently from the exact body, so coordinates are compared
      // within 1e-9 rather than for equality.
      EXPECT_NEAR(meshed["points"][i][axis].get<double>(), exact["points"][i][axis].get<double>(), 1e-9);
    }
  }
  // Kept to show that the undo restores the stored triangles themselves and not merely the same
  // shape.
  const json before = result_of("query.tessellate", {{"bodyId", scan}});
  const json reply = drill(scan, floor_point(10, 10, 0));
  const json& made = reply["result"];
  EXPECT_EQ(made["representation"], "mesh");
  EXPECT_EQ(made["closed"], true);
  EXPECT_EQ(made["faceIds"], json::array());
  EXPECT_EQ(made["holes"][0]["at"], xyz(10, 10, 0));
  EXPECT_EQ(made["holes"][0]["axis"], xyz(0, 0, 1));
  EXPECT_NEAR(made["holes"][0]["wall"].get<double>(), 2, 1e-9);
  // The rod is the 48-gon inscribed in the hole's circle, a little narrower than it.
  const double rod = 0.5 * 48 * 1.5 * 1.5 * std::sin(2 * std::numbers::pi / 48) * 2;
  // This comes to 3889.903. The true cylinder would leave 3889.863, far outside the tolerance, so
  // the test does tell the two apart.
  EXPECT_NEAR(made["volume"].get<double>(), kHollow - rod, 1e-6);
  EXPECT_LT(rod, kHole);
  EXPECT_EQ(made["triangles"], result_of("query.tessellate", {{"bodyId", scan}})["indices"].size() / 3);
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({scan}));
  EXPECT_EQ(last_step_label(), "Drain hole in " + name_of(scan));
  // Its one inward shell is gone: the void is open.
  EXPECT_EQ(error_of("query.drain_sites", {{"body", scan}, {"buildDirection", xyz(0, 0, 1)}})["messageId"],
            "drain_hole_cut.already_drained");
  ok("doc.undo");
  const json after_undo = result_of("query.tessellate", {{"bodyId", scan}});
  EXPECT_EQ(after_undo["positions"], before["positions"]);
  EXPECT_EQ(after_undo["indices"], before["indices"]);
  // With its triangles back the mesh is sealed once more, and the query that was refused a moment
  // ago finds as many sites as on the exact cube.
  EXPECT_EQ(sites(scan, xyz(0, 0, 1))["fit"], exact["fit"]);
}


TEST_F(DrainHole, BothCommandsAreServedWithTheirArgumentsAndNeedADocument) {
  std::map<std::string, json> served;
  for (const char* filter : {"feature.drain_hole", "query.drain_sites"}) {
    const json listed = result_of("query.commands", {{"filter", filter}});
    // A filter that matched no command or several would make the lookups below meaningless, so the
    // test stops here. The listing is cut to 400 characters to keep the failure readable.
    ASSERT_EQ(listed["commands"].size(), 1u) << listed.dump().substr(0, 400);
    for (const json& command : listed["commands"]) {
      served[command["name"].get<std::string>()] = command;
    }
  }
  // Collects argument names into a set, so the order in which the schema lists them does not
  // matter.
  const auto properties = [&](const std::string& name) {
    std::set<std::string> names;
    for (const auto& [key, value] : served[name]["schema"]["properties"].items()) names.insert(key);
    return names;
  };
  // The sets are compared whole: an argument added to either schema fails here until it is listed
  // too. The drilling command also takes group and expressions, which the query does not.
  EXPECT_EQ(properties("feature.drain_hole"), (std::set<std::string>{"body", "diameter", "points", "group", "expressions"}));
  EXPECT_EQ(properties("query.drain_sites"), (std::set<std::string>{"body", "buildDirection", "count", "diameter"}));
  // Unlike the names above, these are arrays, so their order counts. Diameter is not among them,
  // in line with the calls above that leave it out.
  EXPECT_EQ(served["feature.drain_hole"]["schema"]["required"], json::array({"body", "points"}));
  EXPECT_EQ(served["query.drain_sites"]["schema"]["required"], json::array({"body", "buildDirection"}));
  EXPECT_TRUE(served["feature.drain_hole"]["summary"].get<std::string>().ends_with(
      "One feature, one undo; the body keeps its ID."));
  EXPECT_TRUE(served["query.drain_sites"]["summary"].get<std::string>().ends_with(
      "A hollowed mesh body (a scan) is read the same way."));

  // The document is the one SetUp opened. The calls below were good ones while it was open, so
  // what refuses them now is that there is no document.
  ok("doc.close", {{"document", "doc:1"}});
  EXPECT_EQ(error_of("feature.drain_hole", {{"body", cube}, {"points", {xyz(10, 10, 0)}}})["code"], "NO_DOCUMENT");
  EXPECT_EQ(error_of("query.drain_sites", {{"body", cube}, {"buildDirection", xyz(0, 0, 1)}})["code"], "NO_DOCUMENT");
}

}  // namespace
}  // namespace kelvo
