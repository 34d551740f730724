/*
 * Pins down when two plane curves count as the same drawing, and what follows from that for
 * removing duplicates. A table of curve pairs sets same_curve against differences just inside and
 * just outside a micrometre, and against reversed copies. The angle helpers are then tested on
 * their own, and last unique_curves, which must drop a line drawn backwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/planar_curves.hpp"
#include "test_regions.hpp"

namespace kelvo::kernel {
namespace {

constexpr double kRecordPi = 3.141592653589793;

// A cubic with four poles on [0, 2], its knots unevenly spaced so that mirroring them matters.
Curve2d spline_record() {
  Curve2d curve;
  curve.kind = Curve2dKind::spline;
  curve.degree = 2;
  curve.poles = {0, 0, 1, 2, 3, 2, 4, 0};
  curve.weights = {1, 0.5, 2, 1};
  curve.knots = {0, 0.5, 2};
  // The multiplicities must add up to poles + degree + 1: 3 + 1 + 3 = 4 + 2 + 1.
  curve.multiplicities = {3, 1, 3};
  return curve;
}

// The same spline traversed the other way: poles and weights reversed, knots mirrored.
Curve2d reversed_spline(const Curve2d& spline) {
  Curve2d reversed = spline;
  const std::size_t poles = spline.weights.size();
  // Poles are stored flat as x, y pairs, so a pair moves as a unit and keeps x before y.
  for (std::size_t i = 0; i < poles; ++i) {
    reversed.poles[2 * i] = spline.poles[2 * (poles - 1 - i)];
    reversed.poles[2 * i + 1] = spline.poles[2 * (poles - 1 - i) + 1];
    reversed.weights[i] = spline.weights[poles - 1 - i];
  }
  const std::size_t knots = spline.knots.size();
  for (std::size_t i = 0; i < knots; ++i) {
    // Mirroring keeps the range and the rising order: the knots 0, 0.5, 2 become 0, 1.5, 2.
    reversed.knots[i] = spline.knots.front() + spline.knots.back() - spline.knots[knots - 1 - i];
    reversed.multiplicities[i] = spline.multiplicities[knots - 1 - i];
  }
  return reversed;
}

TEST(SameCurve, ComparesEachKindWithinItsTolerances) {
  Curve2d no_weights = spline_record();
  no_weights.weights.clear();
  Curve2d moved_pole = spline_record();
  // Index 3 is the y of the second pole, moved by twice the micrometre that separates same from
  // different.
  moved_pole.poles[3] += 2e-6;
  struct Case {
    const char* name;
    Curve2d first;
    Curve2d second;
    bool same;
  };
  // The first arc ends 7e-9 rad short of a full turn, under 1e-7 mm at radius 10, so its end angle
  // matches 0. Lines match in either direction, but arcs do not. Round ellipses still compare
  // their angles, although a quarter turn leaves the drawn circle unchanged.
  const Case cases[] = {
      {"arcs one turn less a hair apart", test::arc_curve(0, 0, 10, 0, 1),
       test::arc_curve(0, 0, 10, 6.2831853, 1), true},
      {"an arc and its reverse", test::arc_curve(0, 0, 10, 0, kRecordPi / 2),
       test::arc_curve(0, 0, 10, kRecordPi / 2, 0), false},
      {"a line and its reverse", test::line_curve(0, 0, 3, 4), test::line_curve(3, 4, 0, 0), true},
      {"lines sharing one end", test::line_curve(0, 0, 3, 4), test::line_curve(0, 0, 3, 5), false},
      {"radii half a micrometre apart", test::circle_curve(0, 0, 10),
       test::circle_curve(0, 0, 10.0000005), true},
      {"radii two micrometres apart", test::circle_curve(0, 0, 10),
       test::circle_curve(0, 0, 10.000002), false},
      {"ellipses half a turn apart", test::ellipse_curve(1, 2, 10, 5, 0.3),
       test::ellipse_curve(1, 2, 10, 5, 0.3 + kRecordPi), true},
      {"ellipses a quarter turn apart", test::ellipse_curve(1, 2, 10, 5, 0.3),
       test::ellipse_curve(1, 2, 10, 5, 0.3 + kRecordPi / 2), false},
      {"round ellipses a quarter turn apart", test::ellipse_curve(1, 2, 5, 5, 0),
       test::ellipse_curve(1, 2, 5, 5, kRecordPi / 2), false},
      {"a spline and its reverse", spline_record(), reversed_spline(spline_record()), true},
      {"a pole two micrometres off", spline_record(), moved_pole, false},
      {"a spline without weights and itself", no_weights, no_weights, false},
      {"a circle and an arc on it", test::circle_curve(0, 0, 10),
       test::arc_curve(0, 0, 10, 0, 2 * kRecordPi), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_curve(c.first, c.second), c.same) << c.name;
  }
}

TEST(SameCurve, WrapsAnglesIntoOneTurn) {
  // An equality check could not see this, because -0.0 == 0.0 holds; the sign bit has to be read.
  EXPECT_EQ(std::signbit(wrap_angle(-0.0)), false);
  // A full turn wraps to 0, so the end of the range is not part of it.
  EXPECT_EQ(wrap_angle(2 * kRecordPi), 0.0);
  EXPECT_DOUBLE_EQ(wrap_angle(-kRecordPi / 2), 3 * kRecordPi / 2);
  EXPECT_TRUE(same_angle_on_radius(-kRecordPi / 2, 3 * kRecordPi / 2, 100));
  // 1e-7 rad is 1e-6 mm of arc at radius 10: just too far.
  EXPECT_FALSE(same_angle_on_radius(0, 1e-7, 10));
}

TEST(UniqueCurves, KeepsTheFirstOfEachInOrder) {
  const Curve2d a = test::line_curve(0, 0, 1, 0);
  const Curve2d b = test::circle_curve(5, 5, 2);
  const Curve2d a_reversed = test::line_curve(1, 0, 0, 0);
  const Curve2d c = test::arc_curve(0, 0, 3, 0, 1);
  // The reversed line equals the first one for same_curve and is dropped; the survivors keep their
  // input order.
  EXPECT_EQ(unique_curves({a, b, a_reversed, c}), (std::vector<Curve2d>{a, b, c}));
}

}  // namespace
}  // namespace kelvo::kernel
