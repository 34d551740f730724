// A sheet composed for an output beside the hidden-line projections its views make, in the same
// run: what working out each view's picture as records, its rows and its marks adds to the
// kernel's own work.
#include <benchmark/benchmark.h>

#include <vector>

#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/sheet_composer.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_edits.hpp"
#include "drawing/view_geometry.hpp"
#include "drilled_plate.hpp"
#include "kernel/hidden_lines.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;
namespace doc = kelvo::doc;
namespace drawing = kelvo::drawing;

// The 256-hole plate in a front view, the top and right views projected off it, and an isometric.
const doc::Document& plate_sheet() {
  static const doc::Document made = [] {
    const doc::StepOptions step{"bench", "", "cl:1", ""};
    doc::Document document("Plate", "mm");
    doc::add_drawing(document, "", doc::DraftingStandard::iso, doc::ProjectionAngle::third, step);
    doc::add_sheet(document, 1, "", 841, 594, 1, step);
    doc::BodyDraft draft;
    draft.shape_text = "plate";
    draft.shape = std::make_shared<const kernel::Solid>(kernel::wrap_shape(kelvo::bench::drilled_plate_shape(16, 16)));
    draft.face_names.assign(draft.shape->shape.face_count(), "");
    document.create_body(std::move(draft));
    doc::place_view(document, 1, "", {}, doc::ViewDirection::front, 100, 100, std::nullopt, false, false, step);
    doc::project_view(document, 1, "", {}, doc::ProjectionSide::above, 60, std::nullopt, false, false, step);
    doc::project_view(document, 1, "", {}, doc::ProjectionSide::right, 60, std::nullopt, false, false, step);
    doc::place_view(document, 1, "", {}, doc::ViewDirection::isometric, 600, 400, std::nullopt, false, false, step);
    return document;
  }();
  return made;
}

void BM_ComposePlateSheet(benchmark::State& state) {
  const doc::Document& document = plate_sheet();
  const doc::Sheet& sheet = *doc::find_sheet(document, "sh:1");
  const doc::Drawing* drawing = doc::find_drawing(document, "dw:1");
  const drawing::ViewGeometryServices services{
      .write_curve = nullptr,
      .develop_blank = nullptr,
      .faces = {.read = [](std::string_view, kernel::Face&) { return false; },
                .surface_words = [](const kernel::Face&) { return kelvo::json(); }},
      .read_curves = nullptr};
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

}  // namespace
