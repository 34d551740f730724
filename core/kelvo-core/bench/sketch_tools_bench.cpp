// The sketch's curve tools beside the Open CASCADE services a kernel would otherwise call for the
// same job, in the same run: intersections of lines and circles (the analytic solver and the
// general curve-curve one), flattening within a chord tolerance, arc length, and the offset of a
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
#include <gp_Circ2d.hxx>
#include <gp_Elips2d.hxx>
#include <gp_Lin2d.hxx>

#include <cmath>
#include <numbers>
#include <vector>

#include "sketch/curve_flattening.hpp"
#include "sketch/curve_intersections.hpp"
#include "sketch/offset.hpp"
#include "sketch/sketch.hpp"

namespace {

using kelvo::Vec2;
using kelvo::sketch::Sketch;
using kelvo::sketch::SketchCurve;
using kelvo::sketch::Support;

constexpr double kPi = std::numbers::pi;

SketchCurve only_curve(Sketch sketch) { return sketch.curves.back(); }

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

void BM_LineCircle_Sketch(benchmark::State& state) {
  const SketchCurve line = bench_line(), circle = bench_circle(0);
  std::vector<Vec2> points;
  for (auto _ : state) {
    points.clear();
    kelvo::sketch::intersect_curves(line, circle, true, true, points);
    benchmark::DoNotOptimize(points.data());
  }
}
BENCHMARK(BM_LineCircle_Sketch);

void BM_LineCircle_OcctAnalytic(benchmark::State& state) {
  const gp_Lin2d line(gp_Pnt2d(-10, 3), gp_Dir2d(1, 0));
  const gp_Circ2d circle(gp_Ax2d(gp_Pnt2d(0, 0), gp_Dir2d(1, 0)), 5);
  for (auto _ : state) {
    IntAna2d_AnaIntersection meet(line, IntAna2d_Conic(circle));
    benchmark::DoNotOptimize(meet.NbPoints());
  }
}
BENCHMARK(BM_LineCircle_OcctAnalytic);

void BM_LineCircle_OcctCurves(benchmark::State& state) {
  const Handle(Geom2d_TrimmedCurve) line = GCE2d_MakeSegment(gp_Pnt2d(-10, 3), gp_Pnt2d(10, 3)).Value();
  const Handle(Geom2d_Circle) circle = new Geom2d_Circle(gp_Ax2d(gp_Pnt2d(0, 0), gp_Dir2d(1, 0)), 5);
  for (auto _ : state) {
    Geom2dAPI_InterCurveCurve meet(line, circle, 1e-7);
    benchmark::DoNotOptimize(meet.NbPoints());
  }
}
BENCHMARK(BM_LineCircle_OcctCurves);

void BM_CircleCircle_Sketch(benchmark::State& state) {
  const SketchCurve a = bench_circle(0), b = bench_circle(8);
  std::vector<Vec2> points;
  for (auto _ : state) {
    points.clear();
    kelvo::sketch::intersect_curves(a, b, true, true, points);
    benchmark::DoNotOptimize(points.data());
  }
}
BENCHMARK(BM_CircleCircle_Sketch);

void BM_CircleCircle_OcctAnalytic(benchmark::State& state) {
  const gp_Circ2d a(gp_Ax2d(gp_Pnt2d(0, 0), gp_Dir2d(1, 0)), 5), b(gp_Ax2d(gp_Pnt2d(8, 0), gp_Dir2d(1, 0)), 5);
  for (auto _ : state) {
    IntAna2d_AnaIntersection meet(a, b);
    benchmark::DoNotOptimize(meet.NbPoints());
  }
}
BENCHMARK(BM_CircleCircle_OcctAnalytic);

// --- Flattening ----------------------------------------------------------------------------------

void BM_FlattenCircle_Sketch(benchmark::State& state) {
  const SketchCurve circle = bench_circle(0);
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::sketch::curve_polyline(circle, 0.01).points.size());
}
BENCHMARK(BM_FlattenCircle_Sketch);

