// The commands that divide and fill along a tool, through the in-process command path (the schema
// check, resolving the ids and the tool, the kernel, naming and the undo step), beside the bare Open
// CASCADE calls they wrap, on 1,000-face operands: a 100 x 100 x 2 plate with 994 round holes,
// centred on z = 0 so the ground plane halves every hole wall, and the same plate open at the bottom
// as one sheet of 999 faces, whose holes' lower rims are free edges.
#include <benchmark/benchmark.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepFill_Filling.hxx>
#include <BRepProj_Projection.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <string>
#include <vector>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "drilled_plate.hpp"
#include "kernel/kernel.hpp"
#include "kernel/patch.hpp"
#include "kernel/projection.hpp"
#include "kernel/solid.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;
using kelvo::json;
using kelvo::bench::CommandPath;

const kernel::Solid& holed_plate() {
  static const kernel::Solid plate = [] {
    const TopoDS_Shape drilled = kelvo::bench::drilled_plate_shape(
        100.0, 100.0, 2.0, {.count = 994, .per_row = 32, .pitch = 3.0, .radius = 0.8, .first_x = 2.0, .first_y = 2.0});
    gp_Trsf down;
    down.SetTranslation(gp_Vec(0, 0, -1));
    return kernel::wrap_shape(BRepBuilderAPI_Transform(drilled, down, Standard_True).Shape());
  }();
  return plate;
}

// The plate without its bottom: one open sheet of 999 faces.
const kernel::Solid& open_plate() {
  static const kernel::Solid sheet = [] {
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    for (const TopoDS_Face& face : holed_plate().shape.impl()->faces) {
      const BRepAdaptor_Surface surface(face);
      const bool bottom = surface.GetType() == GeomAbs_Plane && surface.Plane().Distance(gp_Pnt(50, 50, -1)) < 1e-9;
      if (!bottom) builder.Add(shell, face);
    }
    return kernel::wrap_shape(shell);
  }();
  return sheet;
}

// The position of the lower rim of the first hole, centred at (2, 2), in the open plate's edges.
std::size_t first_rim() {
  static const std::size_t index = [] {
    const auto& edges = open_plate().shape.impl()->edges;
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const BRepAdaptor_Curve curve(edges[i]);
      if (curve.GetType() != GeomAbs_Circle) continue;
      const gp_Pnt centre = curve.Circle().Location();
      if (centre.Distance(gp_Pnt(2, 2, -1)) < 1e-9) return i;
    }
    return std::size_t(0);
  }();
  return index;
}

TopoDS_Shape plane_face(const gp_Pnt& point, const gp_Dir& normal) {
  return BRepBuilderAPI_MakeFace(gp_Pln(point, normal), -300, 300, -300, 300).Face();
}

// ---- Split beside the splitter ------------------------------------------------------------------

void BM_BareSplitter(benchmark::State& state) {
  const TopoDS_Shape& plate = kernel::occt_shape(holed_plate().shape);
  const TopoDS_Shape tool = plane_face(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
  for (auto _ : state) {
    BRepAlgoAPI_Splitter splitter;
    TopTools_ListOfShape arguments, tools;
    arguments.Append(plate);
    tools.Append(tool);
    splitter.SetArguments(arguments);
    splitter.SetTools(tools);
    splitter.SetNonDestructive(Standard_True);
    splitter.Build();
    if (!splitter.IsDone()) state.SkipWithError("splitter not done");
    benchmark::DoNotOptimize(splitter.Shape());
  }
}
void BM_SplitCommand(benchmark::State& state) {
  CommandPath::run_on_bodies(state, {&holed_plate()}, "feature.split", {{"body", "bd:1"}, {"plane", "XY"}});
}

// ---- Patch beside the filling ------------------------------------------------------------------

// The hole's lower rim filled through a point below it: a constrained fit, not a flat face.
TopoDS_Face bare_rim_filling(benchmark::State& state) {
  BRepFill_Filling filling;
  filling.Add(open_plate().shape.impl()->edges[first_rim()], GeomAbs_C0, Standard_True);
  filling.Add(gp_Pnt(2, 2, -1.5));
  filling.Build();
  if (!filling.IsDone()) state.SkipWithError("filling not done");
  return filling.Face();
}
void BM_BareFilling(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bare_rim_filling(state));
}
// The same filling and the tight box of its face, as the reply's bounding box needs: the box's search
// over the filled surface costs several times the filling itself, and the command cannot skip it.
void BM_BareFillingAndBox(benchmark::State& state) {
  for (auto _ : state) {
    Bnd_Box box;
    BRepBndLib::AddOptimal(bare_rim_filling(state), box, Standard_False, Standard_False);
    benchmark::DoNotOptimize(box);
  }
}
// The kernel's patch alone, without the command's reading, naming and undo step. Beside the bare
// filling it also checks that the rim closes, builds the filled face through the filling's maker
// and lists the new sheet's faces, edges and corners; it takes no box, so the filling with its box
// is no like-for-like partner for it.
void BM_PatchKernel(benchmark::State& state) {
  for (auto _ : state) {
    kernel::KernelError error;
    const kernel::Solid patch =
        kernel::patch_from_edges(open_plate().shape, {first_rim()}, {0}, {}, {{2, 2, -1.5}}, error);
    if (patch.empty()) state.SkipWithError(error.message.c_str());
    benchmark::DoNotOptimize(patch);
  }
}
// {every}: the document drawn afresh every call (1), so each call also pays for the first reading
// of the sheet's names, or every 64 calls, a patch added to a document already read.
void BM_PatchCommand(benchmark::State& state) {
  CommandPath().run_on_fresh_documents(
      state, "feature.patch",
      {{"edges", {"eg:1." + std::to_string(first_rim())}}, {"points", {{{"x", 2}, {"y", 2}, {"z", -1.5}}}}},
      [](CommandPath& path) { path.add_body(open_plate()); }, state.range(0));
}

