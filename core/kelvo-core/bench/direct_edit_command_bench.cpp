// The direct edits through the in-process command path (argument defaults, the schema check, the
// all-or-nothing guard, resolving the ids, the kernel, naming and the undo step) beside the bare
// Open CASCADE builder each wraps, on a 100 x 100 x 10 plate drilled with 27 holes of radius 3:
// both rims of every hole rounded by 1 mm or chamfered by 0.5 mm, the top pulled up 2 mm, and the
// 27 hole walls removed. Last, a fillet of 100 rims of which one cannot take its radius: the search
// that names that rim, beside one bare attempt.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Defeaturing.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepOffset_MakeOffset.hxx>

#include <memory>
#include <string>
#include <vector>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "drilled_plate.hpp"
#include "kernel/kernel.hpp"
#include "kernel/solid.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace doc = kelvo::doc;
namespace kernel = kelvo::kernel;
using kelvo::json;
using kelvo::bench::CommandPath;

// The plate, with the positions of its rims, its hole walls and its top.
struct Plate {
  kernel::Solid solid;
  std::vector<std::uint64_t> rims;
  std::vector<std::uint64_t> walls;
  std::uint64_t top = 0;
};

Plate drilled(int holes) {
  const kelvo::bench::HoleGrid grid{.count = holes, .per_row = 9, .radius = 3.0, .first_x = 10.0, .first_y = 10.0};
  Plate plate{kernel::wrap_shape(kelvo::bench::drilled_plate_shape(100.0, 10.0 * (holes / 9 + 2), 10.0, grid)), {}, {}, 0};
  for (std::uint64_t e = 0; e < plate.solid.shape.edge_count(); ++e) {
    kernel::KernelError error;
    if (kernel::measure_edge(plate.solid.shape, e, error).curve == "circle") plate.rims.push_back(e);
  }
  for (std::uint64_t f = 0; f < plate.solid.shape.face_count(); ++f) {
    kernel::KernelError error;
    const kernel::Face face = kernel::face_at(plate.solid.shape, f, error);
    if (face.surface == "cylinder") plate.walls.push_back(f);
    if (face.surface == "plane" && face.normal.z > 0.5) plate.top = f;
  }
  return plate;
}

const Plate& plate27() {
  static const Plate made = drilled(27);
  return made;
}

json ids(const char* prefix, const std::vector<std::uint64_t>& positions) {
  json list = json::array();
  for (std::uint64_t p : positions) list.push_back(prefix + std::to_string(p));
  return list;
}

json rim_items(const Plate& plate, const char* size_name, double size) {
  json items = json::array();
  for (std::uint64_t e : plate.rims) items.push_back({{"edge", "eg:1." + std::to_string(e)}, {size_name, size}});
  return items;
}

void BM_BareFillet(benchmark::State& state) {
  const kernel::Shape::Impl& body = *plate27().solid.shape.impl();
  for (auto _ : state) {
    BRepFilletAPI_MakeFillet fillet(body.shape, ChFi3d_Rational);
    for (std::uint64_t e : plate27().rims) fillet.Add(1.0, body.edges[e]);
    fillet.Build();
    if (!fillet.IsDone()) state.SkipWithError("fillet not done");
    benchmark::DoNotOptimize(fillet.Shape());
  }
}
void BM_FilletCommand(benchmark::State& state) {
  CommandPath::run_on_bodies(state, {&plate27().solid}, "feature.fillet", {{"edges", rim_items(plate27(), "radius", 1.0)}});
}

void BM_BareChamfer(benchmark::State& state) {
  const kernel::Shape::Impl& body = *plate27().solid.shape.impl();
  for (auto _ : state) {
    BRepFilletAPI_MakeChamfer chamfer(body.shape);
    for (std::uint64_t e : plate27().rims) chamfer.Add(0.5, body.edges[e]);
    chamfer.Build();
    if (!chamfer.IsDone()) state.SkipWithError("chamfer not done");
    benchmark::DoNotOptimize(chamfer.Shape());
  }
}
void BM_ChamferCommand(benchmark::State& state) {
  CommandPath::run_on_bodies(state, {&plate27().solid}, "feature.chamfer", {{"edges", rim_items(plate27(), "distance", 0.5)}});
}

void BM_BarePressPull(benchmark::State& state) {
  const kernel::Shape::Impl& body = *plate27().solid.shape.impl();
  for (auto _ : state) {
    BRepOffset_MakeOffset offset;
    offset.Initialize(body.shape, 0.0, 1e-6, BRepOffset_Skin, Standard_True, Standard_False, GeomAbs_Intersection,
                      Standard_False, Standard_False);
    offset.SetOffsetOnFace(body.faces[plate27().top], 2.0);
    offset.MakeOffsetShape();
    if (!offset.IsDone()) state.SkipWithError("offset not done");
    benchmark::DoNotOptimize(offset.Shape());
  }
}
void BM_PressPullCommand(benchmark::State& state) {
  CommandPath::run_on_bodies(state, {&plate27().solid}, "feature.press_pull", {{"faces", ids("fc:1.", {plate27().top})}, {"distance", 2.0}});
}

