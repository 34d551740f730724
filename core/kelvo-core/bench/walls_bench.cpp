// The kernel's revolve, rib and thin walls against the bare Open CASCADE calls they wrap, on the
// same inputs in the same run: what the checks, the sketch-curve conversions, the face ordering and
// labelling, the wrapping and the origin capture add to the sweeps and unions themselves.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepOffsetAPI_MakeOffset.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <Geom_Plane.hxx>
#include <TopoDS.hxx>
#include <gp.hxx>
#include <gp_Ax1.hxx>

#include <cmath>
#include <vector>

#include "bench_curves.hpp"
#include "bench_pairs.hpp"
#include "curves/boundary_wire.hpp"
#include "extrusion/rib_outline.hpp"
#include "fresh_input.hpp"
#include "kernel/region_walls.hpp"
#include "kernel/revolve.hpp"
#include "kernel/rib.hpp"
#include "region/region_face.hpp"
#include "region/thin_walls.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;

// The double nearest to pi, in radians as the sweeps take it. A turn short of a full one leaves
// two flat end faces, so the result has caps as well as turned sides.
constexpr double kHalfTurn = 3.141592653589793;
const kelvo::Vec3 kAxisOrigin{0, 0, 0};
const kelvo::Vec3 kAxisY{0, 1, 0};

using kelvo::bench::bench_circle;
using kelvo::bench::bench_line;
using kelvo::bench::kPlaneXY;

// A 40 x 40 plate 10 mm off the y axis with four round holes.
const kernel::Region& holed_plate() {
  // Built on the first call and kept for the whole run, so every benchmark gets the same region by
  // reference and none pays to rebuild it.
  static const kernel::Region plate = [] {
    kernel::Region region{kPlaneXY, {}, {}};
    // The outer loop runs counter-clockwise, each line starting where the last one ended. Its
    // nearest side is at x = 10, so even a wall grown 1 mm outward reaches only x = 9 and a turn
    // about the y axis never crosses the axis.
    region.outer = {bench_line(10, 0, 50, 0), bench_line(50, 0, 50, 40), bench_line(50, 40, 10, 40),
                    bench_line(10, 40, 10, 0)};
    for (int i = 0; i < 4; ++i) {
      // The remainder picks the column and the whole quotient the row: i = 0 to 3 gives centres
      // (20, 10), (40, 10), (20, 30) and (40, 30). The spacing keeps walls 1 mm to either side of
      // each loop from touching one another.
      region.holes.push_back({bench_circle(20 + 20 * (i % 2), 10 + 20 * (i / 2), 4)});
    }
    return region;
  }();
  return plate;
}

// A zigzag of twelve 10 mm lines turning a right angle at every joint.
const std::vector<kernel::Curve2d>& zigzag() {
  static const std::vector<kernel::Curve2d> spine = [] {
    std::vector<kernel::Curve2d> curves;
    double x = 0, y = 0;
    for (int i = 0; i < 12; ++i) {
      // Even steps go 10 mm along x, odd ones go up and down in turn: (0,0), (10,0), (10,10),
      // (20,10), (20,0), and so on to (60,0). Neighbouring uprights stay 10 mm apart, so a rib 2
      // mm thick does not run into itself.
      const double nx = i % 2 == 0 ? x + 10 : x;
      const double ny = i % 2 == 0 ? y : y + (i % 4 == 1 ? 10 : -10);
      curves.push_back(bench_line(x, y, nx, ny));
      x = nx;
      y = ny;
    }
    return curves;
  }();
  return spine;
}

// The point, the normal and the error are outputs the call requires; the bare benchmarks want only
// the face.
TopoDS_Face face_of(const kernel::Region& region) {
  kernel::KernelError error;
  gp_Pnt point;
  gp_Dir normal;
  return kernel::make_region_face(region, 0, point, normal, error, nullptr);
}

// Joins the pieces one after another onto the first, so five walls cost four unions. The list must
// not be empty, since front() of an empty vector is undefined; a single piece comes back as it is.
TopoDS_Shape fuse_all(const std::vector<TopoDS_Shape>& pieces) {
  TopoDS_Shape joined = pieces.front();
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    BRepAlgoAPI_Fuse fuse(joined, pieces[i]);
    // Has to come before Shape() is read, because it replaces the union's result with one whose
    // split faces and edges are merged. The tight angular tolerance merges only what is all but
    // exactly aligned.
    fuse.SimplifyResult(Standard_True, Standard_True, 1e-12);
    joined = fuse.Shape();
  }
  return joined;
}

