// A modelled thread on many walls beside each of its walls threaded alone, through the command:
// M8 x 1.25 tapped holes (a 6.8 mm drill) through a 20 x 20 block as long as its row, n of them in
// a row 10 mm apart (the grooves of neighbours 2 mm from each other) or 30 mm apart, threaded in
// one call of feature.thread beside n calls of one wall each on the same drilled block, which
// take out the same volume (the counter `grooves`, mm^3, on both sides). And a thread refused
// beside the same thread cut, in the kernel: a 10 mm deep hole whose groove breaks out of the
// block's side, 0.4 mm of wall left beside it, refused from the plain cylinders about its wall
// before any groove is built, beside the hole 0.1 mm further in, whose groove the body holds
// nearly whole, cut at its first. And the last of nine walls in a row threaded one call after
// another, on the body holding the eight threads before it, beside the same wall threaded on the
// drilled block alone.
#include <benchmark/benchmark.h>

#include <BRepAdaptor_Surface.hxx>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "kernel/mass_properties.hpp"
#include "kernel/thread.hpp"
#include "shape/shape_impl.hpp"
#include "thread/thread_groove.hpp"

namespace {

namespace kernel = kelvo::kernel;
using kelvo::json;
using kelvo::bench::CommandPath;

std::vector<std::uint64_t> walls_of(const kernel::Solid& block) {
  std::vector<std::uint64_t> walls;
  for (std::uint64_t f = 0; f < block.shape.face_count(); ++f) {
    kernel::KernelError error;
    if (kernel::face_at(block.shape, f, error).surface == "cylinder") walls.push_back(f);
  }
  return walls;
}

// `count` holes of 6.8 mm through a 20 mm high block, `apart` mm from each other along X and 10 mm
// from the block's ends and sides.
const kernel::Solid& drilled_row(int count, int apart) {
  static std::map<std::pair<int, int>, kernel::Solid> blocks;
  auto [at, fresh] = blocks.try_emplace({count, apart});
  if (fresh) {
    BRep_Builder builder;
    TopoDS_Compound drills;
    builder.MakeCompound(drills);
    for (int k = 0; k < count; ++k) {
      builder.Add(drills,
                  BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10 + apart * k, 10, -1), gp_Dir(0, 0, 1)), 3.4, 22).Shape());
    }
    const double length = 20.0 + apart * (count - 1);
    at->second = kernel::wrap_shape(BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(length, 20, 20).Shape(), drills).Shape());
  }
  return at->second;
}

// The block as the document's only body, fresh: its walls' face ids.
std::vector<std::string> fresh_block(CommandPath& path, const kernel::Solid& block) {
  path.fresh_document();
  path.add_body(block);
  std::vector<std::string> ids;
  for (const std::uint64_t wall : walls_of(block)) ids.push_back("fc:1." + std::to_string(wall));
  return ids;
}

// Threads the walls in one call; the volume the grooves took, or none when it was refused.
std::optional<double> thread_walls(benchmark::State& state, CommandPath& path, const kernel::Solid& block,
                                   const json& walls) {
  const kelvo::bus::Outcome outcome = path.run("feature.thread", {{"faces", walls}, {"pitch", 1.25}, {"modeled", true}});
  if (!outcome.ok) {
    state.SkipWithError(outcome.error.message.c_str());
    return std::nullopt;
  }
  state.PauseTiming();
  kernel::KernelError error;
  const kelvo::doc::Body& body = *path.session.documents[0].document->find(kelvo::doc::BodyNumber{1});
  const double taken = kernel::volume_removed(block.shape, body.brep_solid().shape, error);
  state.ResumeTiming();
  return taken;
}

void BM_ThreadWallsInOneCall(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const kernel::Solid& block = drilled_row(count, static_cast<int>(state.range(1)));
  CommandPath path;
  double grooves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<std::string> walls = fresh_block(path, block);
    state.ResumeTiming();
    const std::optional<double> taken = thread_walls(state, path, block, walls);
    if (!taken) break;
    grooves += *taken;
  }
  state.counters["grooves"] = benchmark::Counter(grooves, benchmark::Counter::kAvgIterations);
  kelvo::bench::declare_size(state, count);
}

