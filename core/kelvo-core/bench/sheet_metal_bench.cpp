// The flat pattern of a 20-bend staircase strip beside the chain of bare fuses its blank costs: one
// fuse per flat face, the 20 bend bands first and then the 21 walls, as the development runs them.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <gp_Pln.hxx>

#include <vector>

#include "bench_pairs.hpp"
#include "kernel/flat_pattern.hpp"
#include "sheet_strips.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;

constexpr int kBends = 20;
constexpr double kFlat = 10.0;
constexpr double kWidth = 20.0;
constexpr double kInside = 1.0;
constexpr double kStock = 2.0;
constexpr double kK = 0.44;

const kernel::Solid& staircase() {
  static const kernel::Solid part = [] {
    std::vector<double> flats(kBends + 1, kFlat);
    std::vector<int> turns;
    for (int b = 0; b < kBends; ++b) turns.push_back(b % 2 == 0 ? 1 : -1);
    return kernel::wrap_shape(kernel::test::strip_prism(flats, turns, kInside, kStock, kWidth));
  }();
  return part;
}

// The blank's flat faces as the development lays them: bands, then walls, end to end along x.
const std::vector<TopoDS_Shape>& flat_faces() {
  static const std::vector<TopoDS_Shape> faces = [] {
    const double band = kernel::test::right_angle_allowance(kK, kInside, kStock);
    const gp_Pln layout;
    std::vector<TopoDS_Shape> made;
    for (int b = 0; b < kBends; ++b) {
      const double from = (b + 1) * kFlat + b * band;
      made.push_back(BRepBuilderAPI_MakeFace(layout, from, from + band, 0, kWidth).Face());
    }
    for (int w = 0; w <= kBends; ++w) {
      const double from = w * (kFlat + band);
      made.push_back(BRepBuilderAPI_MakeFace(layout, from, from + kFlat, 0, kWidth).Face());
    }
    return made;
  }();
  return faces;
}

TopoDS_Shape bare_fuse_chain() {
  const std::vector<TopoDS_Shape>& faces = flat_faces();
  TopoDS_Shape running = faces.front();
  for (std::size_t i = 1; i < faces.size(); ++i) {
    BRepAlgoAPI_Fuse fuse;
    TopTools_ListOfShape arguments, tools;
    arguments.Append(running);
    tools.Append(faces[i]);
    fuse.SetArguments(arguments);
    fuse.SetTools(tools);
    fuse.SetNonDestructive(Standard_True);
    fuse.Build();
    running = fuse.Shape();
  }
  return running;
}

void BM_BareFuseChain(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bare_fuse_chain());
}
BENCHMARK(BM_BareFuseChain)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_FlatPattern", "BM_BareFuseChain", "part");

// The chain and the merge of its coplanar pieces: every Open CASCADE step the blank needs.
void BM_BareFuseChainAndMerge(benchmark::State& state) {
  for (auto _ : state) {
    ShapeUpgrade_UnifySameDomain unifier(bare_fuse_chain(), Standard_True, Standard_True, Standard_False);
    unifier.Build();
    benchmark::DoNotOptimize(unifier.Shape());
  }
}
BENCHMARK(BM_BareFuseChainAndMerge)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_FlatPattern", "BM_BareFuseChainAndMerge", "part");

void BM_FlatPattern(benchmark::State& state) {
  const kernel::Solid& part = staircase();
  for (auto _ : state) {
    kernel::KernelError error;
    const kernel::FlatPattern pattern = kernel::flat_pattern(part, kK, kStock, error);
    if (error.reports_failure() || pattern.pieces != 1) state.SkipWithError("no one-piece blank");
    benchmark::DoNotOptimize(pattern);
  }
}
BENCHMARK(BM_FlatPattern)->Unit(benchmark::kMillisecond);

}  // namespace
