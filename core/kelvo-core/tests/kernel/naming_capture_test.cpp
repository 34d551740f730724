#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/naming_capture.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using test::box_shape;
using test::wrapped;

// The face whose centre of mass lies at the point; fails the test when there is none.
std::uint64_t face_near(const Solid& solid, const Vec3& point) {
  for (std::uint64_t i = 0; i < solid.shape.face_count(); ++i) {
    KernelError error;
    const Vec3 centre = face_at(solid.shape, i, error).centroid;
    if (std::abs(centre[0] - point[0]) + std::abs(centre[1] - point[1]) + std::abs(centre[2] - point[2]) < 1e-6) {
      return i;
    }
  }
  ADD_FAILURE() << "no face at " << point[0] << " " << point[1] << " " << point[2];
  return 0;
}

std::uint64_t edge_near(const Solid& solid, const Vec3& point) {
  for (std::uint64_t i = 0; i < solid.shape.edge_count(); ++i) {
    KernelError error;
    const Vec3 centre = measure_edge(solid.shape, i, error).centroid;
    if (std::abs(centre[0] - point[0]) + std::abs(centre[1] - point[1]) + std::abs(centre[2] - point[2]) < 1e-6) {
      return i;
    }
  }
  ADD_FAILURE() << "no edge at " << point[0] << " " << point[1] << " " << point[2];
  return 0;
}

// A 10 mm cube and a bar that cuts a slot 2 wide and 4 deep across its top, along y.
const Solid& cube() {
  static const Solid solid = wrapped(box_shape(10, 10, 10));
  return solid;
}
const Solid& slot_tool() {
  static const Solid solid = wrapped(box_shape(2, 12, 5, gp_Pnt(4, -1, 6)));
  return solid;
}

TEST(Combine, RefusesWhatItCannotCombine) {
  CombineHistory history;
  history.faces.resize(3);
  const CombineHistory untouched = history;
  KernelError error;
  EXPECT_TRUE(combine(Solid{}, cube(), 3, error, &history).empty());
  EXPECT_EQ(error.key, "kernel.boolean_needs_two_solids_them_no");
  EXPECT_EQ(error.kind, KernelError::Kind::failed);
  KernelError bad_code;
  EXPECT_TRUE(combine(cube(), slot_tool(), 3, bad_code, &history).empty());
  EXPECT_EQ(bad_code.key, "kernel.not_combine_two_solids");
  EXPECT_EQ(history, untouched);
}

TEST(Combine, NothingLeftIsNoFailureAndEmptiesTheHistory) {
  CombineHistory history;
  history.faces.resize(3);
  KernelError error;
  const Solid enclosing = wrapped(box_shape(20, 20, 20, gp_Pnt(-5, -5, -5)));
  EXPECT_TRUE(combine(cube(), enclosing, combine_cut, error, &history).empty());
  EXPECT_FALSE(error.reports_failure());
  EXPECT_EQ(history, CombineHistory{});
  const Solid apart = wrapped(box_shape(1, 1, 1, gp_Pnt(50, 0, 0)));
  EXPECT_TRUE(combine(cube(), apart, combine_common, error, nullptr).empty());
  EXPECT_FALSE(error.reports_failure());
}

TEST(Combine, DisjointBodiesKeepOneOriginPerFace) {
  const Solid apart = wrapped(box_shape(1, 1, 1, gp_Pnt(50, 0, 0)));
  CombineHistory history;
  KernelError error;
  const Solid both = combine(cube(), apart, combine_fuse, error, &history);
  ASSERT_FALSE(both.empty()) << error.message;
  ASSERT_EQ(history.faces.size(), 12u);
  for (const CombineOrigins& face : history.faces) {
    EXPECT_EQ(face.first.size() + face.second.size(), 1u);
  }
}

