// The surface commands through the in-process command path (the schema check, resolving the ids,
// the kernel, naming and the undo step) beside the bare Open CASCADE calls they wrap, on 1,000-face
// operands: a 100 x 100 x 2 plate with 994 round holes, taken apart into its faces (1,000 sheet
// bodies), and the plate open at the bottom as one sheet of 999 faces.
#include <benchmark/benchmark.h>

#include <BOPAlgo_MakerVolume.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>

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

const kernel::Solid& holed_plate() {
  static const kernel::Solid plate = kernel::wrap_shape(kelvo::bench::drilled_plate_shape(
      100.0, 100.0, 2.0, {.count = 994, .per_row = 32, .pitch = 3.0, .radius = 0.8, .first_x = 2.0, .first_y = 2.0}));
  return plate;
}

// Every face of the plate copied on its own, as the unstitch leaves them.
const std::vector<kernel::Solid>& loose_faces() {
  static const std::vector<kernel::Solid> faces = [] {
    std::vector<kernel::Solid> list;
    for (const TopoDS_Face& face : holed_plate().shape.impl()->faces) {
      list.push_back(kernel::wrap_shape(BRepBuilderAPI_Copy(face).Shape()));
    }
    return list;
  }();
  return faces;
}

// The plate without its bottom: one open sheet of 999 faces.
const kernel::Solid& open_plate() {
  static const kernel::Solid sheet = [] {
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    for (const TopoDS_Face& face : holed_plate().shape.impl()->faces) {
      const BRepAdaptor_Surface surface(face);
      const bool bottom = surface.GetType() == GeomAbs_Plane && surface.Plane().Distance(gp_Pnt(50, 50, 0)) < 1e-9;
      if (!bottom) builder.Add(shell, face);
    }
    return kernel::wrap_shape(shell);
  }();
  return sheet;
}

std::vector<const kernel::Solid*> every_face() {
  std::vector<const kernel::Solid*> bodies;
  for (const kernel::Solid& face : loose_faces()) bodies.push_back(&face);
  return bodies;
}

json every_face_id() {
  json ids = json::array();
  for (std::size_t i = 1; i <= loose_faces().size(); ++i) ids.push_back("bd:" + std::to_string(i));
  return ids;
}

// ---- Unstitch and stitch beside the sewing ------------------------------------------------------

// The faces copied one by one, as a bare unstitch would.
void BM_BareFaceCopies(benchmark::State& state) {
  const auto& faces = holed_plate().shape.impl()->faces;
  for (auto _ : state) {
    for (const TopoDS_Face& face : faces) {
      benchmark::DoNotOptimize(BRepBuilderAPI_Copy(face).Shape());
    }
  }
}
void BM_UnstitchCommand(benchmark::State& state) {
  CommandPath::run_on_bodies(state, {&holed_plate()}, "feature.unstitch", {{"body", "bd:1"}});
}

// The loose faces sewn at the stitch's default tolerance and closed into a checked solid, as the
// stitch must.
void BM_BareSewing(benchmark::State& state) {
  const std::vector<kernel::Solid>& faces = loose_faces();
  for (auto _ : state) {
    BRepBuilderAPI_Sewing sewing(0.01, Standard_True, Standard_True, Standard_True, Standard_False);
    for (const kernel::Solid& face : faces) sewing.Add(kernel::occt_shape(face.shape));
    sewing.Perform();
    const TopExp_Explorer shell(sewing.SewedShape(), TopAbs_SHELL);
    BRepBuilderAPI_MakeSolid solid(TopoDS::Shell(shell.Current()));
    GProp_GProps volume;
    BRepGProp::VolumeProperties(solid.Shape(), volume, Standard_False, Standard_False, Standard_False);
    benchmark::DoNotOptimize(volume.Mass());
    benchmark::DoNotOptimize(BRepCheck_Analyzer(solid.Shape(), Standard_True).IsValid());
  }
}
void BM_StitchCommand(benchmark::State& state) {
  CommandPath::run_on_bodies(state, every_face(), "feature.stitch", {{"bodies", every_face_id()}});
}