void BM_ThreadWallsOneByOne(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const kernel::Solid& block = drilled_row(count, static_cast<int>(state.range(1)));
  CommandPath path;
  double grooves = 0;
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      state.PauseTiming();
      const std::vector<std::string> walls = fresh_block(path, block);
      state.ResumeTiming();
      const std::optional<double> taken = thread_walls(state, path, block, json::array({walls[i]}));
      if (!taken) return;
      grooves += *taken;
    }
  }
  state.counters["grooves"] = benchmark::Counter(grooves, benchmark::Counter::kAvgIterations);
  kelvo::bench::declare_size(state, count);
}

void walls_and_layouts(benchmark::internal::Benchmark* runs) {
  runs->ArgNames({"walls", "apart"});
  for (const int apart : {10, 30}) {
    for (const int walls : {1, 3, 9}) runs->Args({walls, apart});
  }
  runs->Unit(benchmark::kMillisecond);
}

// The face of `solid` that is the whole wall of the hole drilled at `x`: uncut, it stands alone on its
// cylinder.
std::uint64_t wall_at(const kernel::Solid& solid, double x) {
  const auto& faces = solid.shape.impl()->faces;
  for (std::uint64_t f = 0; f < faces.size(); ++f) {
    const BRepAdaptor_Surface surface(faces[f], Standard_False);
    if (surface.GetType() == GeomAbs_Cylinder && std::abs(surface.Cylinder().Location().X() - x) < 1e-6) return f;
  }
  return faces.size();
}

const kernel::Solid& body_of(CommandPath& path) {
  return path.session.documents[0].document->find(kelvo::doc::BodyNumber{1})->brep_solid();
}

constexpr int kRowWalls = 9;
constexpr double kLastWallX = 10.0 + 10.0 * (kRowWalls - 1);

// The row of nine 10 mm apart with its first eight walls threaded one call after another, as a user
// threads them, made once: every later call meets the grooves of those before.
const kernel::Solid& row_threaded_but_the_last() {
  static const kernel::Solid threaded = [] {
    CommandPath path;
    fresh_block(path, drilled_row(kRowWalls, 10));
    for (int k = 0; k + 1 < kRowWalls; ++k) {
      const std::uint64_t wall = wall_at(body_of(path), 10.0 + 10.0 * k);
      path.run("feature.thread",
               {{"faces", json::array({"fc:1." + std::to_string(wall)})}, {"pitch", 1.25}, {"modeled", true}});
    }
    return body_of(path);
  }();
  return threaded;
}

// The last wall of the row threaded in one call on `block`, which the document holds afresh each time.
void thread_the_last_wall(benchmark::State& state, const kernel::Solid& block) {
  CommandPath path;
  const json wall = json::array({"fc:1." + std::to_string(wall_at(block, kLastWallX))});
  double grooves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    path.fresh_document();
    path.add_body(block);
    state.ResumeTiming();
    const std::optional<double> taken = thread_walls(state, path, block, wall);
    if (!taken) break;
    grooves += *taken;
  }
  state.counters["grooves"] = benchmark::Counter(grooves, benchmark::Counter::kAvgIterations);
}

void BM_ThreadLastWallOnTheDrilledRow(benchmark::State& state) {
  thread_the_last_wall(state, drilled_row(kRowWalls, 10));
}
void BM_ThreadLastWallBesideEightThreaded(benchmark::State& state) {
  thread_the_last_wall(state, row_threaded_but_the_last());
}

BENCHMARK(BM_ThreadLastWallOnTheDrilledRow)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ThreadLastWallBesideEightThreaded", "BM_ThreadLastWallOnTheDrilledRow", "same");
BENCHMARK(BM_ThreadLastWallBesideEightThreaded)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ThreadWallsOneByOne)->Apply(walls_and_layouts);
KELVO_BENCH_PAIR("BM_ThreadWallsInOneCall", "BM_ThreadWallsOneByOne", "same");
BENCHMARK(BM_ThreadWallsInOneCall)->Apply(walls_and_layouts);

constexpr double kPitch = 1.0, kDrill = 5.0;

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

// A 20 x 20 x 10 block drilled through `side` from its front.
kernel::Solid near_the_side(double side) {
  return kernel::wrap_shape(
      BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(20, 20, 10).Shape(),
                      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, side, -1), gp_Dir(0, 0, 1)), kDrill / 2, 12).Shape())
          .Shape());
}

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