TEST(Combine, AFaceJoinedAcrossBothOperandsListsBoth) {
  const Solid beside = wrapped(box_shape(10, 10, 10, gp_Pnt(5, 0, 0)));
  CombineHistory history;
  KernelError error;
  const Solid joined = combine(cube(), beside, combine_fuse, error, &history);
  ASSERT_FALSE(joined.empty()) << error.message;
  EXPECT_EQ(joined.shape.face_count(), 6u);  // unified into one block
  const std::uint64_t top = face_near(joined, {7.5, 5, 10});
  EXPECT_THAT(history.faces[top].first, ElementsAre(5));
  EXPECT_THAT(history.faces[top].second, ElementsAre(5));
}

TEST(Combine, ACutTracesEveryElementToItsOperands) {
  CombineHistory history;
  KernelError error;
  const Solid slotted = combine(cube(), slot_tool(), combine_cut, error, &history);
  ASSERT_FALSE(slotted.empty()) << error.message;
  ASSERT_EQ(slotted.shape.face_count(), 10u);
  EXPECT_EQ(history.faces.size(), slotted.shape.face_count());
  EXPECT_EQ(history.edges.size(), slotted.shape.edge_count());
  EXPECT_EQ(history.edges_from_faces.size(), slotted.shape.edge_count());
  EXPECT_EQ(history.vertices.size(), slotted.shape.vertex_count());
  EXPECT_EQ(history.vertices_from_edges.size(), slotted.shape.vertex_count());

  const CombineOrigins& bottom = history.faces[face_near(slotted, {5, 5, 0})];
  EXPECT_THAT(bottom.first, ElementsAre(4));
  EXPECT_TRUE(bottom.second.empty());
  // The top, cut in two: each half comes from the cube's top.
  EXPECT_THAT(history.faces[face_near(slotted, {2, 5, 10})].first, ElementsAre(5));
  EXPECT_THAT(history.faces[face_near(slotted, {8, 5, 10})].first, ElementsAre(5));
  // The slot's floor is the tool's bottom face.
  const CombineOrigins& floor = history.faces[face_near(slotted, {5, 5, 6})];
  EXPECT_TRUE(floor.first.empty());
  EXPECT_THAT(floor.second, ElementsAre(4));
  // Where the slot's wall meets the cube's top: made from both.
  const CombineOrigins& rim = history.edges_from_faces[edge_near(slotted, {4, 5, 10})];
  EXPECT_THAT(rim.first, ElementsAre(5));
  EXPECT_THAT(rim.second, ElementsAre(0));

  KernelError plain_error;
  const Solid plain = combine_without_history(cube(), slot_tool(), combine_cut, plain_error);
  EXPECT_EQ(plain.shape.face_count(), slotted.shape.face_count());
  EXPECT_EQ(plain.shape.edge_count(), slotted.shape.edge_count());
  EXPECT_EQ(plain.bounds, slotted.bounds);
}

TEST(Combine, NormalisingSortsAndDropsRepeats) {
  std::vector<CombineOrigins> list{{{3, 1, 3, 2}, {}}, {{}, {2, 2, 0}}};
  normalize_index_lists(list);
  EXPECT_THAT(list[0].first, ElementsAre(1, 2, 3));
  EXPECT_TRUE(list[0].second.empty());
  EXPECT_THAT(list[1].second, ElementsAre(0, 2));
}

TEST(Vertices, ListsCornersInVertexOrderWithTheirEdges) {
  KernelError error;
  const std::vector<VertexInfo> corners = vertices(cube().shape, error);
  ASSERT_EQ(corners.size(), 8u);
  EXPECT_EQ(corners[0].position, (Vec3{0, 0, 0}));
  EXPECT_EQ(corners[7].position, (Vec3{10, 10, 10}));
  for (const VertexInfo& corner : corners) EXPECT_EQ(corner.valence, 3u);
  EXPECT_FALSE(error.reports_failure());

  KernelError missing;
  EXPECT_TRUE(vertices(Shape{}, missing).empty());
  EXPECT_EQ(missing.key, "kernel.body_no_solid_no_vertices");
}

}  // namespace
}  // namespace kelvo::kernel
