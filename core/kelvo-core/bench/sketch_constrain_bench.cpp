// A dimension changed and the sketch solved again, through sketch.set_constraint on the in-process
// command path (schema check, the copy of the sketch, the guard, the undo step, the reply) beside
// the bare sketch-model calls on the same sketch: the dimension set, then one solve. The ratio is
// what the command layer adds to a solve.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "document/document.hpp"
#include "sketch/sketch.hpp"
#include "sketch/sketch_error.hpp"
#include "sketch/solve_report.hpp"

namespace {

using kelvo::json;
using kelvo::bench::CommandPath;
namespace sketch = kelvo::sketch;

// Sketch1 holding `rectangles` rectangles side by side; the batch that gives each its width and
// height.
json rectangles_to_dimension(CommandPath& path, std::int64_t rectangles) {
  path.fresh_document();
  path.run("sketch.new", {{"plane", "XY"}});
  json shapes = json::array();
  json dimensions = json::array();
  for (std::int64_t i = 0; i < rectangles; ++i) {
    const double x = 30.0 * static_cast<double>(i);
    shapes.push_back({{"type", "rectangle"}, {"start", {{"x", x}, {"y", 0}}}, {"end", {{"x", x + 20}, {"y", 10}}}});
    for (const auto& [line, value] : {std::pair{4 * i, 20.0}, std::pair{4 * i + 1, 10.0}}) {
      const std::string curve = "cu:1." + std::to_string(line);
      dimensions.push_back({{"type", "distance"},
                            {"points", {{{"curve", curve}, {"point", "start"}}, {{"curve", curve}, {"point", "end"}}}},
                            {"value", value}});
    }
  }
  path.run("sketch.draw", {{"sketchId", "sk:1"}, {"curves", shapes}});
  return {{"sketchId", "sk:1"}, {"constraints", dimensions}};
}

// The same, dimensioned; the id of the first width.
std::string dimensioned_rectangles(CommandPath& path, std::int64_t rectangles) {
  const kelvo::bus::Outcome constrained = path.run("sketch.constrain", rectangles_to_dimension(path, rectangles));
  if (!constrained.ok) std::abort();
  return constrained.result["constraintIds"][0];
}

double alternate(std::int64_t i) { return i % 2 == 0 ? 25.0 : 20.0; }

void BM_SetConstraintCommand(benchmark::State& state) {
  CommandPath path;
  const std::string width = dimensioned_rectangles(path, state.range(0));
  std::int64_t made = 0;
  for (auto _ : state) {
    // The undo history grows by a sketch a call; start afresh now and then.
    if (++made % 256 == 0) {
      state.PauseTiming();
      dimensioned_rectangles(path, state.range(0));
      state.ResumeTiming();
    }
    const json args = {{"sketchId", "sk:1"}, {"constraints", {{{"constraint", width}, {"value", alternate(made)}}}}};
    const kelvo::bus::Outcome outcome = path.run("sketch.set_constraint", args);
    if (!outcome.ok) std::abort();
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_SetConstraintCommand)->Arg(1)->Arg(16);

void BM_SetConstraintBareSolve(benchmark::State& state) {
  CommandPath path;
  dimensioned_rectangles(path, state.range(0));
  sketch::Sketch solved = *path.session.documents[0].document->find(kelvo::doc::SketchNumber{1});
  const std::uint64_t width = solved.constraints[static_cast<std::size_t>(8 * state.range(0))].number;
  std::int64_t made = 0;
  for (auto _ : state) {
    if (!solved.set_constraint(width, alternate(++made), std::nullopt).code.empty()) std::abort();
    benchmark::DoNotOptimize(sketch::solve_sketch(solved, {width}));
  }
}
BENCHMARK(BM_SetConstraintBareSolve)->Arg(1)->Arg(16);
KELVO_BENCH_PAIR("BM_SetConstraintCommand", "BM_SetConstraintBareSolve", "part");

// One batch of dimensions, two per rectangle, on the command path, beside a solve of the sketch it
// leaves with nothing new: what bringing a batch in costs beyond the solve itself. The argument is
// the number of dimensions.
void BM_ConstrainBatchCommand(benchmark::State& state) {
  CommandPath path;
  for (auto _ : state) {
    state.PauseTiming();
    const json batch = rectangles_to_dimension(path, state.range(0) / 2);
    state.ResumeTiming();
    const kelvo::bus::Outcome outcome = path.run("sketch.constrain", batch);
    if (!outcome.ok || outcome.result["status"] != "success") std::abort();
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_ConstrainBatchCommand)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ConstrainedSketchResolve(benchmark::State& state) {
  CommandPath path;
  dimensioned_rectangles(path, state.range(0) / 2);
  const sketch::Sketch solved = *path.session.documents[0].document->find(kelvo::doc::SketchNumber{1});
  for (auto _ : state) {
    sketch::Sketch again = solved;
    benchmark::DoNotOptimize(sketch::solve_sketch(again, {}));
  }
}
BENCHMARK(BM_ConstrainedSketchResolve)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ConstrainBatchCommand", "BM_ConstrainedSketchResolve", "part");

}  // namespace