// ---- Imprint beside the projection and the splitter ----------------------------------------------

// A line across the plate between two rows of holes, projected along Z onto a copy of the sheet and
// split into it.
void BM_BareProjectionSplit(benchmark::State& state) {
  const TopoDS_Shape& sheet = kernel::occt_shape(open_plate().shape);
  const TopoDS_Wire wire = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Pnt(-10, 3.5, 0), gp_Pnt(110, 3.5, 0)));
  for (auto _ : state) {
    const TopoDS_Shape landing = BRepBuilderAPI_Copy(sheet, Standard_False, Standard_False).Shape();
    BRepProj_Projection projection(wire, landing, gp_Dir(0, 0, 1));
    BRep_Builder builder;
    TopoDS_Compound landed;
    builder.MakeCompound(landed);
    for (; projection.More(); projection.Next()) builder.Add(landed, projection.Current());
    BRepAlgoAPI_Splitter splitter;
    TopTools_ListOfShape arguments, tools;
    arguments.Append(sheet);
    tools.Append(landed);
    splitter.SetArguments(arguments);
    splitter.SetTools(tools);
    splitter.SetNonDestructive(Standard_True);
    splitter.Build();
    if (!splitter.IsDone()) state.SkipWithError("splitter not done");
    benchmark::DoNotOptimize(splitter.Shape());
  }
}
// The kernel's imprint alone: the projection and the split, with the history the naming reads.
void BM_ProjectionKernel(benchmark::State& state) {
  const kelvo::PlaneFrame ground{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const std::vector<kernel::Curve2d> line = {kelvo::line_geometry({-10, 3.5}, {110, 3.5})};
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::CombineHistory history;
    const kernel::Solid imprinted = kernel::imprint_projection(open_plate(), ground, line, error, history);
    if (imprinted.empty()) state.SkipWithError(error.message.c_str());
    benchmark::DoNotOptimize(history);
  }
}
void BM_ProjectCurveCommand(benchmark::State& state) {
  CommandPath().run_on_fresh_documents(
      state, "feature.project_curve", {{"body", "bd:1"}, {"curves", {"cu:1.0"}}},
      [](CommandPath& path) {
        path.add_body(open_plate());
        path.run("sketch.new", {{"plane", "XY"}});
        path.run("sketch.draw",
                 {{"sketchId", "sk:1"},
                  {"curves", {{{"type", "line"}, {"start", {{"x", -10}, {"y", 3.5}}}, {"end", {{"x", 110}, {"y", 3.5}}}}}}});
      },
      1);
}

BENCHMARK(BM_BareSplitter)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_SplitCommand", "BM_BareSplitter", "part");
BENCHMARK(BM_SplitCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFilling)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_BareFillingAndBox", "BM_BareFilling", "part");
BENCHMARK(BM_BareFillingAndBox)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_PatchKernel", "BM_BareFilling", "part");
KELVO_BENCH_PAIR("BM_PatchCommand", "BM_BareFillingAndBox", "part");
BENCHMARK(BM_PatchKernel)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_PatchCommand", "BM_PatchKernel", "part");
BENCHMARK(BM_PatchCommand)->Arg(1)->Arg(64)->ArgName("every")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareProjectionSplit)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ProjectionKernel", "BM_BareProjectionSplit", "part");
KELVO_BENCH_PAIR("BM_ProjectCurveCommand", "BM_BareProjectionSplit", "part");
BENCHMARK(BM_ProjectionKernel)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ProjectCurveCommand", "BM_ProjectionKernel", "part");
BENCHMARK(BM_ProjectCurveCommand)->Unit(benchmark::kMillisecond);

}  // namespace
