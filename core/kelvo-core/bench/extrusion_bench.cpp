// The kernel's straight extrusion against the bare Open CASCADE prism it wraps, on polygons of 100
// and 1,000 sides and on a circle with eight round holes: what building the face from the sketch
// curves, ordering and labelling the faces, wrapping the result and capturing its origins add to
// the sweep.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepLib.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <Geom_Plane.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <vector>

#include "bench_curves.hpp"
#include "bench_pairs.hpp"
#include "curves/curves.hpp"
#include "fresh_input.hpp"
#include "kernel/extrusion.hpp"
#include "region/region_face.hpp"

namespace {

namespace kernel = kelvo::kernel;

constexpr double kTurn = 6.283185307179586;
using kelvo::bench::bench_circle;
using kelvo::bench::bench_line;
using kelvo::bench::kPlaneXY;

kernel::Region polygon_of(int sides) {
  kernel::Region region{kPlaneXY, {}, {}};
  for (int i = 0; i < sides; ++i) {
    const double a = kTurn * i / sides, b = kTurn * (i + 1) / sides;
    region.outer.push_back(bench_line(50 * std::cos(a), 50 * std::sin(a), 50 * std::cos(b), 50 * std::sin(b)));
  }
  return region;
}

// 0: a 100-sided polygon of radius 50; 1: a circle of radius 50 with eight holes of radius 5; 2: a
// 1,000-sided polygon of radius 50.
const kernel::Region& profile(std::int64_t which) {
  static const kernel::Region polygon = polygon_of(100);
  static const kernel::Region thousand = polygon_of(1000);
  static const kernel::Region holed = [] {
    kernel::Region region{kPlaneXY, {bench_circle(0, 0, 50)}, {}};
    for (int i = 0; i < 8; ++i) {
      region.holes.push_back({bench_circle(30 * std::cos(kTurn * i / 8), 30 * std::sin(kTurn * i / 8), 5)});
    }
    return region;
  }();
  return which == 0 ? polygon : which == 1 ? holed : thousand;
}

TopoDS_Face profile_face(std::int64_t which) {
  kernel::KernelError error;
  gp_Pnt point;
  gp_Dir normal;
  return kernel::make_region_face(profile(which), 0, point, normal, error, nullptr);
}

void BM_BarePrism(benchmark::State& state) {
  if (profile_face(state.range(0)).IsNull()) state.SkipWithError("no face");
  for (auto _ : state) {
    const TopoDS_Face face = kelvo::bench::made_untimed(state, [&] { return profile_face(state.range(0)); });
    BRepPrimAPI_MakePrism prism(face, gp_Vec(0, 0, 10.0), Standard_False, Standard_True);
    prism.Build();
    benchmark::DoNotOptimize(prism.Shape());
  }
}

// The library's own road from the same curves to the solid: an edge per curve, the wire, the
// face, its curves in space, the prism. The floor for an extrusion that starts from sketch curves.
void BM_BarePrismFromCurves(benchmark::State& state) {
  const kernel::Region& region = profile(state.range(0));
  const Handle(Geom_Plane) plane = new Geom_Plane(gp::XOY());
  const auto wire_of = [&](const std::vector<kernel::Curve2d>& loop) {
    BRepBuilderAPI_MakeWire wire;
    for (const kernel::Curve2d& curve : loop) {
      const Handle(Geom2d_Curve) pcurve = kernel::spline_to_geom2d(curve);
      wire.Add(BRepBuilderAPI_MakeEdge(pcurve, plane, pcurve->FirstParameter(), pcurve->LastParameter()).Edge());
    }
    return wire.Wire();
  };
  for (auto _ : state) {
    BRepBuilderAPI_MakeFace face(plane, wire_of(region.outer), Standard_True);
    for (const std::vector<kernel::Curve2d>& hole : region.holes) face.Add(TopoDS::Wire(wire_of(hole).Reversed()));
    TopoDS_Face made = face.Face();
    BRepLib::BuildCurves3d(made);
    BRepPrimAPI_MakePrism prism(made, gp_Vec(0, 0, 10.0), Standard_False, Standard_True);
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
  bench->Arg(0)->Arg(1)->Arg(2)->ArgName("profile")->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_BarePrism)->Apply(profiles);
KELVO_BENCH_PAIR("BM_BarePrismFromCurves", "BM_BarePrism", "part");
BENCHMARK(BM_BarePrismFromCurves)->Apply(profiles);
KELVO_BENCH_PAIR("BM_MakePrism", "BM_BarePrismFromCurves", "part");
KELVO_BENCH_PAIR("BM_MakePrismWithHistory", "BM_BarePrismFromCurves", "part");
BENCHMARK(BM_MakePrism)->Apply(profiles);
BENCHMARK(BM_MakePrismWithHistory)->Apply(profiles);

}  // namespace
