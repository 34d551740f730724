#include "sketch/curve_flattening.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "curve_tools_fixture.hpp"
#include "sketch_fixture.hpp"
#include "sketch/spline.hpp"

namespace kelvo::sketch {
namespace {

using test::arc_curve;
using test::circle_curve;
using test::kHalfTurn;
using test::line_curve;

double polyline_length(const CurvePolyline& polyline) {
  double length = 0.0;
  for (std::size_t i = 1; i < polyline.points.size(); ++i) {
    length += test::distance(polyline.points[i - 1], polyline.points[i]);
  }
  if (polyline.closed && polyline.points.size() > 1)
    length += test::distance(polyline.points.back(), polyline.points[0]);
  return length;
}

// A degree-1 spline through `count` points on a parabola: every knot is a vertex and nothing lies
// between them, so it flattens to exactly `count` vertices.
SketchCurve polyline_spline(std::size_t count) {
  std::vector<Vec2> poles;
  std::vector<double> knots;
  std::vector<std::int32_t> multiplicities;
  for (std::size_t i = 0; i < count; ++i) {
    const double x = static_cast<double>(i);
    poles.push_back({x, x * x / 1000.0});
    knots.push_back(x);
    multiplicities.push_back(i == 0 || i + 1 == count ? 2 : 1);
  }
  return test::make_spline(poles, std::vector<double>(count, 1.0), knots, multiplicities, 1, false);
}

TEST(CurvePolyline, CircleChordsStayWithinTheToleranceAndOddTolerancesAreBroughtIntoRange) {
  const SketchCurve circle = circle_curve(1, 2, 5);
  const CurvePolyline fine = curve_polyline(circle, 0.01);
  ASSERT_EQ(fine.points.size(), 50u);
  EXPECT_TRUE(fine.closed);
  EXPECT_TRUE(fine.within_tolerance);
  for (std::size_t i = 0; i < fine.points.size(); ++i) {
    const Vec2 a = fine.points[i], b = fine.points[(i + 1) % fine.points.size()];
    const Vec2 middle{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
    EXPECT_LE(5.0 - test::distance(middle, {1, 2}), 0.01 + 1e-12) << i;
  }
  const struct {
    double given, meant;
  } tolerances[] = {{std::numeric_limits<double>::quiet_NaN(), 0.01},
                    {std::numeric_limits<double>::infinity(), 0.01},
                    {0.0, 0.001},
                    {-1.0, 0.001},
                    {50.0, 10.0}};
  for (const auto& t : tolerances) {
    EXPECT_EQ(curve_polyline(circle, t.given), curve_polyline(circle, t.meant)) << t.given;
  }
}

TEST(CurvePolyline, ArcsKeepTheirStoredEndsAndStopAtTheSegmentCeiling) {
  // Equal angles are a full turn; the stored ends, not recomputed ones, close the outline.
  SketchCurve full = arc_curve(0, 0, 3, 1, 1);
  full.params[5] += 1e-9;
  full.params[8] -= 1e-9;
  const CurvePolyline turn = curve_polyline(full, 0.01);
  EXPECT_FALSE(turn.closed);
  EXPECT_EQ(turn.points.front(), (Vec2{full.params[5], full.params[6]}));
  EXPECT_EQ(turn.points.back(), (Vec2{full.params[7], full.params[8]}));
  EXPECT_EQ(turn.points.size(), chord_segment_count(3, 2 * kHalfTurn, 0.01).count + 1);

  const CurvePolyline huge = curve_polyline(arc_curve(0, 0, 1e6, 0, kHalfTurn), 0.001);
  EXPECT_EQ(huge.points.size(), 4097u);
  EXPECT_FALSE(huge.within_tolerance);

  // A radius within the tolerance: the least that still shows the curve.
  EXPECT_EQ(curve_polyline(circle_curve(0, 0, 0.005), 0.01).points.size(), 2u);
  EXPECT_EQ(curve_polyline(arc_curve(0, 0, 0.005, 0, 1), 0.01).points.size(), 3u);
}

TEST(CurvePolyline, PointsLinesAndUnknownKinds) {
  Sketch sketch(1, "Kinds", Support{});
  sketch.add_point(-0.0, 2, false);
  const CurvePolyline point = curve_polyline(sketch.curves.back(), 0.01);
  ASSERT_EQ(point.points.size(), 1u);
  EXPECT_FALSE(std::signbit(point.points[0].x));
  EXPECT_EQ(curve_polyline(line_curve(1, 2, 3, 4), 0.01).points, (std::vector<Vec2>{{1, 2}, {3, 4}}));
  SketchCurve unknown = line_curve(1, 2, 3, 4);
  unknown.kind = static_cast<CurveKind>(9);
  EXPECT_EQ(curve_polyline(unknown, 0.01), CurvePolyline{});
  unknown.kind = CurveKind::arc;  // a list too short for its kind reads as nothing
  EXPECT_EQ(curve_polyline(unknown, 0.01), CurvePolyline{});
}

TEST(CurvePolyline, SplinesFollowTheCurveAndCountTheirVertices) {
  const SketchCurve open = test::rational_open_cubic();
  const CurvePolyline polyline = curve_polyline(open, 0.001);
  EXPECT_FALSE(polyline.closed);
  EXPECT_EQ(polyline.points.front(), (Vec2{0, 0}));
  EXPECT_EQ(polyline.points.back(), (Vec2{9, 3}));
  double length = 0.0;
  ASSERT_TRUE(curve_length(open, length));
  EXPECT_NEAR(polyline_length(polyline), length, 1e-3 * length);

  const SketchCurve periodic = test::periodic_cubic();
  const CurvePolyline loop = curve_polyline(periodic, 0.01);
  EXPECT_TRUE(loop.closed);
  EXPECT_GT(test::distance(loop.points.front(), loop.points.back()), 0.01);  // the seam is not repeated

  EXPECT_TRUE(curve_polyline(polyline_spline(4096), 0.01).within_tolerance);
  const CurvePolyline dense = curve_polyline(polyline_spline(4097), 0.01);
  EXPECT_EQ(dense.points.size(), 4097u);
  EXPECT_FALSE(dense.within_tolerance);

  const SketchCurve one_knot = test::make_spline({{0, 0}}, {1}, {0}, {1}, 0, false);
  EXPECT_EQ(curve_polyline(one_knot, 0.01), CurvePolyline{});
}

TEST(CurvatureStations, SignsCountsAndEnds) {
  const CurvatureComb circle = curve_curvature_stations(circle_curve(0, 0, 4), 16);
  ASSERT_EQ(circle.stations.size(), 16u);
  EXPECT_TRUE(circle.closed);
  for (const CurvatureStation& s : circle.stations) EXPECT_NEAR(s.curvature, 0.25, 1e-12);

  const CurvatureComb line = curve_curvature_stations(line_curve(0, 0, 3, 4), 5);
  ASSERT_EQ(line.stations.size(), 5u);
  for (const CurvatureStation& s : line.stations) {
    EXPECT_EQ(s.curvature, 0.0);
    EXPECT_FALSE(std::signbit(s.curvature));
    EXPECT_DOUBLE_EQ(s.tx, 0.6);
  }
  EXPECT_EQ(curve_curvature_stations(line_curve(0, 0, 3, 4), 1).stations.size(), 2u);
  EXPECT_EQ(curve_curvature_stations(line_curve(0, 0, 3, 4), 10000).stations.size(), 512u);
  // No direction, no curvature: the stations are left out rather than written as NaN.
  EXPECT_TRUE(curve_curvature_stations(line_curve(1, 1, 1, 1), 8).stations.empty());
  Sketch sketch(1, "Point", Support{});
  sketch.add_point(1, 1, false);
  EXPECT_TRUE(curve_curvature_stations(sketch.curves.back(), 8).stations.empty());

  const SketchCurve arc = arc_curve(1, 1, 2, 0.5, 2.5);
  const CurvatureComb comb = curve_curvature_stations(arc, 7);
  ASSERT_EQ(comb.stations.size(), 7u);
  EXPECT_FALSE(comb.closed);
  EXPECT_EQ(comb.stations.front().u, 0.5);
  EXPECT_EQ(comb.stations.back().u, 2.5);
  EXPECT_NEAR(comb.stations.back().x, arc.params[7], 1e-15);
  EXPECT_NEAR(comb.stations.back().y, arc.params[8], 1e-15);

  // A spline's curvature against the circle it approximates.
  const CurvatureComb spline = curve_curvature_stations(test::periodic_cubic(), 10);
  EXPECT_TRUE(spline.closed);
  EXPECT_EQ(spline.stations.size(), 10u);
  for (const CurvatureStation& s : spline.stations) EXPECT_GT(s.curvature, 0.0);  // counter-clockwise, convex
}

TEST(CurveLength, ClosedFormsQuadratureAndRefusals) {
  double length = -1.0;
  ASSERT_TRUE(curve_length(line_curve(0, 0, 6, 8), length));
  EXPECT_EQ(length, 10.0);
  ASSERT_TRUE(curve_length(circle_curve(0, 0, 1), length));
  EXPECT_DOUBLE_EQ(length, 2 * kHalfTurn);
  ASSERT_TRUE(curve_length(arc_curve(0, 0, 2, 1.5 * kHalfTurn, 0.5 * kHalfTurn), length));  // through angle 0
  EXPECT_DOUBLE_EQ(length, 2 * kHalfTurn);

  // An ellipse with a = 5, b = 3: Ramanujan's second formula is good to far below 1e-9 here.
  ASSERT_TRUE(curve_length(test::ellipse_curve(0, 0, 4, 0, 3), length));
  const double h = std::pow(5.0 - 3.0, 2) / std::pow(5.0 + 3.0, 2);
  EXPECT_NEAR(length, kHalfTurn * 8.0 * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h))), 1e-9);

