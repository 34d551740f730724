// A closed block textured where it stands: evened out first when an edge length is sent, textured
// only where the corners are fine enough for the pattern, and each refusal before the surface moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "mesh/surface_texture.hpp"
#include "solid_shapes.hpp"

namespace kelvo::mesh {
namespace {

constexpr std::uint64_t kRoomy = 5000000;

TextureSettings knurl(double size) {
  TextureSettings settings;
  settings.size = size;
  settings.depth = 0.3;
  return settings;
}

TEST(SurfaceTexture, EvenedOutFirstAndTexturedWhereTheCornersAreFineEnough) {
  const Triangles cube = test::block({0, 0, 0}, {10, 10, 10});
  const SurfaceTexture texture = texture_surface(cube, knurl(4), 0.5, kRoomy);
  ASSERT_EQ(texture.status, SurfaceTextureStatus::textured);
  EXPECT_EQ(texture.suggested, 0.5);
  EXPECT_TRUE(texture.evened_out);
  EXPECT_GT(texture.result.moved, 0u);
  ASSERT_TRUE(texture.textured);
  EXPECT_GT(texture.textured->triangles.size(), cube.triangles.size());
  // Left as it is, the block's twelve triangles are far too coarse to carry the pattern.
  const SurfaceTexture coarse = texture_surface(cube, knurl(4), std::nullopt, kRoomy);
  EXPECT_EQ(coarse.status, SurfaceTextureStatus::triangles_too_coarse);
  EXPECT_GT(coarse.result.mean_edge, 1);
  EXPECT_FALSE(coarse.textured);
}

TEST(SurfaceTexture, EachRefusalComesBeforeTheSurfaceMoves) {
  const Triangles cube = test::block({0, 0, 0}, {10, 10, 10});
  Triangles partial = cube;
  partial.triangles.push_back(0);
  TextureSettings elsewhere = knurl(4);
  elsewhere.region_given = true;
  elsewhere.region_min = {50, 50, 50};
  elsewhere.region_max = {60, 60, 60};
  const struct {
    const char* what;
    const Triangles& mesh;
    TextureSettings settings;
    std::optional<double> edge;
    std::uint64_t most;
    SurfaceTextureStatus status;
  } cases[] = {
      {"an edge over a quarter of the size", cube, knurl(4), 1.5, kRoomy,
       SurfaceTextureStatus::edge_coarser_than_texture},
      {"an evening-out past the most triangles", cube, knurl(4), 0.5, 100, SurfaceTextureStatus::too_many_triangles},
      {"a partial triangle", partial, knurl(4), std::nullopt, kRoomy, SurfaceTextureStatus::mesh_unusable},
      {"a region the body is not in", cube, elsewhere, 0.5, kRoomy, SurfaceTextureStatus::region_holds_none},
  };
  for (const auto& c : cases) {
    const SurfaceTexture texture = texture_surface(c.mesh, c.settings, c.edge, c.most);
    EXPECT_EQ(texture.status, c.status) << c.what;
    EXPECT_FALSE(texture.textured) << c.what;
    if (c.status == SurfaceTextureStatus::too_many_triangles) {
      EXPECT_GT(texture.evened.estimated_triangles, 100u);
    }
  }
}

}  // namespace
}  // namespace kelvo::mesh
