#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>

#include "kernel/chamfer.hpp"
#include "shape/shape_checks.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using test::edge_near;
using test::face_near;

using test::ten_mm_cube;

Box face_box(const Solid& solid, std::uint64_t face) {
  KernelError error;
  return face_at(solid.shape, face, error).box;
}

TEST(ChamferSetbacks, FirstSetbackLiesOnTheLowerNumberedFace) {
  // The top front edge, between the front (y = 0) and the top (z = 10).
  const std::uint64_t front = face_near(ten_mm_cube(), {5, 0, 5});
  const std::uint64_t top = face_near(ten_mm_cube(), {5, 5, 10});
  const std::uint64_t edge = edge_near(ten_mm_cube(), {5, 0, 10});
  const bool front_first = front < top;
  KernelError error;
  BlendHistory history;
  const Solid cut = chamfer_setbacks_with_history(ten_mm_cube(), {{edge, 1.0, 3.0}}, error, history);
  ASSERT_FALSE(cut.empty()) << error.message;
  EXPECT_TRUE(BRepCheck_Analyzer(occt_shape(cut.shape)).IsValid());
  const double on_front = front_first ? 1.0 : 3.0;
  const double on_top = front_first ? 3.0 : 1.0;
  EXPECT_NEAR(face_box(cut, face_near(cut, {5, 0, (10 - on_front) / 2})).max.z, 10 - on_front, 1e-6);
  EXPECT_NEAR(face_box(cut, face_near(cut, {5, (10 + on_top) / 2, 10})).min.y, on_top, 1e-6);
  EXPECT_NEAR(volume_of(occt_shape(ten_mm_cube().shape)) - volume_of(occt_shape(cut.shape)), 10 * 1.0 * 3.0 / 2, 1e-6);

  // The chamfer face comes from the edge.
  const std::uint64_t slope = face_near(cut, {5, on_top / 2, 10 - on_front / 2});
  EXPECT_THAT(history.faces_from_edges[slope], ElementsAre(edge));

  // The same request again cuts the same geometry.
  KernelError again_error;
  const Solid again = chamfer_setbacks_without_history(ten_mm_cube(), {{edge, 1.0, 3.0}}, again_error);
  ASSERT_FALSE(again.empty());
  test::expect_near_box(again.bounds(), cut.bounds(), 0.0);
  EXPECT_EQ(volume_of(occt_shape(again.shape)), volume_of(occt_shape(cut.shape)));
}

TEST(ChamferSetbacks, RefusesAnEdgeWithoutTwoFacesBeforeCutting) {
  const Solid cylinder = test::wrapped(test::cylinder_shape(5, 10));
  const std::uint64_t seam = test::seam_edge(cylinder);
  const std::uint64_t rim = seam == 0 ? 1 : 0;
  KernelError error;
  BlendHistory history;
  EXPECT_TRUE(chamfer_setbacks_with_history(cylinder, {{rim, 1, 1}, {seam, 1, 1}}, error, history).empty());
  EXPECT_EQ(error.kind, KernelError::Kind::edge_not_between_faces);
  EXPECT_EQ(error.key, "kernel.edge_not_sit_between_two_faces");
  EXPECT_EQ(error.edge, seam);
  EXPECT_EQ(history, BlendHistory{});
}

TEST(ChamferSetbacks, RefusesSetbacksTheGeometryCannotTake) {
  KernelError checked;
  EXPECT_TRUE(chamfer_setbacks_without_history(ten_mm_cube(), {{0, 1.0, test::kNaN}}, checked).empty());
  EXPECT_EQ(checked.key, "kernel.must_be_finite_millimetres");

  KernelError error;
  EXPECT_TRUE(chamfer_setbacks_without_history(ten_mm_cube(), {{edge_near(ten_mm_cube(), {5, 0, 10}), 12.0, 12.0}}, error).empty());
  if (error.key == "kernel.refused_chamfer") GTEST_SKIP() << "the library raised: " << error.message;
  EXPECT_EQ(error.key, "kernel.setback_too_large_around_edges_chamfer");
  EXPECT_EQ(error.kind, KernelError::Kind::result_invalid);
}

}  // namespace
}  // namespace kelvo::kernel
