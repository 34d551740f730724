/*
 * Converts plane curve records into Open CASCADE 2-D curves and checks which records are turned
 * away, then tests small queries on finished edges. Small builders produce a valid record of each
 * kind, and the tests usually change one value at a time so that a null result can be traced to
 * it. Unusable numbers and sizes give a null curve, while broken knot order raises an exception
 * that the caller has to handle. The last two tests look at edges in space: the kind of curve
 * beneath them and the directions in which they leave a point.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Ellipse.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Hypr.hxx>

#include <cmath>
#include <limits>

#include "curves/curves.hpp"
#include "shape_probes.hpp"
#include "test_regions.hpp"

namespace kelvo::kernel {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kInf = std::numeric_limits<double>::infinity();
using test::kNaN;

Curve2d line(Vec2 start, Vec2 end) {
  Curve2d curve;
  curve.kind = Curve2dKind::line;
  curve.start = start;
  curve.end = end;
  return curve;
}

// The centre is off the origin so that a conversion which drops it fails the start-point check.
Curve2d arc(double start_angle, double end_angle, double radius = 2) {
  Curve2d curve;
  curve.kind = Curve2dKind::arc;
  curve.center = {1, 1};
  curve.radius = radius;
  curve.start_angle = start_angle;
  curve.end_angle = end_angle;
  return curve;
}

// The major radius goes into the radius field that circles and arcs use too; only the minor one
// has its own field.
Curve2d ellipse(double major, double minor) {
  Curve2d curve;
  curve.kind = Curve2dKind::ellipse;
  curve.radius = major;
  curve.minor_radius = minor;
  curve.rotation = 0.5;
  return curve;
}

Curve2d cubic() { return test::cubic_curve({0, 0, 1, 2, 3, 2, 4, 0}); }

// A circle's parameter is its angle in radians, so the length of the parameter range is the swept
// angle.
double sweep_of(const Handle(Geom2d_Curve)& curve) {
  return curve->LastParameter() - curve->FirstParameter();
}

TEST(SplineToGeom2d, TrimsLinesToTheirLength) {
  // The parameter of the line is distance from its start: (3, 4) is 5 away, so the range is 0 to 5
  // and the value at 5 is the end point.
  const Handle(Geom2d_Curve) segment = spline_to_geom2d(line({0, 0}, {3, 4}));
  ASSERT_FALSE(segment.IsNull());
  EXPECT_EQ(segment->FirstParameter(), 0);
  EXPECT_EQ(segment->LastParameter(), 5);
  EXPECT_NEAR(segment->Value(5).X(), 3, 1e-12);
  EXPECT_TRUE(spline_to_geom2d(line({1, 1}, {1, 1 + 5e-7})).IsNull());
}

TEST(SplineToGeom2d, SweepsArcsCounterClockwiseAtMostOneTurn) {
  struct Case {
    double start;
    double end;
    double sweep;
  };
  // An end at or below the start is raised by whole turns until it lies beyond it: from 2 to -9.5π
  // takes six turns, giving 2.5π and a sweep of 2.5π - 2. Equal angles mean a full turn, and an
  // end too far ahead, such as 5π, is cut to one turn rather than reduced to π.
  const Case cases[] = {
      {0, 3 * kPi / 2, 3 * kPi / 2}, {3 * kPi / 2, 0, kPi / 2}, {1, 1, 2 * kPi},
      {0, 5 * kPi, 2 * kPi},         {0, -kPi / 2, 3 * kPi / 2}, {0, -2 * kPi, 2 * kPi},
      {2, -9.5 * kPi, 2.5 * kPi - 2}};
  for (const Case& c : cases) {
    const Handle(Geom2d_Curve) curve = spline_to_geom2d(arc(c.start, c.end));
    ASSERT_FALSE(curve.IsNull()) << c.start << " to " << c.end;
    EXPECT_NEAR(sweep_of(curve), c.sweep, 1e-9) << c.start << " to " << c.end;
    gp_Pnt2d start = curve->Value(curve->FirstParameter());
    EXPECT_NEAR(start.X(), 1 + 2 * std::cos(c.start), 1e-9);
    EXPECT_NEAR(start.Y(), 1 + 2 * std::sin(c.start), 1e-9);
  }
  EXPECT_TRUE(spline_to_geom2d(arc(0, 1, 5e-7)).IsNull());
}

TEST(SplineToGeom2d, EndsAtOnceOnNonFiniteOrHugeAngles) {
  // Very large finite angles are as bad as infinite ones for stepping by turns. Near 1e17
  // neighbouring doubles are 16 apart, so adding 2π changes nothing and such a loop would never
  // end.
  const double angles[][2] = {{0, -kInf}, {0, kInf},       {kNaN, 1},   {0, kNaN},
                              {0, -1e300}, {1e300, 0},     {0, -1e17},  {-kMaximumArcAngle * 2, 0}};
  for (const auto& a : angles) {
    EXPECT_TRUE(spline_to_geom2d(arc(a[0], a[1])).IsNull()) << a[0] << " to " << a[1];
  }
  // The largest angles still allowed convert in one step.
  const Handle(Geom2d_Curve) far = spline_to_geom2d(arc(kMaximumArcAngle, -kMaximumArcAngle));
  ASSERT_FALSE(far.IsNull());
  EXPECT_GT(sweep_of(far), 0);
  EXPECT_LE(sweep_of(far), 2 * kPi);
}

TEST(SplineToGeom2d, RefusesNonFiniteNumbersOfEveryKind) {
  EXPECT_TRUE(spline_to_geom2d(line({0, kNaN}, {1, 1})).IsNull());
  // Both ends are finite here, but their difference of 2e308 overflows a double to infinity, so
  // checking the coordinates alone is not enough.
  EXPECT_TRUE(spline_to_geom2d(line({-1e308, 0}, {1e308, 0})).IsNull());
  Curve2d circle = arc(0, 1);
  circle.kind = Curve2dKind::circle;
  // The unchanged circle has to succeed first, which ties the refusals after it to the radius.
  EXPECT_FALSE(spline_to_geom2d(circle).IsNull());
  circle.radius = kInf;
  EXPECT_TRUE(spline_to_geom2d(circle).IsNull());
  circle.radius = kNaN;
  EXPECT_TRUE(spline_to_geom2d(circle).IsNull());
  Curve2d oval = ellipse(4, 2);
  oval.center = {kNaN, 0};
  EXPECT_TRUE(spline_to_geom2d(oval).IsNull());
  Curve2d spline = cubic();
  spline.weights[2] = kInf;
  EXPECT_TRUE(spline_to_geom2d(spline).IsNull());
}

TEST(SplineToGeom2d, AcceptsEllipsesWithinTheirRadii) {
  // Equal radii are allowed and still give an ellipse, not a circle. A minor radius that is nearly
  // zero or larger than the major one is refused.
  const Handle(Geom2d_Curve) round = spline_to_geom2d(ellipse(3, 3));
  ASSERT_FALSE(round.IsNull());
  EXPECT_NEAR(Handle(Geom2d_Ellipse)::DownCast(round)->MinorRadius(), 3, 0);
  EXPECT_TRUE(spline_to_geom2d(ellipse(3, 0.5e-6)).IsNull());
  EXPECT_TRUE(spline_to_geom2d(ellipse(3, 3.5)).IsNull());
}

TEST(SplineToGeom2d, BuildsSplinesFromConsistentLists) {
  const Handle(Geom2d_Curve) curve = spline_to_geom2d(cubic());
  ASSERT_FALSE(curve.IsNull());
  // The spline ends at its last pole, (4, 0), when the parameter reaches 1.
  EXPECT_NEAR(curve->Value(1).X(), 4, 1e-12);

  // Each copy below breaks one rule: seven numbers cannot form x, y pairs, a single knot spans no
  // interval, three weights do not match four poles, and degree 0 is no usable curve.
  Curve2d odd = cubic();
  odd.poles.pop_back();
  EXPECT_TRUE(spline_to_geom2d(odd).IsNull());
  Curve2d one_knot = cubic();
  one_knot.knots = {0};
  one_knot.multiplicities = {4};
  EXPECT_TRUE(spline_to_geom2d(one_knot).IsNull());
  Curve2d short_weights = cubic();
  short_weights.weights.pop_back();
  EXPECT_TRUE(spline_to_geom2d(short_weights).IsNull());
  Curve2d flat = cubic();
  flat.degree = 0;
  EXPECT_TRUE(spline_to_geom2d(flat).IsNull());
  // Knot rules are Open CASCADE's to check: a violation raises for the caller's guard.
  Curve2d backwards = cubic();
  backwards.knots = {1, 0};
  EXPECT_THROW(spline_to_geom2d(backwards), Standard_Failure);
}

TEST(EdgeCurveKind, NamesTheCurveUnderAnEdge) {
  const gp_Ax2 axes(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
  EXPECT_EQ(edge_curve_kind(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0))), "line");
  EXPECT_EQ(edge_curve_kind(BRepBuilderAPI_MakeEdge(gp_Circ(axes, 2))), "circle");
  // A hyperbola stands in for the curves that have no name of their own here and are reported as
  // "other".
  EXPECT_EQ(edge_curve_kind(BRepBuilderAPI_MakeEdge(gp_Hypr(axes, 5, 3), -1, 1)), "other");
}

TEST(EdgesContinueSmoothly, ComparesTheDirectionsLeavingTheMeetingPoint) {
  const TopoDS_Edge first = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0));
  const TopoDS_Edge ahead = BRepBuilderAPI_MakeEdge(gp_Pnt(1, 0, 0), gp_Pnt(2, 0, 0));
  const TopoDS_Edge up = BRepBuilderAPI_MakeEdge(gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0));
  const gp_Pnt meeting(1, 0, 0);
  // The angle is a limit that is itself allowed: a straight continuation passes at 0, and a
  // right-angled turn passes at π/2 but not at 1e-9 less.
  EXPECT_TRUE(edges_continue_smoothly(first, ahead, meeting, 0.0));
  EXPECT_FALSE(edges_continue_smoothly(first, up, meeting, kPi / 2 - 1e-9));
  EXPECT_TRUE(edges_continue_smoothly(first, up, meeting, kPi / 2));
  // Even the widest limit, π, must not help when neither edge has an end at the given point.
  EXPECT_FALSE(edges_continue_smoothly(first, ahead, gp_Pnt(5, 5, 5), kPi));

  // A full circle starts and ends at the same seam point, so it leaves that point twice: forwards
  // along +Y and backwards along -Y.
  const TopoDS_Edge closed = BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(), 1));
  const std::vector<gp_Dir> at_seam = edge_directions_at(closed, gp_Pnt(1, 0, 0));
  ASSERT_EQ(at_seam.size(), 2u);
  EXPECT_NEAR(at_seam[0].Y(), 1, 1e-12);
  EXPECT_NEAR(at_seam[1].Y(), -1, 1e-12);
}

}  // namespace
}  // namespace kelvo::kernel
