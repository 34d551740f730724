// Wrapping runs on every kernel result: the canonical order measures every face and edge once.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>

#include "kernel/solid.hpp"
#include "shape_impl.hpp"

namespace {

// A plate drilled with a square grid of holes: (side * side) holes, 3 faces and 3 edges each.
TopoDS_Shape drilled_plate(int side) {
  BRep_Builder builder;
  TopoDS_Compound drills;
  builder.MakeCompound(drills);
  for (int i = 0; i < side; ++i) {
    for (int j = 0; j < side; ++j) {
      const gp_Ax2 axis(gp_Pnt(5.0 + 10.0 * i, 5.0 + 10.0 * j, -1.0), gp_Dir(0, 0, 1));
      builder.Add(drills, BRepPrimAPI_MakeCylinder(axis, 2.0, 4.0).Shape());
    }
  }
  const TopoDS_Shape plate = BRepPrimAPI_MakeBox(10.0 * side, 10.0 * side, 2.0).Shape();
  return BRepAlgoAPI_Cut(plate, drills).Shape();
}

void BM_WrapDrilledPlate(benchmark::State& state) {
  const TopoDS_Shape plate = drilled_plate(static_cast<int>(state.range(0)));
  std::size_t edges = 0;
  for (auto _ : state) {
    const kelvo::kernel::Solid solid = kelvo::kernel::wrap_shape(plate);
    edges = solid.shape.edge_count();
    benchmark::DoNotOptimize(solid);
  }
  state.counters["edges"] = static_cast<double>(edges);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(edges));
}
BENCHMARK(BM_WrapDrilledPlate)->Arg(2)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
