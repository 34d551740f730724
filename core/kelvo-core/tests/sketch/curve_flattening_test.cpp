#include "sketch/curve_flattening.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "curve_tools_fixture.hpp"
#include "sketch_fixture.hpp"
#include "sketch/curve_evaluation.hpp"
#include "sketch/curve_views.hpp"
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

// Lengths the plain way, far finer than asked: closed forms for lines and circles; for the rest a
// table of the curve's parameters (eight per spline span, 64 across an ellipse), the 38-point rule
// over each step with the node's full evaluation, and the point at a length found in the table and
// polished by Newton steps. The adaptive rule under test must come within its tolerance of them.
struct ReferenceLength {
  const SketchCurve& curve;
  ParamRange range = curve_param_range(curve);
  std::vector<double> flat = spline_flat_knots(curve);
  EllipseParams ellipse = ellipse_params(curve);

  struct Rule {
    std::array<double, 38> nodes{}, weights{};
  };
  static const Rule& rule() {
    static const Rule built = [] {
      Rule r;
      constexpr int n = 38;
      for (int i = 0; i < n / 2; ++i) {
        double x = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5)), derivative = 1.0;
        for (int iteration = 0; iteration < 100; ++iteration) {
          double p0 = 1.0, p1 = x;
          for (int k = 2; k <= n; ++k) {
            const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
            p0 = p1;
            p1 = p2;
          }
          derivative = n * (x * p1 - p0) / (x * x - 1.0);
          const double step = p1 / derivative;
          x -= step;
          if (std::fabs(step) < 1e-16) break;
        }
        const double weight = 2.0 / ((1.0 - x * x) * derivative * derivative);
        r.nodes[i] = -x;
        r.nodes[n - 1 - i] = x;
        r.weights[i] = r.weights[n - 1 - i] = weight;
      }
      return r;
    }();
    return built;
  }

  // Point and first derivative.
  bool closed_form() const { return curve.kind != CurveKind::ellipse && curve.kind != CurveKind::spline; }

  std::pair<Vec2, Vec2> at(double t) const {
    if (curve.kind == CurveKind::line) {
      const Vec2 from = LineView{curve}.start(), along = LineView{curve}.direction();
      return {{from.x + t * along.x, from.y + t * along.y}, along};
    }
    if (closed_form()) {
      const Vec2 centre = CircleView{curve}.center();
      const double r = CircleView{curve}.radius(), c = std::cos(t), s = std::sin(t);
      return {{centre.x + r * c, centre.y + r * s}, {-r * s, r * c}};
    }
    if (curve.kind == CurveKind::spline) {
      const SplineEvaluation e = spline_evaluate(curve, flat, t);
      return {e.point, e.first};
    }
    const double cr = std::cos(ellipse.rotation), sr = std::sin(ellipse.rotation), c = std::cos(t), s = std::sin(t);
    return {ellipse_point(ellipse, cr, sr, t),
            {-ellipse.major * s * cr - ellipse.minor * c * sr, -ellipse.major * s * sr + ellipse.minor * c * cr}};
  }
  double speed(double t) const {
    const Vec2 d = at(t).second;
    return std::hypot(d.x, d.y);
  }
  double integral(double a, double b) const {
    const double middle = (a + b) / 2.0, half = (b - a) / 2.0;
    double sum = 0.0;
    for (std::size_t k = 0; k < 38; ++k) sum += rule().weights[k] * speed(middle + half * rule().nodes[k]);
    return half * sum;
  }
  std::vector<double> params() const {
    std::vector<double> t;
    if (curve.kind != CurveKind::spline) {
      for (int i = 0; i <= 64; ++i) t.push_back(range.t0 + i * (range.t1 - range.t0) / 64);
      return t;
    }
    std::vector<double> knots;
    for (std::size_t i = 0; i < spline_knot_count(curve); ++i) knots.push_back(spline_knot(curve, i));
    t.push_back(knots[0]);
    for (std::size_t i = 1; i < knots.size(); ++i)
      if (knots[i - 1] < knots[i])
        for (int j = 1; j <= 8; ++j) t.push_back(knots[i - 1] + j * (knots[i] - knots[i - 1]) / 8);
    return t;
  }
  std::vector<double> lengths(const std::vector<double>& t) const {
    std::vector<double> s{0.0};
    for (std::size_t i = 1; i < t.size(); ++i) s.push_back(s.back() + integral(t[i - 1], t[i]));
    return s;
  }

  // The parameters and the lengths up to them; a closed form's from end to end.
  std::pair<std::vector<double>, std::vector<double>> table() const {
    if (curve.kind == CurveKind::line)
      return {{0.0, 1.0}, {0.0, std::hypot(LineView{curve}.direction().x, LineView{curve}.direction().y)}};
    if (closed_form()) return {{range.t0, range.t1}, {0.0, CircleView{curve}.radius() * (range.t1 - range.t0)}};
    std::vector<double> t = params();
    std::vector<double> s = lengths(t);
    return {std::move(t), std::move(s)};
  }
  std::pair<std::vector<double>, std::vector<double>> kept = table();
  double length() const { return kept.second.back(); }

  bool point_at(double distance, PointAndTangent& out) const {
    const auto& [t, s] = kept;
    double along = distance;
    if (range.periodic) {
      along = std::fmod(along, s.back());
      if (along < 0.0) along += s.back();
    } else if (!(along >= 0.0 && along <= s.back())) {
      return false;
    }
    if (closed_form()) return finish(range.t0 + (range.t1 - range.t0) * along / s.back(), out);
    std::size_t lo = 0, hi = s.size() - 1;
    while (hi - lo > 1) (along >= s[(lo + hi) / 2] ? lo : hi) = (lo + hi) / 2;
    const double a = t[lo], b = t[hi], into = along - s[lo], span = s[hi] - s[lo];
    double u = span > 0.0 ? a + (b - a) * into / span : a;
    for (int step = 0; step < 6; ++step) {
      const double v = speed(u);
      if (!(v > 0.0)) break;
      u = std::clamp(u - (integral(a, u) - into) / v, a, b);
    }
    return finish(u, out);
  }
  bool finish(double u, PointAndTangent& out) const {
    const auto [point, first] = at(u);
    const double v = std::hypot(first.x, first.y);
    if (!(v > 0.0) || !std::isfinite(v)) return false;
    out = {point.x + 0.0, point.y + 0.0, first.x / v + 0.0, first.y / v + 0.0};
    return true;
  }
};

