/*
 * Checks that vertices() lists a shape's corners in order with the number of edges meeting at
 * each, and how it answers a lone vertex and an empty shape.
 */
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeVertex.hxx>

#include "kernel/naming_capture.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

TEST(Vertices, ListsCornersInVertexOrderWithTheirEdges) {
  KernelError error;
  const Solid cube = test::wrapped(test::box_shape(10, 10, 10));
  const std::vector<VertexInfo> corners = vertices(cube.shape, error);
  ASSERT_EQ(corners.size(), 8u);
  EXPECT_EQ(corners[0].position, (Vec3{0, 0, 0}));
  EXPECT_EQ(corners[7].position, (Vec3{10, 10, 10}));
  for (const VertexInfo& corner : corners) EXPECT_EQ(corner.valence, 3u);
  EXPECT_FALSE(error.reports_failure());

  // A bare vertex bounds no edge, yet it is still listed, with valence zero.
  const Solid lone = test::wrapped(BRepBuilderAPI_MakeVertex(gp_Pnt(1, 2, 3)).Vertex());
  const std::vector<VertexInfo> alone = vertices(lone.shape, error);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].valence, 0u);

  // The list is empty here too, so the key is what tells the caller why.
  KernelError missing;
  EXPECT_TRUE(vertices(Shape{}, missing).empty());
  EXPECT_EQ(missing.key, "kernel.body_no_solid_no_vertices");
}

}  // namespace
}  // namespace kelvo::kernel
