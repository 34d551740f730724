// Shells and thickening of the kernel against the bare Open CASCADE builders they wrap, with the same
// options on the same inputs in the same run: what the checks, the measures, the wrapping and the
// naming history add. Then the collision test of a body in many pieces: how many intersections it
// runs as the pieces grow in number.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>

#include <cmath>
#include <vector>

#include "kernel/shell.hpp"
#include "kernel/thicken.hpp"
#include "offset/separate_solid_walls.hpp"
#include "perforated_plate.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;

using kelvo::bench::perforated_plate;

// The face of the body whose outward normal points up, or down.
std::uint64_t flat_face(const kernel::Solid& body, double z) {
  for (std::uint64_t f = 0; f < body.shape.face_count(); ++f) {
    kernel::KernelError error;
    const kernel::Face face = kernel::face_at(body.shape, f, error);
    if (face.has_normal && std::abs(face.normal.z - z) < 1e-9) return f;
  }
  return 0;
}

// ---- Shell: the plate's top opened, walls 1 mm inward ----------------------------------------------

void run_bare_shell(benchmark::State& state, bool wrapped) {
  const kernel::Shape::Impl& plate = *perforated_plate().shape.impl();
  TopTools_ListOfShape open;
  open.Append(plate.faces[flat_face(perforated_plate(), 1)]);
  for (auto _ : state) {
    BRepOffsetAPI_MakeThickSolid builder;
    builder.MakeThickSolidByJoin(plate.shape, open, -1.0, 1e-6, BRepOffset_Skin, Standard_True, Standard_False,
                                 GeomAbs_Intersection, Standard_False);
    builder.Build();
    if (!builder.IsDone()) state.SkipWithError("shell not done");
    if (wrapped) {
      benchmark::DoNotOptimize(kernel::wrap_shape(builder.Shape()));
    } else {
      benchmark::DoNotOptimize(builder.Shape());
    }
  }
}

void BM_BareShell(benchmark::State& state) { run_bare_shell(state, false); }
void BM_BareShellWrapped(benchmark::State& state) { run_bare_shell(state, true); }

void BM_ShellFaces(benchmark::State& state) {
  const std::vector<std::uint64_t> open{flat_face(perforated_plate(), 1)};
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::ElementHistory history;
    const kernel::Solid result = kernel::shell_faces(perforated_plate().shape, open, -1.0, {}, error, history);
    if (result.empty()) state.SkipWithError("refused");
    benchmark::DoNotOptimize(history);
  }
}

BENCHMARK(BM_BareShell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareShellWrapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShellFaces)->Unit(benchmark::kMillisecond);

// ---- Thicken: the plate's skin without its bottom, as one open shell, 1 mm outward -----------------

const kernel::Solid& plate_sheet() {
  static const kernel::Solid sheet = [] {
    const kernel::Shape::Impl& plate = *perforated_plate().shape.impl();
    const std::uint64_t bottom = flat_face(perforated_plate(), -1);
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    for (std::uint64_t f = 0; f < plate.faces.size(); ++f) {
      if (f != bottom) builder.Add(shell, plate.faces[f]);
    }
    return kernel::wrap_shape(shell);
  }();
  return sheet;
}

void run_bare_thicken(benchmark::State& state, bool wrapped) {
  const TopoDS_Shape& sheet = kernel::occt_shape(plate_sheet().shape);
  for (auto _ : state) {
    BRepOffsetAPI_MakeThickSolid builder;
    builder.MakeThickSolidBySimple(sheet, 1.0);
    if (!builder.IsDone()) state.SkipWithError("thicken not done");
    if (wrapped) {
      benchmark::DoNotOptimize(kernel::wrap_shape(builder.Shape()));
    } else {
      benchmark::DoNotOptimize(builder.Shape());
    }
  }
  state.counters["faces"] = static_cast<double>(plate_sheet().shape.face_count());
}

