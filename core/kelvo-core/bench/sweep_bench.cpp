// The kernel's sweeps, path frames, twist stations and region spans beside the bare Open CASCADE
// calls they wrap, on the same small fixtures: what the checks, orientation, labelling and history
// add to the library's own work.
#include <benchmark/benchmark.h>

#include <BRepAdaptor_CompCurve.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepFill_Edge3DLaw.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomFill_CorrectedFrenet.hxx>
#include <GeomFill_CurveAndTrihedron.hxx>
#include <Geom_Circle.hxx>

#include "bench_pairs.hpp"
#include "fresh_input.hpp"
#include "kernel/path_frames.hpp"
#include "kernel/region.hpp"
#include "kernel/region_spans.hpp"
#include "kernel/sweep.hpp"
#include "shape/shape_impl.hpp"
#include "sweep/location_law_frame.hpp"
#include "sweep/path_twist.hpp"

namespace {

namespace kernel = kelvo::kernel;

// Each frame is given as its origin, u axis, v axis and normal, with the normal equal to u cross
// v. The side frame keeps that rule with a normal of -Y, since X cross Z is -Y.
const kelvo::PlaneFrame kSweepBenchWorld{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// The XZ plane: 2-D (u, v) is (u, 0, v).
const kelvo::PlaneFrame kSweepBenchSide{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};

// Sets the two ends alone and leaves the curve's other fields at their defaults.
kernel::Curve2d sweep_bench_line(double x0, double y0, double x1, double y1) {
  kernel::Curve2d curve;
  curve.start = {x0, y0};
  curve.end = {x1, y1};
  return curve;
}

// A 2 x 2 square about the origin of the XY plane.
kernel::Region sweep_bench_square() {
  // The four sides run counter-clockwise and each starts where the one before it ends, so the loop
  // closes at (-1, -1).
  return {kSweepBenchWorld,
          {sweep_bench_line(-1, -1, 1, -1), sweep_bench_line(1, -1, 1, 1), sweep_bench_line(1, 1, -1, 1),
           sweep_bench_line(-1, 1, -1, -1)},
          {}};
}

TopoDS_Wire sweep_bench_square_wire() {
  BRepBuilderAPI_MakePolygon square;
  // The first entry names its type so that the list's type can be deduced; the bare braces after
  // it then convert to the same pair.
  for (const auto& [x, y] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) square.Add(gp_Pnt(x, y, 0));
  // Adds the fourth side, from (-1, 1) back to (-1, -1). Without it the wire would stay open and
  // could bound neither a solid's ends nor a face.
  square.Close();
  return square.Wire();
}

TopoDS_Wire sweep_bench_line_path() {
  return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(0, 0, 10)).Edge())
      .Wire();
}

// A quarter circle of radius 20 about (20, 0, 0) in the XZ plane, rising from the origin.
TopoDS_Wire sweep_bench_arc_path() {
  const Handle(Geom_Circle) circle = new Geom_Circle(gp_Ax2(gp_Pnt(20, 0, 0), gp::DY()), 20.0);
  // The two limits are radians, a quarter turn apart, so the path is 20 * pi / 2, about 31.4,
  // long.
  return BRepBuilderAPI_MakeWire(
             BRepBuilderAPI_MakeEdge(circle, 3.141592653589793 / 2, 3.141592653589793).Edge())
      .Wire();
}

void BM_Sweep(benchmark::State& state) {
  const kernel::Region square = sweep_bench_square();
  // In the side frame this runs from (0, 0, 0) to (0, 0, 10), square to the profile and equal to
  // the bare benchmark's path.
  const std::vector<kernel::Curve2d> path = {sweep_bench_line(0, 0, 0, 10)};
  // The benchmark's argument is the twist in degrees: 0 for a straight sweep, 90 for a quarter
  // turn.
  const kernel::SweepOptions options{0, static_cast<double>(state.range(0))};
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::NamingHistory history;
    const kernel::Solid solid =
        kernel::sweep_along_curves(square, kSweepBenchSide, path, {}, options, error, &history);
    if (solid.empty()) state.SkipWithError(error.message.c_str());
    benchmark::DoNotOptimize(solid);
  }
}
BENCHMARK(BM_Sweep)->Arg(0)->Arg(90)->Unit(benchmark::kMicrosecond);

// The pipe shell alone, on wires built once, with the same sections a twist adds.
void BM_BarePipeShell(benchmark::State& state) {
  const TopoDS_Wire path = sweep_bench_line_path();
  const TopoDS_Wire square = sweep_bench_square_wire();
  const double twist = static_cast<double>(state.range(0));
  // An untwisted pipe gets no added sections, so the loop below does not run and never divides by
  // zero.
  const int steps = twist == 0.0 ? 0 : static_cast<int>(kernel::twist_station_count(twist));
  std::vector<TopoDS_Shape> sections;
  // Starts at 1 because the untouched square is itself the section at the path's start. With three
  // steps, 90 degrees would give turns of 30, 60 and 90 at a third, two thirds and all of the
  // height.
  for (int i = 1; i <= steps; ++i) {
    const double fraction = static_cast<double>(i) / steps;
    gp_Trsf motion;
    motion.SetTranslation(gp_Vec(0, 0, 10 * fraction));
    gp_Trsf turn;
    turn.SetRotation(gp::OZ(), fraction * twist * 3.141592653589793 / 180);
    // The product turns the square first and then lifts it. Both act along Z, so the order does
    // not change the result here.
    motion.Multiply(turn);
    sections.push_back(square.Moved(TopLoc_Location(motion)));
  }
  for (auto _ : state) {
    BRepOffsetAPI_MakePipeShell pipe(path);
    pipe.SetTransitionMode(BRepBuilderAPI_RightCorner);
    // False selects the corrected Frenet frame, which also holds on a straight path, where the
    // plain one has no curvature to take a normal from.
    pipe.SetMode(Standard_False);
    pipe.Add(square);
    // Sections are added without contact or correction, so each must already stand at its height
    // and angle.
    for (const TopoDS_Shape& section : sections) pipe.Add(section);
    pipe.Build();
    // MakeSolid needs a finished build, hence the order of the two tests; it caps the ends of the
    // shell.
    if (!pipe.IsDone() || !pipe.MakeSolid()) state.SkipWithError("pipe not built");
    benchmark::DoNotOptimize(pipe.Shape());
  }
}
BENCHMARK(BM_BarePipeShell)->Arg(0)->Arg(90)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_Sweep", "BM_BarePipeShell", "part");

