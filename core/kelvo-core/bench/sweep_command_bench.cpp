// feature.sweep through the in-process command path (argument defaults, the schema check, the
// all-or-nothing guard, profile and chain resolution, the build and the new body) beside the bare
// kernel sweep of the same region along the same path.
#include <benchmark/benchmark.h>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "kernel/sweep.hpp"
#include "modelling/curve_chains.hpp"
#include "sketch/profiles.hpp"
#include "sketch/region_geometry.hpp"
#include "sketch/sketch.hpp"

namespace {

namespace kernel = kelvo::kernel;
namespace sketch = kelvo::sketch;
using kelvo::json;
using kelvo::bench::CommandPath;

const json sweep_bench_args = {{"profiles", {"pr:1.0"}}, {"path", {"cu:2.1", "cu:2.0"}}};

json sweep_bench_xy(double x, double y) { return {{"x", x}, {"y", y}}; }

// A 4 x 2 rectangle on XY and, on XZ, a path rising from its centre and bending over in an arc.
void draw_sweep_bench_sketches(CommandPath& path) {
  path.run("sketch.new", {{"plane", "XY"}});
  path.run("sketch.draw", {{"sketchId", "sk:1"},
                           {"curves", {{{"type", "rectangle"},
                                        {"start", sweep_bench_xy(-2, -1)},
                                        {"end", sweep_bench_xy(2, 1)}}}}});
  path.run("sketch.new", {{"plane", "XZ"}});
  path.run("sketch.draw", {{"sketchId", "sk:2"},
                           {"curves", {{{"type", "line"},
                                        {"start", sweep_bench_xy(0, 0)},
                                        {"end", sweep_bench_xy(0, 10)}},
                                       {{"type", "arc"},
                                        {"center", sweep_bench_xy(20, 10)},
                                        {"radius", 20},
                                        {"startAngle", 90},
                                        {"endAngle", 180}}}}});
}

void BM_FeatureSweepCommand(benchmark::State& state) {
  CommandPath path;
  path.run_on_fresh_documents(state, "feature.sweep", sweep_bench_args, draw_sweep_bench_sketches);
}
BENCHMARK(BM_FeatureSweepCommand);

void BM_SweepAlongCurvesBare(benchmark::State& state) {
  CommandPath path;
  draw_sweep_bench_sketches(path);
  const auto& document = *path.session.documents[0].document;
  const sketch::Sketch& profile_sketch = *document.find(kelvo::doc::SketchNumber{1});
  const sketch::ProfileSet set = sketch::sketch_profiles(profile_sketch);
  int status = 0;
  const kelvo::SketchRegion region = sketch::profile_region_loops(profile_sketch, set, set.profiles.at(0), status);
  const sketch::Sketch& path_sketch = *document.find(kelvo::doc::SketchNumber{2});
  // The path as the command hands it over: both members, in travel order.
  kelvo::feature::CurveChain chain;
  std::vector<kernel::Curve2d> travel;
  const kelvo::bus::ChainRole role{"Path", "path", "sweep"};
  if (kelvo::bus::resolve_curve_chain(document, sweep_bench_args.at("path"), role, chain) ||
      kelvo::bus::check_chain_travellable(chain, role, travel)) {
    state.SkipWithError("the path does not chain");
    return;
  }
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::NamingHistory history;
    const kernel::Solid solid =
        kernel::sweep_along_curves(region, path_sketch.support.frame, travel, {}, {}, error, &history);
    if (solid.empty()) {
      state.SkipWithError(error.message.c_str());
      break;
    }
  }
}
BENCHMARK(BM_SweepAlongCurvesBare);
KELVO_BENCH_PAIR("BM_FeatureSweepCommand", "BM_SweepAlongCurvesBare", "part");

}  // namespace
