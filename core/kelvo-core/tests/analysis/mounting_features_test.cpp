// The mounting-feature detector on plain face lists, where each arrangement is exact, and on real
// drilled and pinned plates read through the kernel.
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/mounting_features.hpp"
#include "kernel/solid.hpp"
#include "test_shapes.hpp"

namespace kelvo::analysis {
namespace {

// Passed to the detector throughout, in the same length unit as the faces; the offsets in the
// tests below are chosen to fall just inside it or clearly outside.
constexpr double kTolerance = 0.01;

// Through holes along z in a plate 5 thick, one per (x, y), faces numbered from 10.
std::vector<CylinderFace> holes_at(const std::vector<Vec2>& centres, double diameter = 3.4) {
  std::vector<CylinderFace> holes;
  for (const Vec2& c : centres) {
    // The face number is worked out before the hole is appended, so the first gets 10, the next
    // 11. Expected lists such as {10, 11, 12} rely on that.
    holes.push_back({10 + holes.size(), true, diameter, {c.x, c.y, 0}, {c.x, c.y, 5}});
  }
  return holes;
}

// Places the first keep of count equal steps round the origin. A keep below count leaves a gap, as
// a bolt circle with a hole missing would.
std::vector<Vec2> on_circle(int count, double radius, int keep) {
  std::vector<Vec2> points;
  for (int k = 0; k < keep; ++k) {
    const double angle = 2 * std::numbers::pi * k / count;
    points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
  }
  return points;
}

HolePattern only_pattern(const std::vector<CylinderFace>& holes) {
  const MountingFeatures found = detect_mounting_features(holes, {}, kTolerance);
  EXPECT_EQ(found.patterns.size(), 1u);
  // The size check above does not stop the test, so an empty pattern is returned in place of
  // calling front() on an empty list; the caller's checks then fail on it.
  return found.patterns.empty() ? HolePattern{} : found.patterns.front();
}

TEST(MountingPatterns, LinesKeepTheirSpacingOnlyWhenEveryGapIsTheSame) {
  // Two holes have a single gap, which counts as even spacing, so length and spacing are both 12.
  const HolePattern two = only_pattern(holes_at({{0, 0}, {12, 0}}));
  ASSERT_TRUE(two.line);
  EXPECT_NEAR(two.line->length, 12, 1e-12);
  EXPECT_NEAR(*two.line->spacing, 12, 1e-12);
  EXPECT_FALSE(two.grid || two.circle);
  EXPECT_EQ(two.line->direction, (Vec3{1, 0, 0}));

  const HolePattern uneven = only_pattern(holes_at({{0, 0}, {10, 0}, {25, 0}}));
  ASSERT_TRUE(uneven.line);
  EXPECT_NEAR(uneven.line->length, 25, 1e-12);
  // The gaps are 10 and 15. The line is still reported with its full length of 25, but no one
  // spacing would be true of it.
  EXPECT_FALSE(uneven.line->spacing);
  EXPECT_EQ(uneven.holes, (std::vector<std::uint64_t>{10, 11, 12}));
}

TEST(MountingPatterns, ASquareIsAGridAndACircleButNoLine) {
  const double s = 31;
  const HolePattern square = only_pattern(holes_at({{0, 0}, {s, 0}, {0, s}, {s, s}}));
  EXPECT_FALSE(square.line);
  // The arrangements are not exclusive: four corners of a square fit a 2 x 2 grid and also lie
  // equally spaced on one circle.
  ASSERT_TRUE(square.grid && square.circle);
  EXPECT_EQ(square.grid->columns, 2u);
  EXPECT_EQ(square.grid->rows, 2u);
  EXPECT_NEAR(square.grid->spacing, s, 1e-12);
  EXPECT_NEAR(square.grid->row_spacing, s, 1e-12);
  // The circle passes through the corners, so its diameter is the square's diagonal, 31 x 1.414,
  // about 43.8.
  EXPECT_NEAR(square.circle->diameter, s * std::sqrt(2.0), 1e-9);
  EXPECT_EQ(square.circle->angle, 90.0);
  EXPECT_NEAR(square.circle->centre.x, s / 2, 1e-9);
  EXPECT_NEAR(square.circle->centre.y, s / 2, 1e-9);
  EXPECT_NEAR(square.diameter, 3.4, 1e-12);
}

TEST(MountingPatterns, EquallySpacedHolesOnACircleGiveTheirAngle) {
  const struct {
    int count, keep;
    // With five of six holes the circle is still found, but the gaps are four of 60 and one of 120
    // degrees, so there is no common angle.
    std::optional<double> angle;
  } cases[] = {{6, 6, 60.0}, {6, 5, std::nullopt}, {7, 7, 360.0 / 7}, {3, 3, 120.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keep << " of " << c.count);
    const HolePattern circle = only_pattern(holes_at(on_circle(c.count, 20, c.keep)));
    EXPECT_FALSE(circle.line || circle.grid);
    ASSERT_TRUE(circle.circle);
    EXPECT_NEAR(circle.circle->diameter, 40, 1e-9);
    EXPECT_EQ(circle.circle->angle, c.angle);
  }
}

TEST(MountingPatterns, DifferentSizesAndCoaxialBoresMakeNoArrangement) {
  // A counterbore's two bores, one above the other.
  std::vector<CylinderFace> counterbore = {{1, true, 3.4, {0, 0, 0}, {0, 0, 3}}, {2, true, 6.5, {0, 0, 3}, {0, 0, 5}}};
  // The bores share an axis but measure 3.4 and 6.5, and holes of different sizes are not grouped.
  EXPECT_TRUE(detect_mounting_features(counterbore, {}, kTolerance).patterns.empty());
  // Made equal in size, the two bores do form a group, yet seen along the axis they fall on one
  // point, which gives no line, grid or circle.
  counterbore[1].diameter = 3.4;
  const HolePattern coaxial = only_pattern(counterbore);
  EXPECT_EQ(coaxial.holes, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_FALSE(coaxial.line || coaxial.grid || coaxial.circle);
  // Unequal diameters within the tolerance are one size; tilted axes are not parallel.
  std::vector<CylinderFace> mixed = holes_at({{0, 0}, {10, 0}, {20, 0}});
  mixed[1].diameter += 0.005;
  // The axis now leans by 1 over a length of 5, about 11 degrees, so hole 12 drops out while 10
  // and 11, at 3.4 and 3.405, stay together.
  mixed[2].axis_end = {21, 0, 5};
  EXPECT_EQ(only_pattern(mixed).holes, (std::vector<std::uint64_t>{10, 11}));
}

TEST(MountingFeatureDetector, ContactsTellOpeningsFromFloorsAndFlatsKeepTheirOrder) {
  // The block is 20 x 20 x 10. A row gives the face number, its normal, its centre, its area and
  // two opposite corners of its extent.
  const std::vector<FlatFace> flats = {
      {0, {0, 0, -1}, {10, 10, 0}, 400, {0, 0, 0}, {20, 20, 0}},
      {1, {0, 0, 1}, {10, 10, 10}, 400, {0, 0, 10}, {20, 20, 10}},
      {2, {0, 0, 1}, {10, 10, 4}, 28, {7, 7, 4}, {13, 13, 4}},  // a blind hole's floor
      {3, {1, 0, 0}, {20, 10, 5}, 200, {20, 0, 0}, {20, 20, 10}},
  };
  const std::vector<CylinderFace> cylinders = {
      {4, true, 6, {10, 10, 10}, {10, 10, 4}},    // blind, listed top first
      {5, true, 2, {3, 3, 0}, {3, 3, 10}},        // through
      {6, false, 4, {15, 15, 10}, {15, 15, 15}},  // a pin standing on the top
      {7, true, 2, {0, 0, 0}, {0, 0, 0}},         // no length: nothing
  };
  const MountingFeatures found = detect_mounting_features(cylinders, flats, kTolerance);
  ASSERT_EQ(found.flats.size(), 4u);
  EXPECT_EQ(found.flats[0].face, 0u);
  EXPECT_EQ(found.flats[1].face, 1u);
  // The floor, face 2, now comes behind face 3. That agrees with falling area, 400, 400, 200 and
  // 28, with the two equal faces left in the order they were listed.
  EXPECT_EQ(found.flats[2].face, 3u);
  // Cylinder 7 has no length and is dropped, and cylinder 6 is not a hole, which leaves the blind
  // hole and the through hole.
  ASSERT_EQ(found.holes.size(), 2u);
  const RoundFeature& blind = found.holes[0];
  // The axis was listed from the top down. Turning it to the canonical +z also swaps its ends, so
  // the start becomes the lower end at z = 4.
  EXPECT_EQ(blind.direction, (Vec3{0, 0, 1}));
  EXPECT_EQ(blind.start, (Vec3{10, 10, 4}));
  EXPECT_EQ(blind.length, 6);
  EXPECT_FALSE(blind.through);
  ASSERT_EQ(blind.openings.size(), 1u);
  // Faces 1 and 2 both point along +z. At the top end that is out of the hole, which makes face 1
  // an opening; at the bottom end it is into the hole, which makes face 2 a floor.
  EXPECT_EQ(blind.openings[0].face, 1u);
  ASSERT_EQ(blind.stands_on.size(), 1u);
  EXPECT_EQ(blind.stands_on[0].face, 2u);
  const RoundFeature& through = found.holes[1];
  EXPECT_TRUE(through.through);
  ASSERT_EQ(through.openings.size(), 2u);
  EXPECT_EQ(through.openings[0].face, 0u);
  EXPECT_EQ(through.openings[1].face, 1u);
  ASSERT_EQ(found.bosses.size(), 1u);
  const RoundFeature& pin = found.bosses[0];
  EXPECT_FALSE(pin.through);
  ASSERT_EQ(pin.stands_on.size(), 1u);
  EXPECT_EQ(pin.stands_on[0].face, 1u);
  EXPECT_EQ(pin.stands_on[0].at, (Vec3{15, 15, 10}));
  // The pin's free end at z = 15 touches no listed flat, so there is no contact to report there.
  EXPECT_TRUE(pin.openings.empty());
  // The two holes measure 6 and 2, so they form no group. The dropped cylinder 7 is also 2 wide
  // and would otherwise be a candidate to join the through hole.
  EXPECT_TRUE(found.patterns.empty());
  EXPECT_TRUE(detect_mounting_features({}, {}, kTolerance).flats.empty());
}

TEST(MountingFeatureDetector, HelpersFollowTheirSignAndClusterRules) {
  // The component largest in size is made positive. In the second case x and y tie and the first
  // of them, x, decides; in the third z decides and all three signs turn.
  EXPECT_EQ(canonical_direction({0, -1, 0}), (Vec3{0, 1, 0}));
  EXPECT_EQ(canonical_direction({-0.5, 0.5, 0}), (Vec3{0.5, -0.5, 0}));
  EXPECT_EQ(canonical_direction({0.1, -0.2, -0.9}), (Vec3{-0.1, 0.2, 0.9}));
  // Clusters chain: each value within tolerance of the last.
  const std::vector<double> clusters = cluster_values({3, 0.008, 0, 0.016, 10}, kTolerance);
  ASSERT_EQ(clusters.size(), 3u);
  EXPECT_NEAR(clusters[0], 0.008, 1e-15);
  EXPECT_EQ(clusters[2], 10);
  EXPECT_TRUE(cluster_values({}, kTolerance).empty());
}

TEST(MountingFeatureDetector, ReadsARealPlateWithThroughHolesAndAPin) {
  using namespace kernel::test;
  TopoDS_Shape plate = box_shape(41, 41, 5);
  for (const auto& [x, y] : {std::pair{5.0, 5.0}, {36.0, 5.0}, {5.0, 36.0}, {36.0, 36.0}}) {
    // The cutter runs from z = -1 to 6 and so sticks out on both sides of the plate, which keeps
    // its caps from lying in the plate's own faces.
    plate = BRepAlgoAPI_Cut(plate, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, -1), gp_Dir(0, 0, 1)), 1.7, 7).Shape())
                .Shape();
  }
  // The pin starts exactly on the plate's top at z = 5, so the fused solid has a face there for it
  // to stand on.
  plate = BRepAlgoAPI_Fuse(plate, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20.5, 20.5, 5), gp_Dir(0, 0, 1)), 4, 6).Shape())
              .Shape();
  const kernel::Solid solid = wrapped(plate);
  MountingFaces faces;
  kernel::KernelError error;
  ASSERT_TRUE(collect_mounting_faces(solid, faces, error)) << error.message;
  const MountingFeatures found = detect_mounting_features(faces.cylinders, faces.flats, kTolerance);
  ASSERT_EQ(found.holes.size(), 4u);
  for (const RoundFeature& hole : found.holes) {
    EXPECT_TRUE(hole.through);
    EXPECT_NEAR(hole.diameter, 3.4, 1e-9);
    // The hole is as deep as the plate, not as long as the 7 mm cutter.
    EXPECT_NEAR(hole.length, 5, 1e-9);
    EXPECT_EQ(hole.openings.size(), 2u);
  }
  ASSERT_EQ(found.bosses.size(), 1u);
  EXPECT_NEAR(found.bosses[0].length, 6, 1e-9);
  ASSERT_EQ(found.bosses[0].stands_on.size(), 1u);
  EXPECT_NEAR(found.bosses[0].stands_on[0].at.z, 5, 1e-9);
  ASSERT_EQ(found.patterns.size(), 1u);
  ASSERT_TRUE(found.patterns[0].grid);
  // The centres lie at 5 and 36, hence 31. The pin in the middle is a boss and takes no part in
  // the pattern.
  EXPECT_NEAR(found.patterns[0].grid->spacing, 31, 1e-9);
  EXPECT_EQ(faces.flats.size(), 7u);  // four sides, the bottom, the top round the pin, the pin's cap
}

