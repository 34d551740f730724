// feature.pattern through the in-process command path (arguments, the copies moved with their
// history, fused one at a time, the new body named and recorded) beside the bare Open CASCADE
// copies and fuses of the same cube, at 6, 20 and 100 instances.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

#include "bench_pairs.hpp"
#include "command_path.hpp"

namespace {

using kelvo::json;
using kelvo::bench::CommandPath;

// Each copy overlaps the one before it by 2 mm, so every fuse merges material.
constexpr double kPatternStep = 8;

void BM_FeaturePatternCommand(benchmark::State& state) {
  CommandPath path;
  path.run("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  const json args = {{"body", "bd:1"}, {"type", "rectangular"}, {"count", state.range(0)},
                     {"direction", {{"x", 1}, {"y", 0}, {"z", 0}}}, {"spacing", kPatternStep}};
  for (auto _ : state) {
    const kelvo::bus::Outcome outcome = path.run("feature.pattern", args);
    if (!outcome.ok) state.SkipWithError(outcome.error.message.c_str());
    state.PauseTiming();
    path.run("doc.undo", json::object());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FeaturePatternCommand)->Arg(6)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_TransformAndFuseBare(benchmark::State& state) {
  const TopoDS_Shape cube = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
  for (auto _ : state) {
    TopoDS_Shape tool;
    for (std::int64_t k = 1; k < state.range(0); ++k) {
      gp_Trsf step;
      step.SetTranslation(gp_Vec(static_cast<double>(k) * kPatternStep, 0, 0));
      BRepBuilderAPI_Transform copy(cube, step, Standard_True);
      if (tool.IsNull()) {
        tool = copy.Shape();
        continue;
      }
      BRepAlgoAPI_Fuse fuse(tool, copy.Shape());
      tool = fuse.Shape();
    }
    benchmark::DoNotOptimize(tool);
  }
}
BENCHMARK(BM_TransformAndFuseBare)->Arg(6)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_FeaturePatternCommand", "BM_TransformAndFuseBare", "part");

}  // namespace
