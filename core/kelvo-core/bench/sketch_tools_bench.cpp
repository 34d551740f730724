// The sketch's curve tools beside the Open CASCADE services a kernel would otherwise call for the
// same job, in the same run: intersections of lines and circles (the analytic solver and the
// general curve-curve one), flattening within a chord tolerance, arc length and the point a
// distance along, and the offset of a
// closed outline with sharp corners (the planar wire offset). The tools do not wrap these calls;
// the pairs show what working on the sketch's own records in closed form costs or saves.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepOffsetAPI_MakeOffset.hxx>
#include <GCE2d_MakeSegment.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GCPnts_UniformDeflection.hxx>
#include <Geom2dAPI_InterCurveCurve.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Ellipse.hxx>
#include <IntAna2d_AnaIntersection.hxx>
#include <IntAna2d_Conic.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TopoDS_Wire.hxx>
#include <cmath>
#include <gp_Circ2d.hxx>
#include <gp_Elips2d.hxx>
#include <gp_Lin2d.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec2d.hxx>
#include <numbers>
#include <vector>

#include "bench_pairs.hpp"
#include "sketch/curve_flattening.hpp"
#include "curve_intersections.hpp"
#include "sketch/offset.hpp"
#include "sketch/sketch.hpp"

namespace {

using kelvo::Vec2;
using kelvo::sketch::Sketch;
using kelvo::sketch::SketchCurve;
using kelvo::sketch::Support;

constexpr double kPi = std::numbers::pi;

// Takes the sketch by value and returns a copy of its last curve, so the record outlives the
// temporary sketch it was drawn in. At least one curve must have been added first: back() on an
// empty list is undefined.
SketchCurve only_curve(Sketch sketch) { return sketch.curves.back(); }

// At height 3 this segment crosses the circle of radius 5 about the origin at x = -4 and x = 4,
// since 4² + 3² = 5². Both crossings lie well inside its ends at x = -10 and 10. The Open CASCADE
// line benchmarks repeat these numbers by hand, so a change here must be made there too.
SketchCurve bench_line() {
  Sketch sketch(1, "Bench", Support{});
  sketch.add_line(-10, 3, 10, 3, false);
  return only_curve(sketch);
}
SketchCurve bench_circle(double cx) {
  Sketch sketch(1, "Bench", Support{});
  sketch.add_circle(cx, 0, 5, false);
  return only_curve(sketch);
}
SketchCurve bench_ellipse() {
  Sketch sketch(1, "Bench", Support{});
  sketch.add_ellipse(0, 0, 4, 0, 3, false);
  return only_curve(sketch);
}

// A clamped cubic through a zig-zag of 16 poles, uniform knots: the same curve for both sides.
constexpr int kSplinePoles = 16;
// The knots run 0, 1, ..., 13, and the end ones have multiplicity 4 (degree + 1), which makes the
// curve start and end on its first and last poles. The multiplicities must sum to poles + degree +
// 1: 4 + 12 + 4 = 20 = 16 + 3 + 1. All weights are 1, so the curve is not rational.
SketchCurve bench_spline() {
  Sketch sketch(1, "Bench", Support{});
  std::vector<Vec2> poles;
  for (int i = 0; i < kSplinePoles; ++i) poles.push_back({static_cast<double>(i), (i % 2) ? 2.0 : -1.0});
  std::vector<double> knots;
  std::vector<std::int32_t> multiplicities;
  for (int k = 0; k <= kSplinePoles - 3; ++k) {
    knots.push_back(k);
    multiplicities.push_back(k == 0 || k == kSplinePoles - 3 ? 4 : 1);
  }
  sketch.add_spline(poles, std::vector<double>(kSplinePoles, 1.0), knots, multiplicities, 3, false, false, {}, {}, {});
  return only_curve(sketch);
}
// Must stay pole for pole and knot for knot equal to bench_spline, or the spline pairs would time
// different curves. The arrays here count from 1, hence the i + 1 and k + 1; the 14 distinct knots
// are the values 0 to 13 that the other loop reaches with k <= kSplinePoles - 3.
Handle(Geom2d_BSplineCurve) occ_spline() {
  TColgp_Array1OfPnt2d poles(1, kSplinePoles);
  for (int i = 0; i < kSplinePoles; ++i) poles.SetValue(i + 1, gp_Pnt2d(i, (i % 2) ? 2.0 : -1.0));
  const int distinct = kSplinePoles - 2;
  TColStd_Array1OfReal knots(1, distinct);
  TColStd_Array1OfInteger multiplicities(1, distinct);
  for (int k = 0; k < distinct; ++k) {
    knots.SetValue(k + 1, k);
    multiplicities.SetValue(k + 1, k == 0 || k == distinct - 1 ? 4 : 1);
  }
  return new Geom2d_BSplineCurve(poles, knots, multiplicities, 3);
}

// --- Intersections -------------------------------------------------------------------------------

SketchCurve bench_circle_beside() { return bench_circle(8); }
// The captured benchmarks take a maker without parameters, so each circle position needs a
// function of its own around bench_circle.
SketchCurve bench_circle_at_origin() { return bench_circle(0); }

// The pairs: a line through a circle, and two crossing circles.
void BM_Intersect_Sketch(benchmark::State& state, SketchCurve (*first)(), SketchCurve (*second)()) {
  const SketchCurve a = first(), b = second();
  std::vector<Vec2> points;
  for (auto _ : state) {
    // Emptied on each pass so that points cannot pile up over the run. clear() keeps the capacity,
    // so later passes need not pay for growing the vector again.
    points.clear();
    kelvo::sketch::intersect_curves(a, b, true, true, points);
    benchmark::DoNotOptimize(points.data());
  }
}
BENCHMARK_CAPTURE(BM_Intersect_Sketch, line_circle, bench_line, bench_circle_at_origin);
BENCHMARK_CAPTURE(BM_Intersect_Sketch, circle_circle, bench_circle_at_origin, bench_circle_beside);

void BM_LineCircle_OcctAnalytic(benchmark::State& state) {
  // This line is unbounded, unlike the sketch's segment, but the answer is the same: both
  // crossings, (-4, 3) and (4, 3), fall within the segment.
  const gp_Lin2d line(gp_Pnt2d(-10, 3), gp_Dir2d(1, 0));
  const gp_Circ2d circle(gp_Ax2d(gp_Pnt2d(0, 0), gp_Dir2d(1, 0)), 5);
  for (auto _ : state) {
    // The constructor does the intersecting, so building the object inside the loop is the work
    // being timed.
    IntAna2d_AnaIntersection meet(line, IntAna2d_Conic(circle));
    benchmark::DoNotOptimize(meet.NbPoints());
  }
}
BENCHMARK(BM_LineCircle_OcctAnalytic);
KELVO_BENCH_PAIR("BM_Intersect_Sketch/line_circle", "BM_LineCircle_OcctAnalytic", "same");

void BM_LineCircle_OcctCurves(benchmark::State& state) {
  // The general intersector works on curve objects, so the line is a trimmed curve with the same
  // ends as bench_line. Both curves are built once, before the clock starts.
  const Handle(Geom2d_TrimmedCurve) line = GCE2d_MakeSegment(gp_Pnt2d(-10, 3), gp_Pnt2d(10, 3)).Value();
  const Handle(Geom2d_Circle) circle = new Geom2d_Circle(gp_Ax2d(gp_Pnt2d(0, 0), gp_Dir2d(1, 0)), 5);
  for (auto _ : state) {
    Geom2dAPI_InterCurveCurve meet(line, circle, 1e-7);
    benchmark::DoNotOptimize(meet.NbPoints());
  }
}
BENCHMARK(BM_LineCircle_OcctCurves);
KELVO_BENCH_PAIR("BM_Intersect_Sketch/line_circle", "BM_LineCircle_OcctCurves", "same");

void BM_CircleCircle_OcctAnalytic(benchmark::State& state) {
  // Radii of 5 with centres 8 apart meet at x = 4, y = -3 and 3: two proper crossings, not a
  // tangency.
  const gp_Circ2d a(gp_Ax2d(gp_Pnt2d(0, 0), gp_Dir2d(1, 0)), 5), b(gp_Ax2d(gp_Pnt2d(8, 0), gp_Dir2d(1, 0)), 5);
  for (auto _ : state) {
    IntAna2d_AnaIntersection meet(a, b);
    benchmark::DoNotOptimize(meet.NbPoints());
  }
}
BENCHMARK(BM_CircleCircle_OcctAnalytic);
KELVO_BENCH_PAIR("BM_Intersect_Sketch/circle_circle", "BM_CircleCircle_OcctAnalytic", "same");

// --- Flattening at 0.01 mm and length, on a circle or ellipse and on the spline ----------------

Geom2dAdaptor_Curve occ_circle() {
  // The adaptor holds a handle to the curve, which keeps it alive after this function returns.
  return Geom2dAdaptor_Curve(new Geom2d_Circle(gp_Ax2d(gp_Pnt2d(0, 0), gp_Dir2d(1, 0)), 5));
}
// Has to match bench_ellipse. Taking the 4 there as the centre-to-focus distance and the 3 as the
// minor radius, the major radius is sqrt(16 + 9) = 5, as given here.
Geom2dAdaptor_Curve occ_ellipse() {
  return Geom2dAdaptor_Curve(new Geom2d_Ellipse(gp_Elips2d(gp_Ax2d(gp_Pnt2d(0, 0), gp_Dir2d(1, 0)), 5, 3)));
}
Geom2dAdaptor_Curve occ_spline_curve() { return Geom2dAdaptor_Curve(occ_spline()); }

void BM_Flatten_Sketch(benchmark::State& state, SketchCurve (*make)()) {
  const SketchCurve curve = make();
  std::size_t vertices = 0;
  for (auto _ : state) {
    vertices = kelvo::sketch::curve_polyline(curve, 0.01).points.size();
    benchmark::DoNotOptimize(vertices);
  }
  // A time means little without the number of points it bought, so both sides report theirs. As a
  // yardstick, a chord that strays 0.01 from a circle of radius 5 spans at most about 0.1265 rad,
  // so a full turn needs at least 50 chords.
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK_CAPTURE(BM_Flatten_Sketch, circle, bench_circle_at_origin);
BENCHMARK_CAPTURE(BM_Flatten_Sketch, spline, bench_spline);

void BM_Flatten_Occt(benchmark::State& state, Geom2dAdaptor_Curve (*make)()) {
  const Geom2dAdaptor_Curve curve = make();
  int vertices = 0;
  for (auto _ : state) {
    GCPnts_UniformDeflection points(curve, 0.01);
    vertices = points.NbPoints();
    benchmark::DoNotOptimize(vertices);
  }
  state.counters["vertices"] = vertices;
}
BENCHMARK_CAPTURE(BM_Flatten_Occt, circle, occ_circle);
BENCHMARK_CAPTURE(BM_Flatten_Occt, spline, occ_spline_curve);
KELVO_BENCH_PAIR("BM_Flatten_Sketch", "BM_Flatten_Occt", "part");

void BM_Length_Sketch(benchmark::State& state, SketchCurve (*make)()) {
  const SketchCurve curve = make();
  double length = 0.0;
  for (auto _ : state) {
    kelvo::sketch::curve_length(curve, length);
    benchmark::DoNotOptimize(length);
  }
}
// An ellipse stands in for the circle here because its arc length has no elementary formula,
// whereas a circle's is a single multiplication.
BENCHMARK_CAPTURE(BM_Length_Sketch, ellipse, bench_ellipse);
BENCHMARK_CAPTURE(BM_Length_Sketch, spline, bench_spline);

void BM_Length_Occt(benchmark::State& state, Geom2dAdaptor_Curve (*make)()) {
  const Geom2dAdaptor_Curve curve = make();
  for (auto _ : state) benchmark::DoNotOptimize(GCPnts_AbscissaPoint::Length(curve, 1e-9));
}
BENCHMARK_CAPTURE(BM_Length_Occt, ellipse, occ_ellipse);
BENCHMARK_CAPTURE(BM_Length_Occt, spline, occ_spline_curve);
KELVO_BENCH_PAIR("BM_Length_Sketch", "BM_Length_Occt", "same");

// The point and direction three tenths of the way along, from the curve alone.
constexpr double kAlongFraction = 0.3;

void BM_PointAtLength_Sketch(benchmark::State& state, SketchCurve (*make)()) {
  const SketchCurve curve = make();
  double length = 0.0;
  // The whole length is measured once, ahead of the loop, so only the search for the point is
  // timed. The Open CASCADE side does the same.
  kelvo::sketch::curve_length(curve, length);
  kelvo::sketch::PointAndTangent at;
  for (auto _ : state) {
    kelvo::sketch::curve_point_at_length(curve, kAlongFraction * length, at);
    benchmark::DoNotOptimize(at);
  }
}
BENCHMARK_CAPTURE(BM_PointAtLength_Sketch, ellipse, bench_ellipse);
BENCHMARK_CAPTURE(BM_PointAtLength_Sketch, spline, bench_spline);

void BM_PointAtLength_Occt(benchmark::State& state, Geom2dAdaptor_Curve (*make)()) {
  const Geom2dAdaptor_Curve curve = make();
  const double distance = kAlongFraction * GCPnts_AbscissaPoint::Length(curve, 1e-9);
  gp_Pnt2d point;
  gp_Vec2d direction;
  for (auto _ : state) {
    // The distance counts from the curve's first parameter. This search yields only a parameter,
    // so D1 must follow to get the point and the first derivative, whose length is generally not
    // 1.
    const GCPnts_AbscissaPoint along(1e-9, curve, distance, curve.FirstParameter());
    curve.D1(along.Parameter(), point, direction);
    benchmark::DoNotOptimize(point);
    benchmark::DoNotOptimize(direction);
  }
}
BENCHMARK_CAPTURE(BM_PointAtLength_Occt, ellipse, occ_ellipse);
BENCHMARK_CAPTURE(BM_PointAtLength_Occt, spline, occ_spline_curve);
KELVO_BENCH_PAIR("BM_PointAtLength_Sketch", "BM_PointAtLength_Occt", "same");

// --- Offset of a closed outline: a regular polygon of range(0) sides, outwards by 1, sharp --------

std::vector<Vec2> polygon_corners(int sides) {
  // Corners run counter-clockwise from (50, 0), and the first is not repeated at the end. Each
  // caller closes the outline itself.
  std::vector<Vec2> corners;
  for (int i = 0; i < sides; ++i) {
    const double angle = 2.0 * kPi * i / sides;
    corners.push_back({50 * std::cos(angle), 50 * std::sin(angle)});
  }
  return corners;
}

void BM_PolygonOffset_Sketch(benchmark::State& state) {
  const std::vector<Vec2> corners = polygon_corners(static_cast<int>(state.range(0)));
  Sketch sketch(1, "Polygon", Support{});
  std::vector<std::uint64_t> sides;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    // The modulo joins the last side back to the first corner: with 8 corners, side 7 runs from
    // corner 7 to corner 8 % 8 = 0. Neighbouring sides copy the same corner values, so their ends
    // coincide exactly.
    const Vec2 a = corners[i], b = corners[(i + 1) % corners.size()];
    sides.push_back(sketch.add_line(a.x, a.y, b.x, b.y, false));
  }
  // On this counter-clockwise outline a negative distance goes outwards, which corresponds to the
  // +1.0 given to Perform on the other side.
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::sketch::chain_offset(sketch, sides, -1, false).joins.size());
}
BENCHMARK(BM_PolygonOffset_Sketch)->Arg(8)->Arg(64);

void BM_PolygonOffset_Occt(benchmark::State& state) {
  BRepBuilderAPI_MakePolygon polygon;
  for (const Vec2& corner : polygon_corners(static_cast<int>(state.range(0))))
    polygon.Add(gp_Pnt(corner.x, corner.y, 0));
  // Adds the closing edge from the last corner to the first; without it the wire would stay open.
  polygon.Close();
  const TopoDS_Wire wire = polygon.Wire();
  for (auto _ : state) {
    // The intersection join extends neighbouring sides until they meet, which keeps the corners
    // sharp. The default arc join would round them and give a different outline from the sketch's.
    BRepOffsetAPI_MakeOffset offset(wire, GeomAbs_Intersection);
    offset.Perform(1.0);
    benchmark::DoNotOptimize(offset.IsDone());
  }
}
BENCHMARK(BM_PolygonOffset_Occt)->Arg(8)->Arg(64);
KELVO_BENCH_PAIR("BM_PolygonOffset_Sketch", "BM_PolygonOffset_Occt", "same");

}  // namespace
