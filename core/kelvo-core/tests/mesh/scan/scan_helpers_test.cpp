// The small geometry the round-face phases share: turns between angles, positions on a round face,
// where planes meet its axis and its surface lines, the 3 x 3 solve behind every corner, and the
// least direction of a spread that every plane and axis fit takes its normal from.
#include <gtest/gtest.h>

#include <cmath>

#include "scan/scan_pass.hpp"

namespace kelvo::mesh::scan {
namespace scan_helpers_test {

const double pi = std::acos(-1.0);

// A cone about Z through the origin, radius 2 there, widening by 0.5 per millimetre.
RoundSurfaceFit cone() {
  RoundSurfaceFit s;
  s.axis = {0, 0, 1};
  s.perp1 = {1, 0, 0};
  s.perp2 = {0, 1, 0};
  s.radius = 2;
  s.slope = 0.5;
  return s;
}

Region plane(const Vec3& normal, double offset) {
  Region r;
  r.normal = normal;
  r.offset = offset;
  return r;
}

TEST(ScanHelpers, TurnsBetweenAngles) {
  struct Case {
    double x, y, between, distance;
  };
  const Case cases[] = {
      {1.0, 1.0, 0.0, 0.0},
      {0.0, -pi / 2, 3 * pi / 2, pi / 2},
      {0.1, 2 * pi - 0.1, 2 * pi - 0.2, 0.2},
      {-pi, pi, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(angle_between(c.x, c.y), c.between, 1e-12) << c.x << " " << c.y;
    EXPECT_NEAR(angle_distance(c.x, c.y), c.distance, 1e-12) << c.x << " " << c.y;
  }
}

TEST(ScanHelpers, PositionsOnARoundFaceAndWherePlanesMeetIt) {
  const RoundSurfaceFit s = cone();
  EXPECT_DOUBLE_EQ(radius_at(s, 4), 4);
  const Point3 p = surface_point(s, pi / 2, 4);
  EXPECT_NEAR(p.x, 0, 1e-12);
  EXPECT_NEAR(p.y, 4, 1e-12);
  EXPECT_NEAR(p.z, 4, 1e-12);
  EXPECT_NEAR(angle_of_point(s, p), pi / 2, 1e-12);
  EXPECT_NEAR(round_surface_distance(s, p), 0, 1e-12);
  // (8, 0, 0) stands 6 out from radius 2 at height 0, measured square to the cone's side.
  EXPECT_NEAR(round_surface_distance(s, {8, 0, 0}), 6 / std::sqrt(1.25), 1e-12);

  const Region top = plane({0, 0, -1}, -3);  // z = 3, normal against the axis
  EXPECT_NEAR(axis_hits_plane(s, top), 3, 1e-12);
  EXPECT_NEAR(ruling_hits_plane(s, top, 0.7), 3, 1e-12);
  // The side the axis points to is positive whichever way the normal points.
  EXPECT_NEAR(axial_side(s, top, {0, 0, 4}), 1, 1e-12);
  EXPECT_NEAR(axial_side(s, plane({0, 0, 1}, 3), {0, 0, 4}), 1, 1e-12);

  // Two planes through the axis at 0 and 90 degrees meet the surface lines there: the corner angle
  // nearer the hint is the one chosen.
  RoundSurfaceFit cylinder = s;
  cylinder.slope = 0;
  const Region side = plane({0, 1, 0}, 0);
  const Region slanted = plane({0, std::sqrt(0.5), std::sqrt(0.5)}, std::sqrt(0.5) * 5);
  double angle = 0;
  ASSERT_TRUE(corner_angle(cylinder, side, slanted, 0.1, angle));
  EXPECT_NEAR(angle_distance(angle, 0), 0, 1e-9);
  ASSERT_TRUE(corner_angle(cylinder, side, slanted, 3.0, angle));
  EXPECT_NEAR(angle_distance(angle, pi), 0, 1e-9);
  EXPECT_FALSE(corner_angles(cylinder, side, side).ok);
}

TEST(ScanHelpers, ThreeByThreeSolve) {
  std::array<double, 3> x{7, 7, 7};
  EXPECT_TRUE(solve_3x3({2, 0, 0, 0, 4, 0, 1, 0, 1}, {2, 8, 4}, x));
  EXPECT_EQ(x, (std::array<double, 3>{1, 2, 3}));
  x = {7, 7, 7};
  EXPECT_FALSE(solve_3x3({1, 2, 3, 1, 2, 3, 0, 0, 1}, {1, 1, 1}, x));
  EXPECT_EQ(x, (std::array<double, 3>{7, 7, 7}));
}

// Each spread's least axis is known: the iteration comes back to it from a start that leans off it,
// on the side of the start, and a spread it cannot solve, or no rounds, leave the start as it is.
TEST(ScanHelpers, LeastSpreadDirection) {
  const double r = std::sqrt(0.5);
  struct Case {
    const char* spread;
    std::array<double, 9> m;
    Vec3 start;
    double ridge;
    int rounds;
    Vec3 least;
    double within;
  };
  const Case cases[] = {
      {"axis-aligned", {3, 0, 0, 0, 2, 0, 0, 0, 1}, {1, 1, 1}, 1e-12, 60, {0, 0, 1}, 1e-12},
      {"axis-aligned, started below", {3, 0, 0, 0, 2, 0, 0, 0, 1}, {1, 1, -1}, 1e-12, 60, {0, 0, -1}, 1e-12},
      {"turned about z", {2.75, -2.25, 0, -2.25, 2.75, 0, 0, 0, 4}, {1, 0, 0.2}, 1e-12, 30, {r, r, 0}, 1e-12},
      // I - vv^T for v = (1, 2, 2) / 3: exactly flat, solvable only through the ridge.
      {"flat, leaning",
       {8.0 / 9, -2.0 / 9, -2.0 / 9, -2.0 / 9, 5.0 / 9, -4.0 / 9, -2.0 / 9, -4.0 / 9, 5.0 / 9},
       {0.2, 0.5, 0.6},
       1e-12,
       8,
       {1.0 / 3, 2.0 / 3, 2.0 / 3},
       1e-9},
      {"nothing spread", {}, {3, 0, 4}, 1e-12, 8, {0.6, 0, 0.8}, 1e-15},
      {"no rounds", {3, 0, 0, 0, 2, 0, 0, 0, 1}, {0, 3, 4}, 1e-12, 0, {0, 0.6, 0.8}, 1e-15},
  };
  for (const Case& c : cases) {
    const Vec3 x = least_spread_direction(c.m, c.start, c.ridge, c.rounds);
    EXPECT_NEAR(x.x, c.least.x, c.within) << c.spread;
    EXPECT_NEAR(x.y, c.least.y, c.within) << c.spread;
    EXPECT_NEAR(x.z, c.least.z, c.within) << c.spread;
  }
}

}  // namespace scan_helpers_test
}  // namespace kelvo::mesh::scan
