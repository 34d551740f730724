// The kernel's thread against the bare Open CASCADE calls it is made of, on the same boss in the
// same run: the helix and the groove swept along it, trimmed to the face and cut from the body. What
// the checks, the roles of the groove's faces, the measures, the wrapping and the naming history
// add; the constructions the thread needed are reported. And one thread on many tapped holes beside
// as many threads of one hole each.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepLib.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_CylindricalSurface.hxx>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "bench_pairs.hpp"
#include "drilled_plate.hpp"
#include "kernel/thread.hpp"
#include "shape/shape_impl.hpp"
#include "thread/thread_groove.hpp"

namespace {

namespace kernel = kelvo::kernel;

constexpr double kPi = 3.141592653589793;

struct Boss {
  double radius, length, pitch;
};
// An M6 boss 20 mm long, and an M20 x 2.5 boss 100 mm long, standing on a block.
constexpr Boss kBosses[] = {{3, 20, 1}, {10, 100, 2.5}};

const kernel::Solid& boss_body(int which) {
  static const kernel::Solid bodies[] = {
      [] {
        const Boss& b = kBosses[0];
        return kernel::wrap_shape(BRepAlgoAPI_Fuse(BRepPrimAPI_MakeBox(gp_Pnt(-10, -10, -4), 20, 20, 4).Shape(),
                                                   BRepPrimAPI_MakeCylinder(b.radius, b.length).Shape())
                                      .Shape());
      }(),
      [] {
        const Boss& b = kBosses[1];
        return kernel::wrap_shape(BRepAlgoAPI_Fuse(BRepPrimAPI_MakeBox(gp_Pnt(-20, -20, -4), 40, 40, 4).Shape(),
                                                   BRepPrimAPI_MakeCylinder(b.radius, b.length).Shape())
                                      .Shape());
      }()};
  return bodies[which];
}

std::uint64_t boss_face(int which) {
  const kernel::Solid& body = boss_body(which);
  for (std::uint64_t f = 0; f < body.shape.face_count(); ++f) {
    kernel::KernelError error;
    if (kernel::face_at(body.shape, f, error).surface == "cylinder") return f;
  }
  return 0;
}

// The first construction's groove, straight from Open CASCADE: the helix of the groove's centroid
// radius from a pitch below the boss to a pitch above it, the section normal to it, swept, closed,
// trimmed to the boss and cut.
void BM_BareThread(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const Boss& b = kBosses[which];
  const TopoDS_Shape& body = kernel::occt_shape(boss_body(which).shape);
  const kernel::ThreadForm form = kernel::thread_form(b.radius, b.pitch, 0, true);
  const gp_Ax3 frame(gp_Pnt(), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0));
  const double lead = b.pitch / (2 * kPi);
  const double turns = (2 * b.pitch + b.length) / b.pitch;
  for (auto _ : state) {
    const Handle(Geom_CylindricalSurface) helix_surface = new Geom_CylindricalSurface(frame, form.helix_radius);
    const Handle(Geom2d_TrimmedCurve) line = new Geom2d_TrimmedCurve(
        new Geom2d_Line(gp_Pnt2d(0, -b.pitch), gp_Dir2d(1, lead)), 0, std::hypot(1, lead) * 2 * kPi * turns);
    TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(line, helix_surface).Edge();
    BRepLib::BuildCurves3d(edge, 1e-5, GeomAbs_C1, 14, static_cast<int>(std::max(30.0, std::ceil(16 * turns))));
    gp_Pnt origin;
    gp_Vec du, dv;
    helix_surface->D1(0, -b.pitch, origin, du, dv);
    const gp_Vec tangent = gp_Vec(gp_Dir(du + dv * lead));
    const gp_Vec out(gp_Dir(origin.X(), origin.Y(), 0));
    const gp_Vec across = tangent.Crossed(out);
    const auto corner = [&](double radius, double half) {
      return origin.Translated(out * (radius - form.helix_radius) + across * half);
    };
    BRepOffsetAPI_MakePipeShell pipe(BRepBuilderAPI_MakeWire(edge).Wire());
    pipe.SetMode(Standard_True);
    pipe.SetTransitionMode(BRepBuilderAPI_RightCorner);
    pipe.Add(BRepBuilderAPI_MakePolygon(corner(form.root, -form.root_half_width), corner(form.root, form.root_half_width),
                                        corner(form.mouth, form.mouth_half_width),
                                        corner(form.mouth, -form.mouth_half_width), Standard_True)
                 .Wire());
    pipe.Build();
    if (!pipe.IsDone() || !pipe.MakeSolid()) state.SkipWithError("sweep failed");
    const TopoDS_Shape span = BRepPrimAPI_MakeCylinder(b.pitch + form.mouth, b.length).Shape();
    BRepAlgoAPI_Common trim(pipe.Shape(), span);
    BRepAlgoAPI_Cut cut(body, trim.Shape());
    if (!cut.IsDone()) state.SkipWithError("cut failed");
    cut.SimplifyResult(Standard_True, Standard_False, 1e-12);
    benchmark::DoNotOptimize(cut.Shape());
  }
}

