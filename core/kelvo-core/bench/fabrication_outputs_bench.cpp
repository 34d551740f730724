// The fabrication outputs in process beside what they wrap: the quote packet beside four bare
// hidden-line runs and the estimate it prints, a ten-step booklet beside its ten prefix rebuilds and
// their hidden-line drawings, and the web viewer of a million-triangle mesh beside the tessellation
// read it carries.
#include <benchmark/benchmark.h>

#include <gp_Ax2.hxx>

#include <cmath>
#include <numbers>

#include "bare_hidden_lines.hpp"
#include "bench_pairs.hpp"
#include "bus/command/document_slot.hpp"
#include "command_path.hpp"
#include "document/document.hpp"
#include "drawing/view_frames.hpp"
#include "grown_boxes_recipe.hpp"
#include "kernel/hidden_lines.hpp"
#include "replay/replay_steps.hpp"
#include "shape/shape_impl.hpp"
#include "thousand_faces.hpp"
#include "torus_mesh.hpp"

namespace {

namespace bus = kelvo::bus;
namespace kernel = kelvo::kernel;
using kelvo::json;
using kelvo::bench::CommandPath;
using kelvo::bench::thousand_faces;

// Marking the run as skipped does not leave the caller's loop. Whatever follows this call in the
// same round still runs, and must cope with a refused outcome.
void skip_on_refusal(benchmark::State& state, const bus::Outcome& outcome) {
  if (!outcome.ok) state.SkipWithError(outcome.error.message.c_str());
}

// The body is added once, outside the timed loop, and every round quotes that same body. The id
// bd:1 holds because it is the first body of the document.
void BM_QuoteCommand(benchmark::State& state) {
  CommandPath path;
  path.add_body(thousand_faces());
  const json args = {{"bodyId", "bd:1"}, {"print", json::object()}, {"preview", true}};
  for (auto _ : state) {
    const bus::Outcome outcome = path.run("export.quote", args);
    skip_on_refusal(state, outcome);
    benchmark::DoNotOptimize(outcome);
  }
}
// Wall time is measured because the benchmark's default, the CPU time of the calling thread, would
// leave out work done on other threads. Both sides of a pair need the same clock for their ratio
// to mean anything.
BENCHMARK(BM_QuoteCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare calls: the four views' hidden-line removal with every line kind extracted, as a drawing
// view takes them, and the estimate read the packet prints.
void BM_QuoteBare(benchmark::State& state) {
  CommandPath path;
  path.add_body(thousand_faces());
  const TopoDS_Shape& shape = kernel::occt_shape(thousand_faces().shape);
  // One view looks from a corner, with equal parts along the three axes (three times 1/3 under the
  // root gives length 1), and the other three look along an axis each.
  const gp_Dir directions[] = {{1 / std::sqrt(3.0), -1 / std::sqrt(3.0), 1 / std::sqrt(3.0)}, {0, -1, 0}, {0, 0, 1}, {1, 0, 0}};
  for (auto _ : state) {
    for (const gp_Dir& direction : directions) {
      kelvo::bench::bare_view_hidden_lines(shape, gp_Ax2(gp_Pnt(), direction));
    }
    // The estimate is read once per round, after the four views and not once for each.
    const bus::Outcome estimate = path.run("query.print_estimate", {{"bodyId", "bd:1"}});
    skip_on_refusal(state, estimate);
    benchmark::DoNotOptimize(estimate);
  }
}
BENCHMARK(BM_QuoteBare)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_QuoteCommand", "BM_QuoteBare", "part");

// Ten boxes of growing size, a step each.
std::vector<kelvo::journal::Record> ten_boxes() {
  // The document's own record comes first, because the boxes need a document to go into. That
  // makes eleven records for ten boxes.
  std::vector<kelvo::journal::Record> records{kelvo::bench::bench_record("doc.new", json::object())};
  for (int i = 1; i <= 10; ++i) {
    // Widths run from 11 to 20 while the origins stand 30 apart, so neighbouring boxes never touch
    // and every step adds a separate body to the drawing.
    records.push_back(kelvo::bench::bench_record(
        "body.box", {{"width", 10 + i}, {"depth", 10}, {"height", 5}, {"origin", {{"x", 30.0 * i}, {"y", 0}, {"z", 0}}}}));
  }
  return records;
}

void BM_BookletTenSteps(benchmark::State& state) {
  kelvo::bench::ReplayedRecipe replayed(ten_boxes());
  for (auto _ : state) {
    const bus::Outcome outcome = replayed.run("export.build_instructions", {{"preview", true}});
    skip_on_refusal(state, outcome);
    // The result is looked into only after the outcome is known to be good. A booklet with another
    // number of steps would no longer be the same work as the bare loop.
    if (outcome.ok && outcome.result["steps"].size() != 10) state.SkipWithError("not ten steps");
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_BookletTenSteps)->Unit(benchmark::kMillisecond)->UseRealTime();

// The booklet's own work without its pages: each prefix rebuilt in a scratch session and its model
// drawn with hidden lines removed.
void BM_BookletTenStepsBare(benchmark::State& state) {
  kelvo::bench::ReplayedRecipe replayed(ten_boxes());
  const bus::DocumentSlot& slot = replayed.session.documents[0];
  const kelvo::doc::Document& document = *slot.document;
  // The order matters: the shown steps are worked out from the filtered records, so each step's
  // index is a position in that list and not in the full timeline.
  const std::vector<kelvo::journal::Record> filtered =
      bus::filter_recipe_steps(bus::plain_records(slot.timeline), replayed.registry, replayed.session);
  const std::vector<bus::ShownStep> shown = bus::replayable_steps(filtered, document);
  const std::vector<kelvo::doc::DocumentParameter> parameters;
  // Every step is drawn from the same isometric direction, so the frame is worked out once and
  // left out of the timing.
  const kelvo::PlaneFrame frame = kelvo::drawing::view_frame_at_origin(
      kelvo::drawing::standard_view_basis(kelvo::doc::ViewDirection::isometric));
  for (auto _ : state) {
    for (const bus::ShownStep& step : shown) {
      // The end of the range is exclusive, hence the one added: a step at index 3 takes the four
      // records 0 to 3.
      const std::vector<kelvo::journal::Record> prefix(filtered.begin(),
                                                       filtered.begin() + static_cast<std::ptrdiff_t>(step.index + 1));
      // A new session for each step keeps the bodies of the shorter prefix out of the longer one.
      // Every prefix is therefore rebuilt from its start, and ten steps of one box each build 1 +
      // 2 + ... + 10 = 55 boxes a round. The session lives until the step ends, so its bodies are
      // still there when they are projected.
      std::unique_ptr<bus::Session> scratch = bus::make_scratch_session(replayed.session);
      const bus::RebuildResult built =
          bus::replay_step_models(replayed.registry, replayed.session, parameters, slot.file_path, prefix, *scratch);
      if (!built.ok) state.SkipWithError(built.message.c_str());
      std::vector<kernel::MarkedBody> bodies;
      for (const kelvo::doc::Body& body : scratch->documents.front().document->bodies()) {
        bodies.push_back({body.find_brep_solid(), {}});
      }
      kernel::KernelError error;
      benchmark::DoNotOptimize(kernel::project_marked_view(bodies, frame, error));
    }
  }
  state.counters["steps"] = static_cast<double>(shown.size());
}
BENCHMARK(BM_BookletTenStepsBare)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_BookletTenSteps", "BM_BookletTenStepsBare", "part");

// A closed torus of 1000 x 500 quads: 1,000,000 triangles, as a mesh body.
void add_million_triangles(CommandPath& path) {
  // The mesh goes straight into the document, with no file written or parsed. The draft is moved
  // from at the end and must not be used afterwards.
  kelvo::doc::BodyDraft draft;
  draft.shape_text = "scan";
  draft.mesh = kelvo::bench::million_triangle_torus();
  draft.command = "import.stl";
  path.session.documents[0].document->create_body(std::move(draft));
}

void BM_ViewerMillionTriangles(benchmark::State& state) {
  CommandPath path;
  add_million_triangles(path);
  for (auto _ : state) {
    const bus::Outcome outcome = path.run("export.viewer", {{"preview", true}});
    skip_on_refusal(state, outcome);
    benchmark::DoNotOptimize(outcome);
  }
  // This reports triangles per second. The factor repeats the size of the torus by hand, so it has
  // to change together with the mesh, here and in the tessellation benchmark.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000000);
}
BENCHMARK(BM_ViewerMillionTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The torus is the only body in the document, so naming bd:1 here covers the same triangles as the
// viewer export, which names no body.
void BM_TessellateMillionTriangles(benchmark::State& state) {
  CommandPath path;
  add_million_triangles(path);
  for (auto _ : state) {
    const bus::Outcome outcome = path.run("query.tessellate", {{"bodyId", "bd:1"}});
    skip_on_refusal(state, outcome);
    benchmark::DoNotOptimize(outcome);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000000);
}
BENCHMARK(BM_TessellateMillionTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_ViewerMillionTriangles", "BM_TessellateMillionTriangles", "part");

}  // namespace
