// feature.draft and query.wall_thickness through the in-process command path (argument defaults,
// the schema check, resolving the ids, the kernel, naming and the undo step) beside the bare Open
// CASCADE calls they wrap, on a 720 x 150 x 5 mm plate drilled with 994 holes: 1,000 faces. The
// draft leans the plate's four outer walls 3 degrees about its bottom; the wall thickness fires the
// rays the bare whole-shape intersector is given (of every 25th face there).
#include <benchmark/benchmark.h>

#include <BRepOffsetAPI_DraftAngle.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "bare_kernel_work.hpp"
#include "bare_wall_rays.hpp"
#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "drilled_plate.hpp"
#include "kernel/draft.hpp"
#include "kernel/kernel.hpp"
#include "kernel/solid.hpp"
#include "measure/wall_rays.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;
using kelvo::json;
using kelvo::bench::CommandPath;

constexpr double kLean = 3.0;

struct Plate {
  kernel::Solid solid;
  std::vector<std::uint64_t> walls;  // the four outer walls
};

const Plate& thousand_face_plate() {
  static const Plate plate = [] {
    Plate made{kernel::wrap_shape(kelvo::bench::thousand_face_plate_shape()), {}};
    if (made.solid.shape.face_count() != 1000) throw std::logic_error("the benchmark plate lost its 1,000 faces");
    for (std::uint64_t f = 0; f < made.solid.shape.face_count(); ++f) {
      kernel::KernelError error;
      const kernel::Face face = kernel::face_at(made.solid.shape, f, error);
      if (face.surface == "plane" && std::abs(face.normal.z) < 0.5) made.walls.push_back(f);
    }
    if (made.walls.size() != 4) throw std::logic_error("the benchmark plate has no four outer walls");
    return made;
  }();
  return plate;
}

void BM_BareDraft(benchmark::State& state) {
  const kernel::Shape::Impl& body = *thousand_face_plate().solid.shape.impl();
  const gp_Dir pull(0, 0, 1);
  const gp_Pln neutral(gp_Pnt(0, 0, 0), pull);
  for (auto _ : state) {
    BRepOffsetAPI_DraftAngle taper(body.shape);
    for (std::uint64_t wall : thousand_face_plate().walls) {
      taper.Add(body.faces[wall], pull, -kLean * std::numbers::pi / 180.0, neutral, Standard_True);
    }
    taper.Build();
    if (!taper.IsDone()) state.SkipWithError("draft not done");
    benchmark::DoNotOptimize(taper.Shape());
  }
}

// The same taper with the checks, maps and history lookups a draft must add.
void BM_BareDraftChecked(benchmark::State& state) {
  const kernel::Shape::Impl& body = *thousand_face_plate().solid.shape.impl();
  std::vector<std::pair<TopoDS_Face, double>> walls;
  for (std::uint64_t wall : thousand_face_plate().walls) walls.emplace_back(body.faces[wall], -kLean * std::numbers::pi / 180.0);
  for (auto _ : state) {
    if (!kelvo::bench::bare_checked_draft(body.shape, walls)) state.SkipWithError("draft not done");
  }
}

// The kernel's draft with its history, and the analysis library's build around it: what the command
// adds above these is resolving the ids, naming and the undo step.
std::vector<kernel::DraftFace> outer_walls() {
  std::vector<kernel::DraftFace> walls;
  for (std::uint64_t wall : thousand_face_plate().walls) walls.push_back({wall, kLean});
  return walls;
}
const kelvo::PlaneFrame kGround{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

void BM_KernelDraftWithHistory(benchmark::State& state) {
  const std::vector<kernel::DraftFace> walls = outer_walls();
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::DraftHistory history;
    const kernel::Solid result = kernel::draft_with_history(thousand_face_plate().solid, walls, kGround, error, history);
    if (result.empty()) state.SkipWithError("draft refused");
    benchmark::DoNotOptimize(history);
  }
}

void BM_KernelDraftWithoutHistory(benchmark::State& state) {
  const std::vector<kernel::DraftFace> walls = outer_walls();
  for (auto _ : state) {
    kernel::KernelError error;
    const kernel::Solid result = kernel::draft_without_history(thousand_face_plate().solid, walls, kGround, error);
    if (result.empty()) state.SkipWithError("draft refused");
    benchmark::DoNotOptimize(result);
  }
}

void BM_DraftCommand(benchmark::State& state) {
  json faces = json::array();
  for (std::uint64_t wall : thousand_face_plate().walls) {
    faces.push_back({{"face", "fc:1." + std::to_string(wall)}, {"angle", kLean}});
  }
  CommandPath::run_on_bodies(state, {&thousand_face_plate().solid}, "feature.draft",
                             {{"faces", faces}, {"neutralPlane", {{"plane", "XY"}}}});
}

// The bare intersector tries every ray against every face, so it takes the rays of every 25th face;
// both sides report rays a second, the figure to compare.
void BM_BareWallRays(benchmark::State& state) {
  kelvo::bench::run_bare_wall_rays(state, *thousand_face_plate().solid.shape.impl(), 25);
}

void BM_WallThicknessCommand(benchmark::State& state) {
  CommandPath::run_on_bodies(state, {&thousand_face_plate().solid}, "query.wall_thickness", {{"bodyId", "bd:1"}});
  std::int64_t rays = 0;
  for (const TopoDS_Face& face : thousand_face_plate().solid.shape.impl()->faces) {
    rays += static_cast<std::int64_t>(kernel::wall_rays(face).size());
  }
  state.SetItemsProcessed(state.iterations() * rays);
}

BENCHMARK(BM_BareDraft)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_BareDraftChecked", "BM_BareDraft", "part");
KELVO_BENCH_PAIR("BM_KernelDraftWithoutHistory", "BM_BareDraft", "part");
KELVO_BENCH_PAIR("BM_DraftCommand", "BM_BareDraft", "part");
BENCHMARK(BM_BareDraftChecked)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_KernelDraftWithHistory", "BM_BareDraftChecked", "same");
BENCHMARK(BM_KernelDraftWithoutHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernelDraftWithHistory)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_DraftCommand", "BM_KernelDraftWithHistory", "part");
BENCHMARK(BM_DraftCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWallRays)->Unit(benchmark::kMillisecond)->Iterations(1);
KELVO_BENCH_PAIR("BM_WallThicknessCommand", "BM_BareWallRays", "part");
BENCHMARK(BM_WallThicknessCommand)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
