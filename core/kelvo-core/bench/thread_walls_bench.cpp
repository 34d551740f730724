// A modelled thread on many walls beside each of its walls threaded alone: M6 x 1 tapped holes (a
// 5 mm drill) through a 15 mm block, three to a row 30 mm apart and the rows 20 mm apart, n of
// them in one call beside n calls of one wall each on the same block, which take out the same
// volume and need the same constructions. And a thread refused beside the same thread cut: a
// 10 mm deep hole whose groove breaks out of the block's side, 0.4 mm of wall left beside it,
// refused from the plain cylinders about its wall before any groove is built, beside the hole
// 0.1 mm further in, whose groove the body holds nearly whole, cut at its first.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include <map>
#include <vector>

#include "bench_pairs.hpp"
#include "kernel/thread.hpp"
#include "shape/shape_impl.hpp"
#include "thread/thread_groove.hpp"

namespace {

namespace kernel = kelvo::kernel;

constexpr double kPitch = 1.0, kDrill = 5.0, kDepth = 15.0;

const kernel::Solid& tapped_block(int count) {
  static std::map<int, kernel::Solid> blocks;
  auto [at, fresh] = blocks.try_emplace(count);
  if (fresh) {
    BRep_Builder builder;
    TopoDS_Compound drills;
    builder.MakeCompound(drills);
    for (int k = 0; k < count; ++k) {
      builder.Add(drills, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10 + 30 * (k % 3), 10 + 20 * (k / 3), -1), gp_Dir(0, 0, 1)),
                                                   kDrill / 2, kDepth + 2)
                              .Shape());
    }
    const int rows = (count + 2) / 3;
    at->second = kernel::wrap_shape(BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(80, 20 * rows, kDepth).Shape(), drills).Shape());
  }
  return at->second;
}

// A 20 x 20 x 10 block drilled through `side` from its front.
kernel::Solid near_the_side(double side) {
  return kernel::wrap_shape(
      BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(20, 20, 10).Shape(),
                      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, side, -1), gp_Dir(0, 0, 1)), kDrill / 2, 12).Shape())
          .Shape());
}

std::vector<std::uint64_t> walls_of(const kernel::Solid& block) {
  std::vector<std::uint64_t> walls;
  for (std::uint64_t f = 0; f < block.shape.face_count(); ++f) {
    kernel::KernelError error;
    if (kernel::face_at(block.shape, f, error).surface == "cylinder") walls.push_back(f);
  }
  return walls;
}

// Whether the thread came back cut, or refused, as `cut` says it should; the run fails otherwise.
bool thread_once(benchmark::State& state, const kernel::Solid& block, const std::vector<std::uint64_t>& walls,
                 bool cut, int& constructions) {
  kernel::KernelError error;
  kernel::CombineHistory history;
  int made = 0;
  const kernel::Solid result = kernel::thread_counting(block.shape, walls, {kPitch, true, 0}, error, &history, made);
  constructions += made;
  benchmark::DoNotOptimize(history);
  if (result.empty() == cut) {
    state.SkipWithError(cut ? error.message.c_str() : "a thread meant to be refused was cut");
    return false;
  }
  return true;
}

void BM_ThreadWallsInOneCall(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const kernel::Solid& block = tapped_block(count);
  const std::vector<std::uint64_t> walls = walls_of(block);
  int constructions = 0;
  for (auto _ : state) {
    if (!thread_once(state, block, walls, true, constructions)) break;
  }
  state.counters["constructions"] = benchmark::Counter(constructions, benchmark::Counter::kAvgIterations);
  kelvo::bench::declare_size(state, count);
}

void BM_ThreadWallsOneByOne(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const kernel::Solid& block = tapped_block(count);
  const std::vector<std::uint64_t> walls = walls_of(block);
  int constructions = 0;
  for (auto _ : state) {
    bool cut = true;
    for (int i = 0; cut && i < count; ++i) cut = thread_once(state, block, {walls[i]}, true, constructions);
    if (!cut) break;
  }
  state.counters["constructions"] = benchmark::Counter(constructions, benchmark::Counter::kAvgIterations);
  kelvo::bench::declare_size(state, count);
}

BENCHMARK(BM_ThreadWallsOneByOne)->Arg(1)->Arg(3)->Arg(9)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ThreadWallsInOneCall", "BM_ThreadWallsOneByOne", "same");
BENCHMARK(BM_ThreadWallsInOneCall)->Arg(1)->Arg(3)->Arg(9)->Unit(benchmark::kMillisecond);

void thread_near_the_side(benchmark::State& state, double side, bool cut) {
  const kernel::Solid block = near_the_side(side);
  const std::vector<std::uint64_t> walls = walls_of(block);
  int constructions = 0;
  for (auto _ : state) {
    if (!thread_once(state, block, walls, cut, constructions)) break;
  }
  state.counters["constructions"] = benchmark::Counter(constructions, benchmark::Counter::kAvgIterations);
}

void BM_ThreadCutNearTheSide(benchmark::State& state) { thread_near_the_side(state, 3.0, true); }
void BM_ThreadRefusedNearTheSide(benchmark::State& state) { thread_near_the_side(state, 2.9, false); }

BENCHMARK(BM_ThreadCutNearTheSide)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ThreadRefusedNearTheSide", "BM_ThreadCutNearTheSide", "same");
BENCHMARK(BM_ThreadRefusedNearTheSide)->Unit(benchmark::kMillisecond);

}  // namespace
