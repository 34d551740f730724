// Annotations in process beside the bare kernel reads they wrap: drawing.add_balloons on a view of
// 50 placements beside kernel::vertices of the same 50 bodies (one vertex list per body is all a
// balloon's corner needs), and the rows of a hole chart on a plate drilled with 16 x 16 holes beside
// the bare kernel::find_cylindrical_faces of that plate.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "document/component_steps.hpp"
#include "document/document.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/hole_tables.hpp"
#include "drawing/view_chains.hpp"
#include "drilled_plate.hpp"
#include "kernel/cylindrical_faces.hpp"
#include "kernel/naming_capture.hpp"
#include "kernel/primitives.hpp"
#include "shape/shape_impl.hpp"
#include "drawing/view_rows.hpp"
#include "drawing_frame/view_geometry_json.hpp"

namespace {

namespace kernel = kelvo::kernel;
namespace doc = kelvo::doc;
namespace drawing = kelvo::drawing;
using kelvo::json;
using kelvo::bench::CommandPath;

constexpr int kPlacements = 50;

const std::vector<kernel::Solid>& parts() {
  static const std::vector<kernel::Solid> boxes = [] {
    std::vector<kernel::Solid> made;
    for (int i = 0; i < kPlacements; ++i) {
      kernel::KernelError error;
      made.push_back(kernel::make_box({20.0 * i, 0, 0}, 10, 10, 10, error));
    }
    return made;
  }();
  return boxes;
}

const kernel::Solid& plate() {
  static const kernel::Solid drilled = kernel::wrap_shape(kelvo::bench::drilled_plate_shape(16, 16));
  return drilled;
}

doc::StepOptions step() { return {"bench", "", "cl:1", ""}; }

// A drawing with one sheet and one view of every body, looking down.
void add_view(doc::Document& document) {
  doc::add_drawing(document, "", doc::DraftingStandard::iso, doc::ProjectionAngle::first, step());
  doc::add_sheet(document, doc::DrawingNumber{1}, {"", 420, 297, 1}, step());
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::top, 200, 150}, step());
}

void BM_BareVerticesOfFiftyBodies(benchmark::State& state) {
  parts();
  for (auto _ : state) {
    for (const kernel::Solid& part : parts()) {
      kernel::KernelError error;
      benchmark::DoNotOptimize(kernel::vertices(part.shape, error));
    }
  }
}
BENCHMARK(BM_BareVerticesOfFiftyBodies)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_AddBalloonsCommandOnFiftyPlacements", "BM_BareVerticesOfFiftyBodies", "part");

// Fifty placements of one box each and a view of them all, in the path's fresh document.
void draw_placements(CommandPath& path) {
  for (const kernel::Solid& part : parts()) path.add_body(part);
  doc::Document& document = *path.session.documents[0].document;
  for (std::uint64_t body = 1; body <= kPlacements; ++body) {
    doc::ComponentDraft draft;
    draft.bodies = {body};
    doc::create_component(document, std::move(draft));
  }
  add_view(document);
}

// The same bare reads, of the bodies of a document made afresh off the clock before each, as the
// command meets them.
void BM_BareVerticesOfFiftyFreshBodies(benchmark::State& state) {
  CommandPath path;
  for (auto _ : state) {
    state.PauseTiming();
    path.fresh_document();
    draw_placements(path);
    state.ResumeTiming();
    for (const doc::Body& body : path.session.documents[0].document->bodies()) {
      kernel::KernelError error;
      benchmark::DoNotOptimize(kernel::vertices(body.brep_solid().shape, error));
    }
  }
}
BENCHMARK(BM_BareVerticesOfFiftyFreshBodies)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_AddBalloonsCommandOnFiftyPlacements", "BM_BareVerticesOfFiftyFreshBodies", "part");

void BM_AddBalloonsCommandOnFiftyPlacements(benchmark::State& state) {
  CommandPath().run_on_fresh_documents(state, "drawing.add_balloons", {{"view", "vw:1"}}, draw_placements, 1);
}
BENCHMARK(BM_AddBalloonsCommandOnFiftyPlacements)->Unit(benchmark::kMicrosecond);