void BM_BareRevol(benchmark::State& state) {
  const gp_Ax1 axis(gp::Origin(), gp::DY());
  for (auto _ : state) {
    const TopoDS_Face face = kelvo::bench::made_untimed(state, [] { return face_of(holed_plate()); });
    // The last argument turns the face itself and not a copy, so the result shares its topology
    // with the input; each pass therefore starts from a face of its own.
    BRepPrimAPI_MakeRevol revol(face, axis, kHalfTurn, Standard_False);
    revol.Build();
    benchmark::DoNotOptimize(revol.Shape());
  }
}

// The bare turn wrapped as every kernel result is: the share of the revolve's cost that is the
// wrapping's (its exact bounding box of the tori) rather than the revolve's own.
void BM_BareRevolWrapped(benchmark::State& state) {
  const gp_Ax1 axis(gp::Origin(), gp::DY());
  for (auto _ : state) {
    const TopoDS_Face face = kelvo::bench::made_untimed(state, [] { return face_of(holed_plate()); });
    BRepPrimAPI_MakeRevol revol(face, axis, kHalfTurn, Standard_False);
    revol.Build();
    benchmark::DoNotOptimize(kernel::wrap_shape(revol.Shape()));
  }
}

// Takes the region where the bare turn takes a finished face, so making the face is part of this
// time. Argument 0 passes a null history and 1 a real one; the history object is constructed in
// both, so the two runs differ only in what the kernel does with it.
void BM_Revolve(benchmark::State& state) {
  const bool with_history = state.range(0) != 0;
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::NamingHistory history;
    const kernel::Solid solid = kernel::revolve_impl(holed_plate(), kAxisOrigin, kAxisY, 0, kHalfTurn,
                                                     error, with_history ? &history : nullptr);
    if (solid.empty()) state.SkipWithError("revolve refused");
    benchmark::DoNotOptimize(history);
  }
}

// Both the outline around the zigzag and its face are made inside the untimed step, which leaves
// the prism alone to be measured.
void BM_BareRibPrism(benchmark::State& state) {
  for (auto _ : state) {
    const TopoDS_Face face = kelvo::bench::made_untimed(state, [] {
      kernel::KernelError error;
      return face_of(kernel::rib_region(kPlaneXY, zigzag(), -1, 1, error));
    });
    // The two flags sweep the face without copying it and turn the swept surfaces into plain ones,
    // such as planes, where possible.
    BRepPrimAPI_MakePrism prism(face, gp_Vec(0, 0, 10), Standard_False, Standard_True);
    prism.Build();
    benchmark::DoNotOptimize(prism.Shape());
  }
}

// Given the bare spine, so working out the outline counts here. The offsets -1 and 1 and the
// heights 0 to 10 match the bare prism's.
void BM_Rib(benchmark::State& state) {
  const bool with_history = state.range(0) != 0;
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::NamingHistory history;
    const kernel::Solid solid = kernel::make_rib_impl(kPlaneXY, zigzag(), -1, 1, 0, 10, error,
                                                      with_history ? &history : nullptr);
    if (solid.empty()) state.SkipWithError("rib refused");
    benchmark::DoNotOptimize(history);
  }
}

