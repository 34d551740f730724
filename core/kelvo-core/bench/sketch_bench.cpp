// Sampling a spline through the sketch model's evaluation (point and two derivatives, with its
// nets built afresh on every call, as flattening and measuring call it once per sample) beside the
// solver's basis for the same curve (point and first derivative from a basis taken once), in the
// same run. A rational cubic of 7 and of 70 poles, 64 samples per iteration.
#include <benchmark/benchmark.h>

#include <deque>
#include <optional>
#include <vector>

#include "bench_pairs.hpp"
#include "sketch/spline.hpp"
#include "spline_basis.hpp"

namespace {

using kelvo::Vec2;
using kelvo::sketch::SketchCurve;

constexpr int kSamples = 64;

// Builds a clamped cubic with as many poles as asked, at least 4 so that the knot range is not
// empty. The curve comes back by value, so it outlives the local sketch that made it.
SketchCurve bench_spline(int poles) {
  std::vector<Vec2> xy;
  std::vector<double> weights;
  for (int i = 0; i < poles; ++i) {
    xy.push_back({static_cast<double>(i), static_cast<double>((i * 7) % 5)});
    // Weights cycle through 1, 1.25 and 1.5. Unequal weights keep the curve truly rational, and
    // positive ones keep the divisor in the evaluation above zero.
    weights.push_back(1.0 + 0.25 * (i % 3));
  }
  std::vector<double> knots;
  std::vector<std::int32_t> multiplicities;
  // Multiplicities must sum to poles + degree + 1. With 7 poles the knots are 0 to 4 with
  // multiplicities 4, 1, 1, 1, 4, which sum to 11 = 7 + 3 + 1.
  for (int k = 0; k <= poles - 3; ++k) {
    knots.push_back(k);
    multiplicities.push_back(k == 0 || k == poles - 3 ? 4 : 1);
  }
  kelvo::sketch::Sketch sketch(1, "Bench", {});
  sketch.add_spline(xy, weights, knots, multiplicities, 3, false, false, {}, {}, {});
  return sketch.curves.back();
}

void BM_ModelSplineEvaluate(benchmark::State& state) {
  const SketchCurve curve = bench_spline(static_cast<int>(state.range(0)));
  // The last knot, poles - 3, ends the parameter range. Dividing by kSamples - 1 below makes the
  // samples include both ends: for 7 poles, i = 0 gives 0 and i = 63 gives 4.
  const double high = static_cast<double>(state.range(0) - 3);
  for (auto _ : state) {
    for (int i = 0; i < kSamples; ++i) {
      benchmark::DoNotOptimize(kelvo::sketch::spline_evaluate(curve, high * i / (kSamples - 1)));
    }
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_ModelSplineEvaluate)->Arg(7)->Arg(70);

void BM_SolverBasisEvaluate(benchmark::State& state) {
  const SketchCurve curve = bench_spline(static_cast<int>(state.range(0)));
  const std::size_t n = kelvo::sketch::spline_pole_count(curve);
  // The spline holds pointers into this storage. A deque keeps them valid as it grows at the back,
  // where a vector would move its elements.
  std::deque<double> storage;
  const auto slot = [&](double value) { return &storage.emplace_back(value); };
  kelvo::sketch::gcs::BSpline spline;
  for (std::size_t i = 0; i < n; ++i) {
    spline.poles.push_back({slot(curve.params[2 * i]), slot(curve.params[2 * i + 1])});
    spline.weights.push_back(slot(kelvo::sketch::spline_weight(curve, i)));
  }
  for (std::size_t i = 0; i < kelvo::sketch::spline_knot_count(curve); ++i) {
    spline.knots.push_back(slot(kelvo::sketch::spline_knot(curve, i)));
  }
  spline.mult.assign(curve.spline->multiplicities.begin(), curve.spline->multiplicities.end());
  spline.degree = 3;
  const kelvo::sketch::gcs::detail::SplineBasis basis(spline);
  const double high = static_cast<double>(state.range(0) - 3);
  // A cubic has degree + 1 = 4 basis functions that can be nonzero at a parameter, hence the size
  // here and the bound of the loop over r.
  double values[4], slopes[4];
  for (auto _ : state) {
    for (int i = 0; i < kSamples; ++i) {
      const std::size_t first = basis.evaluate(high * i / (kSamples - 1), values, slopes);
      double x = 0, y = 0, w = 0, dx = 0, dy = 0, dw = 0;
      for (std::size_t r = 0; r < 4; ++r) {
        const std::size_t pole = basis.pole_of(first + r);
        const double weight = *spline.weights[pole];
        x += values[r] * weight * *spline.poles[pole].x;
        y += values[r] * weight * *spline.poles[pole].y;
        w += values[r] * weight;
        dx += slopes[r] * weight * *spline.poles[pole].x;
        dy += slopes[r] * weight * *spline.poles[pole].y;
        dw += slopes[r] * weight;
      }
      benchmark::DoNotOptimize(Vec2{x / w, y / w});
      // Quotient rule on the weighted sums: x and y are not yet divided by w here, so the slope of
      // x / w is (dx * w - x * dw) / w².
      benchmark::DoNotOptimize(Vec2{(dx * w - x * dw) / (w * w), (dy * w - y * dw) / (w * w)});
    }
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_SolverBasisEvaluate)->Arg(7)->Arg(70);
KELVO_BENCH_PAIR("BM_ModelSplineEvaluate", "BM_SolverBasisEvaluate", "part");

}  // namespace
