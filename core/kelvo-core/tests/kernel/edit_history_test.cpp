/*
 * Checks how the source of each face, edge and vertex is carried through modelling operations.
 * Hollowing traces both skins through a cut, and a middle wall merges the histories of two halves
 * through a fuse. For sweeps, side edges first inherit the origins of the faces beside them, then
 * cap edges and corners take theirs together with start and end flags. Composing swaps recorded
 * origins for the entries of a table. The lists run parallel to the result's elements, and the
 * tests find those by position because operations renumber them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepPrimAPI_MakePrism.hxx>

#include "naming/edit_history.hpp"
#include "naming/sweep_side_history.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using test::edge_near;
using test::face_near;

using test::ten_mm_cube;

// Joins what an element is an image of with what it was generated from. Duplicates are kept, so a
// source reported in both lists counts twice and fails the checks for exactly one.
IndexList both_lists(const IndexLists& images, const IndexLists& generated, std::uint64_t at) {
  IndexList all = images[at];
  all.insert(all.end(), generated[at].begin(), generated[at].end());
  return all;
}

TEST(CaptureHollowHistory, TracesBothSkinsThroughTheCut) {
  // The cube hollowed inward by 1 mm: the outer skin is the cube itself, the inner its offset.
  BRepOffsetAPI_MakeOffsetShape offset;
  // The negative distance moves the faces inward. The intersection join extends neighbouring faces
  // until they meet, so the inner skin keeps sharp corners and six faces.
  offset.PerformByJoin(occt_shape(ten_mm_cube().shape), -1.0, 1e-6, BRepOffset_Skin, Standard_False, Standard_False,
                       GeomAbs_Intersection);
  ASSERT_TRUE(offset.IsDone());
  const Solid inner = test::wrapped(offset.Shape());
  BRepAlgoAPI_Cut cut(occt_shape(ten_mm_cube().shape), offset.Shape());
  ASSERT_TRUE(cut.IsDone());
  const Solid result = test::wrapped(cut.Shape());
  // Six outer faces and six around the void.
  ASSERT_EQ(result.shape.face_count(), 12u);

  OffsetHistory history;
  // A wrong size on purpose: the capture must size the lists to the result's 12 faces itself.
  history.faces.resize(3);
  // The outer skin has no builder history because its elements already are the cube's. The inner
  // skin needs the offset's history to lead from its own elements back to the cube.
  const HollowOperand outer_skin{std::nullopt, faces_of(ten_mm_cube().shape), edges_of(ten_mm_cube().shape),
                                 vertices_of(ten_mm_cube().shape)};
  const HollowOperand inner_skin{BuilderHistory(offset), faces_of(inner.shape), edges_of(inner.shape),
                                 vertices_of(inner.shape)};
  capture_hollow_history(outer_skin, inner_skin, cut, ten_mm_cube().shape, result.shape, history);
  ASSERT_EQ(history.faces.size(), 12u);
  ASSERT_EQ(history.faces_generated.size(), 12u);
  ASSERT_EQ(history.edges.size(), result.shape.edge_count());
  ASSERT_EQ(history.vertices_generated.size(), result.shape.vertex_count());

  const std::uint64_t left = face_near(ten_mm_cube(), {0, 5, 5});
  // The outer wall is an image of the cube's wall and not something generated from it, so its
  // second list stays empty.
  EXPECT_THAT(history.faces[face_near(result, {0, 5, 5})], ElementsAre(left));
  EXPECT_THAT(history.faces_generated[face_near(result, {0, 5, 5})], IsEmpty());
  // The void's wall facing the left wall comes from it through the offset, whichever way the
  // offset reports it.
  EXPECT_THAT(both_lists(history.faces, history.faces_generated, face_near(result, {1, 5, 5})), ElementsAre(left));
  // The void spans 1 to 9 on each axis, so (1, 5, 1) is the middle of one of its edges along y.
  const std::uint64_t inner_corner_edge = edge_near(result, {1, 5, 1});
  EXPECT_FALSE(both_lists(history.edges, history.edges_generated, inner_corner_edge).empty());
  // Inner or outer, each of the 12 faces must lead to exactly one cube face.
  for (std::uint64_t f = 0; f < 12; ++f) {
    EXPECT_EQ(both_lists(history.faces, history.faces_generated, f).size(), 1u) << f;
  }
}

// The seeds of a half wall: face j stands for 100 * tag + j and was generated from 100 * tag + 50
// + j; edge j stands for 1000 * tag + j.
OffsetHistory half_history(const Solid& half, std::uint64_t tag) {
  // With tag 1, face 3 gets image 103 and generated 153, and edge 3 gets 1003. A box has 6 faces
  // and 12 edges, so the ranges cannot overlap and a number in the merged result shows its half
  // and its list. The vertex lists and the generated edges are left empty.
  OffsetHistory history;
  for (std::uint64_t j = 0; j < half.shape.face_count(); ++j) {
    history.faces.push_back({100 * tag + j});
    history.faces_generated.push_back({100 * tag + 50 + j});
  }
  for (std::uint64_t j = 0; j < half.shape.edge_count(); ++j) history.edges.push_back({1000 * tag + j});
  return history;
}

TEST(MergeMiddleWallHistory, CarriesBothHalvesThroughTheFuse) {
  const Solid lower = test::wrapped(test::box_shape(10, 10, 5));
  const Solid upper = test::wrapped(test::box_shape(10, 10, 5, gp_Pnt(0, 0, 5)));
  // The halves share the plane z = 5. The fuse does not join coplanar walls, so each side wall
  // stays in two pieces, and the piece centred at z = 7.5 belongs to the upper half alone.
  BRepAlgoAPI_Fuse fuse(occt_shape(lower.shape), occt_shape(upper.shape));
  ASSERT_TRUE(fuse.IsDone());
  const Solid result = test::wrapped(fuse.Shape());
  const OffsetHistory lower_history = half_history(lower, 1);
  const OffsetHistory upper_history = half_history(upper, 2);
  OffsetHistory history;
  merge_middle_wall_history(lower, lower_history, upper, upper_history, fuse, result, history);
  ASSERT_EQ(history.faces.size(), result.shape.face_count());
  // Neither half supplied generated edges, yet the list must still have one entry for each edge of
  // the result.
  ASSERT_EQ(history.edges_generated.size(), result.shape.edge_count());

  const std::uint64_t bottom = face_near(lower, {5, 5, 0});
  EXPECT_THAT(history.faces[face_near(result, {5, 5, 0})], ElementsAre(100 + bottom));
  EXPECT_THAT(history.faces_generated[face_near(result, {5, 5, 0})], ElementsAre(150 + bottom));
  EXPECT_THAT(history.faces[face_near(result, {5, 5, 10})], ElementsAre(200 + face_near(upper, {5, 5, 10})));
  EXPECT_THAT(history.faces[face_near(result, {0, 5, 7.5})], ElementsAre(200 + face_near(upper, {0, 5, 7.5})));
  // The edge where the halves meet on the left wall is both halves' edge.
  EXPECT_THAT(history.edges[edge_near(result, {0, 5, 5})],
              UnorderedElementsAre(1000 + edge_near(lower, {0, 5, 5}), 2000 + edge_near(upper, {0, 5, 5})));
}

// A square of side 10 swept 5 up: its bottom is the start cap, its top the end cap, and side face
// k carries the origin 10 + k in the order the sides are met.
struct SquarePrism {
  Solid solid;
  // Parallel to the solid's faces: the role at index f belongs to face f.
  FaceRoles roles;
  NamingHistory history;
};

SquarePrism square_prism() {
  const TopoDS_Shape square = test::sheet_shape(10);
  SquarePrism prism{test::wrapped(BRepPrimAPI_MakePrism(square, gp_Vec(0, 0, 5)).Shape()), {}, {}};
  const Solid& solid = prism.solid;
  prism.history.faces.resize(solid.shape.face_count());
  prism.history.edges.resize(solid.shape.edge_count());
  prism.history.vertices.resize(solid.shape.vertex_count());
  std::uint64_t side = 0;
  for (std::uint64_t f = 0; f < solid.shape.face_count(); ++f) {
    KernelError error;
    const double z = face_at(solid.shape, f, error).centroid.z;
    // The centre's height settles the role: 0 for the bottom, 5 for the top and 2.5 for the sides.
    prism.roles.push_back(z < 1e-9 ? face_role_start_cap : z > 5 - 1e-9 ? face_role_end_cap : face_role_side);
    // Only sides get an origin, 10 to 13 over the four of them. Caps keep an empty list, so an
    // edge that wrongly took origins from a cap would gain nothing and the flags have to carry
    // that information.
    if (prism.roles.back() == face_role_side) prism.history.faces[f].origins = {10 + side++};
  }
  return prism;
}

IndexList origins_of_face(const SquarePrism& prism, const Vec3& centre) {
  return prism.history.faces[face_near(prism.solid, centre)].origins;
}

TEST(SweepSideHistory, SideEdgesInheritTheirFacesOrigins) {
  SquarePrism prism = square_prism();
  const std::uint64_t kept = edge_near(prism.solid, {0, 10, 2.5});
  // An edge that already has an origin must keep it; 99 is no side's number, so overwriting would
  // show.
  prism.history.edges[kept].origins = {99};
  inherit_side_edge_origins(prism.solid, prism.roles, prism.history);

  // The vertical edge at the origin lies between the walls x = 0 and y = 0 and takes the origins
  // of both. The lists are compared in order, so the expected one is sorted: walls 12 and 10 give
  // 10, 12.
  IndexList expected = origins_of_face(prism, {0, 5, 2.5});
  const IndexList front = origins_of_face(prism, {5, 0, 2.5});
  expected.insert(expected.end(), front.begin(), front.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(prism.history.edges[edge_near(prism.solid, {0, 0, 2.5})].origins, expected);
  EXPECT_THAT(prism.history.edges[kept].origins, ElementsAre(99));
  // An edge between a side and a cap is not a side edge.
  EXPECT_THAT(prism.history.edges[edge_near(prism.solid, {5, 0, 0})].origins, IsEmpty());
}

TEST(SweepSideHistory, CapEdgesAndVerticesTakeTheirFlags) {
  SquarePrism prism = square_prism();
  // The side edges get their origins first, since the corners below are expected to carry the same
  // ones.
  inherit_side_edge_origins(prism.solid, prism.roles, prism.history);
  capture_sweep_side_history(prism.solid, prism.roles, prism.history);

  const ElementOrigins& bottom = prism.history.faces[face_near(prism.solid, {5, 5, 0})];
  EXPECT_TRUE(bottom.at_start);
  EXPECT_FALSE(bottom.at_end);
  EXPECT_TRUE(prism.history.faces[face_near(prism.solid, {5, 5, 5})].at_end);

  const ElementOrigins& bottom_front = prism.history.edges[edge_near(prism.solid, {5, 0, 0})];
  // A cap edge borders one side face and takes that side's origin; the flag tells it from the edge
  // at the other end, which has the same origin.
  EXPECT_EQ(bottom_front.origins, origins_of_face(prism, {5, 0, 2.5}));
  EXPECT_TRUE(bottom_front.at_start);
  EXPECT_FALSE(bottom_front.at_end);
  EXPECT_TRUE(prism.history.edges[edge_near(prism.solid, {5, 0, 5})].at_end);

  // The corner at the origin: the vertical edge's origins, on the start cap only.
  const ElementOrigins& corner = prism.history.vertices[test::vertex_near(prism.solid, {0, 0, 0})];
  EXPECT_EQ(corner.origins, prism.history.edges[edge_near(prism.solid, {0, 0, 2.5})].origins);
  EXPECT_TRUE(corner.at_start);
  EXPECT_FALSE(corner.at_end);
}

TEST(ComposeOrigins, ReplacesEachOriginByItsTableEntry) {
  NamingHistory history;
  history.faces = {{{0, 1, 5}, true, false}, {{}, false, true}};
  history.edges = {{{1, 0}, false, false}};
  history.vertices = {{{2}, false, false}};
  // Origin 0 becomes 7 and origin 1 becomes 9, 8; origin 5 is past the table's three entries and
  // drops out, leaving 7, 8, 9 in sorted order. Origin 2 has an empty entry, so that vertex ends
  // with none. The flags are not touched.
  compose_origins(history, {{7}, {9, 8}, {}});
  EXPECT_THAT(history.faces[0].origins, ElementsAre(7, 8, 9));
  EXPECT_TRUE(history.faces[0].at_start);
  EXPECT_THAT(history.faces[1].origins, IsEmpty());
  EXPECT_THAT(history.edges[0].origins, ElementsAre(7, 8, 9));
  EXPECT_THAT(history.vertices[0].origins, IsEmpty());
}

}  // namespace
}  // namespace kelvo::kernel
