/*
 * Checks the geometry that places a part: fitting a rigid motion to paired points, turning it into
 * a pose frame, choosing the corners to fit on, and finding faces on the placed solid. Most tests
 * start from a motion or shape whose answer is known by hand and compare the result within a small
 * tolerance. The quarter turn with a 50 mm move serves twice, as a point function for the fit and
 * as a matrix for the placed pin.
 */
#include "assembly/part_pose.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/primitives.hpp"

namespace kelvo::assembly {
namespace {

constexpr double pi = 3.14159265358979323846;

// A quarter turn about z, then 50 mm along x: what the placement tests turn a box by.
Vec3 turned_and_moved(const Vec3& p) { return {-p.y + 50.0, p.x, p.z}; }

// Gives eight points with z changing fastest and x slowest. A zero size keeps all eight, as
// coincident pairs.
std::vector<Vec3> box_corners(double w, double d, double h) {
  std::vector<Vec3> corners;
  for (double x : {0.0, w}) {
    for (double y : {0.0, d}) {
      for (double z : {0.0, h}) corners.push_back({x, y, z});
    }
  }
  return corners;
}

TEST(PartPose, FitRecoversAKnownTurnAndMove) {
  const std::vector<Vec3> design = box_corners(20, 10, 5);
  std::vector<Vec3> placed;
  for (const Vec3& p : design) placed.push_back(turned_and_moved(p));
  const RigidFit fit = fit_rigid_motion(design, placed);
  EXPECT_FALSE(fit.collinear);
  EXPECT_LT(fit.deviation, 1e-9);
  const PlaneFrame pose = pose_frame(fit);
  // The pose origin is where the design origin lands, (0, 0, 0) to (50, 0, 0), and the design x
  // axis turns onto y.
  EXPECT_NEAR(pose.origin.x, 50.0, 1e-9);
  EXPECT_NEAR(pose.origin.y, 0.0, 1e-9);
  EXPECT_NEAR(pose.x_axis.x, 0.0, 1e-12);
  EXPECT_NEAR(pose.x_axis.y, 1.0, 1e-12);
  EXPECT_NEAR(pose.normal.z, 1.0, 1e-12);

  // An arbitrary turn about a slanted axis, with the lists of unequal length: only the pairs count.
  const Vec3 axis = unit_vector_or_zero({1, 2, 3});
  const double angle = 1.1;
  const double c = std::cos(angle), s = std::sin(angle);
  std::vector<Vec3> turned;
  for (const Vec3& p : design) {
    // The part of p along the axis stays and the rest turns by the angle. The cross product below
    // gives the right length only because the axis is a unit vector.
    const Vec3 along = scale3(axis, dot3(axis, p));
    const Vec3 across = sub3(p, along);
    turned.push_back(add3(add3(along, add3(scale3(across, c), scale3(cross3(axis, p), s))), Vec3{-3, 7, 11}));
  }
  std::vector<Vec3> longer = design;
  // This ninth point has no partner in the turned list; if it counted, the deviation could not
  // stay under 1e-9.
  longer.push_back({1000, 1000, 1000});
  const RigidFit slanted = fit_rigid_motion(longer, turned);
  EXPECT_LT(slanted.deviation, 1e-9);
}

TEST(PartPose, PointsOnOneLineAreFlaggedCollinear) {
  const std::vector<std::vector<Vec3>> cases = {
      {},
      {{1, 2, 3}},
      {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {5, 5, 5}},
      {{4, 4, 4}, {4, 4, 4}, {4, 4, 4}},
  };
  for (const std::vector<Vec3>& points : cases) {
    EXPECT_TRUE(fit_rigid_motion(points, points).collinear) << points.size();
  }
  // A box of no height still has four distinct corners off one line, so a flat set of points is
  // enough.
  EXPECT_FALSE(fit_rigid_motion(box_corners(1, 1, 0), box_corners(1, 1, 0)).collinear);
}

TEST(PartPose, ToleranceGrowsWithThePartAboveOneMillimetre) {
  EXPECT_DOUBLE_EQ(fit_tolerance({}), 1e-6);
  EXPECT_DOUBLE_EQ(fit_tolerance(box_corners(0.5, 0.2, 0.1)), 1e-6);
  // The longest side sets the tolerance: 1000 times 1e-6 is 0.001. The diagonal, about 1000.21,
  // would miss the 1e-15 bound.
  EXPECT_NEAR(fit_tolerance(box_corners(1000, 20, 5)), 0.001, 1e-15);
}

TEST(PartPose, MillimetresAreWrittenShort) {
  // Values round to three decimals and lose trailing zeros, and one that rounds to zero loses its
  // minus sign too.
  const std::vector<std::pair<double, std::string>> cases = {
      {-0.0004, "0"}, {1.23, "1.23"}, {1.2300, "1.23"}, {50.0, "50"}, {-2.5, "-2.5"}, {0.0005, "0.001"}, {12.3456, "12.346"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_mm(value), text) << value;
}

TEST(PartPose, SpreadCornersStartFarthestFromTheCentreAndSkipCoincidentOnes) {
  std::vector<Vec3> points = box_corners(10, 10, 10);
  points.push_back({30, 0, 0});  // farthest from the centroid
  points.push_back({30, 0, 0});  // coincident with it
  const std::vector<std::size_t> picks = pick_spread_corners(points, 12);
  ASSERT_FALSE(picks.empty());
  // The box corners are 0 to 7 and the coincident far points 8 and 9; the earlier one is taken.
  EXPECT_EQ(picks.front(), 8u);
  EXPECT_EQ(picks.size(), 9u);  // every distinct position once
  EXPECT_EQ(std::count(picks.begin(), picks.end(), 9u), 0);
  EXPECT_EQ(pick_spread_corners(points, 3).size(), 3u);
  EXPECT_TRUE(pick_spread_corners({}, 12).empty());
  EXPECT_TRUE(pick_spread_corners(points, 0).empty());
}

TEST(PartPose, PlacedPartIndexesItsFlatAndRoundFacesAtThePose) {
  kernel::KernelError error;
  const kernel::Solid pin = kernel::make_cylinder({0, 0, 0}, 3, 20, error);
  ASSERT_FALSE(error.reports_failure());
  RigidFit fit;
  // Read row by row, this sends (x, y, z) to (-y, x, z). The pin is round about z, so only the 50
  // mm move shows in the faces below.
  fit.rotation = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  fit.translation = {50, 0, 0};
  const PlacedPart placed = place_part({&pin}, identity_frame(), pose_frame(fit), error);
  ASSERT_FALSE(error.reports_failure());
  ASSERT_EQ(placed.faces.size(), 1u);
  ASSERT_EQ(placed.histories.size(), 1u);

  // The same axis (its point nearest the face's centre) finds the round face whatever the radius; a flat face needs its centre and normal.
  const JointFace wider{JointFace::round, {50, 0, 10}, {0, 0, 1}, 5};
  const std::optional<FaceSpot> carried = find_carry_face(wider, placed.faces, 1e-6);
  ASSERT_TRUE(carried);
  EXPECT_EQ(carried->body, 0u);
  const JointFace top{JointFace::flat, {50, 0, 20}, {0, 0, 1}, 0};
  EXPECT_TRUE(find_carry_face(top, placed.faces, 1e-6));
  const JointFace upside_down{JointFace::flat, {50, 0, 20}, {0, 0, -1}, 0};
  EXPECT_FALSE(find_carry_face(upside_down, placed.faces, 1e-6));
  const JointFace beside{JointFace::round, {60, 0, 10}, {0, 0, 1}, 3};
  EXPECT_FALSE(find_carry_face(beside, placed.faces, 1e-6));

  // A top standing higher is nearest the part's own top, 5 mm below it.
  const JointFace higher{JointFace::flat, {50, 0, 25}, {0, 0, 1}, 0};
  const std::optional<Vec3> nearest = nearest_same_kind_face(higher, placed.faces, 1e-6);
  ASSERT_TRUE(nearest);
  EXPECT_NEAR(nearest->z, 20.0, 1e-9);
}

}  // namespace
}  // namespace kelvo::assembly
