// feature.pattern through the in-process command path (arguments, the copies moved with their
// history, fused into one tool, the new body named and recorded) beside the bare Open CASCADE
// copies fused in one boolean, at 6, 20 and 100 instances of an overlapping cube; and a grid of
// pins patterned twice and cut from a plate (a row as a body of its own, then the rows as one cut)
// beside one feature.hole drilling the same 25, 100 and 400 points.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Fuse.hxx>
#include <TopTools_ListOfShape.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

#include <cmath>
#include <string>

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
    TopTools_ListOfShape arguments;
    TopTools_ListOfShape tools;
    for (std::int64_t k = 1; k < state.range(0); ++k) {
      gp_Trsf step;
      step.SetTranslation(gp_Vec(static_cast<double>(k) * kPatternStep, 0, 0));
      BRepBuilderAPI_Transform copy(cube, step, Standard_True);
      (k == 1 ? arguments : tools).Append(copy.Shape());
    }
    TopoDS_Shape tool = arguments.First();
    if (!tools.IsEmpty()) {
      BRepAlgoAPI_Fuse fuse;
      fuse.SetArguments(arguments);
      fuse.SetTools(tools);
      fuse.Build();
      tool = fuse.Shape();
    }
    benchmark::DoNotOptimize(tool);
  }
}
BENCHMARK(BM_TransformAndFuseBare)->Arg(6)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_FeaturePatternCommand", "BM_TransformAndFuseBare", "part");

// ---- A grid of holes: two patterns of a pin beside one hole of many points --------------------

constexpr double kGridPitch = 6.0;
constexpr double kGridPlateHeight = 10.0;

int grid_side(const benchmark::State& state) {
  return static_cast<int>(std::lround(std::sqrt(static_cast<double>(state.range(0)))));
}

// A plate (bd:1) wide enough for a side x side grid of holes at (2 + i, 2 + j) pitches from its
// corner, and a pin through it at (1, 1) pitches (bd:2).
void plate_and_pin(CommandPath& path, int side) {
  const double width = kGridPitch * (side + 3);
  path.run("body.box", {{"width", width}, {"depth", width}, {"height", kGridPlateHeight}});
  path.run("body.cylinder", {{"radius", 1},
                             {"height", kGridPlateHeight + 2},
                             {"origin", {{"x", kGridPitch}, {"y", kGridPitch}, {"z", -1}}}});
}

// The copies of the pin along X make a row of `side` pins (bd:3), whose copies along Y are cut
// from the plate: the pattern's copies, never its operand, make the tool.
void BM_PatternOfPinsCutFromAPlate(benchmark::State& state) {
  const int side = grid_side(state);
  CommandPath path;
  for (auto _ : state) {
    state.PauseTiming();
    path.fresh_document();
    plate_and_pin(path, side);
    state.ResumeTiming();
    const kelvo::bus::Outcome row =
        path.run("feature.pattern", {{"body", "bd:2"}, {"type", "rectangular"}, {"count", side + 1},
                                     {"direction", {{"x", 1}, {"y", 0}, {"z", 0}}}, {"spacing", kGridPitch}});
    const kelvo::bus::Outcome cut =
        path.run("feature.pattern", {{"body", "bd:3"}, {"type", "rectangular"}, {"count", side + 1},
                                     {"direction", {{"x", 0}, {"y", 1}, {"z", 0}}}, {"spacing", kGridPitch},
                                     {"operation", "cut"}, {"targets", {"bd:1"}}});
    if (!row.ok || !cut.ok) state.SkipWithError((row.ok ? cut : row).error.message.c_str());
  }
  kelvo::bench::declare_size(state, state.range(0));
}
BENCHMARK(BM_PatternOfPinsCutFromAPlate)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_HoleOfTheSamePoints(benchmark::State& state) {
  const int side = grid_side(state);
  CommandPath path;
  json points = json::array();
  for (int i = 0; i < side * side; ++i) points.push_back("cu:1." + std::to_string(i));
  const json hole = {{"points", points}, {"diameter", 2}, {"depth", -(kGridPlateHeight + 2)}, {"tipAngle", 118},
                     {"targets", {"bd:1"}}};
  for (auto _ : state) {
    state.PauseTiming();
    path.fresh_document();
    plate_and_pin(path, side);
    path.run("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", kGridPlateHeight}});
    path.run("sketch.new", {{"constructionPlane", "pl:1"}});
    json curves = json::array();
    for (int j = 0; j < side; ++j) {
      for (int i = 0; i < side; ++i) {
        curves.push_back({{"type", "point"},
                          {"start", {{"x", kGridPitch * (2 + i)}, {"y", kGridPitch * (2 + j)}}}});
      }
    }
    path.run("sketch.draw", {{"sketchId", "sk:1"}, {"curves", curves}});
    state.ResumeTiming();
    const kelvo::bus::Outcome drilled = path.run("feature.hole", hole);
    if (!drilled.ok) state.SkipWithError(drilled.error.message.c_str());
  }
  kelvo::bench::declare_size(state, state.range(0));
}
BENCHMARK(BM_HoleOfTheSamePoints)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_PatternOfPinsCutFromAPlate", "BM_HoleOfTheSamePoints", "part");

}  // namespace
