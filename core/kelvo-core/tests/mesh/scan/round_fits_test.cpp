// The numeric core of round faces: least-squares cylinders, cones and spheres, the refinements
// that straighten a first estimate, the fixed-axis radius fit, distances and normals, and the
// small solvers, on point sets whose true surface is known.
#include <gtest/gtest.h>

#include <cmath>

#include "scan/scan_pass.hpp"
#include "scan_fixtures.hpp"

namespace kelvo::mesh::scan {
namespace round_fits_test {

const double pi = std::acos(-1.0);
const double degree = pi / 180.0;

Vec3 tilted(double angle) { return {std::sin(angle), 0.0, std::cos(angle)}; }

// Points of a surface of revolution about `axis` through `base`: radius + slope * t at t.
std::vector<Point3> round_points(const Vec3& axis, const Point3& base, double radius, double slope, std::size_t count,
                                 double noise, std::uint64_t seed) {
  Vec3 u, v;
  perpendicular_frame(axis, u, v);
  fixtures::SplitMix random(seed);
  std::vector<Point3> points;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = 10.0 * static_cast<double>(i % 20) / 19.0;
    const double a = 2.0 * pi * static_cast<double>(i) / static_cast<double>(count) * 7.0;
    const double r = radius + slope * t + noise * random.next();
    points.push_back(add3(base, add3(scale3(axis, t), add3(scale3(u, r * std::cos(a)), scale3(v, r * std::sin(a))))));
  }
  return points;
}

double angle_between_axes(const Vec3& a, const Vec3& b) {
  return std::acos(std::min(1.0, std::abs(dot3(unit_vector_or_zero(a), unit_vector_or_zero(b)))));
}

TEST(RoundFits, CylindersConesAndSpheresComeBackFromTheirPoints) {
  // The circle through three points, exactly.
  RoundSurfaceFit circle;
  ASSERT_TRUE(fit_cylinder({{3, 0, 0}, {0, 3, 1}, {-3, 0, 2}}, {0, 0, 1}, circle));
  EXPECT_NEAR(circle.radius, 3.0, 1e-12);
  EXPECT_LE(circle.deviation, 1e-12);

  // 200 noisy points of a radius 5 cylinder tilted 30 degrees: the fit on the true axis finds the
  // radius, and the refinement started 3 degrees off finds the axis, pointing the way it started.
  const Vec3 axis = tilted(30 * degree);
  const std::vector<Point3> noisy = round_points(axis, {1, 2, 3}, 5.0, 0.0, 200, 1e-3, 5);
  RoundSurfaceFit cylinder;
  ASSERT_TRUE(fit_cylinder(noisy, axis, cylinder));
  EXPECT_NEAR(cylinder.radius, 5.0, 2e-3);
  RoundSurfaceFit off;
  ASSERT_TRUE(fit_cylinder(noisy, tilted(33 * degree), off));
  ASSERT_TRUE(refine_cylinder_fit(noisy, off));
  EXPECT_LE(angle_between_axes(off.axis, axis), 0.05 * degree);
  EXPECT_GT(dot3(off.axis, axis), 0.0);
  EXPECT_NEAR(off.radius, 5.0, 2e-3);

  // Exact points already fit: nothing to refine, and the record is left alone.
  const std::vector<Point3> exact = round_points({0, 0, 1}, {}, 5.0, 0.0, 40, 0.0, 1);
  RoundSurfaceFit on_axis;
  ASSERT_TRUE(fit_cylinder(exact, {0, 0, 1}, on_axis));
  const RoundSurfaceFit before = on_axis;
  EXPECT_FALSE(refine_cylinder_fit(exact, on_axis));
  EXPECT_EQ(on_axis.radius, before.radius);
  EXPECT_EQ(on_axis.axis_point, before.axis_point);

  // A cone fitted to a cylinder comes back with no slope to speak of.
  RoundSurfaceFit flat_cone;
  ASSERT_TRUE(fit_cone(exact, {0, 0, 1}, 0.01, flat_cone));
  EXPECT_LE(std::abs(flat_cone.slope), 1e-6);

  // A true cone: radius at the axis point nearest the origin, and its slope.
  RoundSurfaceFit cone;
  ASSERT_TRUE(fit_cone(round_points({0, 0, 1}, {0, 0, 2}, 3.0, 0.5, 60, 0.0, 1), {0, 0, 1}, 0.25, cone));
  EXPECT_NEAR(cone.slope, 0.5, 1e-9);
  EXPECT_NEAR(cone.radius, 2.0, 1e-9);

  // A sphere, and a flat grid that is none.
  std::vector<Point3> ball;
  for (int i = 0; i < 12; ++i) {
    for (int j = 1; j < 6; ++j) {
      const double a = 2 * pi * i / 12, b = pi * j / 6 - pi / 2;
      ball.push_back({1 + 4 * std::cos(b) * std::cos(a), 2 + 4 * std::cos(b) * std::sin(a), 3 + 4 * std::sin(b)});
    }
  }
  RoundSurfaceFit sphere;
  ASSERT_TRUE(fit_sphere(ball, sphere));
  EXPECT_NEAR(sphere.radius, 4.0, 1e-9);
  EXPECT_NEAR(length3(sub3(sphere.axis_point, {1, 2, 3})), 0.0, 1e-9);
  std::vector<Point3> grid;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) grid.push_back({double(i), double(j), 0.0});
  RoundSurfaceFit none;
  EXPECT_TRUE(!fit_sphere(grid, none) || none.deviation > 0.01);
}