// An open spline of `degree` through a zig-zag of `count` poles on uniform knots; `rational`
// gives the poles uneven weights.
SketchCurve zig_zag_spline(std::int32_t degree, std::size_t count, bool rational, double scale = 1.0) {
  std::vector<Vec2> poles;
  std::vector<double> weights, knots;
  std::vector<std::int32_t> multiplicities;
  for (std::size_t i = 0; i < count; ++i) {
    poles.push_back({scale * static_cast<double>(i), scale * ((i % 2) ? 2.0 : -1.0 + 0.1 * static_cast<double>(i % 5))});
    weights.push_back(rational ? 0.5 + 0.25 * static_cast<double>(i % 4) : 1.0);
  }
  const std::size_t spans = count - static_cast<std::size_t>(degree);
  for (std::size_t k = 0; k <= spans; ++k) {
    knots.push_back(0.7 * static_cast<double>(k) + 0.01 * static_cast<double>(k * k));
    multiplicities.push_back(k == 0 || k == spans ? degree + 1 : 1);
  }
  return test::make_spline(poles, weights, knots, multiplicities, degree, false);
}

// A closed spline of `degree` round a wobbly circle of `count` poles.
SketchCurve closed_spline(std::int32_t degree, std::size_t count) {
  std::vector<Vec2> poles;
  std::vector<double> knots;
  for (std::size_t i = 0; i < count; ++i) {
    const double angle = 2.0 * kHalfTurn * static_cast<double>(i) / static_cast<double>(count);
    const double r = 5.0 + ((i % 3) ? 0.5 : -0.75);
    poles.push_back({r * std::cos(angle), r * std::sin(angle)});
  }
  for (std::size_t k = 0; k <= count; ++k) knots.push_back(static_cast<double>(k) + 0.2 * static_cast<double>(k % 2));
  return test::make_spline(poles, std::vector<double>(count, 1.0), knots, std::vector<std::int32_t>(count + 1, 1),
                           degree, true);
}

