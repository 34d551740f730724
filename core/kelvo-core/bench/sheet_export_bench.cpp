// A four-view sheet of the 256-hole plate exported as a PDF and as a DXF (composed, plotted and
// written, as drawing.export does) beside the four bare hidden-line runs of Open CASCADE its views
// are made of, in the same run; what the sheet prints over what, beside the plot alone; a
// dimension and a projected view placed on it by default beside ones whose place is sent; and the
// two sheet writers alone, in bytes per second.
#include <benchmark/benchmark.h>

#include <gp_Ax2.hxx>

#include <vector>

#include "bare_hidden_lines.hpp"
#include "bench_pairs.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/dimension_edits.hpp"
#include "drawing/sheet_composer.hpp"
#include "drawing/sheet_ink.hpp"
#include "drawing/sheet_plotting.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_edits.hpp"
#include "drawing/view_frames.hpp"
#include "drilled_plate.hpp"
#include "plate_sheet.hpp"
#include "plot/dxf_writer.hpp"
#include "plot/pdf_writer.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;
namespace doc = kelvo::doc;
namespace drawing = kelvo::drawing;
namespace plot = kelvo::plot;

// 16 x 16 holes through a plate.
const kernel::Solid& exported_plate() {
  static const kernel::Solid made = kernel::wrap_shape(kelvo::bench::drilled_plate_shape(16, 16));
  return made;
}

const doc::Document& exported_plate_sheet() {
  static const doc::Document made = kelvo::bench::four_view_plate_sheet(exported_plate(), true);
  return made;
}

kelvo::bus::Outcome face_refusal;
const drawing::ViewGeometryServices kServices = kelvo::bench::export_view_services(exported_plate_sheet(), face_refusal);

plot::SheetPlot plotted_plate_sheet() {
  const doc::Document& document = exported_plate_sheet();
  const drawing::SheetComposition composed = drawing::compose_sheet(
      document, *doc::find_sheet(document, "sh:1"), doc::find_drawing(document, "dw:1"), {}, {}, kServices);
  return drawing::plot_sheet(composed.scene);
}

void export_plate_sheet(benchmark::State& state, bool pdf) {
  const doc::Document& document = exported_plate_sheet();
  const doc::Sheet& sheet = *doc::find_sheet(document, "sh:1");
  const doc::Drawing* drawing = doc::find_drawing(document, "dw:1");
  for (auto _ : state) {
    const drawing::SheetComposition composed = drawing::compose_sheet(document, sheet, drawing, {}, {}, kServices);
    if (composed.refusal) state.SkipWithError("a view was refused");
    const plot::SheetPlot page = drawing::plot_sheet(composed.scene);
    kelvo::Reason reason;
    benchmark::DoNotOptimize(pdf ? plot::drawing_sheet_pdf(page, reason, drawing::sheet_spline_polyline)
                                 : plot::write_sheet_dxf(page, reason));
  }
}

void BM_ExportPlateSheetPdf(benchmark::State& state) { export_plate_sheet(state, true); }
BENCHMARK(BM_ExportPlateSheetPdf)->Unit(benchmark::kMillisecond);

void BM_ExportPlateSheetDxf(benchmark::State& state) { export_plate_sheet(state, false); }
BENCHMARK(BM_ExportPlateSheetDxf)->Unit(benchmark::kMillisecond);

// Open CASCADE's hidden-line removal along the four views' directions, with the edges a drawing
// view extracts, and nothing of ours.
void BM_ExportPlateSheetBare(benchmark::State& state) {
  const doc::Document& document = exported_plate_sheet();
  const doc::Sheet& sheet = *doc::find_sheet(document, "sh:1");
  std::vector<gp_Ax2> frames;
  for (const doc::View& view : sheet.views) {
    const drawing::ViewBasis basis = drawing::view_basis_of(sheet, view, doc::ProjectionAngle::third);
    frames.emplace_back(gp_Pnt(), gp_Dir(basis.normal.x, basis.normal.y, basis.normal.z),
                        gp_Dir(basis.right.x, basis.right.y, basis.right.z));
  }
  const TopoDS_Shape& plate = kernel::occt_shape(exported_plate().shape);
  for (auto _ : state) {
    for (const gp_Ax2& frame : frames) {
      kelvo::bench::bare_view_hidden_lines(plate, frame);
    }
  }
}
BENCHMARK(BM_ExportPlateSheetBare)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ExportPlateSheetPdf", "BM_ExportPlateSheetBare", "part");
KELVO_BENCH_PAIR("BM_ExportPlateSheetDxf", "BM_ExportPlateSheetBare", "part");

// The plotters alone, on the scene the composer made.
void BM_PlotPlateSheet(benchmark::State& state) {
  const doc::Document& document = exported_plate_sheet();
  const drawing::SheetComposition composed = drawing::compose_sheet(
      document, *doc::find_sheet(document, "sh:1"), doc::find_drawing(document, "dw:1"), {}, {}, kServices);
  for (auto _ : state) benchmark::DoNotOptimize(drawing::plot_sheet(composed.scene));
}
BENCHMARK(BM_PlotPlateSheet)->Unit(benchmark::kMillisecond);