void BM_BareDeleteFace(benchmark::State& state) {
  const kernel::Shape::Impl& body = *plate27().solid.shape.impl();
  for (auto _ : state) {
    BRepAlgoAPI_Defeaturing defeaturing;
    defeaturing.SetShape(body.shape);
    for (std::uint64_t f : plate27().walls) defeaturing.AddFaceToRemove(body.faces[f]);
    defeaturing.SetRunParallel(Standard_False);
    defeaturing.SetToFillHistory(Standard_True);
    defeaturing.Build();
    if (!defeaturing.IsDone()) state.SkipWithError("defeaturing not done");
    benchmark::DoNotOptimize(defeaturing.Shape());
  }
}
void BM_DeleteFaceCommand(benchmark::State& state) {
  CommandPath::run_on_bodies(state, {&plate27().solid}, "feature.delete_face", {{"faces", ids("fc:1.", plate27().walls)}});
}

// 50 holes, 100 rims: every rim rounded by 0.5 mm but the 61st by 12 mm, more than the 10 mm wall
// and the wall below it can take.
const Plate& plate50() {
  static const Plate made = drilled(50);
  return made;
}
json failing_items() {
  json items = rim_items(plate50(), "radius", 0.5);
  items[60]["radius"] = 12.0;
  return items;
}
void BM_BareFailingFillet(benchmark::State& state) {
  const kernel::Shape::Impl& body = *plate50().solid.shape.impl();
  const json items = failing_items();
  for (auto _ : state) {
    BRepFilletAPI_MakeFillet fillet(body.shape, ChFi3d_Rational);
    for (std::size_t i = 0; i < plate50().rims.size(); ++i) {
      fillet.Add(items[i]["radius"].get<double>(), body.edges[plate50().rims[i]]);
    }
    fillet.Build();
    benchmark::DoNotOptimize(fillet.IsDone());
  }
  state.counters["edges"] = static_cast<double>(plate50().rims.size());
}
void BM_FailingFilletCommand(benchmark::State& state) {
  CommandPath path;
  path.add_body(plate50().solid);
  const json args = {{"edges", failing_items()}};
  for (auto _ : state) {
    const kelvo::bus::Outcome outcome = path.run("feature.fillet", args);
    if (outcome.ok || outcome.error.messageArgs.value("blamed", "") != "yes") {
      state.SkipWithError(("the fillet was not refused against one rim: " + outcome.error.message).c_str());
      break;
    }
    benchmark::DoNotOptimize(outcome);
  }
  state.counters["edges"] = static_cast<double>(plate50().rims.size());
}

// Each pair runs long enough for ten or more iterations, so that a ratio is not one sample against
// another; face removal takes over a second a run and is held to five.
constexpr double stable_seconds = 3.0;
BENCHMARK(BM_BareFillet)->Unit(benchmark::kMillisecond)->MinTime(stable_seconds);
KELVO_BENCH_PAIR("BM_FilletCommand", "BM_BareFillet", "part");
BENCHMARK(BM_FilletCommand)->Unit(benchmark::kMillisecond)->MinTime(stable_seconds);
BENCHMARK(BM_BareChamfer)->Unit(benchmark::kMillisecond)->MinTime(stable_seconds);
KELVO_BENCH_PAIR("BM_ChamferCommand", "BM_BareChamfer", "part");
BENCHMARK(BM_ChamferCommand)->Unit(benchmark::kMillisecond)->MinTime(stable_seconds);
BENCHMARK(BM_BarePressPull)->Unit(benchmark::kMillisecond)->MinTime(stable_seconds);
KELVO_BENCH_PAIR("BM_PressPullCommand", "BM_BarePressPull", "part");
BENCHMARK(BM_PressPullCommand)->Unit(benchmark::kMillisecond)->MinTime(stable_seconds);
BENCHMARK(BM_BareDeleteFace)->Unit(benchmark::kMillisecond)->Iterations(5);
KELVO_BENCH_PAIR("BM_DeleteFaceCommand", "BM_BareDeleteFace", "part");
BENCHMARK(BM_DeleteFaceCommand)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareFailingFillet)->Unit(benchmark::kMillisecond)->MinTime(stable_seconds);
KELVO_BENCH_PAIR("BM_FailingFilletCommand", "BM_BareFailingFillet", "part");
BENCHMARK(BM_FailingFilletCommand)->Unit(benchmark::kMillisecond)->MinTime(stable_seconds);

}  // namespace
