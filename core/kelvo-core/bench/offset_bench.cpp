// Hollow, press-pull, surface offset and boundary fill of the kernel against the bare Open CASCADE
// calls they wrap, with the same options: what the checks, the measures, the wrapping of the result
// and the naming history add to the builders' own work.
#include <benchmark/benchmark.h>

#include <BOPAlgo_MakerVolume.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepOffset_MakeOffset.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include <cmath>
#include <vector>

#include "bench_pairs.hpp"
#include "kernel/boundary_fill.hpp"
#include "kernel/hollow.hpp"
#include "kernel/press_pull.hpp"
#include "kernel/surface_offset.hpp"
#include "perforated_plate.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;

using kelvo::bench::perforated_plate;

// The plate's faces whose outward normals point up (its top) or that wall a hole.
std::vector<std::uint64_t> plate_faces(bool holes) {
  // Returns indices in ascending order. They serve both the kernel calls and the faces array of
  // the shape's implementation, which share one numbering.
  std::vector<std::uint64_t> faces;
  for (std::uint64_t f = 0; f < perforated_plate().shape.face_count(); ++f) {
    kernel::KernelError error;
    const kernel::Face face = kernel::face_at(perforated_plate().shape, f, error);
    // The normal is read only where has_normal says there is one. The plate's top has z = 1 and
    // passes 0.5, while its sides at 0 and its underside at -1 don't. Hole walls are taken by
    // surface type, and only when asked for.
    if ((face.has_normal && face.normal.z > 0.5) || (holes && face.surface == "cylinder")) faces.push_back(f);
  }
  return faces;
}

// ---- Hollow: the inner skin 1 mm in, cut from the plate -----------------------------------------

void run_bare_hollow(benchmark::State& state, bool wrapped) {
  // Both bare variants run the same builder call; `wrapped` adds only wrap_shape, so the
  // difference between their times is the cost of wrapping.
  for (auto _ : state) {
    const TopoDS_Shape hollowed = kelvo::bench::bare_hollowed_plate(state);
    if (wrapped) {
      benchmark::DoNotOptimize(kernel::wrap_shape(hollowed));
    } else {
      benchmark::DoNotOptimize(hollowed);
    }
  }
}

void BM_BareHollow(benchmark::State& state) { run_bare_hollow(state, false); }
void BM_BareHollowWrapped(benchmark::State& state) { run_bare_hollow(state, true); }

void BM_HollowBody(benchmark::State& state) {
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::HollowHistory history;
    // The negative distance puts the new skin inside the plate. The history is part of what the
    // kernel delivers, so it is kept alive below along with the work that fills it.
    const kernel::Solid result = kernel::hollow_body(perforated_plate(), -1.0, error, history);
    // An empty solid is how a refusal shows here; without this check a quick refusal would pass
    // for a fast hollow.
    if (result.empty()) state.SkipWithError("refused");
    benchmark::DoNotOptimize(history);
  }
}

BENCHMARK(BM_BareHollow)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_BareHollowWrapped", "BM_BareHollow", "part");
// The kernel call is set against the unwrapped builder, so the gap covers wrapping, checks and
// history together. The pair above singles out the wrapping.
KELVO_BENCH_PAIR("BM_HollowBody", "BM_BareHollow", "part");
BENCHMARK(BM_BareHollowWrapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HollowBody)->Unit(benchmark::kMillisecond);

// ---- Press-pull: the plate's top pulled up 5 mm ------------------------------------------------

void run_bare_press_pull(benchmark::State& state, bool wrapped) {
  const kernel::Shape::Impl& plate = *perforated_plate().shape.impl();
  // The same index is handed to kernel::press_pull in BM_PressPull, so both benchmarks move the
  // same face.
  const TopoDS_Face& top = plate.faces[kelvo::bench::perforated_plate_top()];
  for (auto _ : state) {
    // The builder keeps its input and result, so each round needs a new one to do the whole work
    // again.
    BRepOffset_MakeOffset offset;
    // The general offset is 0, which leaves the faces where they are unless one is given its own
    // distance. GeomAbs_Intersection extends neighbouring faces until they meet instead of
    // rounding the gap with arcs, so the side and hole walls grow up to the raised top with sharp
    // edges.
    offset.Initialize(plate.shape, 0.0, 1e-6, BRepOffset_Skin, Standard_True, Standard_False, GeomAbs_Intersection,
                      Standard_False, Standard_False);
    // This has to stand between Initialize, which clears distances set per face, and
    // MakeOffsetShape, which uses them. Without it all faces would stay at 0.
    offset.SetOffsetOnFace(top, 5.0);
    offset.MakeOffsetShape();
    if (!offset.IsDone()) state.SkipWithError("offset not done");
    if (wrapped) {
      benchmark::DoNotOptimize(kernel::wrap_shape(offset.Shape()));
    } else {
      benchmark::DoNotOptimize(offset.Shape());
    }
  }
}

