// The commands that reshape a mesh body where it stands, on the real kelvo-core over its WebSocket:
// decimation, evening out, brush strokes and textures, each one undo step (or nothing recorded when
// nothing changed), the same on a second core, and their refusals with nothing changed.
#include <cmath>

#include "base/base64.hpp"
#include "core_runner.hpp"
#include "picture_files.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Starts a core but opens no document, so a test can see what a command answers without one. Each
// test therefore calls doc.new before it makes a body.
class MeshShaping : public CoreSession {
protected:
  void SetUp() override { start(geometry_core_binary()); }

  // The body's drawn triangles, without what changes from call to call.
  json mesh_of(const std::string& body) {
    json drawn = result_of("query.tessellate", {{"bodyId", body}});
    // The revision differs between calls even when the triangles do not, so leaving it in would
    // fail the comparisons made after an undo.
    drawn.erase("revision");
    return drawn;
  }
  // An exact body made a mesh body: body.to_mesh's reply, with the new body's id and name.
  json meshed(const std::string& command, const json& args) {
    // Two bodies come of each call, the exact one first and its mesh copy second, and the exact
    // one stays in the document. Tests that send bd:1 as an exact body rely on that order.
    const std::string exact = result_of(command, args)["bodyId"];
    return result_of("body.to_mesh", {{"body", exact}});
  }
};

TEST_F(MeshShaping, ASphereMeshHalvesClosedTheSameOnEveryCoreAndUndoesBitForBit) {
  // Sent before doc.new: the missing document is reported even though bd:x names no body either.
  EXPECT_EQ(error_of("feature.decimate_mesh", {{"body", "bd:x"}, {"ratio", 0.5}})["code"], "NO_DOCUMENT");
  ok("doc.new");
  const json made = meshed("body.sphere", {{"radius", 10}});
  const std::string id = made["bodyId"];
  const std::uint64_t n = made["triangles"];
  // The sphere has to be well divided, or halving it would prove little. The assertion stops the
  // test here because n sets the targets below.
  ASSERT_GT(n, 100u) << made;
  const json before = mesh_of(id);
  const std::size_t steps = history_steps();

  const json reply = ok("feature.decimate_mesh", {{"body", id}, {"ratio", 0.5}});
  const json& halved = reply["result"];
  EXPECT_EQ(halved["changed"], true);
  EXPECT_EQ(halved["trianglesBefore"], n);
  EXPECT_EQ(halved["targetTriangles"], n / 2);
  EXPECT_LE(halved["triangles"].get<std::uint64_t>(), n / 2);
  // A closed triangle mesh has an even count and a collapse takes two triangles, so an odd target
  // is passed by one: a target of 151 ends at 150. Adding 1 on the left avoids subtracting from an
  // unsigned number.
  EXPECT_GE(halved["triangles"].get<std::uint64_t>() + 1, n / 2);
  EXPECT_EQ(halved["reachedTarget"], true);
  EXPECT_EQ(halved["closed"], true);
  EXPECT_EQ(halved["fixedCorners"], 0);
  // The sphere, its mesh copy and this decimation are the document's first three features.
  EXPECT_EQ(halved["featureId"], "ft:3");
  ASSERT_EQ(reply["events"].size(), 1u);
  // One event naming one body: the mesh is changed where it stands and keeps its id, so no second
  // body is announced.
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json({id}));
  EXPECT_EQ(history_steps(), steps + 1);
  EXPECT_EQ(last_step_label(), "Simplify " + made["name"].get<std::string>());
  const json after = mesh_of(id);

  // A second core given the same commands makes the same triangles.
  {
    Core other;
    other.start();
    ASSERT_NE(other.listening(), 0) << other.err();
    std::unique_ptr<test::WsClient> second = other.connect();
    // The commands must come in the same order as on the first core, since the ids depend on it:
    // bd:1 is the sphere, and the id taken from the first core has to name the mesh copy here as
    // well.
    call(*second, "a", "doc.new");
    call(*second, "b", "body.sphere", {{"radius", 10}});
    call(*second, "c", "body.to_mesh", {{"body", "bd:1"}});
    EXPECT_EQ(call(*second, "d", "feature.decimate_mesh", {{"body", id}, {"ratio", 0.5}})["result"], halved);
    json drawn = call(*second, "e", "query.tessellate", {{"bodyId", id}})["result"];
    // Drawn through the second client, so mesh_of cannot be used and the revision is removed by
    // hand before comparing.
    drawn.erase("revision");
    EXPECT_EQ(drawn, after);
    second->close();
  }

  result_of("doc.undo");
  EXPECT_EQ(mesh_of(id), before);

  // A target at or above the count changes nothing and records nothing.
  const std::size_t undone = history_steps();
  // Works on the mesh the undo brought back, so n is again its exact triangle count and the target
  // is met before any collapse.
  const json kept = ok("feature.decimate_mesh", {{"body", id}, {"targetTriangles", n}});
  EXPECT_EQ(kept["result"]["changed"], false);
  EXPECT_EQ(kept["result"]["reachedTarget"], true);
  EXPECT_EQ(kept["result"]["triangles"], n);
  EXPECT_FALSE(kept["result"].contains("featureId"));
  // Takes a reply with no events field and one with an empty list alike. The same form is used
  // below wherever nothing may be announced.
  EXPECT_EQ(kept.value("events", json::array()), json::array());
  EXPECT_EQ(history_steps(), undone);
}