TEST(RoundFits, RefinementsAndTheFixedAxisFitRefuseWhatTheyCannotImprove) {
  // A cone whose points run to its point: the points within 1% of the widest radius are ignored,
  // and with only five left there is nothing to refine.
  RoundSurfaceFit cone;
  cone.axis = {0, 0, 1};
  cone.radius = 0.0;
  cone.slope = 0.5;
  std::vector<Point3> near_point{{0, 0, 0}, {0.001, 0, 0.002}};
  for (int i = 0; i < 5; ++i) near_point.push_back({5 * std::cos(i * 1.2), 5 * std::sin(i * 1.2), 10});
  const RoundSurfaceFit before = cone;
  EXPECT_FALSE(refine_cone_fit(near_point, cone));
  EXPECT_EQ(cone.slope, before.slope);
  RoundSurfaceFit cylinder = cone;
  cylinder.slope = 0.0;
  EXPECT_FALSE(refine_cone_fit(near_point, cylinder));

  // A ring: a cone has no slope to find there, a cylinder takes the mean radius.
  std::vector<Point3> ring;
  for (int i = 0; i < 8; ++i) ring.push_back({(4 + 0.1 * (i % 2)) * std::cos(i * pi / 4), (4 + 0.1 * (i % 2)) * std::sin(i * pi / 4), 1});
  RoundSurfaceFit about = cone;
  EXPECT_FALSE(fit_radius_about_axis(ring, {0, 0, 0}, about));
  about.slope = 0.0;
  ASSERT_TRUE(fit_radius_about_axis(ring, {0, 0, 0}, about));
  EXPECT_NEAR(about.radius, 4.05, 1e-12);
  EXPECT_NEAR(about.deviation, 0.05, 1e-12);
  EXPECT_FALSE(fit_radius_about_axis({}, {0, 0, 0}, about));

  // Distances and normals, measured square to the surface.
  RoundSurfaceFit z5;
  z5.axis = {0, 0, 1};
  z5.radius = 5;
  EXPECT_DOUBLE_EQ(round_surface_distance(z5, {8, 0, 3}), 3.0);
  z5.slope = 1.0;
  EXPECT_DOUBLE_EQ(round_surface_distance(z5, {8, 0, 0}), 3.0 / std::sqrt(2.0));
  const Vec3 n = round_surface_normal(z5, {8, 0, 0});
  EXPECT_NEAR(n.x, 1 / std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(n.z, -1 / std::sqrt(2.0), 1e-15);
  // On the axis a cone's normal is its surface line's tilt alone; a cylinder's is none.
  EXPECT_EQ(round_surface_normal(z5, {0, 0, 4}), (Vec3{0, 0, -1}));
  z5.slope = 0.0;
  EXPECT_EQ(round_surface_normal(z5, {0, 0, 4}), Vec3{});

  // Singular systems.
  std::array<double, 3> x{};
  EXPECT_FALSE(solve_3x3({1, 2, 3, 1, 2, 3, 0, 1, 5}, {1, 2, 3}, x));
  std::array<double, 16> a{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1e-14};
  std::array<double, 4> b{1, 1, 1, 1};
  std::array<double, 4> y{};
  EXPECT_FALSE(solve4(a, b, y));
  std::array<double, 16> fine{2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1e-12};
  b = {2, 1, 1, 1e-12};
  ASSERT_TRUE(solve4(fine, b, y));
  EXPECT_DOUBLE_EQ(y[3], 1.0);
}

TEST(RoundFits, AxisFromNormalsIsSquareToThemAndPointsAlongItsLargestComponent) {
  // Normals all square to (0, -0.6, -0.8): the axis comes back turned to make -0.8 positive.
  const Vec3 axis{0, -0.6, -0.8};
  Vec3 u, v;
  perpendicular_frame(axis, u, v);
  EXPECT_NEAR(dot3(u, axis), 0.0, 1e-15);
  EXPECT_NEAR(length3(sub3(cross3(axis, u), v)), 0.0, 1e-15);
  std::vector<Vec3> normals;
  for (int i = 0; i < 6; ++i) normals.push_back(add3(scale3(u, std::cos(i)), scale3(v, std::sin(i))));
  const Vec3 found = axis_from_normals(normals, std::vector<double>(6, 1.0), {});
  EXPECT_NEAR(found.y, 0.6, 1e-9);
  EXPECT_NEAR(found.z, 0.8, 1e-9);
  EXPECT_EQ(axis_from_normals(normals, std::vector<double>(6, 0.0), {}), Vec3{});
  EXPECT_EQ(axis_from_normals({{0, 0, 1}, {0, 0, 1}}, {1, 1}, {}), Vec3{});
}

}  // namespace round_fits_test
}  // namespace kelvo::mesh::scan
