// feature.hole through the in-process command path (argument defaults, the schema check, the
// all-or-nothing guard, point resolution, the section, naming, the union, the cut and the undo
// step) beside the bare kernel work it wraps on the same block and points: one revolve per hole,
// the holes fused in one union, and the cut. The argument is the number of holes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "feature/hole.hpp"
#include "kernel/combine.hpp"
#include "kernel/revolve.hpp"

namespace {

namespace doc = kelvo::doc;
namespace feature = kelvo::feature;
namespace kernel = kelvo::kernel;
using kelvo::json;
using kelvo::Vec3;
using kelvo::bench::CommandPath;

constexpr double kHoleSpacing = 6.0;
constexpr double kHoleBlockHeight = 10.0;

int hole_columns(std::int64_t holes) { return static_cast<int>(std::ceil(std::sqrt(static_cast<double>(holes)))); }

// A block with a grid of `holes` points drawn on its top face's plane: sketch sk:2, points
// cu:2.0 onwards.
json block_with_points(CommandPath& path, std::int64_t holes) {
  const int columns = hole_columns(holes);
  const double side = kHoleSpacing * (columns + 1);
  path.run("sketch.new", {{"plane", "XY"}});
  path.run("sketch.draw", {{"sketchId", "sk:1"},
                           {"curves", {{{"type", "rectangle"},
                                        {"start", {{"x", 0}, {"y", 0}}},
                                        {"end", {{"x", side}, {"y", side}}}}}}});
  path.run("feature.extrude", {{"profiles", {"pr:1.0"}},
                               {"extent", {{"end", {{"type", "distance"}, {"distance", kHoleBlockHeight}}}}}});
  path.run("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", kHoleBlockHeight}});
  path.run("sketch.new", {{"constructionPlane", "pl:1"}});
  json curves = json::array();
  for (std::int64_t i = 0; i < holes; ++i) {
    const double x = kHoleSpacing * (1 + static_cast<double>(i % columns));
    const double y = kHoleSpacing * (1 + static_cast<double>(i / columns));
    curves.push_back({{"type", "point"}, {"start", {{"x", x}, {"y", y}}}});
  }
  path.run("sketch.draw", {{"sketchId", "sk:2"}, {"curves", curves}});
  json points = json::array();
  for (std::int64_t i = 0; i < holes; ++i) points.push_back("cu:2." + std::to_string(i));
  return {{"points", points}, {"diameter", 2}, {"depth", -12}, {"tipAngle", 118}};
}

void BM_FeatureHoleCommand(benchmark::State& state) {
  CommandPath path;
  json args;
  for (auto _ : state) {
    state.PauseTiming();
    path.fresh_document();
    args = block_with_points(path, state.range(0));
    state.ResumeTiming();
    benchmark::DoNotOptimize(path.run("feature.hole", args));
  }
}
BENCHMARK(BM_FeatureHoleCommand)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_HoleKernelBare(benchmark::State& state) {
  CommandPath path;
  block_with_points(path, state.range(0));
  const doc::Document& document = *path.session.documents[0].document;
  const kernel::Solid& block = document.find(kelvo::doc::BodyNumber{1})->brep_solid();
  const feature::HoleForm hole_shape{2, 12, 118 / 57.29577951308232, feature::HoleHead::none, 0, 0, 0};
  const Vec3 down{0, 0, -1};
  const int columns = hole_columns(state.range(0));
  for (auto _ : state) {
    std::vector<kernel::Solid> pieces;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      const Vec3 entry{kHoleSpacing * (1 + static_cast<double>(i % columns)),
                       kHoleSpacing * (1 + static_cast<double>(i / columns)), kHoleBlockHeight};
      int status = 0;
      const kelvo::SketchRegion section = feature::hole_region(hole_shape, entry, down, status);
      kernel::KernelError error;
      kernel::NamingHistory history;
      pieces.push_back(kernel::revolve(section, entry, down, 0.0, 6.283185307179586, error, &history));
    }
    kernel::KernelError fuse_error;
    kernel::CombineHistory fused;
    const kernel::Solid tool = pieces.size() > 1 ? kernel::fuse_all(pieces, fuse_error, &fused) : pieces.front();
    kernel::KernelError error;
    kernel::CombineHistory cut;
    benchmark::DoNotOptimize(kernel::combine(block, tool, kernel::combine_cut, error, &cut));
  }
}
BENCHMARK(BM_HoleKernelBare)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_FeatureHoleCommand", "BM_HoleKernelBare", "part");

}  // namespace