// The bare thin extrusion: per loop two offsets, the face between them and its prism, then the
// union of the walls.
void BM_BareThinExtrusion(benchmark::State& state) {
  // The wires are made once, before the timed loop, with the outer loop first and the four holes
  // after it.
  kernel::KernelError error;
  kernel::RegionWires wires;
  kernel::region_wires(holed_plate(), wires, error);
  std::vector<TopoDS_Wire> loops{wires.outer};
  loops.insert(loops.end(), wires.holes.begin(), wires.holes.end());
  const Handle(Geom_Plane) plane = new Geom_Plane(gp::XOY());
  for (auto _ : state) {
    std::vector<TopoDS_Shape> walls;
    for (std::size_t i = 0; i < loops.size(); ++i) {
      // Intersection joints extend the sides until they meet, which keeps corners sharp where the
      // default would round them. The 40 mm outline becomes one of 42 mm and one of 38 mm.
      BRepOffsetAPI_MakeOffset grown(loops[i], GeomAbs_Intersection);
      grown.Perform(1.0);
      BRepOffsetAPI_MakeOffset shrunk(loops[i], GeomAbs_Intersection);
      shrunk.Perform(-1.0);
      BRepBuilderAPI_MakeFace face(plane, TopoDS::Wire(grown.Shape()), Standard_True);
      // The inner wire has to run against the outer one to bound a hole in the face. TopoDS::Wire
      // throws if an offset yields something other than a single wire.
      face.Add(TopoDS::Wire(shrunk.Shape().Reversed()));
      walls.push_back(BRepPrimAPI_MakePrism(face.Face(), gp_Vec(0, 0, 10)).Shape());
    }
    benchmark::DoNotOptimize(fuse_all(walls));
  }
}

void BM_ThinExtrusion(benchmark::State& state) {
  const bool with_history = state.range(0) != 0;
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::NamingHistory history;
    const kernel::Solid solid = kernel::thin_extrude_impl(holed_plate(), -1, 1, 0, 10, error,
                                                          with_history ? &history : nullptr);
    if (solid.empty()) state.SkipWithError("thin extrusion refused");
    benchmark::DoNotOptimize(history);
  }
}

// The bare thin revolve: each wall region's face turned, then the union of the walls.
void BM_BareThinRevolve(benchmark::State& state) {
  // The wall regions are worked out once outside the loop, so neither they nor the faces made from
  // them count towards the bare time.
  kernel::KernelError error;
  const std::vector<kernel::WallRegion> walls =
      kernel::thin_wall_regions(holed_plate(), -1, 1, false, error);
  const gp_Ax1 axis(gp::Origin(), gp::DY());
  for (auto _ : state) {
    const std::vector<TopoDS_Face> faces = kelvo::bench::made_untimed(state, [&] {
      std::vector<TopoDS_Face> made;
      for (const kernel::WallRegion& wall : walls) made.push_back(face_of(wall.region));
      return made;
    });
    std::vector<TopoDS_Shape> turned;
    for (const TopoDS_Face& face : faces) {
      turned.push_back(BRepPrimAPI_MakeRevol(face, axis, kHalfTurn, Standard_False).Shape());
    }
    benchmark::DoNotOptimize(fuse_all(turned));
  }
}

// Starts from the plate's region and the two offsets, so the splitting into walls is timed along
// with the turns and the unions.
void BM_ThinRevolve(benchmark::State& state) {
  const bool with_history = state.range(0) != 0;
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::NamingHistory history;
    const kernel::Solid solid =
        kernel::thin_revolve_impl(holed_plate(), -1, 1, kAxisOrigin, kAxisY, 0, kHalfTurn, error,
                                  with_history ? &history : nullptr);
    if (solid.empty()) state.SkipWithError("thin revolve refused");
    benchmark::DoNotOptimize(history);
  }
}

// Registers each benchmark twice, as history:0 and history:1, the value its body reads through
// state.range(0).
void history_or_not(benchmark::internal::Benchmark* bench) {
  bench->Arg(0)->Arg(1)->ArgName("history")->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_BareRevol)->Unit(benchmark::kMicrosecond);
// Pairs name their benchmarks by text while BENCHMARK registers the function's own name, so
// renaming a function means changing the text here too.
KELVO_BENCH_PAIR("BM_BareRevolWrapped", "BM_BareRevol", "part");
KELVO_BENCH_PAIR("BM_Revolve", "BM_BareRevol", "part");
BENCHMARK(BM_BareRevolWrapped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Revolve)->Apply(history_or_not);
BENCHMARK(BM_BareRibPrism)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_Rib", "BM_BareRibPrism", "part");
BENCHMARK(BM_Rib)->Apply(history_or_not);
BENCHMARK(BM_BareThinExtrusion)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_ThinExtrusion", "BM_BareThinExtrusion", "part");
BENCHMARK(BM_ThinExtrusion)->Apply(history_or_not);
BENCHMARK(BM_BareThinRevolve)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_ThinRevolve", "BM_BareThinRevolve", "part");
BENCHMARK(BM_ThinRevolve)->Apply(history_or_not);

}  // namespace
