// Cubic splines through fit points beside Open CASCADE's 2-D interpolation, in the same run and on
// the same points and parameters: open, closed (periodic), and open with its end tangents set.
// With a handle at every point the kernel is given the same derivatives the handles ask for.
// The sketch does not call the library here; the pairs show what building the curve in the
// sketch's own arithmetic costs against the kernel's general solver. They are no like-for-like
// pairs: the library is handed the parameters and checks nothing, while the sketch works out the
// centripetal parameters, checks every point and the spline it makes (a closed one is checked to
// pass through every fit point), and writes the curve's record with its fit points and tangents.
// The systems themselves are solved alike, on their band.
#include <benchmark/benchmark.h>

#include <Geom2dAPI_Interpolate.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <TColStd_HArray1OfBoolean.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_Array1OfVec2d.hxx>
#include <TColgp_HArray1OfPnt2d.hxx>
#include <cmath>
#include <vector>

#include "bench_pairs.hpp"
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

enum class Handles { none, ends, everywhere };

// The direction from each point's neighbours, unit length; the ends look one way only.
std::vector<Vec2> handle_directions(const std::vector<Vec2>& points) {
  std::vector<Vec2> directions;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vec2 a = points[i == 0 ? 0 : i - 1];
    const Vec2 b = points[i + 1 == points.size() ? i : i + 1];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    directions.push_back({(b.x - a.x) / length, (b.y - a.y) / length});
  }
  return directions;
}

std::vector<FitTangent> handles_for(const std::vector<Vec2>& points, Handles handles) {
  const std::vector<Vec2> directions = handle_directions(points);
  std::vector<FitTangent> out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (handles == Handles::everywhere || (handles == Handles::ends && (i == 0 || i + 1 == points.size()))) {
      out.push_back({static_cast<std::uint32_t>(i), directions[i], std::nullopt});
    }
  }
  return out;
}

void BM_FitSpline_Sketch(benchmark::State& state, bool closed, Handles handles) {
  const auto n = static_cast<std::size_t>(state.range(0));
  FitSplineSpec input{fit_points(n, closed), 3, closed, false, {}};
  input.fitTangents = handles_for(input.fitPoints, handles);
  for (auto _ : state) {
    BuiltShape shape;
    const kelvo::sketch::SketchError e = kelvo::sketch::interpolate_spline(input, shape);
    if (!e.code.empty()) state.SkipWithError(e.message.c_str());
    benchmark::DoNotOptimize(shape.curves.data());
  }
}

void BM_FitSpline_Occt(benchmark::State& state, bool closed, Handles handles) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<Vec2> points = fit_points(n, closed);
  std::vector<double> u;
  if (!kelvo::sketch::centripetal_parameters(points, closed, u).code.empty()) state.SkipWithError("parameters");
  Handle(TColgp_HArray1OfPnt2d) occ_points = new TColgp_HArray1OfPnt2d(1, static_cast<int>(n));
  for (std::size_t i = 0; i < n; ++i) occ_points->SetValue(static_cast<int>(i + 1), gp_Pnt2d(points[i].x, points[i].y));
  Handle(TColStd_HArray1OfReal) parameters = new TColStd_HArray1OfReal(1, static_cast<int>(u.size()));
  for (std::size_t i = 0; i < u.size(); ++i) parameters->SetValue(static_cast<int>(i + 1), u[i]);
  std::vector<double> interleaved;
  for (const Vec2& q : points) interleaved.insert(interleaved.end(), {q.x, q.y});
  TColgp_Array1OfVec2d derivatives(1, static_cast<int>(n));
  Handle(TColStd_HArray1OfBoolean) given = new TColStd_HArray1OfBoolean(1, static_cast<int>(n), Standard_False);
  for (const FitTangent& h : handles_for(points, handles)) {
    const double speed = kelvo::sketch::natural_speed(interleaved, u, h.index);
    derivatives.SetValue(static_cast<int>(h.index + 1), gp_Vec2d(h.tangent.x * speed, h.tangent.y * speed));
    given->SetValue(static_cast<int>(h.index + 1), Standard_True);
  }
  for (auto _ : state) {
    Geom2dAPI_Interpolate interpolation(occ_points, parameters, closed, 1e-6);
    if (handles != Handles::none) interpolation.Load(derivatives, given, false);
    interpolation.Perform();
    if (!interpolation.IsDone()) state.SkipWithError("not done");
    benchmark::DoNotOptimize(interpolation.Curve().get());
  }
}

BENCHMARK_CAPTURE(BM_FitSpline_Sketch, open, false, Handles::none)->Arg(8)->Arg(64)->Arg(512)->Arg(1000);
BENCHMARK_CAPTURE(BM_FitSpline_Occt, open, false, Handles::none)->Arg(8)->Arg(64)->Arg(512)->Arg(1000);
BENCHMARK_CAPTURE(BM_FitSpline_Sketch, closed, true, Handles::none)->Arg(8)->Arg(64)->Arg(512)->Arg(1000);
BENCHMARK_CAPTURE(BM_FitSpline_Occt, closed, true, Handles::none)->Arg(8)->Arg(64)->Arg(512)->Arg(1000);
BENCHMARK_CAPTURE(BM_FitSpline_Sketch, end_tangents, false, Handles::ends)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_FitSpline_Occt, end_tangents, false, Handles::ends)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_FitSpline_Sketch, every_tangent, false, Handles::everywhere)->Arg(8)->Arg(64)->Arg(1000);
BENCHMARK_CAPTURE(BM_FitSpline_Occt, every_tangent, false, Handles::everywhere)->Arg(8)->Arg(64)->Arg(1000);
KELVO_BENCH_PAIR("BM_FitSpline_Sketch", "BM_FitSpline_Occt", "part");

}  // namespace
