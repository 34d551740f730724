// feature.rib through the in-process command path (the schema check, the chain walk, the band, the
// two stop searches, the build, naming and the join) beside every kernel call it makes, bare, on
// the same spine, reach and slab; and the kernel's rib alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "kelvo/curve_geometry.hpp"
#include "kernel/combine.hpp"
#include "kernel/region_spans.hpp"
#include "kernel/rib.hpp"

namespace {

namespace kernel = kelvo::kernel;
using kelvo::json;
using kelvo::bench::CommandPath;

json rib_bench_point(double x, double y) { return {{"x", x}, {"y", y}}; }
json rib_bench_line(double x1, double y1, double x2, double y2) {
  return {{"type", "line"}, {"start", rib_bench_point(x1, y1)}, {"end", rib_bench_point(x2, y2)}};
}

// A 2 mm slab under an L drawn 6 mm above it: the rib grows down 4 mm and joins the slab.
void draw_slab_and_spine(CommandPath& path) {
  path.run("sketch.new", {{"plane", "XY"}});
  path.run("sketch.draw", {{"sketchId", "sk:1"},
                           {"curves", {{{"type", "rectangle"},
                                        {"start", rib_bench_point(0, 0)},
                                        {"end", rib_bench_point(40, 20)}}}}});
  path.run("feature.extrude", {{"profiles", {"pr:1.0"}},
                               {"extent", {{"end", {{"type", "distance"}, {"distance", 2}}}}}});
  path.run("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 6}});
  path.run("sketch.new", {{"constructionPlane", "pl:1"}});
  path.run("sketch.draw",
           {{"sketchId", "sk:2"}, {"curves", {rib_bench_line(10, 10, 30, 10), rib_bench_line(30, 10, 30, 16)}}});
}

const json rib_bench_args = {{"spine", {"cu:2.1", "cu:2.0"}}, {"thickness", 2}};

// Each call is undone, untimed, so that every rib stands on the same bare slab.
void BM_FeatureRibCommand(benchmark::State& state) {
  CommandPath path;
  draw_slab_and_spine(path);
  for (auto _ : state) {
    const kelvo::bus::Outcome outcome = path.run("feature.rib", rib_bench_args);
    if (!outcome.ok) state.SkipWithError(outcome.error.message.c_str());
    state.PauseTiming();
    path.run("doc.undo", json::object());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FeatureRibCommand)->Unit(benchmark::kMillisecond);

kelvo::CurveGeometry rib_bench_curve(double x1, double y1, double x2, double y2) {
  kelvo::CurveGeometry line;
  line.kind = kelvo::CurveGeometryKind::line;
  line.start = {x1, y1};
  line.end = {x2, y2};
  return line;
}


// Every kernel call the handler makes on this input, bare: the band, the one sweep that finds the
// slab below (above it nothing reaches the plane), the rib and the fuse. What the command adds
// beyond this is its own bookkeeping.
void BM_RibKernelSequenceBare(benchmark::State& state) {
  CommandPath path;
  draw_slab_and_spine(path);
  const kernel::Solid& slab = path.session.documents[0].document->find(kelvo::doc::BodyNumber{1})->brep_solid();
  const kelvo::PlaneFrame plane{{0, 0, 6}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const std::vector<kelvo::CurveGeometry> run{rib_bench_curve(10, 10, 30, 10), rib_bench_curve(30, 10, 30, 16)};
  for (auto _ : state) {
    kernel::KernelError error;
    const kernel::Region band = kernel::rib_region(plane, run, -1, 1, error);
    benchmark::DoNotOptimize(kernel::region_spans_in_body(band, 0, -6.006, slab.shape, error));
    kernel::NamingHistory history;
    const kernel::Solid rib = kernel::make_rib_with_history(plane, run, -1, 1, -4.01, 0, error, &history);
    kernel::CombineHistory joined;
    benchmark::DoNotOptimize(kernel::combine(slab, rib, kernel::combine_fuse, error, &joined));
  }
}
BENCHMARK(BM_RibKernelSequenceBare)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_FeatureRibCommand", "BM_RibKernelSequenceBare", "part");

// The kernel's rib alone, one step of the sequence above: not the command's pair, which joins it
// to the slab after two searches.
void BM_RibWithHistoryBare(benchmark::State& state) {
  const kelvo::PlaneFrame plane{{0, 0, 6}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const std::vector<kelvo::CurveGeometry> spine{rib_bench_curve(10, 10, 30, 10), rib_bench_curve(30, 10, 30, 16)};
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::NamingHistory history;
    benchmark::DoNotOptimize(kernel::make_rib_with_history(plane, spine, -1, 1, -4.01, 0, error, &history));
  }
}
BENCHMARK(BM_RibWithHistoryBare)->Unit(benchmark::kMillisecond);

}  // namespace