  double untouched = 42.0;
  EXPECT_FALSE(curve_length(line_curve(0, 0, 1e-7, 0), untouched));
  EXPECT_FALSE(curve_length(circle_curve(0, 0, 0), untouched));
  EXPECT_FALSE(curve_length(test::make_spline({{0, 0}}, {1}, {0}, {1}, 0, false), untouched));
  Sketch sketch(1, "Point", Support{});
  sketch.add_point(1, 1, false);
  EXPECT_FALSE(curve_length(sketch.curves.back(), untouched));
  EXPECT_EQ(untouched, 42.0);
}

TEST(CurvePointAtLength, WrapsClosedCurvesAndRefusesOffOpenOnes) {
  PointAndTangent at;
  ASSERT_TRUE(curve_point_at_length(circle_curve(0, 0, 2), -1.0, at));
  const double angle = (4 * kHalfTurn - 1.0) / 2.0;
  EXPECT_NEAR(at.x, 2 * std::cos(angle), 1e-12);
  EXPECT_NEAR(at.y, 2 * std::sin(angle), 1e-12);
  EXPECT_NEAR(at.tx, -std::sin(angle), 1e-12);

  const SketchCurve line = line_curve(0, 0, 10, 0);
  ASSERT_TRUE(curve_point_at_length(line, 2.5, at));
  EXPECT_EQ(at.x, 2.5);
  EXPECT_EQ(at.tx, 1.0);
  EXPECT_FALSE(curve_point_at_length(line, 10.001, at));
  EXPECT_FALSE(curve_point_at_length(line, -0.001, at));
  EXPECT_FALSE(curve_point_at_length(line, std::numeric_limits<double>::quiet_NaN(), at));
  EXPECT_FALSE(curve_point_at_length(circle_curve(0, 0, 2), std::numeric_limits<double>::infinity(), at));

  // Half and a quarter of an ellipse's perimeter land on its axes by symmetry, which the table and
  // the Newton steps must find to well within a micrometre.
  const SketchCurve ellipse = test::ellipse_curve(0, 0, 4, 0, 3);
  double length = 0.0;
  ASSERT_TRUE(curve_length(ellipse, length));
  ASSERT_TRUE(curve_point_at_length(ellipse, length / 2.0, at));
  EXPECT_NEAR(at.x, -5.0, 1e-9);
  EXPECT_NEAR(at.y, 0.0, 1e-9);
  ASSERT_TRUE(curve_point_at_length(ellipse, length / 4.0 + length, at));
  EXPECT_NEAR(at.x, 0.0, 1e-9);
  EXPECT_NEAR(at.y, 3.0, 1e-9);
  EXPECT_NEAR(at.tx, -1.0, 1e-9);

  // Along a spline: the point found lies the asked distance along, by the curve's own measure.
  const SketchCurve spline = test::rational_open_cubic();
  ASSERT_TRUE(curve_length(spline, length));
  ASSERT_TRUE(curve_point_at_length(spline, length * 0.3, at));
  // Chords of 20,000 even parameter steps: an independent measure of the way along.
  double walked = 0.0, best = 1e9, at_best = 0.0;
  Vec2 previous = spline_evaluate(spline, 0.0).point;
  for (int i = 1; i <= 20000; ++i) {
    const Vec2 p = spline_evaluate(spline, 3.0 * i / 20000).point;
    walked += test::distance(previous, p);
    previous = p;
    const double gap = test::distance(p, {at.x, at.y});
    if (gap < best) {
      best = gap;
      at_best = walked;
    }
  }
  EXPECT_LT(best, 0.01);
  EXPECT_NEAR(at_best, length * 0.3, 0.01);
  EXPECT_NEAR(walked, length, 1e-4);
  EXPECT_NEAR(std::hypot(at.tx, at.ty), 1.0, 1e-12);
}

}  // namespace
}  // namespace kelvo::sketch
