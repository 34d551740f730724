// feature.hollow on mesh bodies over the real kelvo-core: an inward wall keeps the outside
// triangles to the bit around a sealed void, an outward one wraps the old skin, a preview changes
// nothing, each refusal leaves the document as it was, and undo gives back the very same mesh.
#include <gtest/gtest.h>

#include <numbers>

#include "core_runner.hpp"
#include "surface_checks.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Gives each test a running core and a new document with one 20 mm mesh cube, its lowest corner at
// the origin. The mesh is made from an exact box, and cube holds the id of the mesh body, not of
// that box.
class MeshHollow : public CoreSession {
 protected:
  void SetUp() override {
    start(geometry_core_binary());
    ok("doc.new");
    const std::string box = result_of("body.box", {{"width", 20}, {"depth", 20}, {"height", 20}})["bodyId"];
    cube = result_of("body.to_mesh", {{"body", box}})["bodyId"];
  }

  // Keeps just the two arrays that make up the geometry, so whole results can be compared before
  // and after an undo without other fields of the reply getting in the way.
  json triangles_of(const std::string& body) {
    json drawn = result_of("query.tessellate", {{"bodyId", body}});
    return {{"positions", drawn["positions"]}, {"indices", drawn["indices"]}};
  }
  // Positions are flat x, y, z triples and indices come three to a triangle. Counting on the drawn
  // arrays tests the mesh itself rather than the figures the command reports about it.
  test::SurfaceCount surface_of(const json& drawn) {
    return test::count_surface(drawn["positions"].get<std::vector<double>>(),
                               drawn["indices"].get<std::vector<std::uint32_t>>());
  }

  std::string cube;
};

TEST_F(MeshHollow, AnInwardWallKeepsTheOutsideAroundASealedVoid) {
  const json before = triangles_of(cube);
  // Six faces of two triangles with three corners each give 36 indices. The loop over the first 36
  // indices below relies on this count.
  ASSERT_EQ(before["indices"].size(), 36u);
  const json reply = ok("feature.hollow", {{"body", cube}, {"thickness", 2}});
  const json& made = reply["result"];
  EXPECT_EQ(made["bodyId"], cube);
  EXPECT_EQ(made["faceIds"], json::array());
  EXPECT_EQ(made["representation"], "mesh");
  EXPECT_EQ(made["side"], "inward");
  EXPECT_EQ(made["edgeLength"], 1.0);  // half the wall
  EXPECT_NEAR(made["volumeBefore"].get<double>(), 8000, 1e-9);
  // A 2 mm wall on both sides leaves 20 - 2 - 2 = 16 mm, and 16 cubed is 4096. The void's wall is
  // sampled on a grid, so 3 percent, about 123 cubic mm, is allowed.
  EXPECT_NEAR(made["voidVolume"].get<double>(), 4096, 0.03 * 4096);
  // The outer skin does not move, so wall and void must add up to the old 8000 far more closely
  // than the void alone is held: what sampling takes from one it gives to the other.
  EXPECT_NEAR(made["volume"].get<double>() + made["voidVolume"].get<double>(), 8000, 1e-6);
  EXPECT_EQ(made["closed"], true);
  EXPECT_EQ(made["boundingBox"], (json{{"min", xyz(0, 0, 0)}, {"max", xyz(20, 20, 20)}}));
  EXPECT_TRUE(made["featureId"].get<std::string>().starts_with("ft:"));
  EXPECT_EQ(reply["events"][0]["type"], "geometry.changed");
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({cube}));

  const json after = triangles_of(cube);
  const test::SurfaceCount surface = surface_of(after);
  EXPECT_TRUE(surface.closed_oriented);
  EXPECT_EQ(surface.euler(), 4);  // two spheres' worth: the skin and the void's wall
  EXPECT_EQ(made["triangles"], after["indices"].size() / 3);
  // The outside comes first, exactly as it was.
  const std::vector<double> old_positions = before["positions"];
  const std::vector<double> new_positions = after["positions"];
  // std::equal below reads as many new values as there are old ones, so a shorter new array has to
  // stop the test here.
  ASSERT_GE(new_positions.size(), old_positions.size());
  EXPECT_TRUE(std::equal(old_positions.begin(), old_positions.end(), new_positions.begin()));
  for (std::size_t i = 0; i < 36; ++i) EXPECT_EQ(after["indices"][i], before["indices"][i]);

  EXPECT_EQ(last_step_label(), "Hollow " + name_of(cube));
  ok("doc.undo");
  EXPECT_EQ(triangles_of(cube), before);
}

