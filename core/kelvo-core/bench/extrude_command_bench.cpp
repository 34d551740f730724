// feature.extrude through the in-process command path (argument defaults, the schema check, the
// all-or-nothing guard, profile and extent resolution, the build, naming and the new body) beside
// the bare kernel prism of the same region.
#include <benchmark/benchmark.h>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "kernel/extrusion.hpp"
#include "sketch/profiles.hpp"
#include "sketch/region_geometry.hpp"

namespace {

namespace doc = kelvo::doc;
namespace kernel = kelvo::kernel;
namespace sketch = kelvo::sketch;
using kelvo::json;
using kelvo::bench::CommandPath;

// The ids are literal, so these arguments resolve only in a document whose first sketch has a
// first closed profile. The distance of 10 has to match the 0 to 10 range given to the bare prism
// below, or the pair would sweep different solids.
const json extrude_args = {{"profiles", {"pr:1.0"}},
                           {"extent", {{"end", {{"type", "distance"}, {"distance", 10}}}}}};

// The second command names sk:1 outright, so this must run on a document that holds no sketch yet.
void draw_rectangle_sketch(CommandPath& path) {
  path.run("sketch.new", {{"plane", "XY"}});
  path.run("sketch.draw", {{"sketchId", "sk:1"},
                           {"curves", {{{"type", "rectangle"},
                                        {"start", {{"x", 0}, {"y", 0}}},
                                        {"end", {{"x", 40}, {"y", 20}}}}}}});
}

void BM_FeatureExtrudeCommand(benchmark::State& state) {
  CommandPath path;
  path.run_on_fresh_documents(state, "feature.extrude", extrude_args, draw_rectangle_sketch);
}
BENCHMARK(BM_FeatureExtrudeCommand);

// The sketch is drawn and its region resolved once, before the loop, so the timed part is the
// kernel call alone. Error and history are made anew each round, so no round adds to the history
// of the one before.
void BM_PrismWithHistoryBare(benchmark::State& state) {
  CommandPath path;
  draw_rectangle_sketch(path);
  const sketch::Sketch& drawn = *path.session.documents[0].document->find(kelvo::doc::SketchNumber{1});
  const sketch::ProfileSet set = sketch::sketch_profiles(drawn);
  int status = 0;
  const kelvo::SketchRegion region = sketch::profile_region_loops(drawn, set, set.profiles.at(0), status);
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::NamingHistory history;
    benchmark::DoNotOptimize(kernel::make_prism_with_history(region, 0, 10, error, history));
  }
}
BENCHMARK(BM_PrismWithHistoryBare);
KELVO_BENCH_PAIR("BM_FeatureExtrudeCommand", "BM_PrismWithHistoryBare", "part");

}  // namespace
