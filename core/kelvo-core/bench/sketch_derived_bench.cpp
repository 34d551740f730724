// The curve-deriving sketch edits on the in-process command path beside the sketch model's own
// calculation they run, in the same run: the chain offset of a closed 1,000-line outline, its
// refusal when it collapses (the largest distance that fits is searched by 60 reruns), and a
// pattern of 1,000 copies. Each command is previewed at the coarsest tolerance, so that every
// iteration finds the same sketch; a preview does all a real call does but record the step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "sketch/offset.hpp"
#include "sketch/pattern.hpp"

namespace {

namespace bench = kelvo::bench;
using kelvo::json;

json point(double x, double y) { return {{"x", x}, {"y", y}}; }

// sk:1 holds a counter-clockwise regular 1,000-gon of radius 1,000 mm, cu:1.0 .. cu:1.999, each
// side about 6.3 mm long.
void polygon_sketch(bench::CommandPath& path) {
  path.run("doc.new", json::object());
  path.run("sketch.new", {{"plane", "XY"}});
  json curves = json::array();
  const auto corner = [](int i) {
    const double a = 2 * std::numbers::pi * i / 1000;
    return point(1000 * std::cos(a), 1000 * std::sin(a));
  };
  for (int i = 0; i < 1000; ++i) curves.push_back({{"type", "line"}, {"start", corner(i)}, {"end", corner(i + 1)}});
  path.run("sketch.draw", {{"sketchId", "sk:1"}, {"curves", curves}});
}

json all_sides() {
  json ids = json::array();
  for (int i = 0; i < 1000; ++i) ids.push_back("cu:1." + std::to_string(i));
  return ids;
}

std::vector<std::uint64_t> side_numbers() {
  std::vector<std::uint64_t> numbers;
  for (std::uint64_t i = 0; i < 1000; ++i) numbers.push_back(i);
  return numbers;
}

struct Edit {
  const char* label;
  const char* command;
  json args;
  bool refused;
};

void BM_DerivedEditCommand(benchmark::State& state) {
  static const Edit edits[] = {
      {"offset chain", "sketch.offset",
       {{"sketchId", "sk:1"}, {"curves", all_sides()}, {"distance", 1}, {"chain", true}, {"preview", true}, {"tolerance", 10}},
       false},
      {"offset chain collapse", "sketch.offset",
       {{"sketchId", "sk:1"}, {"curves", all_sides()}, {"distance", 1001}, {"chain", true}},
       true},
      {"pattern 1000", "sketch.pattern",
       {{"sketchId", "sk:1"}, {"curves", {"cu:1.0", "cu:1.1"}}, {"type", "rectangular"}, {"count", 501},
        {"spacing", 10}, {"direction", 90}, {"preview", true}, {"tolerance", 10}},
       false},
  };
  const Edit& edit = edits[state.range(0)];
  bench::CommandPath path;
  polygon_sketch(path);
  state.SetLabel(edit.label);
  for (auto _ : state) {
    const kelvo::bus::Outcome outcome = path.run(edit.command, edit.args);
    if (outcome.ok == edit.refused) {
      state.SkipWithError(outcome.ok ? "not refused" : outcome.error.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_DerivedEditCommand)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The same three as the sketch model's calculation alone: the chain, the search for the largest
// distance, and the copies added to a copy of the sketch.
void BM_DerivedEditModel(benchmark::State& state) {
  bench::CommandPath path;
  polygon_sketch(path);
  const kelvo::sketch::Sketch& sketch = *path.session.documents[0].document->find(kelvo::doc::SketchNumber{1});
  const std::vector<std::uint64_t> sides = side_numbers();
  const char* names[] = {"offset chain", "offset chain collapse", "pattern 1000"};
  state.SetLabel(names[state.range(0)]);
  for (auto _ : state) {
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(kelvo::sketch::chain_offset(sketch, sides, 1, false));
    } else if (state.range(0) == 1) {
      benchmark::DoNotOptimize(kelvo::sketch::chain_offset(sketch, sides, 1001, false));
      benchmark::DoNotOptimize(kelvo::sketch::largest_chain_offset(sketch, sides, 1001, false));
    } else {
      kelvo::sketch::Sketch copy = sketch;
      for (const std::uint64_t source : {0u, 1u}) {
        for (std::uint64_t j = 1; j < 501; ++j) {
          benchmark::DoNotOptimize(
              kelvo::sketch::copy_curve_placed(copy, source, kelvo::sketch::pattern_translation(10, std::numbers::pi / 2, j)));
        }
      }
      benchmark::DoNotOptimize(copy);
    }
  }
}
BENCHMARK(BM_DerivedEditModel)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_DerivedEditCommand", "BM_DerivedEditModel", "part");

}  // namespace
