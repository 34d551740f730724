// Moving a mesh payload: every vertex goes through the motion, the triangles stay as they were.
#include <gtest/gtest.h>

#include <numbers>

#include "kelvo/mesh_triangles.hpp"

namespace kelvo::mesh {
namespace {

TEST(TransformTriangles, MovesEveryVertexAndKeepsTheTriangles) {
  const Triangles tetra{{0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}};
  // A quarter turn about the vertical line through (10, 0, 0), then nothing else.
  const RigidMotion turn = RigidMotion::rotation({10, 0, 0}, {0, 0, 1}, std::numbers::pi / 2);
  const Triangles moved = transform_triangles(tetra, turn);
  EXPECT_EQ(moved.triangles, tetra.triangles);
  const std::vector<double> expected{10, -10, 0, 10, 0, 0, 0, -10, 0, 10, -10, 10};
  ASSERT_EQ(moved.positions.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(moved.positions[i], expected[i], 1e-12) << i;

  EXPECT_EQ(transform_triangles(tetra, RigidMotion{}), tetra);
  EXPECT_EQ(transform_triangles(tetra, RigidMotion::translation({1, 2, 3})).positions[9], 1.0);
  EXPECT_EQ(transform_triangles(Triangles{}, turn), Triangles{});
}

TEST(MeshTriangles, AppendedIndicesFollowTheVerticesAlreadyHeld) {
  Triangles grown{{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}};
  const Triangles added{{5, 5, 5, 6, 5, 5, 5, 6, 5}, {0, 1, 2}};
  append_triangles(grown, added);
  EXPECT_EQ(grown.positions.size(), 21u);
  EXPECT_EQ(grown.positions[12], 5.0);
  EXPECT_EQ(grown.triangles, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6}));

  Triangles empty;
  append_triangles(empty, added);
  EXPECT_EQ(empty, added);
}

TEST(MirrorMesh, ReflectsEveryVertexAndTurnsEveryTriangleSoItStillFacesOut) {
  const Triangles tetra{{0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}};
  // In the plane x = 5, given by a normal of length 3 pointing down x.
  const Triangles mirrored = mirror_mesh(tetra, {5, 7, -2}, {-3, 0, 0});
  const std::vector<double> expected{10, 0, 0, 0, 0, 0, 10, 10, 0, 10, 0, 10};
  ASSERT_EQ(mirrored.positions.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(mirrored.positions[i], expected[i], 1e-12) << i;
  EXPECT_EQ(mirrored.triangles, (std::vector<std::uint32_t>{0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2}));

  // Twice in one plane is where it started, winding included; a slanted plane keeps distances to it.
  const Triangles twice = mirror_mesh(mirror_mesh(tetra, {1, 2, 3}, {1, 1, 1}), {1, 2, 3}, {1, 1, 1});
  EXPECT_EQ(twice.triangles, tetra.triangles);
  for (std::size_t i = 0; i < tetra.positions.size(); ++i) EXPECT_NEAR(twice.positions[i], tetra.positions[i], 1e-12);
  EXPECT_EQ(mirror_mesh(Triangles{}, {}, {0, 0, 1}), Triangles{});
}

}  // namespace
}  // namespace kelvo::mesh