// ---- Offset and thicken beside their builders ------------------------------------------------

void BM_BareOffsetShape(benchmark::State& state) {
  const TopoDS_Shape& sheet = kernel::occt_shape(open_plate().shape);
  for (auto _ : state) {
    BRepOffsetAPI_MakeOffsetShape builder;
    builder.PerformByJoin(sheet, 0.1, 1e-6, BRepOffset_Skin, Standard_False,
                          Standard_False, GeomAbs_Intersection, Standard_False);
    if (!builder.IsDone()) state.SkipWithError("offset not done");
    benchmark::DoNotOptimize(builder.Shape());
  }
}
void BM_OffsetCommand(benchmark::State& state) {
  CommandPath::run_on_bodies(state, {&open_plate()}, "feature.offset", {{"body", "bd:1"}, {"distance", 0.1}});
}

// {builder}: 0 what the thicken of one open sheet builds with, alone; 1 the same with the volume
// that tells which way the wall faces and the validity check the thicken owes its answer, the
// command's pair; 2 the joined builder for comparison.
void BM_BareThickSolid(benchmark::State& state) {
  const TopoDS_Shape& sheet = kernel::occt_shape(open_plate().shape);
  for (auto _ : state) {
    BRepOffsetAPI_MakeThickSolid builder;
    if (state.range(0) < 2) {
      builder.MakeThickSolidBySimple(sheet, 0.1);
      if (state.range(0) == 1) {
        GProp_GProps volume;
        BRepGProp::VolumeProperties(builder.Shape(), volume, Standard_False, Standard_False, Standard_False);
        benchmark::DoNotOptimize(volume.Mass());
        benchmark::DoNotOptimize(BRepCheck_Analyzer(builder.Shape(), Standard_True).IsValid());
      }
    } else {
      builder.MakeThickSolidByJoin(sheet, TopTools_ListOfShape(), 0.1, 1e-6,
                                   BRepOffset_Skin, Standard_False, Standard_False, GeomAbs_Intersection,
                                   Standard_False);
    }
    if (!builder.IsDone()) state.SkipWithError("thick solid not done");
    benchmark::DoNotOptimize(builder.Shape());
  }
}
void BM_ThickenCommand(benchmark::State& state) {
  CommandPath::run_on_bodies(state, {&open_plate()}, "feature.thicken", {{"body", "bd:1"}, {"thickness", 0.1}});
}

// ---- Boundary fill beside the volume maker ----------------------------------------------------

void BM_BareMakerVolume(benchmark::State& state) {
  const std::vector<kernel::Solid>& faces = loose_faces();
  for (auto _ : state) {
    BOPAlgo_MakerVolume maker;
    TopTools_ListOfShape arguments;
    for (const kernel::Solid& face : faces) arguments.Append(kernel::occt_shape(face.shape));
    maker.SetArguments(arguments);
    maker.SetNonDestructive(Standard_True);
    maker.Perform();
    if (maker.HasErrors()) state.SkipWithError("no volume made");
    benchmark::DoNotOptimize(maker.Shape());
  }
}
void BM_BoundaryFillCommand(benchmark::State& state) {
  CommandPath::run_on_bodies(state, every_face(), "feature.boundary_fill", {{"bodies", every_face_id()}});
}

BENCHMARK(BM_BareFaceCopies)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_UnstitchCommand", "BM_BareFaceCopies", "part");
BENCHMARK(BM_UnstitchCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSewing)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_StitchCommand", "BM_BareSewing", "part");
BENCHMARK(BM_StitchCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareOffsetShape)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_OffsetCommand", "BM_BareOffsetShape", "part");
BENCHMARK(BM_OffsetCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareThickSolid)->Arg(0)->Arg(2)->Arg(1)->ArgName("builder")->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ThickenCommand", "BM_BareThickSolid/builder:1", "part");
BENCHMARK(BM_ThickenCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareMakerVolume)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_BoundaryFillCommand", "BM_BareMakerVolume", "part");
BENCHMARK(BM_BoundaryFillCommand)->Unit(benchmark::kMillisecond);

}  // namespace