void BM_BarePressPull(benchmark::State& state) { run_bare_press_pull(state, false); }
void BM_BarePressPullWrapped(benchmark::State& state) { run_bare_press_pull(state, true); }

void BM_PressPull(benchmark::State& state) {
  const std::vector<std::uint64_t> top{kelvo::bench::perforated_plate_top()};
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::CombineHistory history;
    // The distance matches the 5.0 of the bare builder; change them together, or the pair compares
    // two different edits.
    const kernel::Solid result = kernel::press_pull(perforated_plate(), top, 5.0, error, history);
    if (result.empty()) state.SkipWithError("refused");
    benchmark::DoNotOptimize(history);
  }
}

BENCHMARK(BM_BarePressPull)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_BarePressPullWrapped", "BM_BarePressPull", "part");
KELVO_BENCH_PAIR("BM_PressPull", "BM_BarePressPull", "part");
BENCHMARK(BM_BarePressPullWrapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PressPull)->Unit(benchmark::kMillisecond);

// ---- Surface offset: the top and the 64 hole walls, 1 mm along their outward normals ------------

// The faces sewn as the offset sews them, once: the bare call starts from the surface.
const TopoDS_Shape& top_and_hole_walls() {
  static const TopoDS_Shape surface = [] {
    // These arguments must stay equal to those in run_bare_offset, so that both start the offset
    // from the same kind of surface.
    BRepBuilderAPI_Sewing sewing(1e-6, Standard_True, Standard_True, Standard_True, Standard_False);
    for (const std::uint64_t f : plate_faces(true)) sewing.Add(perforated_plate().shape.impl()->faces[f]);
    sewing.Perform();
    return sewing.SewedShape();
  }();
  return surface;
}

void run_bare_offset(benchmark::State& state, bool sewn_each_time) {
  // The faces are picked before the loop, since finding them reads the whole plate and is no part
  // of the offset.
  const std::vector<std::uint64_t> faces = plate_faces(true);
  for (auto _ : state) {
    // Copying a TopoDS_Shape copies a handle to shared geometry, so taking the ready surface costs
    // next to nothing.
    TopoDS_Shape surface = top_and_hole_walls();
    if (sewn_each_time) {
      // Sewing again in the loop makes BM_BareOffsetSewn dearer than BM_BareOffset by one sewing,
      // which shows how much of the kernel's time the sewing can explain.
      BRepBuilderAPI_Sewing sewing(1e-6, Standard_True, Standard_True, Standard_True, Standard_False);
      for (const std::uint64_t f : faces) sewing.Add(perforated_plate().shape.impl()->faces[f]);
      sewing.Perform();
      surface = sewing.SewedShape();
    }
    BRepOffsetAPI_MakeOffsetShape offset;
    // A positive distance follows the outward normals: the top rises by 1 and the hole walls move
    // towards their axes, because outward from the material there means into the hole.
    offset.PerformByJoin(surface, 1.0, 1e-6, BRepOffset_Skin, Standard_False, Standard_False, GeomAbs_Intersection,
                         Standard_False);
    if (!offset.IsDone()) state.SkipWithError("offset not done");
    benchmark::DoNotOptimize(offset.Shape());
  }
  // Reports the size of the input beside the time: one top and 64 hole walls, 65 faces.
  state.counters["faces"] = static_cast<double>(faces.size());
}

void BM_BareOffset(benchmark::State& state) { run_bare_offset(state, false); }
void BM_BareOffsetSewn(benchmark::State& state) { run_bare_offset(state, true); }

