// feature.revolve through the in-process command path (argument defaults, the schema check, the
// all-or-nothing guard, profile and axis resolution, the build and the new body) beside the bare
// kernel revolve of the same region about the same axis.
#include <benchmark/benchmark.h>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "kernel/revolve.hpp"
#include "sketch/profiles.hpp"
#include "sketch/region_geometry.hpp"

namespace {

namespace kernel = kelvo::kernel;
namespace sketch = kelvo::sketch;
using kelvo::json;
using kelvo::bench::CommandPath;

const json revolve_args = {{"profiles", {"pr:1.0"}}, {"axis", "cu:1.2"}, {"extent", {{"end", {{"angle", 360}}}}}};

// A half-disc of radius 10 on the y axis and a centerline over its diameter: a sphere when turned.
void draw_half_disc_sketch(CommandPath& path) {
  path.run("sketch.new", {{"plane", "XY"}});
  path.run(
      "sketch.draw",
      {{"sketchId", "sk:1"},
       {"curves",
        {{{"type", "arc"}, {"center", {{"x", 0}, {"y", 0}}}, {"radius", 10}, {"startAngle", -90}, {"endAngle", 90}},
         {{"type", "line"}, {"start", {{"x", 0}, {"y", 10}}}, {"end", {{"x", 0}, {"y", -10}}}},
         {{"type", "line"}, {"start", {{"x", 0}, {"y", -20}}}, {"end", {{"x", 0}, {"y", 20}}}}}}});
  path.run("sketch.centerline", {{"sketchId", "sk:1"}, {"curves", {"cu:1.2"}}, {"centerline", true}});
}

void BM_FeatureRevolveCommand(benchmark::State& state) {
  CommandPath path;
  path.run_on_fresh_documents(state, "feature.revolve", revolve_args, draw_half_disc_sketch);
}
BENCHMARK(BM_FeatureRevolveCommand);

void BM_RevolveWithHistoryBare(benchmark::State& state) {
  CommandPath path;
  draw_half_disc_sketch(path);
  const sketch::Sketch& drawn = *path.session.documents[0].document->find(kelvo::doc::SketchNumber{1});
  const sketch::ProfileSet set = sketch::sketch_profiles(drawn);
  int status = 0;
  const kelvo::SketchRegion region = sketch::profile_region_loops(drawn, set, set.profiles.at(0), status);
  constexpr double kFullTurn = 360 * 0.017453292519943295;
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::NamingHistory history;
    benchmark::DoNotOptimize(kernel::revolve(region, {0, -20, 0}, {0, 40, 0}, 0, kFullTurn, error, &history));
  }
}
BENCHMARK(BM_RevolveWithHistoryBare);
KELVO_BENCH_PAIR("BM_FeatureRevolveCommand", "BM_RevolveWithHistoryBare", "part");

}  // namespace
