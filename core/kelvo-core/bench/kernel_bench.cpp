// Wrapping runs on every kernel result: the canonical order measures every face and edge once.
// Moving a body is measured beside the bare transform it wraps.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_Transform.hxx>
#include <gp_Trsf.hxx>

#include "bare_kernel_work.hpp"
#include "bench_pairs.hpp"
#include "drilled_plate.hpp"
#include "kernel/motion.hpp"
#include "kernel/solid.hpp"
#include "shape/shape_impl.hpp"

namespace {

// A plate drilled with a square grid of (side * side) holes.
TopoDS_Shape drilled_plate(int side) { return kelvo::bench::drilled_plate_shape(side, side); }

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

// Moving a body beside the bare copying transform it wraps: the wrapper adds the size check, the
// wrapping of the result and the element history.
namespace {

void BM_TranslateBodyWithHistory(benchmark::State& state) {
  const kelvo::kernel::Solid plate = kelvo::kernel::wrap_shape(drilled_plate(static_cast<int>(state.range(0))));
  kelvo::kernel::KernelError error;
  kelvo::kernel::MotionHistory history;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvo::kernel::translate_body_with_history(plate, {10, 0, 0}, error, history));
  }
}
BENCHMARK(BM_TranslateBodyWithHistory)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_ScaleBody(benchmark::State& state) {
  const kelvo::kernel::Solid plate = kelvo::kernel::wrap_shape(drilled_plate(static_cast<int>(state.range(0))));
  kelvo::kernel::KernelError error;
  kelvo::kernel::MotionHistory history;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvo::kernel::scale_body(plate, {5, 5, 1}, 2.0, error, history));
  }
}
BENCHMARK(BM_ScaleBody)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_BareTransformTranslate(benchmark::State& state) {
  const TopoDS_Shape plate = drilled_plate(static_cast<int>(state.range(0)));
  gp_Trsf slide;
  slide.SetTranslation(gp_Vec(10, 0, 0));
  for (auto _ : state) {
    BRepBuilderAPI_Transform builder(plate, slide, Standard_True);
    benchmark::DoNotOptimize(builder.Shape());
  }
}
BENCHMARK(BM_BareTransformTranslate)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_TranslateBodyWithHistory", "BM_BareTransformTranslate", "part");

// {measured}: the scale's like-for-like partner. A scale changes the volume, so the copy's is
// integrated for the size check (and kept as its measure), the copy's faces, edges and vertices are
// mapped, and each sub-shape of the source is looked up in the builder for the history.
void scale_bare(benchmark::State& state, bool measured) {
  const TopoDS_Shape plate = drilled_plate(static_cast<int>(state.range(0)));
  gp_Trsf resize;
  resize.SetScale(gp_Pnt(5, 5, 1), 2.0);
  for (auto _ : state) {
    BRepBuilderAPI_Transform builder(plate, resize, Standard_True);
    benchmark::DoNotOptimize(builder.Shape());
    if (!measured) continue;
    benchmark::DoNotOptimize(kelvo::bench::bare_volume(builder.Shape()));
    kelvo::bench::bare_index_sub_shapes(builder.Shape());
    kelvo::bench::bare_modified_sub_shapes(builder, plate);
  }
}
void BM_BareTransformScale(benchmark::State& state) { scale_bare(state, false); }
BENCHMARK(BM_BareTransformScale)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ScaleBody", "BM_BareTransformScale", "part");
void BM_BareTransformScaleMeasured(benchmark::State& state) { scale_bare(state, true); }
BENCHMARK(BM_BareTransformScaleMeasured)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ScaleBody", "BM_BareTransformScaleMeasured", "same");

}  // namespace
