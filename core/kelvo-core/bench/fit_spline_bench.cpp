// Cubic splines through fit points beside Open CASCADE's 2-D interpolation, in the same run and on
// the same points and parameters: open, closed (periodic), and open with its end tangents set.
// The sketch does not call the library here; the pairs show what building the curve in the
// sketch's own arithmetic costs against the kernel's general solver.
#include <benchmark/benchmark.h>

#include <Geom2dAPI_Interpolate.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_HArray1OfPnt2d.hxx>
#include <cmath>
#include <vector>

#include "fit_spline.hpp"
#include "sketch/shape.hpp"

namespace {

using kelvo::Vec2;
using kelvo::sketch::BuiltShape;
using kelvo::sketch::FitSplineSpec;
using kelvo::sketch::FitTangent;

// A wave, or points round a wobbly loop: unevenly spaced, as drawn by hand.
std::vector<Vec2> fit_points(std::size_t n, bool closed) {
  std::vector<Vec2> points;
  for (std::size_t i = 0; i < n; ++i) {
    const double s = static_cast<double>(i);
    if (closed) {
      const double a = 6.283185307179586 * s / static_cast<double>(n);
      const double r = 50.0 + 6.0 * std::sin(5.0 * a);
      points.push_back({r * std::cos(a), r * std::sin(a)});
    } else {
      points.push_back({s * (1.0 + 0.3 * std::sin(s)), 3.0 * std::sin(0.7 * s)});
    }
  }
  return points;
}

void BM_FitSpline_Sketch(benchmark::State& state, bool closed, bool end_tangents) {
  const auto n = static_cast<std::size_t>(state.range(0));
  FitSplineSpec spec{fit_points(n, closed), 3, closed, false, {}};
  if (end_tangents) {
    spec.fitTangents = {FitTangent{0, {1, 0}, std::nullopt},
                        FitTangent{static_cast<std::uint32_t>(n - 1), {1, 1}, std::nullopt}};
  }
  for (auto _ : state) {
    BuiltShape shape;
    const kelvo::sketch::SketchError e = kelvo::sketch::interpolate_spline(spec, shape);
    if (!e.code.empty()) state.SkipWithError(e.message.c_str());
    benchmark::DoNotOptimize(shape.curves.data());
  }
}

void BM_FitSpline_Occt(benchmark::State& state, bool closed, bool end_tangents) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<Vec2> points = fit_points(n, closed);
  std::vector<double> u;
  if (!kelvo::sketch::centripetal_parameters(points, closed, u).code.empty()) state.SkipWithError("parameters");
  Handle(TColgp_HArray1OfPnt2d) occ_points = new TColgp_HArray1OfPnt2d(1, static_cast<int>(n));
  for (std::size_t i = 0; i < n; ++i) occ_points->SetValue(static_cast<int>(i + 1), gp_Pnt2d(points[i].x, points[i].y));
  Handle(TColStd_HArray1OfReal) parameters = new TColStd_HArray1OfReal(1, static_cast<int>(u.size()));
  for (std::size_t i = 0; i < u.size(); ++i) parameters->SetValue(static_cast<int>(i + 1), u[i]);
  for (auto _ : state) {
    Geom2dAPI_Interpolate interpolation(occ_points, parameters, closed, 1e-6);
    if (end_tangents) interpolation.Load(gp_Vec2d(1, 0), gp_Vec2d(1, 1), false);
    interpolation.Perform();
    if (!interpolation.IsDone()) state.SkipWithError("not done");
    benchmark::DoNotOptimize(interpolation.Curve().get());
  }
}

BENCHMARK_CAPTURE(BM_FitSpline_Sketch, open, false, false)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_FitSpline_Occt, open, false, false)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_FitSpline_Sketch, closed, true, false)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_FitSpline_Occt, closed, true, false)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_FitSpline_Sketch, end_tangents, false, true)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_FitSpline_Occt, end_tangents, false, true)->Arg(8)->Arg(64)->Arg(512);

}  // namespace
