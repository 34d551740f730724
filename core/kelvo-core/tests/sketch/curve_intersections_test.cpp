/*
 * Checks where lines, circles and arcs cross, and how a point maps to a parameter on a curve. The
 * intersection tests go through one small wrapper that collects the points, first comparing counts
 * at tangent, parallel and bounded edge cases, then the order in which two crossings come back.
 * The parameter tests cover the unbounded and the bounded lookup side by side, since the two
 * differ only once a point falls outside the curve's extent.
 */
#include "curve_intersections.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "curve_tools_fixture.hpp"

namespace kelvo::sketch {
namespace {

using test::arc_curve;
using test::circle_curve;
using test::degrees;
using test::kHalfTurn;
using test::line_curve;

// Starts from an empty list on each call, so the size is the number of crossings of this pair
// alone. Both curves are held to their extent unless a flag is cleared.
std::vector<Vec2> meet(const SketchCurve& a, const SketchCurve& b, bool bound_a = true, bool bound_b = true) {
  std::vector<Vec2> points;
  intersect_curves(a, b, bound_a, bound_b, points);
  return points;
}

TEST(CurveIntersections, PointCountsAcrossKindsAndBounds) {
  const struct {
    std::string what;
    SketchCurve a, b;
    // A cleared flag extends that curve past its ends: the segment from x = 0 to 4 then reaches x
    // = 5, and the 10-80 degree arc acts as its whole circle.
    bool bound_a, bound_b;
    std::size_t count;
  } cases[] = {
      {"lines meeting at an end (bounds inclusive)", line_curve(0, 0, 10, 0), line_curve(10, 0, 10, 5), true, true, 1},
      {"parallel lines", line_curve(0, 0, 10, 0), line_curve(0, 1, 10, 1), false, false, 0},
      {"collinear overlapping lines", line_curve(0, 0, 10, 0), line_curve(5, 0, 15, 0), true, true, 0},
      {"segment short of the crossing", line_curve(0, 0, 4, 0), line_curve(5, -1, 5, 1), true, true, 0},
      {"infinite line reaches it", line_curve(0, 0, 4, 0), line_curve(5, -1, 5, 1), false, true, 1},
      {"tangent line", line_curve(-5, 2, 5, 2), circle_curve(0, 0, 2), true, true, 1},
      {"line missing by a hair", line_curve(-5, 2 + 1e-9, 5, 2 + 1e-9), circle_curve(0, 0, 2), true, true, 0},
      {"line cutting by a hair", line_curve(-5, 2 - 1e-9, 5, 2 - 1e-9), circle_curve(0, 0, 2), true, true, 2},
      {"concentric equal circles", circle_curve(1, 1, 3), circle_curve(1, 1, 3), true, true, 0},
      {"circles touching outside", circle_curve(0, 0, 2), circle_curve(5, 0, 3), true, true, 1},
      {"circles apart", circle_curve(0, 0, 2), circle_curve(6, 0, 3), true, true, 0},
      {"arc 10-80 deg bound at 90 deg", arc_curve(0, 0, 1, degrees(10), degrees(80)), line_curve(0, -2, 0, 2), true,
       true, 0},
      {"arc 10-80 deg unbound at 90 deg", arc_curve(0, 0, 1, degrees(10), degrees(80)), line_curve(0, 0, 0, 2), false,
       true, 1},
      {"zero-length line", line_curve(0, 0, 0, 0), circle_curve(0, 0, 1), false, false, 0},
      {"ellipse is never intersected", test::ellipse_curve(0, 0, 1, 0, 1), line_curve(-5, 0, 5, 0), false, false, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(meet(c.a, c.b, c.bound_a, c.bound_b).size(), c.count) << c.what;
}

TEST(CurveIntersections, OrderOfPoints) {
  // Along the line's direction, whichever argument the line is.
  const SketchCurve circle = circle_curve(0, 0, 5);
  // At y = 3 a circle of radius 5 is crossed at x = -4 and 4, and the line runs towards +x, so -4
  // comes first.
  const std::vector<Vec2> forward = meet(line_curve(-10, 3, 10, 3), circle);
  ASSERT_EQ(forward.size(), 2u);
  EXPECT_EQ(forward[0], (Vec2{-4, 3}));
  EXPECT_EQ(forward[1], (Vec2{4, 3}));
  EXPECT_EQ(meet(circle, line_curve(10, 3, -10, 3)), (std::vector<Vec2>{{4, 3}, {-4, 3}}));

  // Left of the direction from the first centre to the second comes first; swapping swaps.
  const SketchCurve a = circle_curve(0, 0, 5), b = circle_curve(8, 0, 5);
  // The centres are 8 apart with equal radii, so the crossings are at x = 4, y = 3 and -3. From a
  // to b, left is +y; from b to a it is -y.
  const std::vector<Vec2> ab = meet(a, b), ba = meet(b, a);
  ASSERT_EQ(ab.size(), 2u);
  EXPECT_NEAR(ab[0].x, 4, 1e-12);
  EXPECT_NEAR(ab[0].y, 3, 1e-12);
  EXPECT_NEAR(ab[1].y, -3, 1e-12);
  ASSERT_EQ(ba.size(), 2u);
  EXPECT_NEAR(ba[0].y, -3, 1e-12);

  // An arc through angle 0 holds a crossing at 5 degrees (365 from its start).
  const std::vector<Vec2> wrapped = meet(arc_curve(0, 0, 1, degrees(350), degrees(370)),
                                         line_curve(0, 0, 2 * std::cos(degrees(5)), 2 * std::sin(degrees(5))));
  ASSERT_EQ(wrapped.size(), 1u);
  // atan2 reports the plain 5 degrees, whatever turn the arc's own angles are counted in.
  EXPECT_NEAR(std::atan2(wrapped[0].y, wrapped[0].x), degrees(5), 1e-12);
}

TEST(CurveParameters, OnAndWithinCurves) {
  const SketchCurve line = line_curve(0, 0, 10, 0);
  // The point is projected onto the line, so its height of 3 does not matter: 15 / 10 = 1.5, past
  // the end at 1.
  EXPECT_EQ(param_on_curve(line, {15, 3}), 1.5);
  EXPECT_EQ(param_within_curve(line, {15, 3}), std::nullopt);
  EXPECT_EQ(param_within_curve(line, {10, 3}), 1.0);
  // A line without length has no direction to project on, and a NaN coordinate gives no parameter
  // either.
  EXPECT_EQ(param_on_curve(line_curve(1, 1, 1, 1), {1, 1}), std::nullopt);
  EXPECT_EQ(param_on_curve(line, {std::numeric_limits<double>::quiet_NaN(), 0}), std::nullopt);

  // The centre lies at no particular angle, so it has no parameter.
  EXPECT_EQ(param_on_curve(circle_curve(2, 2, 1), {2, 2}), std::nullopt);
  EXPECT_DOUBLE_EQ(*param_on_curve(circle_curve(0, 0, 1), {0, -1}), 1.5 * kHalfTurn);

  const SketchCurve arc = arc_curve(0, 0, 1, degrees(350), degrees(370));
  // Only the direction from the centre counts, as this point is slightly outside the circle. Its 5
  // degrees becomes 365 to follow the arc's start at 350.
  EXPECT_NEAR(*param_within_curve(arc, {1, std::tan(degrees(5))}), degrees(365), 1e-12);
  EXPECT_NEAR(*param_on_curve(arc, {0, 1}), degrees(450), 1e-12);  // past the end: the caller tests it
  EXPECT_EQ(param_within_curve(arc, {0, 1}), std::nullopt);

  // Wrapping brings an angle to the first turn at or after the given start, so -0.5 gains one full
  // turn.
  EXPECT_EQ(wrap_angle_from(-0.5, 0.0), 2 * kHalfTurn - 0.5);
  // Rounding after removing half a million turns must not drop the result below the start.
  EXPECT_EQ(wrap_angle_from(1e6 * kHalfTurn + 1.0, 0.0) >= 0.0, true);
  // The scale is the radius for an arc and the length for a line.
  EXPECT_EQ(curve_scale(arc), 1.0);
  EXPECT_EQ(curve_scale(line), 10.0);
  // -0 + 0 * -1 is -0: stored parameters never carry it.
  EXPECT_FALSE(std::signbit(point_at_param(line_curve(-0.0, 0, -1, 0), 0.0).x));
}

}  // namespace
}  // namespace kelvo::sketch
