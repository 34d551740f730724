// Cubic splines through fit points beside Open CASCADE's 2-D interpolation, in the same run and on
// the same points and parameters: open, closed (periodic), and open with its end tangents set.
// With a handle at every point the kernel is given the same derivatives the handles ask for.
// The sketch does not call the library here; the pairs show what building the curve in the
// sketch's own arithmetic costs against the kernel's general solver.
//
// Beside the library's bare solve, handed the parameters and checking nothing, which is part of
// the sketch's work, stands the library's fit doing all of it in its loop: every point checked,
// the centripetal parameters and the handles' derivatives worked out, the knots checked, the curve
// checked to meet every point and handle where the sketch checks its own (closed and handled ones)
// and its poles kept within the sketch's extent, and the curve's record written with its fit
// points and tangents. That pair is like for like.
#include <benchmark/benchmark.h>

#include <Geom2dAPI_Interpolate.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <TColStd_HArray1OfBoolean.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_Array1OfVec2d.hxx>
#include <TColgp_HArray1OfPnt2d.hxx>
#include <cmath>
#include <string>
#include <vector>

#include "bench_pairs.hpp"
#include "fit_spline.hpp"
#include "shape_records.hpp"
#include "sketch/shape.hpp"
#include "spline_rules.hpp"

namespace {

using kelvo::Vec2;
using kelvo::sketch::BuiltShape;
using kelvo::sketch::FitSplineInput;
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

// `fit` timed on the case's points: what it answers is why it refused them, which fails the run.
template <typename Fit>
void time_fit(benchmark::State& state, bool closed, Handles handles, const Fit& fit) {
  const auto n = static_cast<std::size_t>(state.range(0));
  FitSplineInput input{fit_points(n, closed), 3, closed, false, {}};
  input.fitTangents = handles_for(input.fitPoints, handles);
  for (auto _ : state) {
    BuiltShape shape;
    const std::string refused = fit(input, shape);
    if (!refused.empty()) state.SkipWithError(refused.c_str());
    benchmark::DoNotOptimize(shape.curves.data());
  }
}

void BM_FitSpline_Sketch(benchmark::State& state, bool closed, Handles handles) {
  time_fit(state, closed, handles, [](const FitSplineInput& input, BuiltShape& shape) {
    const kelvo::sketch::SketchError refused = kelvo::sketch::interpolate_spline(input, shape);
    return refused.code.empty() ? std::string() : refused.message;
  });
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

// The sketch's fit with the library solving its system: false where the sketch would refuse.
bool library_fit(const FitSplineInput& input, BuiltShape& shape) {
  namespace sketch = kelvo::sketch;
  const std::size_t n = input.fitPoints.size();
  if (input.degree == 0 || n < input.degree + 1 || n > sketch::kMaxFitPoints) return false;
  for (const Vec2& q : input.fitPoints) {
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return false;
  }
  std::vector<FitTangent> sorted;
  if (!sketch::check_fit_tangents(input, sorted).code.empty()) return false;
  std::vector<double> u;
  if (!sketch::centripetal_parameters(input.fitPoints, input.closed, u).code.empty()) return false;

  Handle(TColgp_HArray1OfPnt2d) points = new TColgp_HArray1OfPnt2d(1, static_cast<int>(n));
  for (std::size_t i = 0; i < n; ++i) {
    points->SetValue(static_cast<int>(i + 1), gp_Pnt2d(input.fitPoints[i].x, input.fitPoints[i].y));
  }
  Handle(TColStd_HArray1OfReal) parameters = new TColStd_HArray1OfReal(1, static_cast<int>(u.size()));
  for (std::size_t i = 0; i < u.size(); ++i) parameters->SetValue(static_cast<int>(i + 1), u[i]);
  Geom2dAPI_Interpolate interpolation(points, parameters, input.closed, 1e-6);
  std::vector<gp_Vec2d> wanted;
  if (!sorted.empty()) {
    std::vector<double> interleaved;
    interleaved.reserve(2 * n);
    for (const Vec2& q : input.fitPoints) interleaved.insert(interleaved.end(), {q.x, q.y});
    TColgp_Array1OfVec2d derivatives(1, static_cast<int>(n));
    Handle(TColStd_HArray1OfBoolean) given = new TColStd_HArray1OfBoolean(1, static_cast<int>(n), Standard_False);
    for (const FitTangent& h : sorted) {
      const double speed = sketch::natural_speed(interleaved, u, h.index);
      wanted.emplace_back(h.tangent.x * speed, h.tangent.y * speed);
      derivatives.SetValue(static_cast<int>(h.index + 1), wanted.back());
      given->SetValue(static_cast<int>(h.index + 1), Standard_True);
    }
    interpolation.Load(derivatives, given, false);
  }
  interpolation.Perform();
  if (!interpolation.IsDone()) return false;
  const Handle(Geom2d_BSplineCurve)& curve = interpolation.Curve();

  sketch::CompressedKnots knots;
  for (int i = 1; i <= curve->NbKnots(); ++i) {
    knots.knots.push_back(curve->Knot(i));
    knots.multiplicities.push_back(static_cast<std::uint32_t>(curve->Multiplicity(i)));
  }
  const std::size_t poles_count = static_cast<std::size_t>(curve->NbPoles());
  if (!sketch::check_spline(poles_count, std::vector<double>(poles_count, 1.0), knots.knots, knots.multiplicities,
                            input.degree, input.closed)
           .code.empty()) {
    return false;
  }
  std::vector<Vec2> poles(poles_count);
  for (std::size_t i = 0; i < poles_count; ++i) {
    const gp_Pnt2d pole = curve->Pole(static_cast<int>(i + 1));
    poles[i] = {pole.X(), pole.Y()};
  }
  if (input.closed || !sorted.empty()) {
    double largest = 1.0;
    for (const Vec2& q : input.fitPoints) largest = std::max({largest, std::abs(q.x), std::abs(q.y)});
    for (const gp_Vec2d& d : wanted) largest = std::max({largest, std::abs(d.X()), std::abs(d.Y())});
    const double slack = largest * 1e-7;
    for (std::size_t i = 0; i < n; ++i) {
      if (curve->Value(u[i]).Distance(gp_Pnt2d(input.fitPoints[i].x, input.fitPoints[i].y)) > slack) return false;
    }
    for (std::size_t k = 0; k < sorted.size(); ++k) {
      gp_Pnt2d at;
      gp_Vec2d d1;
      curve->D1(u[sorted[k].index], at, d1);
      if ((d1 - wanted[k]).Magnitude() > slack) return false;
    }
    if (!sorted.empty()) {
      for (const Vec2& pole : poles) {
        if (std::abs(pole.x) > sketch::shape_detail::kLimit || std::abs(pole.y) > sketch::shape_detail::kLimit) return false;
      }
    }
  }
  if (input.closed) u.pop_back();
  sketch::push_fit_spline(shape, input, poles, knots, std::move(u), std::move(sorted));
  return true;
}

void BM_FitSpline_OcctChecked(benchmark::State& state, bool closed, Handles handles) {
  time_fit(state, closed, handles, [](const FitSplineInput& input, BuiltShape& shape) {
    return library_fit(input, shape) ? std::string() : std::string("the library's fit refused what the sketch's takes");
  });
}

BENCHMARK_CAPTURE(BM_FitSpline_Sketch, open, false, Handles::none)->Arg(8)->Arg(64)->Arg(512)->Arg(1000);
BENCHMARK_CAPTURE(BM_FitSpline_Occt, open, false, Handles::none)->Arg(8)->Arg(64)->Arg(512)->Arg(1000);
BENCHMARK_CAPTURE(BM_FitSpline_Sketch, closed, true, Handles::none)->Arg(8)->Arg(64)->Arg(512)->Arg(1000);
BENCHMARK_CAPTURE(BM_FitSpline_Occt, closed, true, Handles::none)->Arg(8)->Arg(64)->Arg(512)->Arg(1000);
BENCHMARK_CAPTURE(BM_FitSpline_Sketch, end_tangents, false, Handles::ends)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_FitSpline_Occt, end_tangents, false, Handles::ends)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_FitSpline_Sketch, every_tangent, false, Handles::everywhere)->Arg(8)->Arg(64)->Arg(1000);
BENCHMARK_CAPTURE(BM_FitSpline_Occt, every_tangent, false, Handles::everywhere)->Arg(8)->Arg(64)->Arg(1000);
BENCHMARK_CAPTURE(BM_FitSpline_OcctChecked, open, false, Handles::none)->Arg(8)->Arg(64)->Arg(512)->Arg(1000);
BENCHMARK_CAPTURE(BM_FitSpline_OcctChecked, closed, true, Handles::none)->Arg(8)->Arg(64)->Arg(512)->Arg(1000);
BENCHMARK_CAPTURE(BM_FitSpline_OcctChecked, end_tangents, false, Handles::ends)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_FitSpline_OcctChecked, every_tangent, false, Handles::everywhere)->Arg(8)->Arg(64)->Arg(1000);
KELVO_BENCH_PAIR("BM_FitSpline_Sketch", "BM_FitSpline_Occt", "part");
KELVO_BENCH_PAIR("BM_FitSpline_Sketch", "BM_FitSpline_OcctChecked", "same");

}  // namespace
