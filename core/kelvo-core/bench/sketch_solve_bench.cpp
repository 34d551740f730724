// A drag-like re-solve: a 200-line staircase sketch (joined ends, each line horizontal or vertical,
// most with a length, the first point locked) has been solved; one shared point is then moved a
// little and the sketch solved again from there, the last solution being the warm start.
//
// The same problem three ways in one run: through the solve driver (solve_sketch, which makes the
// whole-sketch attempt, the final diagnosis and the measurements), through one solve attempt of
// the bridge (model, system, diagnosis and solve), and through the bare solver on a plain array
// with the same constraints, diagnosed and solved (and, for scale, solved alone). The ratios of the first two to the
// third are the cost of the sketch layer.
#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

#include "bench_pairs.hpp"
#include "sketch/sketch_error.hpp"
#include "sketch/solver/system.hpp"
#include "solve_attempt.hpp"
#include "solve_driver.hpp"

namespace {

namespace gcs = kelvo::sketch::gcs;
using kelvo::sketch::ConstraintKind;
using kelvo::sketch::PointRef;
using kelvo::sketch::PointSelector;
using kelvo::sketch::Sketch;
using kelvo::sketch::SketchConstraint;

constexpr int kLines = 200;
constexpr double kStep = 5.0;
constexpr int kDragged = kLines / 2;  // the end of this line, the start of the next

bool has_length(int line) { return line % 10 != 9; }

void add(Sketch& sketch, ConstraintKind kind, std::vector<PointRef> points, std::vector<std::uint64_t> curves,
         double value = 0.0) {
  SketchConstraint constraint;
  constraint.kind = kind;
  constraint.points = std::move(points);
  constraint.curves = std::move(curves);
  constraint.value = value;
  std::uint64_t number = 0;
  if (!sketch.add_constraint(std::move(constraint), number).code.empty()) std::abort();
}

Sketch staircase() {
  Sketch sketch(1, "Stairs", {});
  double x = 0.0, y = 0.0;
  for (int i = 0; i < kLines; ++i) {
    const double nx = i % 2 == 0 ? x + kStep : x;
    const double ny = i % 2 == 0 ? y : y + kStep;
    sketch.add_line(x, y, nx, ny, false);
    x = nx;
    y = ny;
  }
  const auto at = [](int line, PointSelector which) { return PointRef{static_cast<std::uint64_t>(line), which}; };
  add(sketch, ConstraintKind::lock_x, {at(0, PointSelector::start)}, {}, 0.0);
  add(sketch, ConstraintKind::lock_y, {at(0, PointSelector::start)}, {}, 0.0);
  for (int i = 0; i < kLines; ++i) {
    const std::uint64_t line = static_cast<std::uint64_t>(i);
    add(sketch, i % 2 == 0 ? ConstraintKind::horizontal : ConstraintKind::vertical, {}, {line});
    if (has_length(i))
      add(sketch, ConstraintKind::distance, {at(i, PointSelector::start), at(i, PointSelector::end)}, {}, kStep);
    if (i + 1 < kLines)
      add(sketch, ConstraintKind::coincident, {at(i, PointSelector::end), at(i + 1, PointSelector::start)}, {});
  }
  return sketch;
}

void drag(Sketch& sketch) {
  sketch.curves[kDragged].params[2] += 0.3;
  sketch.curves[kDragged].params[3] += 0.2;
  sketch.curves[kDragged + 1].params[0] += 0.3;
  sketch.curves[kDragged + 1].params[1] += 0.2;
}

// The solved staircase with the point already dragged.
const Sketch& dragged_sketch() {
  static const Sketch dragged = [] {
    Sketch sketch = staircase();
    if (kelvo::sketch::solve_sketch(sketch, {}).status > 1) std::abort();
    drag(sketch);
    return sketch;
  }();
  return dragged;
}

void BM_DragThroughDriver(benchmark::State& state) {
  for (auto _ : state) {
    Sketch sketch = dragged_sketch();
    const kelvo::sketch::SolveReport report = kelvo::sketch::solve_sketch(sketch, {});
    if (report.status > 1) state.SkipWithError("not solved");
    benchmark::DoNotOptimize(sketch.curves.data());
  }
}
BENCHMARK(BM_DragThroughDriver)->Unit(benchmark::kMicrosecond);

void BM_DragThroughAttempt(benchmark::State& state) {
  const Sketch& sketch = dragged_sketch();
  const std::vector<double> sizes = kelvo::sketch::curve_sizes(sketch);
  for (auto _ : state) {
    const kelvo::sketch::SolveAttempt attempt = kelvo::sketch::solve_attempt(sketch, {}, sizes, {}, std::nullopt);
    if (!attempt.clean) state.SkipWithError("not solved");
    benchmark::DoNotOptimize(attempt.solution.data());
  }
}
BENCHMARK(BM_DragThroughAttempt)->Unit(benchmark::kMicrosecond);

// The same numbers and constraints straight on the solver: four numbers per line in one array.
void BM_DragBareSolver(benchmark::State& state) {
  const Sketch& sketch = dragged_sketch();
  std::vector<double> start;
  for (const auto& curve : sketch.curves) start.insert(start.end(), curve.params.begin(), curve.params.end());
  for (auto _ : state) {
    std::vector<double> values = start;
    std::deque<double> constants;
    const auto k = [&constants](double v) {
      constants.push_back(v);
      return &constants.back();
    };
    const auto line = [&values](int i) {
      double* p = values.data() + 4 * i;
      return gcs::Line{{p, p + 1}, {p + 2, p + 3}};
    };
    gcs::System system;
    system.add_coordinate_x(line(0).p1, k(0.0), 1);
    system.add_coordinate_y(line(0).p1, k(0.0), 2);
    gcs::Tag tag = 3;
    for (int i = 0; i < kLines; ++i) {
      if (i % 2 == 0) {
        system.add_horizontal(line(i), tag++);
      } else {
        system.add_vertical(line(i), tag++);
      }
      if (has_length(i)) system.add_distance(line(i).p1, line(i).p2, k(kStep), tag++);
      if (i + 1 < kLines) system.add_coincident(line(i).p2, line(i + 1).p1, tag++);
    }
    std::vector<double*> unknowns;
    for (double& value : values) unknowns.push_back(&value);
    system.declare_unknowns(std::move(unknowns));
    system.init_solution();
    if (state.range(0) != 0) system.diagnose();
    if (system.solve(gcs::Algorithm::dog_leg) > gcs::Status::converged) state.SkipWithError("not solved");
    benchmark::DoNotOptimize(values.data());
  }
}
// Argument 1: diagnosed, then solved, as an attempt does; 0: solved only.
BENCHMARK(BM_DragBareSolver)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_DragThroughDriver", "BM_DragBareSolver/1", "part");
KELVO_BENCH_PAIR("BM_DragThroughAttempt", "BM_DragBareSolver/1", "part");

}  // namespace
