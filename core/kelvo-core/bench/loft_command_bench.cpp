// feature.loft through the in-process command path (argument defaults, the schema check, the
// all-or-nothing guard, section resolution, the build and the new body) beside the bare kernel
// loft of the same two sections.
#include <benchmark/benchmark.h>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "kernel/loft.hpp"
#include "sketch/profiles.hpp"
#include "sketch/region_geometry.hpp"

namespace {

namespace kernel = kelvo::kernel;
namespace sketch = kelvo::sketch;
using kelvo::json;
using kelvo::bench::CommandPath;

const json loft_command_args = {{"sections", {"pr:1.0", "pr:2.0"}}};

json loft_command_square(double from, double to) {
  return {{"type", "rectangle"}, {"start", {{"x", from}, {"y", from}}}, {"end", {{"x", to}, {"y", to}}}};
}

// pr:1.0 on XY and pr:2.0 on a plane 10 mm above it.
void draw_loft_sections(CommandPath& path) {
  path.run("sketch.new", {{"plane", "XY"}});
  path.run("sketch.draw", {{"sketchId", "sk:1"}, {"curves", {loft_command_square(0, 10)}}});
  path.run("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 10}});
  path.run("sketch.new", {{"constructionPlane", "pl:1"}});
  path.run("sketch.draw", {{"sketchId", "sk:2"}, {"curves", {loft_command_square(2, 8)}}});
}

void BM_FeatureLoftCommand(benchmark::State& state) {
  CommandPath path;
  path.run_on_fresh_documents(state, "feature.loft", loft_command_args, draw_loft_sections);
}
BENCHMARK(BM_FeatureLoftCommand)->Unit(benchmark::kMillisecond);

void BM_MakeLoftBare(benchmark::State& state) {
  CommandPath path;
  draw_loft_sections(path);
  std::vector<kelvo::SketchRegion> sections;
  for (const char* id : {"sk:1", "sk:2"}) {
    const sketch::Sketch& drawn = *path.session.documents[0].document->find(
        kelvo::doc::parse_number<kelvo::doc::SketchNumber>(id));
    const sketch::ProfileSet set = sketch::sketch_profiles(drawn);
    int status = 0;
    sections.push_back(sketch::profile_region_loops(drawn, set, set.profiles.at(0), status));
  }
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::NamingHistory history;
    benchmark::DoNotOptimize(kernel::make_loft(sections, {}, error, &history));
  }
}
BENCHMARK(BM_MakeLoftBare)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_FeatureLoftCommand", "BM_MakeLoftBare", "part");

}  // namespace