// The plot with what printed each text and curve, and what of the sheet prints over what and
// leaves the page, as drawing.export answers it: beside the plot alone.
void BM_PlateSheetFindings(benchmark::State& state) {
  const doc::Document& document = exported_plate_sheet();
  const doc::Sheet& sheet = *doc::find_sheet(document, "sh:1");
  const drawing::SheetComposition composed =
      drawing::compose_sheet(document, sheet, doc::find_drawing(document, "dw:1"), {}, {}, kServices);
  for (auto _ : state) {
    drawing::PlotOwners owners;
    const plot::SheetPlot page = drawing::plot_sheet(composed.scene, &owners);
    benchmark::DoNotOptimize(
        drawing::sheet_findings(drawing::sheet_ink(sheet, composed.scene, page, owners), sheet.width, sheet.height));
  }
}
BENCHMARK(BM_PlateSheetFindings)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_PlateSheetFindings", "BM_PlotPlateSheet", "part");

// A dimension put on the front view, its place left out (sought:1) and sought clear of the sheet's
// draft, or sent (sought:0): the placing command's library call either way, so the ratio is what
// the search costs over an add that checks, measures and reports what it covers.
void BM_AddDimensionOnPlateSheet(benchmark::State& state) {
  const doc::Document& sheet_document = exported_plate_sheet();
  const doc::Body& plate = *sheet_document.find(doc::BodyNumber{1});
  drawing::DimensionFields fields;
  fields.kind = doc::DimensionKind::horizontal;
  fields.entities = std::vector<std::string>{plate.vertex_id(0), plate.vertex_id(1)};
  if (state.range(0) == 0) {
    fields.x = 50.0;
    fields.y = -10.0;
  }
  for (auto _ : state) {
    state.PauseTiming();
    doc::Document document = sheet_document;
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        drawing::add_dimension(document, {doc::ViewNumber{1}, fields}, {"bench", "", "cl:1", ""}, {}, kServices.faces));
  }
}
BENCHMARK(BM_AddDimensionOnPlateSheet)->ArgName("sought")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_AddDimensionOnPlateSheet/sought:1", "BM_AddDimensionOnPlateSheet/sought:0", "part");

// A view projected below the front view, its offset left out (laid:1), so that the layout weighs
// the sheet's draft and finds its group room, or sent (laid:0): the placing command's library
// call either way, so the ratio is what the layout costs over a placement that checks and reports
// what it covers.
void BM_ProjectViewOnPlateSheet(benchmark::State& state) {
  const doc::Document& sheet_document = exported_plate_sheet();
  drawing::ProjectView request{{.parent = doc::ViewNumber{1}}, doc::ProjectionSide::below, std::nullopt};
  if (state.range(0) == 0) request.offset = 60.0;
  for (auto _ : state) {
    state.PauseTiming();
    doc::Document document = sheet_document;
    state.ResumeTiming();
    benchmark::DoNotOptimize(drawing::project_view(document, request, {"bench", "", "cl:1", ""}, kServices.faces));
  }
}
BENCHMARK(BM_ProjectViewOnPlateSheet)->ArgName("laid")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ProjectViewOnPlateSheet/laid:1", "BM_ProjectViewOnPlateSheet/laid:0", "part");

// With the sketch's spline flattening, and (argument 0) with splines left out, which sets the
// writer's own work apart from the flattening.
void BM_SheetPdfWriter(benchmark::State& state) {
  const plot::SheetPlot page = plotted_plate_sheet();
  const plot::SplineFlattening splines = state.range(0) != 0 ? plot::SplineFlattening(drawing::sheet_spline_polyline)
                                                             : plot::SplineFlattening();
  std::size_t bytes = 0;
  std::size_t spline_count = 0;
  for (const plot::PlotCurve& curve : page.curves) spline_count += curve.curve.kind == kelvo::CurveGeometryKind::spline;
  state.counters["splines"] = static_cast<double>(spline_count);
  for (auto _ : state) {
    kelvo::Reason reason;
    const std::string written = plot::drawing_sheet_pdf(page, reason, splines);
    bytes += written.size();
    benchmark::DoNotOptimize(written.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["strokes"] = static_cast<double>(page.curves.size());
}
BENCHMARK(BM_SheetPdfWriter)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SheetDxfWriter(benchmark::State& state) {
  const plot::SheetPlot page = plotted_plate_sheet();
  std::size_t bytes = 0;
  for (auto _ : state) {
    kelvo::Reason reason;
    const std::string written = plot::write_sheet_dxf(page, reason);
    bytes += written.size();
    benchmark::DoNotOptimize(written.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_SheetDxfWriter)->Unit(benchmark::kMillisecond);

}  // namespace
