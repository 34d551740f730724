// Rows, totals and distances over real bodies: closed-form volumes, areas and gaps.
#include <gtest/gtest.h>

#include <memory>

#include "analysis/entity_measures.hpp"
#include "document/body.hpp"
#include "kernel/primitives.hpp"
#include "kernel/solid.hpp"

namespace kelvo::analysis {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The solid is moved into shared, const ownership, so the body holds it after this function's
// argument is gone.
doc::Body body_of(kernel::Solid solid, std::uint64_t number) {
  doc::Body body;
  body.number = number;
  body.set_brep(std::make_shared<const kernel::Solid>(std::move(solid)));
  return body;
}

// x is the low corner, not the middle: box_at(14, 2) spans 14 to 24 and has its centroid at x =
// 19.
doc::Body box_at(double x, std::uint64_t number) {
  kernel::KernelError error;
  return body_of(kernel::make_box({x, 0, 0}, 10, 10, 10, error), number);
}

// x places the axis here, unlike in box_at, so two cylinders at 0 and 10 have axes 10 apart.
doc::Body cylinder_at(double x, std::uint64_t number) {
  kernel::KernelError error;
  return body_of(kernel::make_cylinder({x, 0, 0}, 2, 10, error), number);
}

// The position of the body's first face round an axis.
std::uint64_t round_face(const doc::Body& body) {
  const kernel::Shape& shape = body.brep_solid().shape;
  for (std::size_t i = 0; i < shape.face_count(); ++i) {
    kernel::KernelError error;
    if (kernel::face_at(shape, i, error).has_axis) return i;
  }
  // Records the failure without ending the test, so a position must still be returned.
  ADD_FAILURE() << "no round face";
  return 0;
}

MeasureReport measured(const std::vector<MeasuredPart>& parts) {
  kernel::KernelError error;
  std::optional<MeasureReport> report = measure_parts(parts, error);
  // EXPECT rather than ASSERT, because ASSERT returns from a void function only. On failure the
  // caller gets an empty report, so tests must check before they index or dereference.
  EXPECT_TRUE(report) << error.message;
  return report.value_or(MeasureReport{});
}

TEST(EntityMeasures, BodiesAddUpAndStandTheirGapApart) {
  const doc::Body a = box_at(0, 1);
  const doc::Body b = box_at(14, 2);
  // The boxes span 0 to 10 and 14 to 24 in x, which leaves the gap of 4 expected below.
  const MeasureReport report = measured({{&a}, {&b}});
  ASSERT_EQ(report.rows.size(), 2u);
  EXPECT_NEAR(*report.rows[1].volume, 1000, 1e-6);
  EXPECT_NEAR(report.rows[1].centroid->x, 19, 1e-9);
  EXPECT_NEAR(*report.totals.volume, 2000, 1e-6);
  // Each cube has six faces of 100, so 600 apiece.
  EXPECT_NEAR(*report.totals.area, 1200, 1e-6);
  EXPECT_FALSE(report.totals.length);
  ASSERT_TRUE(report.between);
  EXPECT_NEAR(report.between->shortest.distance, 4, 1e-9);
  EXPECT_FALSE(report.between->centre_to_centre) << "a body has no centre";
}

TEST(EntityMeasures, RoundFacesMeasureCentreToCentre) {
  const doc::Body a = cylinder_at(0, 1);
  const doc::Body b = cylinder_at(10, 2);
  const MeasureReport report =
      measured({{&a, kernel::sub_shape_face, round_face(a)}, {&b, kernel::sub_shape_face, round_face(b)}});
  EXPECT_EQ(report.rows[0].kind, MeasuredKind::face);
  EXPECT_NEAR(*report.rows[0].radius, 2, 1e-9);
  // Each side is 2 * pi * 2 * 10, about 125.7, and there are two. The caps are not part of the
  // selected faces.
  EXPECT_NEAR(*report.totals.area, 2 * 2 * kPi * 2 * 10, 1e-6);
  // Selecting a face of a solid does not bring in the volume of the solid.
  EXPECT_FALSE(report.totals.volume);
  ASSERT_TRUE(report.between && report.between->centre_to_centre);
  // Axes 10 apart less a radius of 2 on each side leave 6, while centre to centre ignores the
  // radii.
  EXPECT_NEAR(report.between->shortest.distance, 6, 1e-6);
  EXPECT_NEAR(report.between->centre_to_centre->distance, 10, 1e-6);
}

TEST(EntityMeasures, ACornerAddsNothingAndThreePartsHaveNoDistance) {
  const doc::Body a = box_at(0, 1);
  const MeasureReport report =
      measured({{&a, kernel::sub_shape_vertex, 0}, {&a, kernel::sub_shape_edge, 0}, {&a, kernel::sub_shape_vertex, 1}});
  EXPECT_EQ(report.rows[0].kind, MeasuredKind::vertex);
  EXPECT_TRUE(report.rows[0].centroid);
  // A point has a position but no size. The measures stay unset instead of zero, which is what
  // lets totals remain unset too.
  EXPECT_FALSE(report.rows[0].length || report.rows[0].area || report.rows[0].volume);
  EXPECT_NEAR(*report.totals.length, 10, 1e-9) << "only the edge counts";
  EXPECT_FALSE(report.totals.area);
  EXPECT_EQ(report.rows[1].curve, "line");
  EXPECT_TRUE(report.rows[1].direction);
  // The parts share one body and are all exact, so it is their number that rules the distance out.
  EXPECT_FALSE(report.between);
}

TEST(EntityMeasures, AMeshBodyIsMeasuredOffItsTrianglesWithNoDistance) {
  doc::Body open;
  // One right triangle with legs 3 and 4, so its area is 6. The first list holds coordinates in
  // threes, the second the corner indices.
  open.set_mesh({{0, 0, 0, 3, 0, 0, 0, 4, 0}, {0, 1, 2}});
  const doc::Body box = box_at(20, 2);
  const MeasureReport report = measured({{&open}, {&box}});
  EXPECT_NEAR(*report.rows[0].area, 6, 1e-12);
  EXPECT_FALSE(report.rows[0].volume) << "an open surface holds no volume";
  // The total sums the rows that have a volume, here the box alone, and is not withheld because
  // the mesh lacks one.
  EXPECT_NEAR(*report.totals.volume, 1000, 1e-6);
  // Two parts would normally have a distance, but one of them is a mesh.
  EXPECT_FALSE(report.between);
}

}  // namespace
}  // namespace kelvo::analysis