// Sixteen placements as an assembly of round parts stands: rings four by four, 15 mm apart, seen
// from above at 2:1 on a sheet carrying its title block and parts list, where a ring's balloon at
// its standoff lands on the next ring's lines and each must look further.
void draw_rings(CommandPath& path) {
  kernel::KernelError error;
  for (int i = 0; i < 16; ++i) {
    path.add_body(kernel::make_torus({15.0 * (i % 4), 15.0 * (i / 4), 8.0 + 3 * (i % 5)}, 6, 2, error));
  }
  doc::Document& document = *path.session.documents[0].document;
  for (std::uint64_t body = 1; body <= 16; ++body) {
    doc::ComponentDraft draft;
    draft.bodies = {body};
    doc::create_component(document, std::move(draft));
  }
  doc::add_drawing(document, "", doc::DraftingStandard::iso, doc::ProjectionAngle::first, step());
  doc::add_sheet(document, doc::DrawingNumber{1}, {"", 297, 210, 2}, step());
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::top, 110, 105},
                  step());
  for (const char* table : {"drawing.insert_title_block", "drawing.insert_bom"}) path.run(table, {{"sheet", "sh:1"}});
}

void BM_AddBalloonsPlacedOnSixteenRings(benchmark::State& state) {
  CommandPath().run_on_fresh_documents(state, "drawing.add_balloons", {{"view", "vw:1"}}, draw_rings, 1);
}
BENCHMARK(BM_AddBalloonsPlacedOnSixteenRings)->Unit(benchmark::kMillisecond);

// The same command at the standoff sent, which places each balloon where its standoff puts it
// without a search: the cost of the balloons themselves and of the reply's findings.
void BM_AddBalloonsAtTheirStandoffOnSixteenRings(benchmark::State& state) {
  CommandPath().run_on_fresh_documents(state, "drawing.add_balloons", {{"view", "vw:1"}, {"standoff", 10}}, draw_rings, 1);
}
BENCHMARK(BM_AddBalloonsAtTheirStandoffOnSixteenRings)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_AddBalloonsPlacedOnSixteenRings", "BM_AddBalloonsAtTheirStandoffOnSixteenRings", "part");

void BM_BareCylindricalFacesOfTheDrilledPlate(benchmark::State& state) {
  plate();
  for (auto _ : state) benchmark::DoNotOptimize(kernel::find_cylindrical_faces(plate().shape));
}
BENCHMARK(BM_BareCylindricalFacesOfTheDrilledPlate)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_HoleChartRowsOfTheDrilledPlate", "BM_BareCylindricalFacesOfTheDrilledPlate", "part");

void BM_HoleChartRowsOfTheDrilledPlate(benchmark::State& state) {
  CommandPath path;
  path.add_body(plate());
  doc::Document& document = *path.session.documents[0].document;
  add_view(document);
  doc::insert_hole_table(document, doc::ViewNumber{1}, "vx:1.0", 10, 279, doc::TableGrowth::down, step());
  const doc::Sheet& sheet = *doc::find_sheet_of_view(document, "vw:1");
  const doc::View& view = *doc::find_drawing_view(document, "vw:1");
  const drawing::ViewBasis basis = drawing::view_basis_of(sheet, view, doc::ProjectionAngle::first);
  std::size_t rows = 0;
  for (auto _ : state) {
    drawing::ReferenceResolver references(document);
    const json tables = drawing::hole_charts_json(drawing::view_hole_charts(document, view, basis, references));
    rows = tables[0]["rows"].size();
    benchmark::DoNotOptimize(tables);
  }
  if (rows != 256) state.SkipWithError("the chart does not list every hole");
}
BENCHMARK(BM_HoleChartRowsOfTheDrilledPlate)->Unit(benchmark::kMillisecond);

}  // namespace
