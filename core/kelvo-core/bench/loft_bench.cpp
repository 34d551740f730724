// Lofts, wires slid onto planes and patches beside the bare Open CASCADE calls they wrap, on the
// same small fixtures: what the checks, alignment, face order and history add to the library's
// own work.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_GTransform.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepOffsetAPI_MakeFilling.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <ShapeFix_Face.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_GTrsf.hxx>
#include <gp_Pln.hxx>

#include "bare_kernel_work.hpp"
#include "bench_pairs.hpp"
#include "kernel/loft.hpp"
#include "kernel/patch.hpp"
#include "loft/loft_support.hpp"

namespace {

namespace kernel = kelvo::kernel;

// Only the two ends are set; everything else in the Curve2d keeps its default.
kernel::Curve2d loft_bench_line(double x0, double y0, double x1, double y1) {
  kernel::Curve2d curve;
  curve.start = {x0, y0};
  curve.end = {x1, y1};
  return curve;
}

// Runs counterclockwise around the origin, each side starting where the one before ended, so the
// loop closes: w = 10 gives corners at -5 and 5. The coordinates are those of whatever plane frame
// the caller pairs the loop with.
std::vector<kernel::Curve2d> loft_bench_square_loop(double w) {
  const double h = w / 2;
  return {loft_bench_line(-h, -h, h, -h), loft_bench_line(h, -h, h, h),
          loft_bench_line(h, h, -h, h), loft_bench_line(-h, h, -h, -h)};
}

// The height sits in the frame's origin alone, so the same 2D loop serves at any z; the frame's
// axes are the world's.
kernel::Region loft_bench_square(double z, double w) {
  return {{{0, 0, z}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, loft_bench_square_loop(w), {}};
}

// The same four corners in the same order as loft_bench_square_loop, already placed at height z,
// so both sides of a pair work on equal geometry. The closing flag adds the fourth edge back to
// the first point, which is therefore not repeated.
TopoDS_Wire loft_bench_square_wire(double z, double w) {
  const double h = w / 2;
  return BRepBuilderAPI_MakePolygon(gp_Pnt(-h, -h, z), gp_Pnt(h, -h, z), gp_Pnt(h, h, z),
                                    gp_Pnt(-h, h, z), Standard_True)
      .Wire();
}

// The first flag asks for a solid with end caps instead of an open shell, the second for smooth
// sides instead of ruled ones. Sections are joined in the order the wires are added, so callers
// list them along the run.
TopoDS_Shape loft_bench_thru(const std::vector<TopoDS_Wire>& wires) {
  BRepOffsetAPI_ThruSections loft(Standard_True, Standard_False, 1e-6);
  for (const TopoDS_Wire& wire : wires) loft.AddWire(wire);
  loft.Build();
  return loft.Shape();
}

void BM_LoftTwoSquares(benchmark::State& state) {
  // Made once, outside the timed loop, so the figure covers make_loft alone; the error and the
  // history start empty in each iteration.
  const std::vector<kernel::Region> sections{loft_bench_square(0, 10), loft_bench_square(10, 6)};
  for (auto _ : state) {
    kernel::KernelError error;
    kelvo::kernel::NamingHistory history;
    benchmark::DoNotOptimize(kernel::make_loft(sections, {}, error, &history));
  }
}
BENCHMARK(BM_LoftTwoSquares)->Unit(benchmark::kMillisecond);

void BM_BareThruSectionsTwoSquares(benchmark::State& state) {
  for (auto _ : state) {
    // The wires are built inside the timed loop because the other side of the pair starts from
    // plane curves, not from finished wires.
    benchmark::DoNotOptimize(
        loft_bench_thru({loft_bench_square_wire(0, 10), loft_bench_square_wire(10, 6)}));
  }
}
BENCHMARK(BM_BareThruSectionsTwoSquares)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_LoftTwoSquares", "BM_BareThruSectionsTwoSquares", "part");

// Up through the second section and back down to the third: two runs and a fuse.
void BM_LoftTurningBack(benchmark::State& state) {
  // Heights 0, 10, 5: the third section lies between the first two, which is what reverses the
  // direction.
  const std::vector<kernel::Region> sections{loft_bench_square(0, 10), loft_bench_square(10, 10),
                                             loft_bench_square(5, 6)};
  for (auto _ : state) {
    kernel::KernelError error;
    kelvo::kernel::NamingHistory history;
    benchmark::DoNotOptimize(kernel::make_loft(sections, {}, error, &history));
  }
}
BENCHMARK(BM_LoftTurningBack)->Unit(benchmark::kMillisecond);

void BM_BareTwoRunsFused(benchmark::State& state) {
  for (auto _ : state) {
    // Each run advances in one direction only, and the square at height 10 ends the first and
    // starts the second. The second run narrows from 10 to 6 within the first, so the two solids
    // overlap and share their top face.
    const TopoDS_Shape up =
        loft_bench_thru({loft_bench_square_wire(0, 10), loft_bench_square_wire(10, 10)});
    const TopoDS_Shape down =
        loft_bench_thru({loft_bench_square_wire(10, 10), loft_bench_square_wire(5, 6)});
    benchmark::DoNotOptimize(BRepAlgoAPI_Fuse(up, down).Shape());
  }
}
BENCHMARK(BM_BareTwoRunsFused)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_LoftTurningBack", "BM_BareTwoRunsFused", "part");

void BM_ProjectWireAlong(benchmark::State& state) {
  const kernel::CarriedWire square{loft_bench_square_wire(0, 4), {}, true};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        kernel::project_wire_along(square, {1, 0, 1}, {0, 0, 5}, gp_Dir(0, 0.3, 1)));
  }
}
BENCHMARK(BM_ProjectWireAlong)->Unit(benchmark::kMicrosecond);

