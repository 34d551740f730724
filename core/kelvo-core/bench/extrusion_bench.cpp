// The kernel's straight extrusion against the bare Open CASCADE prism it wraps, on a 100-sided
// polygon and on a circle with eight round holes: what building the face from the sketch curves,
// ordering and labelling the faces, wrapping the result and capturing its origins add to the sweep.
#include <benchmark/benchmark.h>

#include <BRepPrimAPI_MakePrism.hxx>

#include <cmath>
#include <vector>

#include "bench_curves.hpp"
#include "fresh_input.hpp"
#include "kernel/extrusion.hpp"
#include "region_face.hpp"

namespace {

namespace kernel = kelvo::kernel;

constexpr double kTurn = 6.283185307179586;
using kelvo::bench::bench_circle;
using kelvo::bench::bench_line;
using kelvo::bench::kPlaneXY;

// 0: a 100-sided polygon of radius 50; 1: a circle of radius 50 with eight holes of radius 5.
const kernel::Region& profile(std::int64_t which) {
  static const kernel::Region polygon = [] {
    kernel::Region region{kPlaneXY, {}, {}};
    for (int i = 0; i < 100; ++i) {
      const double a = kTurn * i / 100, b = kTurn * (i + 1) / 100;
      region.outer.push_back(bench_line(50 * std::cos(a), 50 * std::sin(a), 50 * std::cos(b), 50 * std::sin(b)));
    }
    return region;
  }();
  static const kernel::Region holed = [] {
    kernel::Region region{kPlaneXY, {bench_circle(0, 0, 50)}, {}};
    for (int i = 0; i < 8; ++i) {
      region.holes.push_back({bench_circle(30 * std::cos(kTurn * i / 8), 30 * std::sin(kTurn * i / 8), 5)});
    }
    return region;
  }();
  return which == 0 ? polygon : holed;
}

void BM_BarePrism(benchmark::State& state) {
  kernel::KernelError error;
  gp_Pnt point;
  gp_Dir normal;
  const TopoDS_Face face = kernel::make_region_face(profile(state.range(0)), 0, point, normal, error, nullptr);
  if (face.IsNull()) state.SkipWithError("no face");
  for (auto _ : state) {
    BRepPrimAPI_MakePrism prism(kelvo::bench::fresh_copy(state, face), gp_Vec(normal) * 10.0,
                                Standard_False, Standard_True);
    prism.Build();
    benchmark::DoNotOptimize(prism.Shape());
  }
}

void run_extrusion(benchmark::State& state, bool with_history) {
  const kernel::Region& region = profile(state.range(0));
  std::size_t faces = 0;
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::NamingHistory history;
    const kernel::Solid solid = kernel::make_prism_impl(region, 0, 10, error, with_history ? &history : nullptr);
    if (solid.empty()) state.SkipWithError("extrusion refused");
    faces = solid.shape.face_count();
    benchmark::DoNotOptimize(history);
  }
  state.counters["faces"] = static_cast<double>(faces);
}

void BM_MakePrism(benchmark::State& state) { run_extrusion(state, false); }
void BM_MakePrismWithHistory(benchmark::State& state) { run_extrusion(state, true); }

void profiles(benchmark::internal::Benchmark* bench) {
  bench->Arg(0)->Arg(1)->ArgName("profile")->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_BarePrism)->Apply(profiles);
BENCHMARK(BM_MakePrism)->Apply(profiles);
BENCHMARK(BM_MakePrismWithHistory)->Apply(profiles);

}  // namespace