void BM_BareThicken(benchmark::State& state) { run_bare_thicken(state, false); }
void BM_BareThickenWrapped(benchmark::State& state) { run_bare_thicken(state, true); }

void BM_Thicken(benchmark::State& state) {
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::ElementHistory history;
    const kernel::Solid result = kernel::thicken_with_history(plate_sheet().shape, 1.0, error, history);
    if (result.empty()) state.SkipWithError(error.message.c_str());
    benchmark::DoNotOptimize(history);
  }
}

BENCHMARK(BM_BareThicken)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareThickenWrapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thicken)->Unit(benchmark::kMillisecond);

// ---- Pieces: n separate 10 mm cubes 4 mm apart on a square grid, each opened at its top, walled
// 1 mm outward --------------------------------------------------------------------------------------

kernel::Solid cube_grid(int count) {
  const int side = static_cast<int>(std::ceil(std::sqrt(count)));
  BRep_Builder builder;
  TopoDS_Compound cubes;
  builder.MakeCompound(cubes);
  for (int i = 0; i < count; ++i) {
    builder.Add(cubes, BRepPrimAPI_MakeBox(gp_Pnt(14.0 * (i % side), 14.0 * (i / side), 0), 10, 10, 10).Shape());
  }
  return kernel::wrap_shape(cubes);
}

std::vector<std::uint64_t> cube_tops(const kernel::Solid& cubes) {
  std::vector<std::uint64_t> tops;
  for (std::uint64_t f = 0; f < cubes.shape.face_count(); ++f) {
    kernel::KernelError error;
    const kernel::Face face = kernel::face_at(cubes.shape, f, error);
    if (face.has_normal && face.normal.z > 0.5) tops.push_back(f);
  }
  return tops;
}

void BM_ShellPieces(benchmark::State& state) {
  const kernel::Solid cubes = cube_grid(static_cast<int>(state.range(0)));
  const std::vector<std::uint64_t> tops = cube_tops(cubes);
  kernel::Solid result;
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::ElementHistory history;
    result = kernel::shell_faces(cubes.shape, tops, 1.0, {}, error, history);
    if (result.empty()) state.SkipWithError(error.message.c_str());
    benchmark::DoNotOptimize(history);
  }
  // The collision test once more on the walls the shell built, to count its intersections.
  kernel::KernelError error;
  std::vector<kernel::LumpOrigins> origins;
  std::size_t intersections = 0;
  kernel::first_overlapping_walls(kernel::separate_solids(result.shape, error, origins), &intersections);
  state.counters["pieces"] = static_cast<double>(state.range(0));
  state.counters["intersections"] = static_cast<double>(intersections);
}

// The collision test alone, on 1 mm walls of 10 mm cubes side by side, so that every neighbouring
// pair's boxes meet while their walls only touch.
void BM_WallCollisionTest(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int side = static_cast<int>(std::ceil(std::sqrt(count)));
  std::vector<kernel::Solid> walls;
  for (int i = 0; i < count; ++i) {
    const gp_Pnt corner(10.0 * (i % side), 10.0 * (i / side), 0);
    const TopoDS_Shape outer = BRepPrimAPI_MakeBox(corner, 10, 10, 10).Shape();
    const TopoDS_Shape inner = BRepPrimAPI_MakeBox(corner.Translated(gp_Vec(1, 1, 1)), 8, 8, 10).Shape();
    walls.push_back(kernel::wrap_shape(BRepAlgoAPI_Cut(outer, inner).Shape()));
  }
  std::size_t intersections = 0;
  for (auto _ : state) {
    if (kernel::first_overlapping_walls(walls, &intersections)) state.SkipWithError("walls collide");
  }
  state.counters["pieces"] = count;
  state.counters["intersections"] = static_cast<double>(intersections);
  state.counters["all pairs"] = count * (count - 1) / 2.0;
}

BENCHMARK(BM_ShellPieces)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WallCollisionTest)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