// The same oblique parallel projection as one affine map of the whole wire.
void BM_BareGTransformProjection(benchmark::State& state) {
  // Kept outside the loop, as the other side is also handed a ready wire.
  const TopoDS_Wire square = loft_bench_square_wire(0, 4);
  const gp_XYZ d(1, 0, 1);
  const gp_XYZ n = gp_Dir(0, 0.3, 1).XYZ();
  const gp_XYZ q(0, 0, 5);
  // P + ((q - P).n / d.n) d: the matrix I - d n^T / (d.n) and the offset (q.n / d.n) d.
  const double dn = d.Dot(n);
  gp_Mat matrix;
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 3; ++c) {
      // With these vectors the rows come to (1, -0.3, -1), (0, 1, 0) and (0, -0.3, 0), and the
      // offset to (5, 0, 5). Corner (2, 2, 0) lands on (6.4, 2, 4.4), which is on the plane since
      // 0.3 * 2 + 4.4 = 5.
      matrix.SetValue(r, c, (r == c ? 1.0 : 0.0) - d.Coord(r) * n.Coord(c) / dn);
    }
  }
  // The matrix flattens space and is singular, which gp_Trsf cannot hold, hence the general
  // transformation.
  gp_GTrsf map(matrix, (q.Dot(n) / dn) * d);
  for (auto _ : state) {
    benchmark::DoNotOptimize(BRepBuilderAPI_GTransform(square, map, Standard_True).Shape());
  }
}
BENCHMARK(BM_BareGTransformProjection)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_ProjectWireAlong", "BM_BareGTransformProjection", "part");

void BM_PatchPlanarSquare(benchmark::State& state) {
  const kelvo::PlaneFrame world{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const std::vector<kernel::Curve2d> ring = loft_bench_square_loop(10);
  for (auto _ : state) {
    kernel::KernelError error;
    // Neither of the two empty lists adds anything to the ring, so the patch can stay flat in the
    // frame's plane.
    benchmark::DoNotOptimize(kernel::patch_from_curves(world, ring, {}, {}, error));
  }
}
BENCHMARK(BM_PatchPlanarSquare)->Unit(benchmark::kMicrosecond);

void BM_BareMakeFaceSquare(benchmark::State& state) {
  const TopoDS_Wire square = loft_bench_square_wire(0, 10);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        BRepBuilderAPI_MakeFace(gp_Pln(gp::Origin(), gp::DZ()), square, Standard_True).Face());
  }
}
BENCHMARK(BM_BareMakeFaceSquare)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_PatchPlanarSquare", "BM_BareMakeFaceSquare", "part");

// The planar patch's like-for-like partner: the wire built from its curves, the face, its wires
// turned to bound material, the whole-shape check a patch must pass, and the maps of the result.
void BM_BareMakeFaceSquareChecked(benchmark::State& state) {
  for (auto _ : state) {
    // Rebuilt in each iteration, unlike in BM_BareMakeFaceSquare, so the cost of making the wire
    // is counted.
    const TopoDS_Wire square = loft_bench_square_wire(0, 10);
    ShapeFix_Face fix(BRepBuilderAPI_MakeFace(gp_Pln(gp::Origin(), gp::DZ()), square, Standard_True).Face());
    // Comes before the check and the maps, since both read the face as the fixer leaves it.
    fix.FixOrientation();
    benchmark::DoNotOptimize(kelvo::bench::bare_shape_check(fix.Face()));
    kelvo::bench::bare_index_sub_shapes(fix.Face());
  }
}
BENCHMARK(BM_BareMakeFaceSquareChecked)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_PatchPlanarSquare", "BM_BareMakeFaceSquareChecked", "same");

void BM_PatchFilledSquare(benchmark::State& state) {
  const kelvo::PlaneFrame world{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const std::vector<kernel::Curve2d> ring = loft_bench_square_loop(10);
  for (auto _ : state) {
    kernel::KernelError error;
    // The point lies 2 above the ring's plane, so no flat face can hold both and a surface has to
    // be filled in.
    benchmark::DoNotOptimize(kernel::patch_from_curves(world, ring, {}, {{1, 1, 2}}, error));
  }
}
BENCHMARK(BM_PatchFilledSquare)->Unit(benchmark::kMillisecond);

void BM_BareFillingSquare(benchmark::State& state) {
  const TopoDS_Wire square = loft_bench_square_wire(0, 10);
  for (auto _ : state) {
    // The numbers are the constructor's own defaults written out, among them degree 3, 15 points
    // on each curve and a 3D tolerance of 1e-4. The filler is new in each iteration because
    // constraints pile up in it.
    BRepOffsetAPI_MakeFilling fill(3, 15, 2, Standard_False, 1e-5, 1e-4, 0.01, 0.1, 8, 9);
    for (TopExp_Explorer edge(square, TopAbs_EDGE); edge.More(); edge.Next()) {
      // C0 asks the surface only to meet the edge, with no tangency, and the last flag makes the
      // edge part of the face's boundary.
      fill.Add(TopoDS::Edge(edge.Current()), GeomAbs_C0, Standard_True);
    }
    // The same point the patch gets; like the edges, it has to be added before Build.
    fill.Add(gp_Pnt(1, 1, 2));
    fill.Build();
    benchmark::DoNotOptimize(fill.Shape());
  }
}
BENCHMARK(BM_BareFillingSquare)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_PatchFilledSquare", "BM_BareFillingSquare", "part");

}  // namespace