void BM_FlattenCircle_Occt(benchmark::State& state) {
  const Geom2dAdaptor_Curve circle(new Geom2d_Circle(gp_Ax2d(gp_Pnt2d(0, 0), gp_Dir2d(1, 0)), 5));
  for (auto _ : state) {
    GCPnts_UniformDeflection points(circle, 0.01);
    benchmark::DoNotOptimize(points.NbPoints());
  }
}
BENCHMARK(BM_FlattenCircle_Occt);

void BM_FlattenSpline_Sketch(benchmark::State& state) {
  const SketchCurve spline = bench_spline();
  std::size_t vertices = 0;
  for (auto _ : state) {
    vertices = kelvo::sketch::curve_polyline(spline, 0.01).points.size();
    benchmark::DoNotOptimize(vertices);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_FlattenSpline_Sketch);

void BM_FlattenSpline_Occt(benchmark::State& state) {
  const Geom2dAdaptor_Curve spline(occ_spline());
  int vertices = 0;
  for (auto _ : state) {
    GCPnts_UniformDeflection points(spline, 0.01);
    vertices = points.NbPoints();
    benchmark::DoNotOptimize(vertices);
  }
  state.counters["vertices"] = vertices;
}
BENCHMARK(BM_FlattenSpline_Occt);

// --- Length --------------------------------------------------------------------------------------

void BM_EllipseLength_Sketch(benchmark::State& state) {
  const SketchCurve ellipse = bench_ellipse();
  double length = 0.0;
  for (auto _ : state) {
    kelvo::sketch::curve_length(ellipse, length);
    benchmark::DoNotOptimize(length);
  }
}
BENCHMARK(BM_EllipseLength_Sketch);

void BM_EllipseLength_Occt(benchmark::State& state) {
  const Geom2dAdaptor_Curve ellipse(new Geom2d_Ellipse(gp_Elips2d(gp_Ax2d(gp_Pnt2d(0, 0), gp_Dir2d(1, 0)), 5, 3)));
  for (auto _ : state) benchmark::DoNotOptimize(GCPnts_AbscissaPoint::Length(ellipse, 1e-9));
}
BENCHMARK(BM_EllipseLength_Occt);

void BM_SplineLength_Sketch(benchmark::State& state) {
  const SketchCurve spline = bench_spline();
  double length = 0.0;
  for (auto _ : state) {
    kelvo::sketch::curve_length(spline, length);
    benchmark::DoNotOptimize(length);
  }
}
BENCHMARK(BM_SplineLength_Sketch);

void BM_SplineLength_Occt(benchmark::State& state) {
  const Geom2dAdaptor_Curve spline(occ_spline());
  for (auto _ : state) benchmark::DoNotOptimize(GCPnts_AbscissaPoint::Length(spline, 1e-9));
}
BENCHMARK(BM_SplineLength_Occt);

// --- Offset of a closed outline: a regular polygon of range(0) sides, outwards by 1, sharp --------

std::vector<Vec2> polygon_corners(int sides) {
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
    const Vec2 a = corners[i], b = corners[(i + 1) % corners.size()];
    sides.push_back(sketch.add_line(a.x, a.y, b.x, b.y, false));
  }
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::sketch::chain_offset(sketch, sides, -1, false).joins.size());
}
BENCHMARK(BM_PolygonOffset_Sketch)->Arg(8)->Arg(64);

void BM_PolygonOffset_Occt(benchmark::State& state) {
  BRepBuilderAPI_MakePolygon polygon;
  for (const Vec2& corner : polygon_corners(static_cast<int>(state.range(0)))) polygon.Add(gp_Pnt(corner.x, corner.y, 0));
  polygon.Close();
  const TopoDS_Wire wire = polygon.Wire();
  for (auto _ : state) {
    BRepOffsetAPI_MakeOffset offset(wire, GeomAbs_Intersection);
    offset.Perform(1.0);
    benchmark::DoNotOptimize(offset.IsDone());
  }
}
BENCHMARK(BM_PolygonOffset_Occt)->Arg(8)->Arg(64);

}  // namespace
