// A sheet composed for an output beside the hidden-line projections its views make, in the same
// run: what working out each view's picture as records, its rows and its marks adds to the
// kernel's own work.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_pairs.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/sheet_composer.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_edits.hpp"
#include "drawing/view_geometry.hpp"
#include "drilled_plate.hpp"
#include "plate_sheet.hpp"
#include "kernel/hidden_lines.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;
namespace doc = kelvo::doc;
namespace drawing = kelvo::drawing;

const doc::Document& plate_sheet() {
  static const doc::Document made = kelvo::bench::four_view_plate_sheet(
      kernel::wrap_shape(kelvo::bench::drilled_plate_shape(16, 16)), false);
  return made;
}

void BM_ComposePlateSheet(benchmark::State& state) {
  const doc::Document& document = plate_sheet();
  const doc::Sheet& sheet = *doc::find_sheet(document, "sh:1");
  const doc::Drawing* drawing = doc::find_drawing(document, "dw:1");
  kelvo::bus::Outcome face_refusal;
  const drawing::ViewGeometryServices services = kelvo::bench::export_view_services(document, face_refusal);
  for (auto _ : state) {
    benchmark::DoNotOptimize(drawing::compose_sheet(document, sheet, drawing, {}, {}, services));
  }
}
BENCHMARK(BM_ComposePlateSheet)->Unit(benchmark::kMillisecond);

// The four hidden-line projections alone, along the views' own frames.
void BM_ComposePlateSheetBare(benchmark::State& state) {
  const doc::Document& document = plate_sheet();
  const doc::Sheet& sheet = *doc::find_sheet(document, "sh:1");
  std::vector<kernel::PlaneFrame> frames;
  for (const doc::View& view : sheet.views) {
    frames.push_back(drawing::view_frame_at_origin(drawing::view_basis_of(sheet, view, doc::ProjectionAngle::third)));
  }
  const std::vector<const kernel::Solid*> bodies = drawing::view_source_shapes(document, sheet.views.front());
  for (auto _ : state) {
    for (const kernel::PlaneFrame& frame : frames) {
      kernel::KernelError error;
      benchmark::DoNotOptimize(kernel::project_hidden_lines(bodies, frame, error));
    }
  }
}
BENCHMARK(BM_ComposePlateSheetBare)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ComposePlateSheet", "BM_ComposePlateSheetBare", "part");

}  // namespace
