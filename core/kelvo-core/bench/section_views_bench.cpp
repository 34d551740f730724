// Sections, silhouettes and cutting drawing views of a 1,000-face body (a plate drilled with 994
// holes) against the bare Open CASCADE calls they are made of, in the same run: what the checks,
// the plane curves, the wrapping of every piece and the de-duplication add to the library's work.
// The views are dominated by the hidden-line computation, timed on its own beside them.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Section.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <HLRAlgo_Projector.hxx>
#include <HLRBRep_Algo.hxx>
#include <HLRBRep_HLRToShape.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <optional>

#include "bench_pairs.hpp"
#include "drilled_plate.hpp"
#include "kernel/plane_sections.hpp"
#include "kernel/silhouette.hpp"
#include "kernel/view_cuts.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;

// 71 x 14 holes of radius 2 on a 10 mm grid through a 710 x 140 x 2 plate: 6 + 994 faces.
constexpr int kColumns = 71;
constexpr int kRows = 14;
constexpr double kLength = 10.0 * kColumns;
constexpr double kWidth = 10.0 * kRows;
constexpr double kThickness = 2.0;

const kernel::Solid& drilled_plate() {
  static const kernel::Solid made =
      kernel::wrap_shape(kelvo::bench::drilled_plate_shape(kColumns, kRows));
  return made;
}

const TopoDS_Shape& plate_shape() { return kernel::occt_shape(drilled_plate().shape); }

// Builds the plate before any benchmark times it.
const bool kPlateMade = !drilled_plate().empty();

// Seen from above, through the plate's mid-thickness.
const kelvo::PlaneFrame kMiddle{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const kelvo::PlaneFrame kDiagonal{{0, 0, 0},
                                  {1 / std::sqrt(2.0), -1 / std::sqrt(2.0), 0},
                                  {1 / std::sqrt(6.0), 1 / std::sqrt(6.0), -2 / std::sqrt(6.0)},
                                  {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)}};

Handle(HLRBRep_Algo) hidden_lines_of(const TopoDS_Shape& shape, const gp_Dir& direction) {
  Handle(HLRBRep_Algo) algorithm = new HLRBRep_Algo();
  algorithm->Add(shape, 0);
  algorithm->Projector(HLRAlgo_Projector(gp_Ax2(gp_Pnt(), direction)));
  algorithm->Update();
  algorithm->Hide();
  return algorithm;
}

// What a drawing view extracts: sharp edges and outlines of both visibilities, smooth edges seen.
void extract_view(const Handle(HLRBRep_Algo) & algorithm) {
  HLRBRep_HLRToShape extractor(algorithm);
  for (const bool visible : {true, false}) {
    benchmark::DoNotOptimize(extractor.CompoundOfEdges(HLRBRep_Sharp, visible, Standard_True));
    benchmark::DoNotOptimize(extractor.CompoundOfEdges(HLRBRep_OutLine, visible, Standard_True));
  }
  benchmark::DoNotOptimize(extractor.CompoundOfEdges(HLRBRep_Rg1Line, Standard_True, Standard_True));
}

void BM_SectionOfBare(benchmark::State& state) {
  const gp_Pln plane(gp_Pnt(0, 0, 1), gp_Dir(0, 0, 1));
  for (auto _ : state) {
    BRepAlgoAPI_Section section(plate_shape(), plane);
    benchmark::DoNotOptimize(section.Shape());
  }
}
BENCHMARK(BM_SectionOfBare)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_SectionOfKernel", "BM_SectionOfBare", "part");

void BM_SectionOfKernel(benchmark::State& state) {
  const kernel::Solid& plate = drilled_plate();
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::section_of(plate, kMiddle, error));
  }
}
BENCHMARK(BM_SectionOfKernel)->Unit(benchmark::kMillisecond);

