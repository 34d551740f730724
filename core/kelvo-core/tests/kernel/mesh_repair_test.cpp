// The repair of a triangle mesh on small meshes whose one fault is known: what each fault costs in
// the counters, what the mended surface looks like, and the inputs it refuses.
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/mesh_measures.hpp"
#include "kernel/mesh_repair.hpp"
#include "test_meshes.hpp"

namespace kelvo::mesh {
namespace {

using kernel::test::cube_mesh;
using kernel::test::flipped;
using kernel::test::TestMesh;
using kernel::test::tetrahedron_mesh;
using kernel::test::unwelded;

Triangles triangles_of(const TestMesh& mesh) { return {mesh.positions, mesh.triangles}; }

TestMesh without_triangles(TestMesh mesh, std::initializer_list<std::size_t> gone) {
  std::vector<std::uint32_t> kept;
  for (std::size_t t = 0; t < mesh.triangles.size() / 3; ++t) {
    if (std::find(gone.begin(), gone.end(), t) != gone.end()) continue;
    kept.insert(kept.end(), mesh.triangles.begin() + 3 * t, mesh.triangles.begin() + 3 * t + 3);
  }
  mesh.triangles = kept;
  return mesh;
}

TestMesh with_triangles(TestMesh mesh, std::initializer_list<std::uint32_t> added) {
  mesh.triangles.insert(mesh.triangles.end(), added);
  return mesh;
}

TestMesh turned(TestMesh mesh, std::size_t triangle) {
  std::swap(mesh.triangles[3 * triangle + 1], mesh.triangles[3 * triangle + 2]);
  return mesh;
}

// The unit cube beside a copy of it 5 along X wound inwards: two regions.
TestMesh two_cubes_one_inward() {
  TestMesh mesh = cube_mesh(1);
  const TestMesh other = flipped(cube_mesh(1, {5, 0, 0}));
  for (std::uint32_t i : other.triangles) mesh.triangles.push_back(i + 8);
  mesh.positions.insert(mesh.positions.end(), other.positions.begin(), other.positions.end());
  return mesh;
}

TEST(MeshRepair, CountsEachFaultAndMendsTheSurface) {
  // The cube's top is triangles 2 and 3; its x = 1 side 10 and 11.
  const TestMesh cube = cube_mesh(1);
  TestMesh fin = tetrahedron_mesh();  // a fourth triangle on the edge 0-1
  fin.positions.insert(fin.positions.end(), {0.5, -1, 0});
  fin.triangles.insert(fin.triangles.end(), {0, 4, 1});
  // Two triangles over a fold that disagree: a tie, so the first one's winding wins.
  const TestMesh strip{{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 3, 2}};
  struct Case {
    const char* name;
    TestMesh mesh;
    RepairOptions options;
    RepairStats expected;  // the counters; the mesh is not compared
    std::size_t triangles;
    std::size_t vertices;
    bool closed;
  };
  const std::vector<Case> cases = {
      {"a clean closed cube", cube, {}, {}, 12, 8, true},
      {"every triangle apart", unwelded(cube), {}, {}, 12, 8, true},
      {"apart, one wound the wrong way", turned(unwelded(cube), 4), {}, {.flipped = 1}, 12, 8, true},
      {"wound inward throughout", flipped(cube), {}, {.flipped = 12}, 12, 8, true},
      {"one cube of two wound inward", two_cubes_one_inward(), {}, {.flipped = 12}, 24, 16, true},
      {"without its top", without_triangles(cube, {2, 3}), {}, {.holes_filled = 1}, 14, 9, true},
      {"without its top, holes of three edges", without_triangles(cube, {2, 3}), {.max_hole_edges = 3},
       {.holes_left = 1}, 10, 8, false},
      {"without its top, no filling", without_triangles(cube, {2, 3}), {.fill_holes = false}, {.holes_left = 1}, 10, 8,
       false},
      {"a tetrahedron short of one triangle", without_triangles(tetrahedron_mesh(), {3}), {}, {.holes_filled = 1}, 4, 4,
       true},
      // Neither rim is simple: the traces are one round the first hole and its way back through the
      // shared corner, then the second hole in two pieces.
      {"two holes sharing a corner", without_triangles(cube, {2, 10}), {}, {.holes_left = 3}, 10, 8, false},
      {"a sliver", with_triangles(cube, {0, 7, 0}), {}, {.removed_degenerate = 1}, 12, 8, true},
      {"a repeat wound the other way", with_triangles(cube, {0, 3, 2}), {}, {.removed_duplicates = 1}, 12, 8, true},
      {"a repeat first, wound the other way", turned(with_triangles(cube, {0, 2, 3}), 0), {},
       {.removed_duplicates = 1, .flipped = 1}, 12, 8, true},
      {"three corners in a line", {{0, 0, 0, 1, 0, 0, 2, 0, 0}, {0, 1, 2}}, {}, {.holes_left = 1}, 1, 3, false},
      {"an edge under three triangles", fin, {}, {.holes_left = 1, .non_manifold_edges = 1}, 5, 5, false},
      {"a fold wound both ways", strip, {.fill_holes = false}, {.flipped = 1, .holes_left = 1}, 2, 4, false},
  };
  for (const Case& c : cases) {
    RepairStats stats;
    ASSERT_TRUE(repair(triangles_of(c.mesh), c.options, stats)) << c.name;
    EXPECT_EQ(stats.removed_degenerate, c.expected.removed_degenerate) << c.name;
    EXPECT_EQ(stats.removed_duplicates, c.expected.removed_duplicates) << c.name;
    EXPECT_EQ(stats.flipped, c.expected.flipped) << c.name;
    EXPECT_EQ(stats.holes_filled, c.expected.holes_filled) << c.name;
    EXPECT_EQ(stats.holes_left, c.expected.holes_left) << c.name;
    EXPECT_EQ(stats.non_manifold_edges, c.expected.non_manifold_edges) << c.name;
    EXPECT_EQ(stats.changed(), c.expected.changed()) << c.name;
    EXPECT_EQ(stats.mesh.triangles.size(), 3 * c.triangles) << c.name;
    EXPECT_EQ(stats.mesh.positions.size(), 3 * c.vertices) << c.name;
    EXPECT_EQ(kernel::mesh_is_closed_manifold(stats.mesh.positions, stats.mesh.triangles), c.closed) << c.name;
    if (c.closed) {
      const std::optional<double> volume = kernel::mesh_measure(stats.mesh.positions, stats.mesh.triangles).volume;
      ASSERT_TRUE(volume) << c.name;
      // Outward: the enclosed volume is positive as wound.
      double six_volume = 0;
      const auto& p = stats.mesh.positions;
      for (std::size_t t = 0; t < stats.mesh.triangles.size(); t += 3) {
        const std::size_t a = 3 * stats.mesh.triangles[t], b = 3 * stats.mesh.triangles[t + 1],
                          d = 3 * stats.mesh.triangles[t + 2];
        six_volume += p[a] * (p[b + 1] * p[d + 2] - p[b + 2] * p[d + 1]) +
                      p[a + 1] * (p[b + 2] * p[d] - p[b] * p[d + 2]) + p[a + 2] * (p[b] * p[d + 1] - p[b + 1] * p[d]);
      }
      EXPECT_GT(six_volume, 0) << c.name;
    }
  }
}

TEST(MeshRepair, FillsASquareHoleWithAFanAboutItsMiddleAndKeepsTheRestInOrder) {
  RepairStats stats;
  ASSERT_TRUE(repair(triangles_of(without_triangles(cube_mesh(2), {2, 3})), {}, stats));
  // The kept triangles in their order over corners numbered by first use, then the fan.
  EXPECT_EQ(std::vector<std::uint32_t>(stats.mesh.triangles.begin(), stats.mesh.triangles.begin() + 6),
            (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
  ASSERT_EQ(stats.mesh.positions.size(), 27u);
  EXPECT_EQ(std::vector<double>(stats.mesh.positions.end() - 3, stats.mesh.positions.end()),
            (std::vector<double>{1, 1, 2}));
  for (std::size_t t = 30; t < 42; t += 3) EXPECT_EQ(stats.mesh.triangles[t + 2], 8u);
  EXPECT_NEAR(*kernel::mesh_measure(stats.mesh.positions, stats.mesh.triangles).volume, 8, 1e-12);
}

TEST(MeshRepair, WeldsOnlyExactlyEqualPositionsAndDropsUnusedOnes) {
  // -0 and 0 are one corner; a last-bit difference is not; vertex 4 is used by nothing.
  const double apart = std::nextafter(1.0, 2.0);
  const Triangles mesh{{0, 0, 0, 1, 0, 0, 0, 1, 0, -0.0, 0, 0, 9, 9, 9, apart, 0, 0},
                       {0, 1, 2, 3, 2, 5}};
  RepairStats stats;
  ASSERT_TRUE(repair(mesh, {.fill_holes = false}, stats));
  EXPECT_EQ(stats.mesh.positions, (std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0, apart, 0, 0}));
  EXPECT_FALSE(std::signbit(stats.mesh.positions[0]));
  EXPECT_EQ(stats.mesh.triangles, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_FALSE(stats.changed());
}

TEST(MeshRepair, RefusesIndicesThatAreNotWholeTrianglesOfItsVertices) {
  RepairStats stats;
  const TestMesh tetrahedron = tetrahedron_mesh();
  EXPECT_FALSE(repair({tetrahedron.positions, {0, 1, 2, 3}}, {}, stats));
  EXPECT_FALSE(repair({tetrahedron.positions, {0, 1, 4}}, {}, stats));
  EXPECT_FALSE(repair({{0, 0, 0, 1, 0, 0, 0, 1}, {0, 1, 2}}, {}, stats));  // the third vertex lacks its z
  // Only slivers and repeats: a repair, which leaves nothing.
  ASSERT_TRUE(repair({{0, 0, 0, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 1, 1, 0}}, {}, stats));
  EXPECT_EQ(stats.removed_degenerate, 2u);
  EXPECT_TRUE(stats.mesh.triangles.empty());
  ASSERT_TRUE(repair({}, {}, stats));
  EXPECT_TRUE(stats.mesh.triangles.empty());
}

}  // namespace
}  // namespace kelvo::mesh