TEST(MountingFeatureDetector, ASheetsRoundFaceIsAHoleOrABossByTheSideItsNormalPutsTheMaterialOn) {
  using namespace kernel::test;
  TopoDS_Face tube;
  for (TopExp_Explorer faces(cylinder_shape(2, 8), TopAbs_FACE); faces.More(); faces.Next()) {
    // The explorer also visits the two flat caps; keeping the cylindrical face alone gives an open
    // sheet with no solid to tell inside from outside.
    if (BRepAdaptor_Surface(TopoDS::Face(faces.Current())).GetType() == GeomAbs_Cylinder) tube = TopoDS::Face(faces.Current());
  }
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    MountingFaces faces;
    kernel::KernelError error;
    // Reversing a face flips its normal and leaves the geometry alone. A normal pointing away from
    // the axis puts the material inside, a boss; pointing towards the axis, it makes a hole.
    ASSERT_TRUE(collect_mounting_faces(wrapped(reversed ? tube.Reversed() : tube), faces, error)) << error.message;
    ASSERT_EQ(faces.cylinders.size(), 1u);
    EXPECT_EQ(faces.cylinders[0].hole, reversed);
    EXPECT_NEAR(faces.cylinders[0].diameter, 4, 1e-12);
    EXPECT_TRUE(faces.flats.empty());
    const MountingFeatures found = detect_mounting_features(faces.cylinders, faces.flats, kTolerance);
    EXPECT_EQ(found.holes.size() + found.bosses.size(), 1u);
  }
}

}  // namespace
}  // namespace kelvo::analysis