// The bare form stops at the outline's 3-D edges; the kernel draws them in the plane and drops
// repeats.
void BM_SilhouetteBare(benchmark::State& state) {
  for (auto _ : state) {
    HLRBRep_HLRToShape extractor(hidden_lines_of(plate_shape(), gp_Dir(1, 1, 1)));
    for (const bool visible : {true, false}) {
      benchmark::DoNotOptimize(extractor.CompoundOfEdges(HLRBRep_OutLine, visible, Standard_True));
    }
  }
}
BENCHMARK(BM_SilhouetteBare)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_SilhouetteKernel", "BM_SilhouetteBare", "part");

void BM_SilhouetteKernel(benchmark::State& state) {
  const kernel::Solid& plate = drilled_plate();
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::silhouette_curves(plate, kDiagonal, error));
  }
}
BENCHMARK(BM_SilhouetteKernel)->Unit(benchmark::kMillisecond);

// The section view's library work: the section, the cut of the viewer's half, and the hidden
// lines of what is left. Arg 0 stops before the hidden lines.
TopoDS_Shape section_view_cut() {
  BRepAlgoAPI_Section section(plate_shape(), gp_Pln(gp_Pnt(0, 0, 1), gp_Dir(0, 0, 1)));
  benchmark::DoNotOptimize(section.Shape());
  const double margin = kLength + 1.0 + kWidth;
  const TopoDS_Shape cutter = BRepPrimAPI_MakeBox(gp_Pnt(-margin, -margin, 1.0),
                                                  gp_Pnt(kLength + margin, kWidth + margin,
                                                         kThickness + 1.0)).Shape();
  return BRepAlgoAPI_Cut(plate_shape(), cutter).Shape();
}

void BM_SectionViewBare(benchmark::State& state) {
  for (auto _ : state) {
    const TopoDS_Shape kept = section_view_cut();
    if (state.range(0) != 0) extract_view(hidden_lines_of(kept, gp_Dir(0, 0, 1)));
  }
}
BENCHMARK(BM_SectionViewBare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_SectionViewKernel", "BM_SectionViewBare", "part");

void BM_SectionViewKernel(benchmark::State& state) {
  const kernel::Solid& plate = drilled_plate();
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::section_view({&plate}, kMiddle, error));
  }
}
BENCHMARK(BM_SectionViewKernel)->Unit(benchmark::kMillisecond);

// The broken view's library work: the two ends taken out with blocks, the far one moved back,
// and the hidden lines of both. Arg 0 stops before the hidden lines.
constexpr double kFrom = 300.0;
constexpr double kTo = 400.0;
constexpr double kGap = 10.0;

void BM_BrokenViewBare(benchmark::State& state) {
  const double margin = kLength + 1.0 + kWidth;
  const TopoDS_Shape before =
      BRepPrimAPI_MakeBox(gp_Pnt(-margin, -margin, -1.0), gp_Pnt(kFrom, kWidth + margin, 3.0))
          .Shape();
  const TopoDS_Shape after = BRepPrimAPI_MakeBox(gp_Pnt(kTo, -margin, -1.0),
                                                 gp_Pnt(kLength + margin, kWidth + margin, 3.0))
                                 .Shape();
  gp_Trsf closing;
  closing.SetTranslation(gp_Vec(-(kTo - kFrom - kGap), 0, 0));
  for (auto _ : state) {
    BRep_Builder builder;
    TopoDS_Compound pieces;
    builder.MakeCompound(pieces);
    builder.Add(pieces, BRepAlgoAPI_Common(plate_shape(), before).Shape());
    builder.Add(pieces, BRepBuilderAPI_Transform(BRepAlgoAPI_Common(plate_shape(), after).Shape(),
                                                 closing, Standard_True)
                            .Shape());
    if (state.range(0) != 0) extract_view(hidden_lines_of(pieces, gp_Dir(0, 0, 1)));
  }
}
BENCHMARK(BM_BrokenViewBare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_BrokenViewKernel", "BM_BrokenViewBare", "part");

void BM_BrokenViewKernel(benchmark::State& state) {
  const kernel::Solid& plate = drilled_plate();
  const kelvo::PlaneFrame top{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(
        kernel::broken_view({&plate}, top, false, kFrom, kTo, kGap, std::nullopt, error));
  }
}
BENCHMARK(BM_BrokenViewKernel)->Unit(benchmark::kMillisecond);

}  // namespace
