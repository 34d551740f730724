// Combine, hollow and shell through the in-process command path (the schema check, resolving the
// ids, the kernel, naming and the undo step) beside the bare Open CASCADE calls they wrap: a
// 100 x 100 x 10 plate cut by one tool body of 100 cylinders, and the 64-hole plate hollowed 1 mm
// inward and shelled 1 mm inward with its top open.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>

#include <memory>
#include <string>
#include <vector>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "kernel/kernel.hpp"
#include "kernel/solid.hpp"
#include "perforated_plate.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace doc = kelvo::doc;
namespace kernel = kelvo::kernel;
using kelvo::json;
using kelvo::bench::CommandPath;
using kelvo::bench::perforated_plate;

// The plate is built on the first call and kept for the whole run. Returning a reference to a
// static lets callers hand its address to run_on_bodies, which holds pointers and adds the body
// again for every document it draws.
const kernel::Solid& plain_plate() {
  static const kernel::Solid plate = kernel::wrap_shape(BRepPrimAPI_MakeBox(100.0, 100.0, 10.0).Shape());
  return plate;
}

// 100 drills of radius 3 on a 10 mm grid, through the plain plate, as one compound.
const kernel::Solid& drills() {
  static const kernel::Solid made = [] {
    BRep_Builder builder;
    TopoDS_Compound compound;
    // MakeCompound has to come before the first Add: a default TopoDS_Compound is null and cannot
    // take children.
    builder.MakeCompound(compound);
    for (int i = 0; i < 100; ++i) {
      // i % 10 picks the column and i / 10 the row, so i = 37 is centred at (75, 35). Each drill
      // runs from z = -1 to z = 11, 1 mm past both plate faces, so no cap lies in the plane of a
      // face. Neighbouring holes keep 4 mm between them, and the outer ones 2 mm to the plate's
      // rim.
      const gp_Ax2 axis(gp_Pnt(5.0 + 10.0 * (i % 10), 5.0 + 10.0 * (i / 10), -1.0), gp_Dir(0, 0, 1));
      builder.Add(compound, BRepPrimAPI_MakeCylinder(axis, 3.0, 12.0).Shape());
    }
    return kernel::wrap_shape(compound);
  }();
  return made;
}

void BM_BareCut(benchmark::State& state) {
  for (auto _ : state) {
    BRepAlgoAPI_Cut cut;
    TopTools_ListOfShape arguments, tools;
    arguments.Append(kernel::occt_shape(plain_plate().shape));
    tools.Append(kernel::occt_shape(drills().shape));
    cut.SetArguments(arguments);
    cut.SetTools(tools);
    // The same two cached shapes are cut on every iteration, so the operation must leave its
    // inputs unmodified.
    cut.SetNonDestructive(Standard_True);
    cut.Build();
    if (!cut.IsDone()) state.SkipWithError("cut not done");
    benchmark::DoNotOptimize(cut.Shape());
  }
}
void BM_CombineCutCommand(benchmark::State& state) {
  // Bodies are numbered in the order of this list: the plate is bd:1 and the drills bd:2. The
  // document is drawn again before every call, so each cut meets an uncut plate.
  CommandPath::run_on_bodies(state, {&plain_plate(), &drills()}, "feature.combine",
              {{"target", "bd:1"}, {"tools", {"bd:2"}}, {"operation", "cut"}});
}

void BM_BareHollow(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::bench::bare_hollowed_plate(state));
}
void BM_HollowCommand(benchmark::State& state) {
  CommandPath::run_on_bodies(state, {&perforated_plate()}, "feature.hollow", {{"body", "bd:1"}, {"thickness", 1.0}});
}

void BM_BareShell(benchmark::State& state) {
  const kernel::Shape::Impl& plate = *perforated_plate().shape.impl();
  TopTools_ListOfShape open;
  // The same index forms the fc:1. id in BM_ShellCommand, so both sides open the same face.
  open.Append(plate.faces[kelvo::bench::perforated_plate_top()]);
  for (auto _ : state) {
    BRepOffsetAPI_MakeThickSolid builder;
    // The negative offset puts the wall inside the plate and keeps its outer size; the command
    // takes the thickness as a positive 1.0. GeomAbs_Intersection extends neighbouring offset
    // faces until they meet, giving sharp corners rather than rounded ones.
    builder.MakeThickSolidByJoin(plate.shape, open, -1.0, 1e-6, BRepOffset_Skin, Standard_True, Standard_False,
                                 GeomAbs_Intersection, Standard_False);
    builder.Build();
    if (!builder.IsDone()) state.SkipWithError("shell not done");
    benchmark::DoNotOptimize(builder.Shape());
  }
}
void BM_ShellCommand(benchmark::State& state) {
  CommandPath::run_on_bodies(state, {&perforated_plate()}, "feature.shell",
              {{"faces", {"fc:1." + std::to_string(kelvo::bench::perforated_plate_top())}}, {"thickness", 1.0}});
}

BENCHMARK(BM_BareCut)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_CombineCutCommand", "BM_BareCut", "part");
BENCHMARK(BM_CombineCutCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareHollow)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_HollowCommand", "BM_BareHollow", "part");
BENCHMARK(BM_HollowCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareShell)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ShellCommand", "BM_BareShell", "part");
BENCHMARK(BM_ShellCommand)->Unit(benchmark::kMillisecond);

}  // namespace
