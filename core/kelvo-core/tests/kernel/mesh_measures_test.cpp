/*
 * Runs the closedness test, the measures and the mass properties of triangle meshes on small
 * meshes whose answers can be worked out by hand. Each mesh is a flat list of coordinates, three
 * to a point, and a flat list of indices, three to a triangle. Closedness is asked for twice,
 * directly and through the measure, because the measure uses it to choose between giving a volume
 * and giving none.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "kernel/mesh_measures.hpp"
#include "shape_probes.hpp"
#include "test_meshes.hpp"

namespace kelvo::kernel {
namespace {

using test::cube_mesh;
using test::flipped;
using test::TestMesh;
using test::tetrahedron_mesh;
using test::unwelded;

TEST(MeshIsClosedManifold, NeedsEveryEdgeOnceEachWay) {
  TestMesh one_flipped = tetrahedron_mesh();
  // Exchanging two corners reverses triangle 0, so its three edges now run the same way as in its
  // neighbours.
  std::swap(one_flipped.triangles[1], one_flipped.triangles[2]);
  TestMesh open = cube_mesh(1);
  // 33 indices are 11 of the cube's 12 triangles, which leaves a hole with three edges.
  open.triangles.resize(33);
  TestMesh past_the_end = tetrahedron_mesh();
  past_the_end.triangles[0] = 4;
  TestMesh doubled = tetrahedron_mesh();
  doubled.triangles.insert(doubled.triangles.end(), {0, 2, 1});
  // Both triangles name a corner twice, so no real triangle is left to enclose anything.
  const TestMesh degenerate{{0, 0, 0, 1, 0, 0}, {0, 0, 1, 1, 1, 0}};
  // A point given twice, and a sliver between the two copies and a third: ignored once welded.
  TestMesh sliver = tetrahedron_mesh();
  sliver.positions.insert(sliver.positions.end(), {0, 0, 0});
  sliver.triangles.insert(sliver.triangles.end(), {0, 4, 1});
  TestMesh negative_zero = unwelded(cube_mesh(1));
  for (std::size_t k = 0; k < 3; ++k) negative_zero.positions[k] = -0.0;
  TestMesh not_a_number = unwelded(tetrahedron_mesh());
  for (std::size_t k = 0; k < not_a_number.positions.size(); k += 3) {
    // NaN is not equal even to itself, so the copies of the tip at z = 1 stay apart and the edges
    // that meet there stay open.
    if (not_a_number.positions[k + 2] == 1) not_a_number.positions[k] = std::numeric_limits<double>::quiet_NaN();
  }
  // A second tetrahedron on the first one's edge 0-1, wound as it: that edge is used twice each way.
  TestMesh on_one_edge = tetrahedron_mesh();
  on_one_edge.positions.insert(on_one_edge.positions.end(), {0, -1, 0, 0, 0, -1});
  // The directions still balance on edge 0-1, so comparing the two counts would not be enough:
  // each has to be exactly one.
  on_one_edge.triangles.insert(on_one_edge.triangles.end(), {0, 4, 1, 0, 1, 5, 0, 5, 4, 1, 4, 5});
  struct Case {
    const char* name;
    TestMesh mesh;
    bool closed;
  };
  const Case cases[] = {
      {"tetrahedron", tetrahedron_mesh(), true},
      {"cube wound inwards", flipped(cube_mesh(2)), true},
      {"cube with every triangle apart", unwelded(cube_mesh(1)), true},
      {"one triangle flipped", one_flipped, false},
      {"one triangle missing", open, false},
      {"a triangle twice", doubled, false},
      {"a single triangle", {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}}, false},
      {"four indices", {tetrahedron_mesh().positions, {0, 1, 2, 3}}, false},
      {"an index past the end", past_the_end, false},
      {"only degenerate triangles", degenerate, false},
      {"a sliver between copies of a point", sliver, true},
      {"-0 and 0 one point", negative_zero, true},
      {"a point off every number welds with nothing", not_a_number, false},
      {"two tetrahedra on one edge", on_one_edge, false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mesh_is_closed_manifold(c.mesh.positions, c.mesh.triangles), c.closed) << c.name;
    // The malformed index lists go through here too, so the measure has to cope with them and
    // report an open mesh.
    EXPECT_EQ(mesh_measure(c.mesh.positions, c.mesh.triangles).closed, c.closed) << c.name;
  }
}

TEST(MeshMeasure, GivesVolumeForClosedMeshesAndAreaForOpenOnes) {
  const TestMesh triangle{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}};
  const MeshMeasure open = mesh_measure(triangle.positions, triangle.triangles);
  EXPECT_DOUBLE_EQ(open.area, 0.5);
  EXPECT_FALSE(open.volume.has_value());
  ASSERT_TRUE(open.centre.has_value());
  test::expect_near_point(*open.centre, {1.0 / 3, 1.0 / 3, 0}, 1e-12);

  const TestMesh inwards = flipped(tetrahedron_mesh());
  const MeshMeasure closed = mesh_measure(inwards.positions, inwards.triangles);
  ASSERT_TRUE(closed.volume.has_value());
  // Wound inwards, the signed sum is -1/6; the volume is reported without that sign.
  EXPECT_NEAR(*closed.volume, 1.0 / 6, 1e-12);
  // This is the centre of the enclosed volume; averaging over the surface would give about 0.263
  // on each axis.
  test::expect_near_point(*closed.centre, {0.25, 0.25, 0.25}, 1e-12);

  // A triangle naming a point past the end and two trailing indices are skipped, not refused.
  TestMesh ragged = triangle;
  ragged.triangles.insert(ragged.triangles.end(), {0, 1, 9, 2, 1});
  EXPECT_DOUBLE_EQ(mesh_measure(ragged.positions, ragged.triangles).area, 0.5);

  const MeshMeasure nothing = mesh_measure({}, {});
  EXPECT_EQ(nothing.area, 0.0);
  EXPECT_FALSE(nothing.centre.has_value());
}

TEST(MeshMassProperties, GivesVolumeCentreAndInertiaWhicheverWayItIsWound) {
  for (const TestMesh& mesh : {cube_mesh(1), flipped(cube_mesh(1)), unwelded(cube_mesh(1))}) {
    const MeshMassProperties cube = mesh_mass_properties(mesh.positions, mesh.triangles);
    ASSERT_TRUE(cube.valid);
    EXPECT_NEAR(cube.volume, 1.0, 1e-12);
    test::expect_near_point(cube.centre, {0.5, 0.5, 0.5}, 1e-12);
    // About the centre, y squared and z squared each integrate to 1/12 over the unit cube,
    // together 1/6.
    EXPECT_NEAR(cube.inertia.ixx, 1.0 / 6, 1e-12);
    EXPECT_NEAR(cube.inertia.iyy, 1.0 / 6, 1e-12);
    EXPECT_NEAR(cube.inertia.izz, 1.0 / 6, 1e-12);
    EXPECT_NEAR(cube.inertia.ixy, 0.0, 1e-12);
    EXPECT_NEAR(cube.inertia.ixz, 0.0, 1e-12);
    EXPECT_NEAR(cube.inertia.iyz, 0.0, 1e-12);
  }
  // The products are the integrals of (x - cx)(y - cy) and so on themselves, not their negatives.
  const TestMesh tetra = tetrahedron_mesh();
  const MeshMassProperties leaning = mesh_mass_properties(tetra.positions, tetra.triangles);
  // The integral of xy over this tetrahedron is 1/120; taking off volume times cx times cy, 1/6 *
  // 1/16 = 1/96, leaves -1/480.
  EXPECT_NEAR(leaning.inertia.ixy, -1.0 / 480, 1e-12);

  // Far from the origin the numbers stay as good as near it.
  const TestMesh far = cube_mesh(1, {1e6, -1e6, 1e6});
  const MeshMassProperties distant = mesh_mass_properties(far.positions, far.triangles);
  // Squares of 1e6 are near 1e12, where neighbouring doubles are about 1.2e-4 apart, so moments
  // summed about the world origin could not meet this tolerance.
  EXPECT_NEAR(distant.inertia.ixx, 1.0 / 6, 1e-9);
  test::expect_near_point(distant.centre, {1e6 + 0.5, -1e6 + 0.5, 1e6 + 0.5}, 1e-9);

  TestMesh open = cube_mesh(1);
  open.triangles.resize(33);
  EXPECT_FALSE(mesh_mass_properties(open.positions, open.triangles).valid);
  EXPECT_FALSE(mesh_mass_properties({}, cube_mesh(1).triangles).valid);
  TestMesh not_finite = cube_mesh(1);
  // Element 4 is the y of point 1.
  not_finite.positions[4] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(mesh_mass_properties(not_finite.positions, not_finite.triangles).valid);
}

}  // namespace
}  // namespace kelvo::kernel
