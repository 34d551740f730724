// Solids within a signed distance of a mesh: grown and shrunk cubes of the right volume and closed,
// the refusals of nothing to sample, and the coarse grid of signs changing no triangle.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "mesh/level_set.hpp"
#include "surface_checks.hpp"
#include "test_surfaces.hpp"

namespace kelvo {
namespace {

// The cube of side 20 from the origin, sampled every `cell` over its box grown by `growth` and two
// cells.
mesh::OffsetSolid offset_cube(double distance, double growth, double cell, std::uint64_t limit = mesh::kMaxLevelSetTriangles) {
  const double pad = growth + 2 * cell;
  return mesh::offset_solid(test::cube_surface(20), distance, {-pad, -pad, -pad}, {20 + pad, 20 + pad, 20 + pad}, cell,
                            0.01 * cell, limit);
}

TEST(OffsetSolid, GrowsAndShrinksAClosedCube) {
  const double grown = 8000 + 6 * 400 * 2 + 12 * 20 * std::numbers::pi * 4 / 4 + 4.0 / 3 * std::numbers::pi * 8;
  struct Case {
    double distance;
    double volume;
    double within;  // fraction
  };
  for (const Case& c : {Case{2, grown, 0.01}, Case{-2, 4096, 0.03}, Case{-4, 1728, 0.05}}) {
    SCOPED_TRACE(c.distance);
    const mesh::OffsetSolid solid = offset_cube(c.distance, std::max(c.distance, 0.0), 1);
    ASSERT_TRUE(solid.ok) << solid.reason.text;
    EXPECT_NEAR(solid.volume, c.volume, c.within * c.volume);
    EXPECT_EQ(solid.triangles_needed, 0u);
    const test::SurfaceCount surface = test::count_surface(solid.triangles.positions, solid.triangles.triangles);
    EXPECT_TRUE(surface.closed_oriented);
    EXPECT_EQ(surface.euler(), 2);
  }
  // Deeper than half the side: nothing left.
  const mesh::OffsetSolid gone = offset_cube(-11, 0, 1);
  EXPECT_TRUE(gone.ok);
  EXPECT_TRUE(gone.triangles.triangles.empty());
}

TEST(OffsetSolid, NothingToSampleAndNoArea) {
  const mesh::Triangles cube = test::cube_surface(20);
  struct Case {
    const char* what;
    mesh::Triangles mesh;
    double distance;
    double cell;
    const char* reason;
  };
  const mesh::Triangles flat{{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}, {0, 1, 2, 1, 2, 3, 0, 0, 1}};
  for (const Case& c : {Case{"no distance", cube, 0.0, 1, "mesh.level_set.nothing_to_sample"},
                        Case{"no cell", cube, 2.0, 0, "mesh.level_set.nothing_to_sample"},
                        Case{"no triangle with area", flat, 2.0, 1, "mesh.offset.no_area"},
                        Case{"no triangles", mesh::Triangles{}, 2.0, 1, "mesh.offset.no_area"}}) {
    SCOPED_TRACE(c.what);
    const mesh::OffsetSolid solid = mesh::offset_solid(c.mesh, c.distance, {-5, -5, -5}, {25, 25, 25}, c.cell, 0.01);
    EXPECT_FALSE(solid.ok);
    EXPECT_EQ(solid.reason.key, c.reason);
    EXPECT_TRUE(solid.triangles.triangles.empty());
  }
}

TEST(OffsetSolid, FarSamplesAnswerAsTheDistanceWould) {
  // A box given with one axis the wrong way round has no coarse grid: every sample asks the index.
  // The surface comes out the same to the bit, so the grid's answers kept every crossing where the
  // distance puts it.
  const mesh::Triangles sphere = test::sphere_surface(10, 48, 24);
  const mesh::OffsetSolid graded = mesh::offset_solid(sphere, -1.5, {-12, -12, -12}, {12, 12, 12}, 0.75, 0.0075);
  const mesh::OffsetSolid exact = mesh::offset_solid(sphere, -1.5, {-12, 12, -12}, {12, -12, 12}, 0.75, 0.0075);
  ASSERT_TRUE(graded.ok);
  ASSERT_TRUE(exact.ok);
  EXPECT_FALSE(graded.triangles.triangles.empty());
  EXPECT_EQ(graded.triangles, exact.triangles);
}

TEST(OffsetSolid, ASurfaceOverItsTriangleLimitIsCountedNotKept) {
  const mesh::OffsetSolid whole = offset_cube(2, 2, 1);
  ASSERT_TRUE(whole.ok);
  // Counted as made: those without area go afterwards.
  const std::uint64_t count = offset_cube(2, 2, 1, 1).triangles_needed;
  EXPECT_LE(whole.triangles.triangles.size() / 3, count);
  const mesh::OffsetSolid over = offset_cube(2, 2, 1, count - 1);
  EXPECT_FALSE(over.ok);
  EXPECT_EQ(over.reason.key, "mesh.level_set.too_many_triangles");
  EXPECT_EQ(over.triangles_needed, count);
  EXPECT_TRUE(over.triangles.positions.empty());
  EXPECT_TRUE(offset_cube(2, 2, 1, count).ok);
  EXPECT_EQ(offset_cube(2, 2, 1, 0).triangles_needed, count);
}

}  // namespace
}  // namespace kelvo