void BM_PathFrames(benchmark::State& state) {
  const std::vector<kernel::Curve2d> path = {sweep_bench_line(0, 0, 100, 0)};
  std::vector<double> stations;
  // Stations lie one unit apart from 0 to 99, the same distances the bare loop steps through; the
  // path's end at 100 is left out.
  for (int i = 0; i < 100; ++i) stations.push_back(i);
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(
        kernel::path_stations_from_curves(kSweepBenchWorld, path, {0, 0, 0}, stations, error));
  }
}
BENCHMARK(BM_PathFrames)->Unit(benchmark::kMicrosecond);

// The arc-length steps and derivatives alone, on a wire built once.
void BM_BareAbscissaSteps(benchmark::State& state) {
  const TopoDS_Wire path = BRepBuilderAPI_MakeWire(
      BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(100, 0, 0)).Edge()).Wire();
  for (auto _ : state) {
    // False keeps the wire's own parameter rather than arc length, so each distance has to be
    // turned into a parameter before the curve is evaluated.
    const BRepAdaptor_CompCurve curve(path, Standard_False);
    for (int i = 0; i < 100; ++i) {
      // Each distance is measured afresh from the path's start, not from the previous point.
      const GCPnts_AbscissaPoint along(curve, i, curve.FirstParameter());
      gp_Pnt point;
      gp_Vec tangent;
      curve.D1(along.Parameter(), point, tangent);
      benchmark::DoNotOptimize(tangent);
    }
  }
}
BENCHMARK(BM_BareAbscissaSteps)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_PathFrames", "BM_BareAbscissaSteps", "part");

void BM_TwistStations(benchmark::State& state) {
  const TopoDS_Wire path = sweep_bench_arc_path();
  for (auto _ : state) {
    std::vector<kernel::PathStation> stations;
    kernel::KernelError error;
    if (!kernel::path_stations(path, 12, 0, stations, error)) state.SkipWithError("no stations");
    benchmark::DoNotOptimize(stations);
  }
}
BENCHMARK(BM_TwistStations)->Unit(benchmark::kMicrosecond);

// The corrected Frenet location law and its frames alone.
void BM_BareLocationLaw(benchmark::State& state) {
  const TopoDS_Wire path = sweep_bench_arc_path();
  for (auto _ : state) {
    Handle(BRepFill_LocationLaw) law = new BRepFill_Edge3DLaw(
        path, new GeomFill_CurveAndTrihedron(new GeomFill_CorrectedFrenet()));
    law->TransformInCompatibleLaw(0.01);
    double first = 0.0;
    double length = 0.0;
    // Laws count from 1, and the upper bound of the last one is the arc length of the whole path;
    // the lower bound is not used.
    law->CurvilinearBounds(law->NbLaw(), first, length);
    // Both ends are included, so twelve steps give 13 frames, about 2.6 apart on this arc.
    for (int i = 0; i <= 12; ++i) {
      gp_Ax3 frame;
      kernel::location_law_frame(*law, length * i / 12, frame);
      benchmark::DoNotOptimize(frame);
    }
  }
}
BENCHMARK(BM_BareLocationLaw)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_TwistStations", "BM_BareLocationLaw", "part");

void BM_RegionSpans(benchmark::State& state) {
  const kernel::Region square = sweep_bench_square();
  // The slab fills z from 5 to 15 and is wider than the square, so the 0 to 20 extrusion enters
  // and leaves it once.
  const kernel::Solid slab =
      kernel::wrap_shape(BRepPrimAPI_MakeBox(gp_Pnt(-5, -5, 5), 10, 10, 10).Shape());
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::region_spans_in_body(square, 0, 20, slab.shape, error));
  }
}
BENCHMARK(BM_RegionSpans)->Unit(benchmark::kMicrosecond);

// The region's face, its prism and the common with the body alone.
void BM_BarePrismCommon(benchmark::State& state) {
  const TopoDS_Shape slab = BRepPrimAPI_MakeBox(gp_Pnt(-5, -5, 5), 10, 10, 10).Shape();
  for (auto _ : state) {
    // Each pass gets a new wire, so nothing the builders store on its edges carries over to the
    // next.
    const TopoDS_Wire square = kelvo::bench::made_untimed(state, [] { return sweep_bench_square_wire(); });
    const TopoDS_Face face = BRepBuilderAPI_MakeFace(square, Standard_True).Face();
    BRepPrimAPI_MakePrism prism(face, gp_Vec(0, 0, 20), Standard_False, Standard_True);
    // This constructor runs the boolean at once. The overlap is a 2 x 2 x 10 block.
    BRepAlgoAPI_Common common(prism.Shape(), slab);
    benchmark::DoNotOptimize(common.Shape());
  }
}
BENCHMARK(BM_BarePrismCommon)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_RegionSpans", "BM_BarePrismCommon", "part");

}  // namespace