TEST_F(MeshHollow, AnOutwardWallWrapsTheOldSkinAndAPreviewChangesNothing) {
  const json before = triangles_of(cube);
  const json preview = unchanged_result("feature.hollow", {{"body", cube}, {"thickness", 2}, {"side", "outward"}, {"preview", true}});
  EXPECT_EQ(preview["preview"], true);
  EXPECT_EQ(preview["bodyId"], cube);
  // The cube runs from 0 to 20, so 2 mm outward reaches -2 and 22. These sides belong to the new
  // surface, hence the tolerance; the inward wall leaves the bounding box exactly as it was.
  EXPECT_NEAR(preview["boundingBox"]["min"]["x"].get<double>(), -2, 1e-3);
  EXPECT_NEAR(preview["boundingBox"]["max"]["z"].get<double>(), 22, 1e-3);
  EXPECT_EQ(triangles_of(cube), before);

  const json made = result_of("feature.hollow", {{"body", cube}, {"thickness", 2}, {"side", "outward"}});
  EXPECT_EQ(made["side"], "outward");
  // Growing outward turns the old skin into the void's wall, so the void is the old body and the
  // two volumes are compared without a tolerance.
  EXPECT_EQ(made["voidVolume"], made["volumeBefore"]);
  EXPECT_NEAR(made["voidVolume"].get<double>(), 8000, 1e-9);
  // The cube grown by 2: its faces pushed out, quarter cylinders along its edges, an eighth of a
  // ball at each corner.
  const double grown = 8000 + 4800 + 240 * std::numbers::pi + 32 * std::numbers::pi / 3;
  // Six faces of 400 pushed out by 2 give 4800, twelve quarter cylinders of radius 2 and length 20
  // give 240 pi, and eight eighths of a ball give 32 pi / 3. With the cube's 8000 that is about
  // 13587, so 1 percent allows some 136.
  EXPECT_NEAR(made["volume"].get<double>() + made["voidVolume"].get<double>(), grown, 0.01 * grown);
  EXPECT_EQ(made["boundingBox"], preview["boundingBox"]);
  EXPECT_EQ(made["closed"], true);
  const json after = triangles_of(cube);
  EXPECT_EQ(surface_of(after).euler(), 4);
  ok("doc.undo");

  // A middle wall: each side takes half, and the grid half of that.
  const json middle = result_of("feature.hollow", {{"body", cube}, {"thickness", 2}, {"side", "middle"}});
  EXPECT_EQ(middle["edgeLength"], 0.5);
  EXPECT_EQ(middle["closed"], true);
  ok("doc.undo");
  EXPECT_EQ(triangles_of(cube), before);
}

