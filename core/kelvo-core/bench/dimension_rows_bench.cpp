// A view's picture with fifty dimensions on one drilled plate beside the same picture without any,
// the same for the sheet composed for an export, and the dimension rows alone beside the bare kernel reads they wrap (one vertex listing, one
// measure per circle named), in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bench_pairs.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/dimension_rows.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/sheet_composer.hpp"
#include "drawing/view_geometry.hpp"
#include "drawing/view_rows.hpp"
#include "drawing_frame/view_geometry_json.hpp"
#include "drilled_plate.hpp"
#include "kernel/naming_capture.hpp"
#include "kernel/solid.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;
namespace doc = kelvo::doc;
namespace drawing = kelvo::drawing;
using kelvo::json;

const doc::StepOptions kStep{"bench", "", "cl:1", ""};

// An 8 x 8 hole plate seen from the top in vw:1, with `count` dimensions: aligned ones between its
// outer corners and diameters of its holes' rims, alternately.
struct DimensionedPlate {
  doc::Document document{"Plate", "mm"};
  std::vector<std::uint64_t> rims;  // edge indices of circles, as the rows measure them
};

DimensionedPlate& plate(int count) {
  static std::map<int, DimensionedPlate> made;
  auto found = made.find(count);
  if (found != made.end()) return found->second;
  DimensionedPlate& built = made[count];
  doc::Document& document = built.document;
  doc::add_drawing(document, "", doc::DraftingStandard::iso, doc::ProjectionAngle::first, kStep);
  doc::add_sheet(document, doc::DrawingNumber{1}, {"", 420, 297, 1}, kStep);
  doc::BodyDraft draft;
  draft.shape_text = "plate";
  draft.shape = std::make_shared<const kernel::Solid>(kernel::wrap_shape(kelvo::bench::drilled_plate_shape(8, 8)));
  draft.face_names.assign(draft.shape->shape.face_count(), "");
  const doc::Body& body = document.create_body(std::move(draft));
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::top, 100, 100}, kStep);
  const kernel::Shape& shape = body.brep_solid().shape;
  for (std::uint64_t n = 0; n < shape.edge_count(); ++n) {
    kernel::KernelError error;
    if (kernel::measure_edge(shape, n, error).curve == "circle") built.rims.push_back(n);
  }
  for (int i = 0; i < count; ++i) {
    if (i % 2 == 0) {
      doc::add_dimension(document, doc::ViewNumber{1}, doc::DimensionKind::aligned,
                         {body.vertex_id(static_cast<std::uint64_t>(i / 2 % 8)), body.vertex_id(static_cast<std::uint64_t>((i / 2 + 3) % 8))},
                         0, 0, kStep, {}, std::nullopt, false, {});
    } else {
      doc::add_dimension(document, doc::ViewNumber{1}, doc::DimensionKind::diameter,
                         {body.edge_id(built.rims[static_cast<std::size_t>(i) % built.rims.size()])}, 0, 0, kStep, {},
                         std::nullopt, false, {});
    }
  }
  return built;
}

void BM_ViewGeometryWithDimensions(benchmark::State& state) {
  const DimensionedPlate& made = plate(static_cast<int>(state.range(0)));
  const doc::View& view = *doc::find_drawing_view(made.document, "vw:1");
  const drawing::CurveWriter curve = [](const kernel::Curve2d&, bool) { return json::object(); };
  for (auto _ : state) {
    benchmark::DoNotOptimize(drawing::view_geometry_json(drawing::compute_view_geometry(made.document, view, {}), curve));
  }
}
BENCHMARK(BM_ViewGeometryWithDimensions)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ViewGeometryWithDimensions/50", "BM_ViewGeometryWithDimensions/0", "part");

// The same sheet composed for an export: the fifty dimensions go onto the sheet as records.
void BM_ComposeDimensionedSheet(benchmark::State& state) {
  const DimensionedPlate& made = plate(static_cast<int>(state.range(0)));
  const doc::Sheet& sheet = *doc::find_sheet(made.document, "sh:1");
  for (auto _ : state) {
    benchmark::DoNotOptimize(drawing::compose_sheet(made.document, sheet, nullptr, {}, {}, {}));
  }
}
BENCHMARK(BM_ComposeDimensionedSheet)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ComposeDimensionedSheet/50", "BM_ComposeDimensionedSheet/0", "part");

// The fifty rows alone, with a resolver of their own (so they list the plate's vertices once).
void BM_DimensionRows(benchmark::State& state) {
  const DimensionedPlate& made = plate(50);
  const doc::View& view = *doc::find_drawing_view(made.document, "vw:1");
  const drawing::ViewBasis basis =
      drawing::view_basis_of(*doc::find_sheet_of_view(made.document, "vw:1"), view, doc::ProjectionAngle::first);
  std::size_t reads = 0;
  for (auto _ : state) {
    drawing::ReferenceResolver resolver(made.document);
    benchmark::DoNotOptimize(drawing::dimension_rows_json(drawing::view_dimension_rows(made.document, view, basis, resolver)));
    reads = resolver.vertex_reads();
  }
  state.counters["vertexReads"] = static_cast<double>(reads);
}
BENCHMARK(BM_DimensionRows)->Unit(benchmark::kMicrosecond);

// What the rows cannot do without: the plate's vertices once, and each circle named measured once.
void BM_DimensionRowsBare(benchmark::State& state) {
  const DimensionedPlate& made = plate(50);
  const kernel::Shape& shape = made.document.find(kelvo::doc::BodyNumber{1})->brep_solid().shape;
  const std::size_t circles = std::min<std::size_t>(25, made.rims.size());
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::vertices(shape, error));
    for (std::size_t i = 0; i < circles; ++i) {
      benchmark::DoNotOptimize(kernel::measure_edge(shape, made.rims[(2 * i + 1) % made.rims.size()], error));
    }
  }
}
BENCHMARK(BM_DimensionRowsBare)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_DimensionRows", "BM_DimensionRowsBare", "part");

}  // namespace