void BM_OffsetSurface(benchmark::State& state) {
  const std::vector<std::uint64_t> faces = plate_faces(true);
  for (auto _ : state) {
    kernel::KernelError error;
    // The kernel gets the plate and face indices, not a sewn surface, so BM_BareOffsetSewn is the
    // closer bare counterpart.
    const kernel::Solid result = kernel::offset_surface(perforated_plate(), faces, 1.0, error);
    if (result.empty()) state.SkipWithError("refused");
    benchmark::DoNotOptimize(result);
  }
}

BENCHMARK(BM_BareOffset)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_BareOffsetSewn", "BM_BareOffset", "part");
KELVO_BENCH_PAIR("BM_OffsetSurface", "BM_BareOffset", "part");
BENCHMARK(BM_BareOffsetSewn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffsetSurface)->Unit(benchmark::kMillisecond);

// ---- Boundary fill: 100 boxes on a grid, each as its 6 sheets -----------------------------------

const std::vector<kernel::Shape>& box_sheets() {
  static const std::vector<kernel::Shape> sheets = [] {
    std::vector<kernel::Shape> made;
    for (int i = 0; i < 100; ++i) {
      // The integer division gives the row and the remainder the column: i = 37 puts a corner at x
      // = 3 * 7 = 21, y = 3 * 3 = 9. Boxes 2 wide at a spacing of 3 leave gaps of 1, so no two
      // touch and each encloses its own cell.
      const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(3.0 * (i % 10), 3.0 * (i / 10), 0.0), 2.0, 2.0, 2.0).Shape();
      for (TopExp_Explorer it(box, TopAbs_FACE); it.More(); it.Next()) {
        // Each face becomes a shape of its own, so the 100 boxes give 600 separate sheets and the
        // fill has to find out which ones belong together.
        made.push_back(kernel::wrap_shape(it.Current()).shape);
      }
    }
    return made;
  }();
  return sheets;
}

// With `wrapped`, every cell is also wrapped as the kernel returns it.
void run_bare_maker_volume(benchmark::State& state, bool wrapped) {
  TopTools_ListOfShape arguments;
  // The list is filled once, outside the timing, and handed to a new maker in each round.
  for (const kernel::Shape& sheet : box_sheets()) arguments.Append(kernel::occt_shape(sheet));
  for (auto _ : state) {
    BOPAlgo_MakerVolume maker;
    maker.SetArguments(arguments);
    // Keeps the maker from changing its arguments. The sheets are shared by all rounds and by
    // BM_BoundaryFill, so altered tolerances would give later runs a different input.
    maker.SetNonDestructive(Standard_True);
    maker.Perform();
    if (maker.HasErrors()) state.SkipWithError("maker failed");
    if (!wrapped) {
      benchmark::DoNotOptimize(maker.Shape());
      continue;
    }
    std::vector<kernel::Solid> cells;
    // The maker returns its volumes in one shape; the explorer takes out the solids so that each
    // is wrapped by itself, as a cell.
    for (TopExp_Explorer it(maker.Shape(), TopAbs_SOLID); it.More(); it.Next()) {
      cells.push_back(kernel::wrap_shape(it.Current()));
    }
    benchmark::DoNotOptimize(cells);
  }
  state.counters["sheets"] = static_cast<double>(box_sheets().size());
}

void BM_BareMakerVolume(benchmark::State& state) { run_bare_maker_volume(state, false); }
void BM_BareMakerVolumeWrapped(benchmark::State& state) { run_bare_maker_volume(state, true); }

void BM_BoundaryFill(benchmark::State& state) {
  for (auto _ : state) {
    kernel::KernelError error;
    const std::vector<kernel::Solid> cells = kernel::boundary_fill(box_sheets(), {}, error);
    // The boxes stand apart, so a right fill has exactly one cell per box. Comparing with 100
    // catches a partial fill as well as an empty one.
    if (cells.size() != 100) state.SkipWithError("fill refused");
    benchmark::DoNotOptimize(cells);
  }
}

BENCHMARK(BM_BareMakerVolume)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_BareMakerVolumeWrapped", "BM_BareMakerVolume", "part");
// Measured against the unwrapped maker. With 100 cells to wrap, the pair above tells how much of
// the gap is wrapping alone.
KELVO_BENCH_PAIR("BM_BoundaryFill", "BM_BareMakerVolume", "part");
BENCHMARK(BM_BareMakerVolumeWrapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoundaryFill)->Unit(benchmark::kMillisecond);

}  // namespace
