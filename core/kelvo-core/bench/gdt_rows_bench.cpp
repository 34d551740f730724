// The GD&T rows of a view holding fifty frames and datums on the 256-hole plate beside the bare
// kernel read they wrap (one vertex listing of the plate), in the same run: what the projection,
// the datum look-ups and the cells add.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "bench_pairs.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/gdt_symbols.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_frames.hpp"
#include "drawing_frame/drawing_json.hpp"
#include "drawing/view_rows.hpp"
#include "drawing_frame/view_geometry_json.hpp"
#include "drawing/vocabulary.hpp"
#include "drilled_plate.hpp"
#include "kernel/naming_capture.hpp"
#include "kernel/solid.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;
namespace doc = kelvo::doc;
namespace drawing = kelvo::drawing;

const doc::StepOptions kStep{"bench", "", "cl:1", ""};

// The 16 x 16 hole plate seen from the top in vw:1, with `count` symbols: every fifth a datum on
// one corner, the others position frames with two leaders and references to two of the datums.
doc::Document& plate(int count) {
  static std::map<int, doc::Document> made;
  if (auto found = made.find(count); found != made.end()) return found->second;
  doc::Document& document = made.try_emplace(count, "Plate", "mm").first->second;
  doc::add_drawing(document, "", doc::DraftingStandard::iso, doc::ProjectionAngle::first, kStep);
  doc::add_sheet(document, doc::DrawingNumber{1}, {"", 420, 297, 1}, kStep);
  doc::BodyDraft draft;
  draft.shape_text = "plate";
  draft.shape = std::make_shared<const kernel::Solid>(kernel::wrap_shape(kelvo::bench::drilled_plate_shape(16, 16)));
  draft.face_names.assign(draft.shape->shape.face_count(), "");
  const doc::Body& body = document.create_body(std::move(draft));
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::top, 100, 100}, kStep);
  const char* letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "J", "K"};
  for (int i = 0; i < count; ++i) {
    doc::GdtSymbol symbol = drawing::new_gdt_record();
    const auto corner = [&](int n) { return body.vertex_id(static_cast<std::uint64_t>(n % 512)); };
    if (i % 5 == 0) {
      symbol.kind = doc::GdtKind::datum;
      symbol.label = letters[(i / 5) % 10];
      symbol.entities = {corner(i * 7)};
    } else {
      symbol.characteristic = doc::GdtCharacteristic::position;
      symbol.diameter = true;
      symbol.modifier = doc::MaterialModifier::mmc;
      symbol.datums = {{"A", doc::MaterialModifier::none}, {letters[i % 10], doc::MaterialModifier::mmc}};
      symbol.entities = {corner(i * 7), corner(i * 7 + 3)};
    }
    doc::add_gdt_symbol(document, doc::ViewNumber{1}, std::move(symbol), kStep);
  }
  return document;
}

void BM_GdtRows(benchmark::State& state) {
  const doc::Document& document = plate(static_cast<int>(state.range(0)));
  const doc::View& view = *doc::find_drawing_view(document, "vw:1");
  const drawing::ViewBasis basis =
      drawing::view_basis_of(*doc::find_sheet_of_view(document, "vw:1"), view, doc::ProjectionAngle::first);
  std::size_t reads = 0;
  for (auto _ : state) {
    drawing::ReferenceResolver resolver(document);
    benchmark::DoNotOptimize(drawing::gdt_rows_json(drawing::view_gdt_rows(resolver, document, view, basis)));
    reads = resolver.vertex_reads();
  }
  state.counters["vertexReads"] = static_cast<double>(reads);
}
BENCHMARK(BM_GdtRows)->Arg(1)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// The stored form alone, of every symbol of the view: the part of each row that is pure JSON.
void BM_GdtStoredForms(benchmark::State& state) {
  const doc::View& view = *doc::find_drawing_view(plate(200), "vw:1");
  for (auto _ : state) {
    for (const doc::GdtSymbol& symbol : view.gdt) benchmark::DoNotOptimize(drawing::gdt_frame_to_json(symbol));
  }
}
BENCHMARK(BM_GdtStoredForms)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_GdtRows", "BM_GdtStoredForms", "part");

// What the rows cannot do without: the plate's vertices, listed once.
void BM_GdtRowsBare(benchmark::State& state) {
  const kernel::Shape& shape = plate(50).find(kelvo::doc::BodyNumber{1})->brep_solid().shape;
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::vertices(shape, error));
  }
}
BENCHMARK(BM_GdtRowsBare)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_GdtRows", "BM_GdtRowsBare", "part");

}  // namespace