TEST(CurveLength, LengthsAndPointsAtLengthComeWithinAMillionthOfAMillimetreOfTheFullEvaluations) {
  const double half_root = std::sqrt(0.5);
  const struct {
    std::string name;
    SketchCurve curve;
  } cases[] = {
      {"line", line_curve(1, 2, 7, -3)},
      {"circle", circle_curve(2, 1, 3.5)},
      {"arc", arc_curve(-1, 0, 2, 0.3, 2.9)},
      {"ellipse", test::ellipse_curve(0, 0, 4, 0, 3)},
      {"turned ellipse off the origin", test::ellipse_curve(12.5, -3, 14.1, 1.6, 0.9)},
      // A quarter of an ellipse, 6 by 2, as the rational quadratic an elliptical arc is drawn as.
      {"elliptical arc", test::make_spline({{6, 0}, {6, 2}, {0, 2}}, {1, half_root, 1}, {0, 1}, {3, 3}, 2, false)},
      {"degree 1", polyline_spline(40)},
      {"rational degree 2", zig_zag_spline(2, 9, true)},
      {"degree 3, double knot", test::rational_open_cubic()},
      {"degree 4", zig_zag_spline(4, 11, false)},
      {"rational degree 5", zig_zag_spline(5, 12, true)},
      {"closed cubic", test::periodic_cubic()},
      {"closed rational quadratic", test::rational_periodic_quadratic()},
      {"closed degree 5", closed_spline(5, 13)},
      {"200 poles", zig_zag_spline(3, 200, true)},
      {"a micrometre long", zig_zag_spline(3, 6, false, 1e-7)},
      // Poles that meet stop the curve dead at a point: the speed falls to zero between nodes.
      {"coincident poles",
       test::make_spline({{0, 0}, {1, 1}, {2, 0}, {2, 0}, {2, 0}, {3, 1}, {4, 0}}, std::vector<double>(7, 1.0),
                         {0, 1, 2, 3, 4}, {4, 1, 1, 1, 4}, 3, false)},
      {"knots a hair apart",
       test::make_spline({{0, 0}, {1, 3}, {2, -1}, {4, 2}, {5, 0}, {6, 1}}, std::vector<double>(6, 1.0),
                         {0, 1, 1 + 1e-12, 2}, {4, 1, 1, 4}, 3, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    double length = 0.0;
    if (!curve_length(c.curve, length)) {
      ADD_FAILURE() << "no length";
      continue;
    }
    const ReferenceLength reference{c.curve};
    // A billionth of the length, the tolerance asked, and the rounding of a sum of many pieces.
    const double within = 1e-9 * length + 1e-15;
    EXPECT_NEAR(length, reference.length(), within);
    // A measure kept for many points answers what each call alone does.
    CurveMeasure measure(c.curve);
    double kept_length = 0.0;
    EXPECT_TRUE(measure.length(kept_length));
    EXPECT_EQ(kept_length, length);
    // Every sixteenth of the way, then off both ends (round a closed curve).
    std::vector<double> fractions{1.0, 1.4, -0.25};
    for (int i = 0; i <= 16; ++i) fractions.push_back(i / 16.0 + 0.001 * (i % 3));
    for (const double fraction : fractions) {
      SCOPED_TRACE(fraction);
      PointAndTangent got, expected;
      const bool found = curve_point_at_length(c.curve, fraction * length, got);
      // The same fraction of each one's own length: a billionth apart, 1.0 is the end of both.
      const bool expected_found = reference.point_at(fraction * reference.length(), expected);
      EXPECT_EQ(found, expected_found);
      PointAndTangent kept;
      EXPECT_EQ(measure.point_at_length(fraction * length, kept), expected_found);
      if (!found || !expected_found) continue;
      // One measure kept for many points answers each call's doubles.
      EXPECT_EQ(kept.x, got.x);
      EXPECT_EQ(kept.y, got.y);
      EXPECT_EQ(kept.tx, got.tx);
      EXPECT_EQ(kept.ty, got.ty);
      // The point lies on the curve a length within the tolerance from the reference's.
      EXPECT_LE(std::hypot(got.x - expected.x, got.y - expected.y), 4 * within);
      EXPECT_NEAR(got.tx, expected.tx, 1e-6);
      EXPECT_NEAR(got.ty, expected.ty, 1e-6);
    }
  }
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
