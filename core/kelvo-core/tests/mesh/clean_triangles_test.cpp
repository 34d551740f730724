#include <gtest/gtest.h>

#include "mesh/clean_triangles.hpp"
#include "solid_shapes.hpp"
#include "surface_checks.hpp"
#include "test_surfaces.hpp"

namespace kelvo::mesh {
namespace {

// A tetrahedron's four faces over corners 0 to 3, outward.
Triangles tetrahedron() {
  return {{0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4}, {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2}};
}

// The tetrahedron with its edge from corner 0 to corner 1 split at `m` on one side only, and the
// triangle over the edge and `m` that closes it again: a triangle whose corners stand in a line.
Triangles tetrahedron_with_a_cap(const Vec3& m) {
  Triangles mesh = tetrahedron();
  mesh.positions.insert(mesh.positions.end(), {m.x, m.y, m.z});
  // Face (0, 1, 3) becomes (0, 4, 3) and (4, 1, 3); (0, 2, 1) keeps the whole edge, and the cap
  // (0, 1, 4) runs it the other way.
  mesh.triangles = {0, 2, 1, 0, 4, 3, 4, 1, 3, 1, 2, 3, 0, 3, 2, 0, 1, 4};
  return mesh;
}

TEST(CleanTriangles, LeavesNoFlatTriangleOrSharedPointAndKeepsTheSurfaceClosed) {
  struct Case {
    const char* name;
    Triangles mesh;
    std::uint64_t triangles;  // after cleaning
    bool closed;
  };
  Triangles apart = test::taken_apart(tetrahedron());
  Triangles needle = tetrahedron();
  // Corner 3 doubled a rounding error away, with a sliver over the two: a remesh's short edge.
  needle.positions.insert(needle.positions.end(), {0, 0, 4 + 1e-13});
  needle.triangles = {0, 2, 1, 0, 1, 4, 4, 1, 3, 1, 2, 3, 0, 3, 2, 0, 4, 3};
  Triangles fin = tetrahedron();
  fin.triangles.insert(fin.triangles.end(), {0, 1, 2, 0, 2, 1});
  Triangles leaked = test::cube_surface(10);
  const std::uint32_t far = static_cast<std::uint32_t>(leaked.positions.size() / 3);
  leaked.positions.insert(leaked.positions.end(), {0, 0, 0});  // a point welded onto corner 0
  leaked.triangles[0] = far;
  const Case cases[] = {
      {"corners at one point, each triangle its own", apart, 4, true},
      {"a corner on the long edge, off its middle", tetrahedron_with_a_cap({1, 0, 0}), 6, true},
      {"a corner a rounding error off the long edge", tetrahedron_with_a_cap({2, 7e-16, 0}), 6, true},
      {"a short edge with a sliver over it", needle, 4, true},
      {"two triangles over one set of corners facing apart", fin, 4, true},
      {"a vertex at the point of another", leaked, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Triangles mesh = c.mesh;
    const double volume = test::enclosed_volume(mesh);
    const CleanStats stats = clean_triangles(mesh);
    EXPECT_TRUE(stats.changed());
    EXPECT_EQ(stats.left, 0u);
    EXPECT_EQ(mesh.triangles.size() / 3, c.triangles);
    EXPECT_EQ(count_degenerate_triangles(mesh), 0u);
    const test::SurfaceCount surface = test::count_surface(mesh.positions, mesh.triangles);
    EXPECT_EQ(surface.points, mesh.positions.size() / 3) << "no two vertices at one point";
    EXPECT_EQ(surface.closed_oriented, c.closed);
    EXPECT_NEAR(test::enclosed_volume(mesh), volume, 1e-9 * std::abs(volume));
  }
}

TEST(CleanTriangles, LeavesACleanMeshAsItWasAndCountsWhatItCannotMend) {
  Triangles sphere = test::sphere_surface(5, 24, 12);
  const Triangles before = sphere;
  EXPECT_FALSE(clean_triangles(sphere).changed());
  EXPECT_EQ(test::count_surface(sphere.positions, sphere.triangles).points, sphere.positions.size() / 3);
  EXPECT_EQ(sphere.triangles.size(), before.triangles.size());

  // A flat triangle at an open edge has no neighbour to flip into: it stays, counted.
  Triangles open{{0, 0, 0, 2, 0, 0, 1, 0, 0, 1, 1, 0}, {0, 2, 3, 2, 1, 3, 0, 1, 2}};
  const CleanStats stats = clean_triangles(open);
  EXPECT_EQ(stats.left, 1u);
  EXPECT_EQ(count_degenerate_triangles(open), 1u);
}

}  // namespace
}  // namespace kelvo::mesh