void BM_Thread(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::vector<std::uint64_t> faces{boss_face(which)};
  int constructions = 0;
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::CombineHistory history;
    const kernel::Solid result = kernel::thread_counting(boss_body(which).shape, faces, {kBosses[which].pitch, true, 0},
                                                         error, &history, constructions);
    if (result.empty()) state.SkipWithError(error.message.c_str());
    benchmark::DoNotOptimize(history);
  }
  state.counters["constructions"] = constructions;
}

BENCHMARK(BM_BareThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_Thread", "BM_BareThread", "part");
BENCHMARK(BM_Thread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// M6 x 1 tapped holes (a 5 mm drill) through a 5 mm plate, 12 mm apart, ten to a row: `count` of
// them in one plate, and one alone in a plate of one hole's share.
constexpr double kTapPitch = 1.0, kPlateThickness = 5.0;
const kernel::Solid& tapped_plate(int count) {
  static std::map<int, kernel::Solid> plates;
  auto [at, fresh] = plates.try_emplace(count);
  if (fresh) {
    const int per_row = std::min(count, 10);
    const int rows = (count + per_row - 1) / per_row;
    at->second = kernel::wrap_shape(kelvo::bench::drilled_plate_shape(
        12.0 * per_row, 12.0 * rows, kPlateThickness,
        {.count = count, .per_row = per_row, .pitch = 12.0, .radius = 2.5, .first_x = 6.0, .first_y = 6.0}));
  }
  return at->second;
}

std::vector<std::uint64_t> hole_walls(const kernel::Solid& plate) {
  std::vector<std::uint64_t> walls;
  for (std::uint64_t f = 0; f < plate.shape.face_count(); ++f) {
    kernel::KernelError error;
    if (kernel::face_at(plate.shape, f, error).surface == "cylinder") walls.push_back(f);
  }
  return walls;
}

bool thread_once(benchmark::State& state, const kernel::Solid& plate, const std::vector<std::uint64_t>& walls) {
  kernel::KernelError error;
  kernel::CombineHistory history;
  int constructions = 0;
  const kernel::Solid result =
      kernel::thread_counting(plate.shape, walls, {kTapPitch, true, 0}, error, &history, constructions);
  benchmark::DoNotOptimize(history);
  if (result.empty()) {
    state.SkipWithError(error.message.c_str());
    return false;
  }
  if (constructions != 1) {
    state.SkipWithError("a thread needed more than one construction");
    return false;
  }
  return true;
}

// Every hole of an N-hole plate threaded in one call, beside N one-hole plates threaded one by one:
// one thread on many holes should cost about the holes' count times one.
void BM_ThreadManyHoles(benchmark::State& state) {
  const kernel::Solid& plate = tapped_plate(static_cast<int>(state.range(0)));
  const std::vector<std::uint64_t> walls = hole_walls(plate);
  for (auto _ : state) {
    if (!thread_once(state, plate, walls)) break;
  }
  kelvo::bench::declare_size(state, state.range(0));
}

void BM_ThreadOneHoleEach(benchmark::State& state) {
  const kernel::Solid& plate = tapped_plate(1);
  const std::vector<std::uint64_t> walls = hole_walls(plate);
  for (auto _ : state) {
    bool cut = true;
    for (int i = 0; cut && i < state.range(0); ++i) cut = thread_once(state, plate, walls);
    if (!cut) break;
  }
  kelvo::bench::declare_size(state, state.range(0));
}

BENCHMARK(BM_ThreadOneHoleEach)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ThreadManyHoles", "BM_ThreadOneHoleEach", "same");
BENCHMARK(BM_ThreadManyHoles)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
