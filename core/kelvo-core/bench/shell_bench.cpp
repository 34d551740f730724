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

#include "bench_pairs.hpp"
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
KELVO_BENCH_PAIR("BM_BareShellWrapped", "BM_BareShell", "part");
KELVO_BENCH_PAIR("BM_ShellFaces", "BM_BareShell", "part");
BENCHMARK(BM_BareShellWrapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShellFaces)->Unit(benchmark::kMillisecond);

// ---- Thin walls: a 1 x 2 x 4 box walled 0.5 outward and opened at its top, shelled again 0.2
// inward through an outer side, where the walls cannot meet; and a 10 mm cube with a bridge 0.5
// thick under a slot, shelled 0.4 inward through a side, where they meet across the bridge and
// the wall is first built in a copy of the process ------------------------------------------------

// The face whose centroid is nearest the point.
std::uint64_t face_nearest(const kernel::Solid& body, gp_Pnt point) {
  std::uint64_t nearest = 0;
  double best = 1e300;
  for (std::uint64_t f = 0; f < body.shape.face_count(); ++f) {
    kernel::KernelError error;
    const kelvo::Vec3 c = kernel::face_at(body.shape, f, error).centroid;
    const double distance = point.Distance(gp_Pnt(c[0], c[1], c[2]));
    if (distance < best) {
      best = distance;
      nearest = f;
    }
  }
  return nearest;
}

struct ThinCase {
  kernel::Solid body;
  std::uint64_t opened = 0;
  double thickness = 0.0;
};

const ThinCase& thin_walled_box() {
  static const ThinCase thin = [] {
    const kernel::Solid box = kernel::wrap_shape(BRepPrimAPI_MakeBox(1, 2, 4).Shape());
    kernel::KernelError error;
    kernel::ElementHistory history;
    ThinCase made{kernel::shell_faces(box.shape, {face_nearest(box, gp_Pnt(0.5, 1, 4))}, 0.5, {}, error, history)};
    made.opened = face_nearest(made.body, gp_Pnt(-0.5, 1, 1.75));
    made.thickness = -0.2;
    return made;
  }();
  return thin;
}

const ThinCase& bridged_block() {
  static const ThinCase bridged = [] {
    ThinCase made{kernel::wrap_shape(BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(10, 10, 10).Shape(),
                                                     BRepPrimAPI_MakeBox(gp_Pnt(4, -1, 0.5), 2, 12, 11).Shape())
                                         .Shape())};
    made.opened = face_nearest(made.body, gp_Pnt(0, 5, 5));
    made.thickness = -0.4;
    return made;
  }();
  return bridged;
}

void run_bare_thin_shell(benchmark::State& state, const ThinCase& thin) {
  const kernel::Shape::Impl& body = *thin.body.shape.impl();
  TopTools_ListOfShape open;
  open.Append(body.faces[thin.opened]);
  for (auto _ : state) {
    BRepOffsetAPI_MakeThickSolid builder;
    builder.MakeThickSolidByJoin(body.shape, open, thin.thickness, 1e-6, BRepOffset_Skin, Standard_True,
                                 Standard_False, GeomAbs_Intersection, Standard_False);
    builder.Build();
    if (!builder.IsDone()) state.SkipWithError("shell not done");
    benchmark::DoNotOptimize(builder.Shape());
  }
}

void run_thin_shell(benchmark::State& state, const ThinCase& thin) {
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::ElementHistory history;
    const kernel::Solid result = kernel::shell_faces(thin.body.shape, {thin.opened}, thin.thickness, {}, error, history);
    if (result.empty()) state.SkipWithError(error.message.c_str());
    benchmark::DoNotOptimize(history);
  }
}

void BM_BareShellThinWalledBox(benchmark::State& state) { run_bare_thin_shell(state, thin_walled_box()); }
void BM_ShellFacesThinWalledBox(benchmark::State& state) { run_thin_shell(state, thin_walled_box()); }
void BM_BareShellBridgedBlock(benchmark::State& state) { run_bare_thin_shell(state, bridged_block()); }
void BM_ShellFacesBridgedBlock(benchmark::State& state) { run_thin_shell(state, bridged_block()); }

BENCHMARK(BM_BareShellThinWalledBox)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ShellFacesThinWalledBox", "BM_BareShellThinWalledBox", "part");
BENCHMARK(BM_ShellFacesThinWalledBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareShellBridgedBlock)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ShellFacesBridgedBlock", "BM_BareShellBridgedBlock", "part");
BENCHMARK(BM_ShellFacesBridgedBlock)->Unit(benchmark::kMillisecond);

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
KELVO_BENCH_PAIR("BM_BareThickenWrapped", "BM_BareThicken", "part");
KELVO_BENCH_PAIR("BM_Thicken", "BM_BareThicken", "part");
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
KELVO_BENCH_PAIR("BM_ShellPieces", "BM_WallCollisionTest", "part");

}  // namespace