TEST_F(MeshShaping, DecimationRefusalsChangeNothing) {
  ok("doc.new");
  result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  const std::string cube = result_of("body.to_mesh", {{"body", "bd:1"}})["bodyId"];
  // Three corners are numbered 0 to 2, so a triangle naming corner 3 points past the end. This is
  // the third body made, which is why the table calls it bd:3.
  result_of("body.test_mesh", {{"positions", {0, 0, 0, 1, 0, 0, 0, 1, 0}}, {"triangles", {0, 1, 3}}});
  // A row holds a label, the arguments, the error code, the message id, its arguments, the
  // entities and a hint id, and may stop early. Rows that fail the schema end at the code: a ratio
  // of 1 and a preview flag are turned away there.
  expect_refusals(
      "feature.decimate_mesh",
      {
          {"both sizes", {{"body", cube}, {"ratio", 0.5}, {"targetTriangles", 4}}, "INVALID_ARGUMENT",
           "mesh_decimate.targettriangles_ratio_both_say", json::object()},
          {"no size", {{"body", cube}}, "INVALID_ARGUMENT", "mesh_decimate.feature_decimate_mesh_needs_know",
           json::object(), nullptr, "mesh_decimate.targettriangles_ratio_both_say.hint"},
          {"an exact body", {{"body", "bd:1"}, {"ratio", 0.5}}, "INVALID_ARGUMENT",
           "mesh_decimate.body_exact_geometry_representation", {{"text", "bd:1"}, {"representation", "brep"}},
           {"bd:1"}},
          {"a corner past the end", {{"body", "bd:3"}, {"ratio", 0.5}}, "KERNEL_OP_FAILED",
           "mesh_decimate.body_triangles_name_corner", {{"text", "bd:3"}}, {"bd:3"}},
          {"a sketch id", {{"body", "sk:1"}, {"ratio", 0.5}}, "INVALID_ARGUMENT", "id_text.not_body",
           {{"text", "sk:1"}}, {"sk:1"}},
          {"no such body", {{"body", "bd:9"}, {"ratio", 0.5}}, "UNKNOWN_ENTITY", "entity.unknown_body",
           {{"id", "bd:9"}}, {"bd:9"}, "entity.unknown_body.hint_holds"},
          {"keep all", {{"body", cube}, {"ratio", 1}}, "SCHEMA_VALIDATION_FAILED"},
          {"a preview", {{"body", cube}, {"ratio", 0.5}, {"preview", true}}, "SCHEMA_VALIDATION_FAILED"},
      });
  // A tetrahedron-like closed cube of 12 triangles cannot fall to one; a ratio of almost nothing
  // asks for one triangle.
  const json tiny = result_of("feature.decimate_mesh", {{"body", cube}, {"ratio", 0.001}});
  // 12 triangles times 0.001 is 0.012, yet the target is 1 and not 0. A closed mesh cannot get
  // down to one triangle, so the command succeeds, reports the miss and keeps the mesh closed.
  EXPECT_EQ(tiny["targetTriangles"], 1);
  EXPECT_EQ(tiny["reachedTarget"], false);
  EXPECT_EQ(tiny["closed"], true);
}

// A reference mesh is what an import reads in, and a mesh command is where a person sends it first:
// every command that takes a mesh body names the step that makes one of it.
TEST_F(MeshShaping, AReferenceMeshSentForAMeshBodyNamesTheStepThatMakesOne) {
  ok("doc.new");
  const json triangle = {{"positions", {0, 0, 0, 1, 0, 0, 0, 1, 0}}, {"indices", {0, 1, 2}}};
  const std::string stl = "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                          "endloop\nendfacet\nendsolid s\n";
  // The table below sends rm:1, so the id is asserted here; with any other id each row would fail
  // for the wrong reason.
  ASSERT_EQ(result_of("import.stl", {{"content", base64url_encode(stl)}})["meshId"], "rm:1");
  const json rm = {{"body", "rm:1"}};
  // Merges a command's own arguments into a copy of the shared body argument, leaving rm itself
  // unchanged for the next row.
  const auto with = [&](json extra) {
    json args = rm;
    args.update(extra);
    return args;
  };
  // The remaining arguments are filled in so that the schema accepts the call and the refusal is
  // about the id. A new command that takes a mesh body needs a row here.
  const struct {
    const char* command;
    json args;
  } commands[] = {
      {"feature.decimate_mesh", with({{"ratio", 0.5}})},
      {"feature.remesh_mesh", rm},
      {"feature.repair_mesh", rm},
      {"feature.sculpt_mesh", with({{"brush", "inflate"}, {"points", {{{"x", 0}, {"y", 0}, {"z", 0}}}}, {"radius", 1}})},
      {"feature.texture_mesh", with({{"pattern", "knurl"}, {"size", 4}, {"depth", 0.2}, {"mode", "raise"}})},
      {"body.from_mesh", rm},
      {"body.subdiv_from_mesh", rm},
  };
  for (const auto& c : commands) {
    // The message is the general one for an id that is not a body; the hint is what sets a
    // reference mesh apart, so the last field is the one this test is about.
    expect_refusals(c.command, {{c.command, c.args, "INVALID_ARGUMENT", "id_text.not_body", {{"text", "rm:1"}},
                                 {"rm:1"}, "id_text.not_body.hint_reference_mesh"}});
  }
}

