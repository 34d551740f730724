/*
 * Measures how far profile curves reach along an axis, and checks the conversion of a vector to a
 * unit direction. An extent starts out empty, and extend_profile_extent widens it curve by curve
 * with signed distances from the axis origin.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "revolve/profile_extent.hpp"
#include "shape/occt_values.hpp"
#include "test_regions.hpp"

namespace kelvo::kernel {
namespace {

using test::arc_curve;
using test::circle_curve;
using test::ellipse_curve;
using test::line_curve;

constexpr double kExtentPi = 3.141592653589793;

// Poles are flat x, y pairs. Degree and knots stay unset, as the extent is read from the poles
// alone: (0, 0), (5, 9), (-2, 1) reach from -2 to 5 along x.
Curve2d spline_with_poles(std::vector<double> poles) {
  Curve2d spline;
  spline.kind = Curve2dKind::spline;
  spline.poles = std::move(poles);
  return spline;
}

TEST(ProfileExtent, EachKindWidensByHowFarItReachesAlongTheAxis) {
  const MeasuringAxis along_x{{0, 0}, {1, 0}};
  const MeasuringAxis along_minus_y{{0, 0}, {0, -1}};
  struct Case {
    const char* name;
    Curve2d curve;
    MeasuringAxis axis;
    double lower, upper;
  };
  // Distances count from the axis origin, so x from 1 to 3 reads -1 to 1 from x = 2. The arc from
  // 45 to 135 degrees has its ends at y = √2 but peaks between them at y = 2, giving -2 to -√2
  // against -y.
  const Case cases[] = {
      {"line", line_curve(1, 0, 3, 0), along_x, 1, 3},
      {"line measured from a shifted origin", line_curve(1, 0, 3, 0), {{2, 7}, {1, 0}}, -1, 1},
      {"circle", circle_curve(1, 1, 2), along_x, -1, 3},
      {"quarter arc", arc_curve(0, 0, 2, 0, kExtentPi / 2), along_x, 0, 2},
      {"quarter arc against -y", arc_curve(0, 0, 2, 0, kExtentPi / 2), along_minus_y, -2, 0},
      {"arc over the top", arc_curve(0, 0, 2, kExtentPi / 4, 3 * kExtentPi / 4), along_minus_y, -2, -std::sqrt(2.0)},
      {"full-turn arc adds only its ends", arc_curve(0, 0, 2, 0, 2 * kExtentPi), along_x, 2, 2},
      {"ellipse turned a quarter", ellipse_curve(0, 0, 4, 1, kExtentPi / 2), along_x, -1, 1},
      {"spline by its control polygon", spline_with_poles({0, 0, 5, 9, -2, 1}), along_x, -2, 5},
  };
  for (const Case& c : cases) {
    ProfileExtent extent;
    extend_profile_extent(c.curve, c.axis, extent);
    EXPECT_NEAR(extent.lower, c.lower, 1e-12) << c.name;
    EXPECT_NEAR(extent.upper, c.upper, 1e-12) << c.name;
  }
}

TEST(ProfileExtent, StartsEmptyAndGrowsOverSeveralCurves) {
  ProfileExtent extent;
  // Lower above upper marks the empty extent.
  EXPECT_GT(extent.lower, extent.upper);
  const MeasuringAxis along_x{{0, 0}, {1, 0}};
  extend_profile_extent(line_curve(1, 0, 3, 0), along_x, extent);
  extend_profile_extent(circle_curve(-4, 0, 1), along_x, extent);
  EXPECT_EQ(extent.lower, -5);
  EXPECT_EQ(extent.upper, 3);
}

TEST(UnitDirection, NeedsAFiniteVectorOfAtLeastOneTenMillionth) {
  gp_Dir direction;
  // A length of exactly 1e-7 is still accepted, while half of it is refused below.
  ASSERT_TRUE(unit_direction({0, 0, 1e-7}, direction));
  EXPECT_TRUE(direction.IsEqual(gp_Dir(0, 0, 1), 0));
  ASSERT_TRUE(unit_direction({3, 0, 4}, direction));
  EXPECT_NEAR(direction.X(), 0.6, 1e-15);
  EXPECT_FALSE(unit_direction({0, 0, 5e-8}, direction));
  EXPECT_FALSE(unit_direction({0, std::numeric_limits<double>::infinity(), 1}, direction));
  EXPECT_FALSE(unit_direction({test::kNaN, 0, 1}, direction));
}

}  // namespace
}  // namespace kelvo::kernel