TEST_F(MeshHollow, RefusalsChangeNothing) {
  // Bit 0 of the corner number picks x, bit 1 y and bit 2 z, so corner 5, binary 101, lies at (10,
  // 0, 10). The triangle list below depends on this numbering.
  json cube_positions = json::array();
  for (int i = 0; i < 8; ++i) {
    for (int axis = 0; axis < 3; ++axis) cube_positions.push_back((i >> axis & 1) ? 10 : 0);
  }
  // Each triangle wound clockwise seen from outside.
  const json inward_triangles = {0, 3, 2, 0, 1, 3, 4, 7, 5, 4, 6, 7, 0, 5, 1, 0, 4, 5,
                                 2, 3, 7, 2, 7, 6, 0, 6, 4, 0, 2, 6, 1, 7, 3, 1, 5, 7};
  // Closed but turned inside out: triangle 0, 3, 2 lies in the bottom face, and its normal points
  // up into the cube. This separates the winding refusal from the one for an open mesh.
  const std::string inside_out =
      result_of("body.test_mesh", {{"positions", cube_positions}, {"triangles", inward_triangles}})["bodyId"];
  const std::string open = result_of("body.test_mesh", {{"open", true}})["bodyId"];
  // The cube is 20 mm across, so 11 mm from each side leaves nothing, and a middle wall of 22 puts
  // the same 11 mm inward. The edge limit follows the side too: 3 is over a 2 mm wall, while 1.5
  // is over the 1 mm that a middle wall has on each side.
  expect_refusals(
      "feature.hollow",
      {{"triangles facing inward", {{"body", inside_out}, {"thickness", 1}}, "INVALID_ARGUMENT",
        "mesh_hollow.body_triangles_face_inward", {{"body", inside_out}}, json::array({inside_out})},
       {"an open mesh", {{"body", open}, {"thickness", 1}}, "INVALID_ARGUMENT", "mesh_hollow.body_surface_closed_inside",
        {{"body", open}}, json::array({open})},
       {"a wall deeper than the body", {{"body", cube}, {"thickness", 11}}, "RESULT_INVALID", "mesh_hollow.no_inside_left",
        {{"body", cube}, {"depth", "11 mm"}, {"thickness", "11 mm"}, {"placement", "inward"}}, json::array({cube})},
       {"a middle wall deeper than the body", {{"body", cube}, {"thickness", 22}, {"side", "middle"}}, "RESULT_INVALID",
        "mesh_hollow.no_inside_left", {{"body", cube}, {"depth", "11 mm"}, {"thickness", "22 mm"}, {"placement", "middle"}},
        json::array({cube})},
       {"an edge coarser than the wall", {{"body", cube}, {"thickness", 2}, {"edgeLength", 3}}, "INVALID_ARGUMENT",
        "mesh_hollow.edge_coarser_than_wall", {{"edge", "3 mm"}, {"finest", "2 mm"}, {"middle", "no"}},
        json::array({cube})},
       {"an edge coarser than half a middle wall", {{"body", cube}, {"thickness", 2}, {"edgeLength", 1.5}, {"side", "middle"}},
        "INVALID_ARGUMENT", "mesh_hollow.edge_coarser_than_wall", {{"edge", "1.5 mm"}, {"finest", "1 mm"}, {"middle", "yes"}},
        json::array({cube})},
       {"an edge finer than one hollow samples", {{"body", cube}, {"thickness", 2}, {"edgeLength", 0.05}},
        "INVALID_ARGUMENT", "mesh_hollow.edge_too_fine", {{"edge", "0.05 mm"}, {"body", cube}, {"fitting", "0.1673 mm"}},
        json::array({cube})},
       {"a wall thinner than the finest grid", {{"body", cube}, {"thickness", 0.01}}, "INVALID_ARGUMENT",
        "mesh_hollow.body_too_large_for_wall", {{"body", cube}, {"thickness", "0.01 mm"}, {"edge", "0.1664 mm"}},
        json::array({cube})},
       {"the preview of a refused hollow", {{"body", cube}, {"thickness", 11}, {"preview", true}}, "RESULT_INVALID",
        "mesh_hollow.no_inside_left", nullptr, json::array({cube})}});
  // The table checks message ids and arguments; this checks the finished sentence once, where 1 mm
  // is half of the 2 mm middle wall.
  const json error = error_of("feature.hollow", {{"body", cube}, {"thickness", 2}, {"edgeLength", 1.5}, {"side", "middle"}});
  EXPECT_EQ(error["message"],
            "An edgeLength of 1.5 mm is coarser than the 1 mm wall on each side of the skin, so the new surface could come "
            "nearer the old one than the wall allows.");
}

}  // namespace
}  // namespace kelvo