// A collapse that would move the surface past the tolerance is not made: a box has no triangle to
// spare, an evened-out box melts its flat sides back toward its corners and creases, and a sphere
// still halves.
TEST_F(MeshShaping, DecimationKeepsCornersCreasesAndVolumeAndSaysWhenItStoppedShort) {
  ok("doc.new");
  const std::string box = meshed("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}})["bodyId"];
  // Same size as the first box, but evened out to 2 mm edges so that its flat sides carry
  // triangles that can go. The two share the expected corners and the sentence checked below, so
  // their sizes have to stay equal.
  const std::string evened = meshed("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}})["bodyId"];
  result_of("feature.remesh_mesh", {{"body", evened}, {"edgeLength", 2}});
  const std::string sphere = meshed("body.sphere", {{"radius", 10}})["bodyId"];
  const json box_corners = {{"max", {{"x", 10}, {"y", 20}, {"z", 30}}}, {"min", {{"x", 0}, {"y", 0}, {"z", 0}}}};
  // One decimation and its expected end: the volume with the deviation allowed, whether the target
  // is reached, and the largest triangle count that may remain.
  struct Case {
    const char* name;
    std::string body;
    double ratio;
    double volume, volume_within;
    bool reached;
    std::uint64_t most;  // triangles kept at most
  };
  const double ball = 4.0 / 3.0 * 3.14159265358979 * 1000.0;
  // The whole list is built before the loop starts, so volume(sphere) is measured on the sphere
  // before it is decimated. Its margin is 1 percent of a true ball of radius 10, about 41.9 cubic
  // mm, while the boxes must keep 6000 almost exactly.
  for (const Case& c : {Case{"a box", box, 0.5, 6000, 1e-9, false, 12},
                        Case{"an evened-out box", evened, 0.005, 6000, 1e-6, false, 100},
                        Case{"a sphere", sphere, 0.5, volume(sphere), 0.01 * ball, true, 100000}}) {
    SCOPED_TRACE(c.name);
    const std::size_t steps = history_steps();
    const json reply = result_of("feature.decimate_mesh", {{"body", c.body}, {"ratio", c.ratio}});
    const std::uint64_t before = reply["trianglesBefore"];
    EXPECT_EQ(reply["reachedTarget"], c.reached) << reply;
    EXPECT_EQ(reply["closed"], true);
    EXPECT_GT(reply["tolerance"].get<double>(), 0);
    EXPECT_NEAR(volume(c.body), c.volume, c.volume_within);
    EXPECT_LE(reply["triangles"].get<std::uint64_t>(), c.most);
    // A run that reached its target has no shortfall to explain, so the sphere ends here and the
    // checks below concern the two boxes.
    if (c.reached) {
      EXPECT_FALSE(reply.contains("shortfall"));
      continue;
    }
    for (const char* end : {"min", "max"}) {
      for (const char* axis : {"x", "y", "z"}) {
        EXPECT_NEAR(reply["boundingBox"][end][axis].get<double>(), box_corners[end][axis].get<double>(), 1e-9);
      }
    }
    const std::uint64_t kept = reply["triangles"];
    // For the plain box half of 12 is 6 and nothing can be collapsed, so the text reads "Kept 12
    // triangles, above the 6 asked for". The count comes from the reply, since the evened box is
    // only held to at most 100.
    EXPECT_EQ(reply["shortfall"], "Kept " + std::to_string(kept) + " triangles, above the " +
                                      std::to_string(reply["targetTriangles"].get<std::uint64_t>()) +
                                      " asked for: every further collapse would move the surface more than 0.07483 "
                                      "mm, fold it, change its topology or move a corner on an open or faulty edge.");
    // Stopping short and changing nothing are different results. The plain box keeps its 12
    // triangles and adds no step, whereas a box that lost some but missed its target still adds
    // one.
    EXPECT_EQ(reply["changed"], kept < before);
    EXPECT_EQ(history_steps(), steps + (kept < before ? 1 : 0));
  }
}

TEST_F(MeshShaping, ACubeEvensOutKeepingItsCreasesAndVolume) {
  ok("doc.new");
  const json made = meshed("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  const std::string cube = made["bodyId"];
  const json before = mesh_of(cube);
  const std::uint64_t revision_before = revision();
  const json refused = refused_unchanged("feature.remesh_mesh", {{"body", cube}, {"edgeLength", 0.01}});
  EXPECT_EQ(refused["messageId"], "mesh_remesh.too_many_triangles");
  // The cube's 600 square mm divided by an equilateral triangle of side 0.01, about 0.0000433,
  // gives 13856406.5, rounded up to 13856407. Turned round, 5000000 triangles need an edge of
  // about 0.016647 mm, and the suggested 0.01665 lies just above it.
  EXPECT_EQ(refused["messageArgs"], json({{"edge", "0.01 mm"},
                                          {"triangles", 13856407},
                                          {"body", cube},
                                          {"limit", 5000000},
                                          {"fits", "0.01665 mm"}}));
  EXPECT_EQ(refused["entities"], json({cube}));
  EXPECT_EQ(refused["message"], "An edge length of 0.01 mm would need about 13856407 triangles to cover body " +
                                    cube + ", and a remesh may make at most 5000000.");
  EXPECT_EQ(revision(), revision_before);
  // So fine an edge that its triangle count passes every whole number a double holds exactly.
  const json finest = refused_unchanged("feature.remesh_mesh", {{"body", cube}, {"edgeLength", 1e-9}});
  // By the same division the count would be about 1.4e21, far beyond 2^53, about 9.0e15. A brace
  // in the message would mean that a placeholder was left unfilled.
  EXPECT_EQ(finest["message"].get<std::string>().find('{'), std::string::npos) << finest["message"];

  const json evened = result_of("feature.remesh_mesh", {{"body", cube}, {"edgeLength", 2}});
  EXPECT_EQ(evened["changed"], true);
  // The cube's 12 real edges count as creases; the diagonals that split each face in two lie flat
  // and do not.
  EXPECT_EQ(evened["creaseEdges"], 12);
  // No iterations were sent, so 5 is the default.
  EXPECT_EQ(evened["iterations"], 5);
  EXPECT_EQ(evened["edgeLength"], 2);
  EXPECT_EQ(evened["trianglesBefore"], 12);
  EXPECT_GT(evened["triangles"].get<int>(), 12);
  EXPECT_GT(evened["splits"].get<int>(), 0);
  EXPECT_EQ(evened["closed"], true);
  // The longest edge at the start is a face diagonal, 10 times the square root of 2 or about 14.14
  // mm, which 2 mm edges have to bring down.
  EXPECT_LT(evened["edgeLengths"]["max"].get<double>(), evened["edgeLengthsBefore"]["max"].get<double>());
  EXPECT_NEAR(volume(cube), 1000, 1e-6);
  EXPECT_EQ(last_step_label(), "Even out " + made["name"].get<std::string>());
  result_of("doc.undo");
  EXPECT_EQ(mesh_of(cube), before);

  // Runs on the 12 triangle cube that the undo restored, with edge length, crease angle and
  // iterations all left to the command.
  const json defaults = result_of("feature.remesh_mesh", {{"body", cube}});
  EXPECT_EQ(defaults["creaseEdges"], 12);
  EXPECT_NEAR(volume(cube), 1000, 1e-6);
  // The cube is already evened out here and its sides still meet at 90 degrees, but with a crease
  // angle of 180 none of those edges counts as a crease.
  EXPECT_EQ(result_of("feature.remesh_mesh", {{"body", cube}, {"creaseAngle", 180}, {"iterations", 1}})["creaseEdges"],
            0);

  // One open triangle: every corner fixed, no length of its own, nothing to do.
  const std::string single =
      result_of("body.test_mesh", {{"positions", {0, 0, 0, 10, 0, 0, 0, 10, 0}}, {"triangles", {0, 1, 2}}})["bodyId"];
  // Read after the triangle was made, so the count below shows whether the remesh itself added a
  // step.
  const std::size_t steps = history_steps();
  const json open = ok("feature.remesh_mesh", {{"body", single}});
  // All three edges of a lone triangle are open, so each corner lies on an open edge and has to
  // stay where it is.
  EXPECT_EQ(open["result"]["fixedCorners"], 3);
  EXPECT_EQ(open["result"]["edgeLength"], 0);
  EXPECT_EQ(open["result"]["changed"], false);
  EXPECT_EQ(open["result"]["splits"], 0);
  EXPECT_EQ(open["result"]["edgeLengths"], open["result"]["edgeLengthsBefore"]);
  EXPECT_EQ(open.value("events", json::array()), json::array());
  EXPECT_EQ(history_steps(), steps);

  // bd:1 is the exact box the cube was meshed from, still in the document beside its copy. The
  // other rows sit just outside the accepted ranges, 181 being one degree past the largest crease
  // angle.
  expect_refusals("feature.remesh_mesh",
                  {
                      {"an exact body", {{"body", "bd:1"}}, "INVALID_ARGUMENT",
                       "mesh_remesh.body_exact_geometry_representation",
                       {{"text", "bd:1"}, {"representation", "brep"}}, {"bd:1"}},
                      {"no rounds", {{"body", cube}, {"iterations", 0}}, "SCHEMA_VALIDATION_FAILED"},
                      {"no length", {{"body", cube}, {"edgeLength", 0}}, "SCHEMA_VALIDATION_FAILED"},
                      {"a crease angle above 180", {{"body", cube}, {"creaseAngle", 181}}, "SCHEMA_VALIDATION_FAILED"},
                  });
}

// Mesh copies of exact bodies evened out with creases kept and with none: each keeps its volume
// within the area times the bound its edge length sets. A cube with no creases kept once went from
// 1000 to 177 mm^3, a plate from 4000 to 42, and a cylinder with its creases lost a fifth.
TEST_F(MeshShaping, AnEvenedOutMeshKeepsItsVolumeWithinItsBound) {
  ok("doc.new");
  const struct {
    const char* what;
    const char* command;
    json args;
    // Zero means there is no known value to compare with: a meshed cylinder has flat facets and
    // does not hold the volume of the exact one. Those rows are measured against their own mesh
    // before the remesh.
    double volume;
  } cases[] = {
      {"a 10 mm cube", "body.box", {{"width", 10}, {"depth", 10}, {"height", 10}}, 1000},
      {"a 40 x 20 x 5 plate", "body.box", {{"width", 40}, {"depth", 20}, {"height", 5}}, 4000},
      {"a puck r 5 h 4", "body.cylinder", {{"radius", 5}, {"height", 4}}, 0},
      {"a cylinder r 5 h 20", "body.cylinder", {{"radius", 5}, {"height", 20}}, 0},
  };
  for (const auto& c : cases) {
    // At 45 the square edges of these bodies are kept as creases, and at 180 none is, which is
    // where flat sides and corners could shrink away.
    for (const double crease : {45.0, 180.0}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", creaseAngle " << crease);
      // A new body for each angle, so the second run does not start from the mesh the first one
      // evened out.
      const std::string body = meshed(c.command, c.args)["bodyId"];
      const json measured = result_of("query.measure", {{"entities", {body}}})["entities"][0];
      const double before = measured["volume"], area = measured["area"];
      if (c.volume > 0) EXPECT_NEAR(before, c.volume, 1e-6);
      const json evened = result_of("feature.remesh_mesh", {{"body", body}, {"creaseAngle", crease}});
      EXPECT_EQ(evened["closed"], true);
      // The surface may move by a fiftieth of the edge length, and the volume by that times the
      // area measured before. With 2 mm edges a 10 mm cube would get 600 times 0.04, or 24 cubic
      // mm.
      const double bound = 0.02 * evened["edgeLength"].get<double>();
      EXPECT_LE(std::abs(volume(body) - before), area * bound) << "of " << before << ", " << evened;
    }
  }
}

// A cylinder meshed from its exact solid and evened out: a flip across an end's rim once stood a
// triangle up square to the end, the skin passed through itself, and the mesh boolean refused the
// closed mesh the remesh had answered. It is a skin the boolean takes.
TEST_F(MeshShaping, AnEvenedOutCylinderIsASkinTheMeshBooleanTakes) {
  ok("doc.new");
  const std::string cylinder = meshed("body.cylinder", {{"radius", 12}, {"height", 20}})["bodyId"];
  // Success and a closed result are not enough here, since a mesh can be closed and still pass
  // through itself. The join further down is the actual test.
  const json evened = result_of("feature.remesh_mesh", {{"body", cylinder}, {"edgeLength", 0.5}});
  EXPECT_EQ(evened["changed"], true);
  EXPECT_EQ(evened["closed"], true);
  // At 30 mm the box is taller than the 20 mm cylinder, so it cannot lie wholly inside it and the
  // boolean has two skins to work through.
  const std::string box = meshed("body.box", {{"width", 10}, {"depth", 10}, {"height", 30}})["bodyId"];
  const json joined = ok("feature.combine", {{"target", cylinder}, {"tools", {box}}, {"operation", "join"}});
  EXPECT_EQ(joined["ok"], true) << joined;
}

TEST_F(MeshShaping, BrushStrokesMoveCornersAsOneStepEach) {
  ok("doc.new");
  const json made = meshed("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  const std::string cube = made["bodyId"];
  const json before = mesh_of(cube);
  const std::string name = made["name"];

  // A grab of 10 down from the corner at the origin takes that corner all the way.
  const json reply = ok("feature.sculpt_mesh",
                        {{"body", cube}, {"brush", "grab"}, {"points", {{{"x", 0}, {"y", 0}, {"z", 0}}, {{"x", 0}, {"y", 0}, {"z", -10}}}}, {"radius", 15}});
  const json& grabbed = reply["result"];
  EXPECT_EQ(grabbed["changed"], true);
  // No strength was sent: a grab defaults to 1 and follows the stroke fully, while the inflate
  // below defaults to 0.5.
  EXPECT_EQ(grabbed["strength"], 1);
  // A radius of 15 around the origin takes in seven of the eight corners: the origin itself, three
  // at 10 mm and three at 14.14 mm. The opposite corner is 17.32 mm away.
  EXPECT_EQ(grabbed["reached"], 7);
  EXPECT_NEAR(grabbed["farthest"].get<double>(), 10, 1e-12);
  EXPECT_EQ(grabbed["boundingBox"]["min"]["z"], -10);
  // A brush moves corners and leaves the triangles as they are, so the reply gives no triangle
  // count.
  EXPECT_FALSE(grabbed.contains("triangles"));
  EXPECT_EQ(grabbed["closed"], true);
  EXPECT_TRUE(grabbed["volume"].is_number());
  EXPECT_EQ(reply["events"][0]["type"], "geometry.changed");
  EXPECT_EQ(last_step_label(), "Grab " + name);
  result_of("doc.undo");
  EXPECT_EQ(mesh_of(cube), before);

  // The stroke is at the middle of the top face, 7.07 mm from that face's four corners, so a
  // radius of 8 reaches them and not the bottom ones, which are 12.2 mm away.
  const json inflated = result_of(
      "feature.sculpt_mesh", {{"body", cube}, {"brush", "inflate"}, {"points", {{{"x", 5}, {"y", 5}, {"z", 10}}}}, {"radius", 8}});
  EXPECT_EQ(inflated["strength"], 0.5);
  EXPECT_EQ(last_step_label(), "Inflate " + name);

  // A list with one point. With radius 2 it reaches just the corner at the origin, as its
  // neighbours are 10 mm off, which is what the refusal for a brush finer than the triangles
  // needs.
  const json near_corner = {{{"x", 0}, {"y", 0}, {"z", 0}}};
  // The grab of one point has a radius of 20 so that it reaches enough corners; what is missing is
  // a second point to say where to move them. In the row before it, the quarter named in the
  // message is 2 / 4 = 0.5 mm.
  expect_refusals(
      "feature.sculpt_mesh",
      {
          {"far off", {{"body", cube}, {"brush", "inflate"}, {"points", {{{"x", 100}, {"y", 0}, {"z", 0}}}}, {"radius", 2}},
           "INVALID_ARGUMENT", "sculpt.stroke_misses_surface", {{"radius", "2 mm"}, {"body", cube}}, {cube}},
          {"one corner", {{"body", cube}, {"brush", "smooth"}, {"points", near_corner}, {"radius", 2}}, "INVALID_ARGUMENT",
           "sculpt.brush_finer_than_triangles",
           {{"radius", "2 mm"}, {"reached", 1}, {"body", cube}, {"quarter", "0.5 mm"}}, {cube}},
          {"a grab of one point", {{"body", cube}, {"brush", "grab"}, {"points", near_corner}, {"radius", 20}},
           "INVALID_ARGUMENT", "sculpt.grab_moves_surface_from", json::object(), {cube}},
          {"an exact body", {{"body", "bd:1"}, {"brush", "grab"}, {"points", near_corner}, {"radius", 2}},
           "INVALID_ARGUMENT", "sculpt.body_exact_geometry_representation",
           {{"text", "bd:1"}, {"representation", "brep"}}, {"bd:1"}},
          {"no such brush", {{"body", cube}, {"brush", "poke"}, {"points", near_corner}, {"radius", 2}},
           "SCHEMA_VALIDATION_FAILED"},
          {"no points", {{"body", cube}, {"brush", "smooth"}, {"points", json::array()}, {"radius", 2}},
           "SCHEMA_VALIDATION_FAILED"},
      });
  EXPECT_EQ(error_of("feature.sculpt_mesh", {{"body", "bd:1"}, {"brush", "grab"}, {"points", near_corner}, {"radius", 2}})["hint"],
            "Turn it into a mesh first with body.to_mesh on bd:1, then sculpt that mesh body.");
}

TEST_F(MeshShaping, AKnurlCutOnACylinderMeshAndItsPreview) {
  ok("doc.new");
  const json made = meshed("body.cylinder", {{"radius", 10}, {"height", 20}});
  const std::string drum = made["bodyId"];
  const std::string name = made["name"];
  // The axis gives a direction without an origin, which the command has to fill in, and the edge
  // length of 0.5 makes it even out the mesh before texturing.
  const json args = {{"body", drum},       {"pattern", "knurl"}, {"size", 4},
                     {"depth", 0.4},        {"mode", "cut"},      {"mapping", "cylinder"},
                     {"axis", {{"direction", {{"x", 0}, {"y", 0}, {"z", 1}}}}}, {"edgeLength", 0.5}};
  const std::size_t steps = history_steps();
  json preview_args = args;
  preview_args["preview"] = true;
  // The preview has to come before the real call: both must start from the same plain drum for
  // their results to be compared field by field.
  const json preview = ok("feature.texture_mesh", preview_args);
  EXPECT_EQ(preview.value("events", json::array()), json::array());
  EXPECT_EQ(history_steps(), steps);

  const json reply = ok("feature.texture_mesh", args);
  json real = reply["result"];
  EXPECT_EQ(real["changed"], true);
  EXPECT_EQ(real["remeshed"], true);
  // Around a cylinder the pattern must meet itself, so it repeats a whole number of times. The box
  // mapping further down has no such seam to close and answers null.
  EXPECT_TRUE(real["repeats"].is_number_integer());
  EXPECT_GE(real["repeats"].get<int>(), 1);
  EXPECT_LT(real["volume"].get<double>(), real["volumeBefore"].get<double>());
  EXPECT_EQ(real["closed"], true);
  EXPECT_EQ(real["axis"]["direction"], json({{"x", 0}, {"y", 0}, {"z", 1}}));
  // The origin was left out and comes back at z = 10, halfway up the 20 mm drum.
  EXPECT_NEAR(real["axis"]["origin"]["z"].get<double>(), 10, 1e-9);
  EXPECT_EQ(reply["events"][0]["type"], "geometry.changed");
  EXPECT_EQ(last_step_label(), "Texture " + name + " with a knurl");
  json planned = preview["result"];
  EXPECT_EQ(planned["preview"], true);
  // Each result has one field the other lacks, the preview flag and the feature id. With those
  // gone everything else must match, the volumes included.
  planned.erase("preview");
  real.erase("featureId");
  EXPECT_EQ(planned, real);

  // A picture pressed in, read from a canvas.
  const json canvas = result_of("import.png", {{"content", base64url_encode(test::ramp_png(8, 4, 1))},
                                               {"support", {{"plane", "XY"}}}});
  // No edge length is sent, because the knurl call has already left the drum with fine triangles;
  // on a freshly meshed body this could be refused as too coarse. The region spans the whole width
  // but just z from 5 to 15.
  const json pictured = result_of("feature.texture_mesh", {{"body", drum},
                                                           {"pattern", "image"},
                                                           {"canvas", canvas["canvasId"]},
                                                           {"size", 4},
                                                           {"depth", 0.2},
                                                           {"mode", "raise"},
                                                           {"region", {{"min", {{"x", -20}, {"y", -20}, {"z", 5}}},
                                                                       {"max", {{"x", 20}, {"y", 20}, {"z", 15}}}}}});
  EXPECT_EQ(pictured["mapping"], "box");
  // Without a mapping argument the box mapping is used, which has neither repeats nor an axis to
  // report.
  EXPECT_TRUE(pictured["repeats"].is_null());
  EXPECT_FALSE(pictured.contains("axis"));
  EXPECT_GT(pictured["moved"].get<int>(), 0);
  EXPECT_EQ(last_step_label(), "Texture " + name + " with " + canvas["name"].get<std::string>());
}

TEST_F(MeshShaping, TextureRefusalsChangeNothing) {
  ok("doc.new");
  const std::string cube = meshed("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
  // Accepted by the schema but refused on its own, since a cube of 12 triangles is too coarse for
  // a 4 mm pattern. Each case below must therefore be stopped by a check that comes before that
  // one, or its message id will not match.
  const json base = {{"body", cube}, {"pattern", "knurl"}, {"size", 4}, {"depth", 0.2}, {"mode", "raise"}};
  const auto with = [&](json extra) {
    json args = base;
    args.update(extra);
    return args;
  };
  const json z_axis = {{"direction", {{"x", 0}, {"y", 0}, {"z", 1}}}};
  const json point = {{"x", 0}, {"y", 0}, {"z", 0}};
  // Some rows also fix the order of checks. A canvas sent with a knurl is refused for the pattern
  // although no cv:1 exists, and the upside down region has both x and z reversed but names x. An
  // edge of 0.0005 is below a quarter of 0.004, so it passes the coarseness check and fails on the
  // triangle count.
  const std::vector<RefusalCase> cases = {
      {"a box with an axis", with({{"axis", z_axis}}), "INVALID_ARGUMENT", "texture.box_takes_no_axis", json::object()},
      {"a cylinder without one", with({{"mapping", "cylinder"}}), "INVALID_ARGUMENT", "texture.mapping_needs_axis",
       {{"mapping", "cylinder"}}},
      {"an axis of no length", with({{"mapping", "plane"}, {"axis", {{"direction", point}}}}), "INVALID_ARGUMENT",
       "texture.axis_no_length", json::object()},
      {"a canvas for a knurl", with({{"canvas", "cv:1"}}), "INVALID_ARGUMENT", "texture.pattern_reads_no_picture",
       {{"pattern", "knurl"}}},
      {"an image without a canvas", with({{"pattern", "image"}}), "INVALID_ARGUMENT", "texture.image_needs_canvas",
       json::object()},
      {"an unknown canvas", with({{"pattern", "image"}, {"canvas", "cv:7"}}), "UNKNOWN_ENTITY", "entity.unknown_canvas",
       {{"id", "cv:7"}}, {"cv:7"}},
      {"a region upside down", with({{"region", {{"min", {{"x", 5}, {"y", 0}, {"z", 5}}}, {"max", {{"x", 1}, {"y", 1}, {"z", 1}}}}}}),
       "INVALID_ARGUMENT", "texture.region_min_above_max", {{"axis", "x"}}},
      {"a region beside the body", with({{"region", {{"min", {{"x", 50}, {"y", 50}, {"z", 50}}}, {"max", {{"x", 60}, {"y", 60}, {"z", 60}}}}}}),
       "INVALID_ARGUMENT", "texture.region_holds_none", {{"text", cube}}, {cube}},
      {"an edge coarser than a quarter", with({{"edgeLength", 1.5}}), "INVALID_ARGUMENT",
       "texture.edge_coarser_than_texture", {{"edge", "1.5 mm"}, {"size", "4 mm"}, {"suggested", "0.5 mm"}}, {cube}},
      // Past the quarter by a hair, written with the digits that show it past.
      {"an edge a hair over a quarter", with({{"edgeLength", 1.0001}}), "INVALID_ARGUMENT",
       "texture.edge_coarser_than_texture", {{"edge", "1.0001 mm"}, {"size", "4 mm"}, {"suggested", "0.5 mm"}}, {cube}},
      {"too many triangles", with({{"size", 0.004}, {"edgeLength", 0.0005}}), "INVALID_ARGUMENT",
       "texture.too_many_triangles", nullptr, {cube}},
      {"an exact body", with({{"body", "bd:1"}}), "INVALID_ARGUMENT", "texture.body_exact_geometry_representation",
       {{"text", "bd:1"}, {"representation", "brep"}}, {"bd:1"}},
      {"no mode", json{{"body", cube}, {"pattern", "knurl"}, {"size", 4}, {"depth", 0.2}}, "SCHEMA_VALIDATION_FAILED"},
  };
  expect_refusals("feature.texture_mesh", cases);

  const json edge = error_of("feature.texture_mesh", with({{"edgeLength", 1.5}}));
  // The suggested length is also given as a plain number, an eighth of the 4 mm size, so a caller
  // can send it back without reading the message.
  EXPECT_EQ(edge["details"], json({{"edgeLength", 0.5}}));
  const json coarse = error_of("feature.texture_mesh", base);
  EXPECT_EQ(coarse["messageId"], "texture.triangles_too_coarse");
  EXPECT_EQ(coarse["details"]["edgeLength"], 0.5);
  // The cube's edges are 10 mm and its face diagonals 14.14, a mean of about 11.4, while the
  // largest edge accepted for this size is 1 mm.
  EXPECT_GT(coarse["details"]["meanEdge"].get<double>(), 1);
  EXPECT_EQ(coarse["entities"], json({cube}));
}

// An edgeLength the first check accepts evens the surface out to triangles the texture takes: the
// evening-out's spread about that length (a mean a little above it) is no reason to refuse it after
// the work.
TEST_F(MeshShaping, AnEdgeLengthUpToAQuarterOfTheSizeIsTextured) {
  ok("doc.new");
  const std::string cube = meshed("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
  // These come to edges of 1, 0.8 and 0.5 mm for a size of 4. The first is exactly the limit,
  // which is still accepted, while the refusal table turns away 1.0001.
  for (const double share : {0.25, 0.2, 0.125}) {
    SCOPED_TRACE(share);
    // Run as a preview so that the cube stays at 12 triangles; otherwise the second and third
    // rounds would start from a mesh already evened out and textured.
    const json textured = result_of("feature.texture_mesh", {{"body", cube}, {"pattern", "knurl"}, {"size", 4},
                                                             {"depth", 0.2}, {"mode", "raise"},
                                                             {"edgeLength", 4 * share}, {"preview", true}});
    EXPECT_EQ(textured["remeshed"], true) << textured;
    EXPECT_EQ(textured["changed"], true) << textured;
  }
}

}  // namespace
}  // namespace kelvo
