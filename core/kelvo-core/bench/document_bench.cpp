// A large model: 10,000 bodies, 10,000 timeline features and 100 drawings. Lookups by id, a
// drawing edit with its undo, copying the whole document, and the heap an undo history holds.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "document/document.hpp"
#include "document/drawing_steps.hpp"
#include "document/naming.hpp"
#include "document/recipe_json.hpp"
#include "kelvo/entity_id.hpp"

namespace {

using namespace kelvo::doc;

// Times id lookups, edits, copies and heap growth against one generated model. The builder
// functions fill a Document with numbered bodies, features and drawings, and shared_model() keeps
// a single read-only instance for the whole run. Lookup benchmarks read that instance directly,
// while benchmarks that edit first take a copy of their own, so one benchmark's changes cannot
// reach the next. Ids are computed from the same size constants that drive the builders, so both
// must change together.
constexpr std::uint64_t kBodies = 10000;
constexpr std::uint64_t kFeatures = 10000;
constexpr std::uint64_t kDrawings = 100;
// The per-parent counts multiply: 100 drawings x 2 sheets x 5 views give 1,000 views, hence 8,000
// notes and 4,000 dimensions. The lookups below repeat these products as their id ranges.
constexpr std::uint64_t kSheetsPerDrawing = 2;
constexpr std::uint64_t kViewsPerSheet = 5;
constexpr std::uint64_t kNotesPerView = 8;
constexpr std::uint64_t kDimensionsPerView = 4;

std::string id_text(EntityKind kind, std::uint64_t number) { return format_entity_id(make_entity_id(kind, number)); }

StepOptions bench_options() { return {"bench.edit", "", "cl:1", ""}; }

// A box's worth of named faces, edges and vertices.
Body bench_body(std::uint64_t number) {
  using kelvo::naming::ElementKind;
  Body body;
  // The text id and the number are both derived from the same argument and have to agree.
  body.id = id_text(EntityKind::body, number);
  body.number = number;
  body.name = "Box" + std::to_string(number);
  body.shape_text = "box";
  body.face_names = {"top", "bottom", "left", "right", "front", "back"};
  body.apply_face_step(kelvo::naming::new_body_step(number, 6, ElementKind::face));
  body.apply_edge_step(kelvo::naming::new_body_step(number, 12, ElementKind::edge));
  body.apply_vertex_step(kelvo::naming::new_body_step(number, 8, ElementKind::vertex));
  return body;
}

Feature bench_feature(std::uint64_t number) {
  Feature feature;
  feature.number = number;
  feature.command = "feature.extrude";
  feature.label = "Extrude" + std::to_string(number);
  // The distance differs from feature to feature, so the argument records are not all equal.
  feature.arguments = kelvo::doc::recorded(kelvo::json{{"distance", number}, {"profile", "pr:1.1"}});
  feature.label_args = kelvo::doc::Recorded::object();
  return feature;
}

// Last number given out for each kind of drawing part. One instance is passed through all
// drawings, so numbers carry on from one drawing to the next: the second drawing starts at sheet
// 3, view 11, note 81 and dimension 41.
struct Counters {
  std::uint64_t sheet = 0, view = 0, note = 0, dimension = 0;
};

Drawing bench_drawing(std::uint64_t number, Counters& n) {
  Drawing drawing;
  drawing.number = number;
  drawing.name = "Drawing" + std::to_string(number);
  for (std::uint64_t s = 0; s < kSheetsPerDrawing; ++s) {
    // The reference stays valid because drawing.sheets does not grow again until the next pass;
    // only the vectors inside this sheet do. The same holds for the view, note and dimension
    // references below.
    Sheet& sheet = drawing.sheets.emplace_back();
    sheet.number = ++n.sheet;
    sheet.name = "Sheet" + std::to_string(s + 1);
    sheet.width = 297;
    sheet.height = 210;
    for (std::uint64_t v = 0; v < kViewsPerSheet; ++v) {
      View& view = sheet.views.emplace_back();
      // Incrementing before use makes the first number 1 and leaves no gaps, which spread_ids()
      // relies on when it picks any number from 1 to the count.
      view.number = ++n.view;
      view.name = "View" + std::to_string(v + 1);
      view.bodies = {BodyNumber{1}};
      for (std::uint64_t a = 0; a < kNotesPerView; ++a) {
        Annotation& note = view.annotations.emplace_back();
        note.number = ++n.note;
        note.text = "Break sharp edges";
        note.entities = {"vx:1.1"};
      }
      for (std::uint64_t m = 0; m < kDimensionsPerView; ++m) {
        DrawingDimension& dimension = view.dimensions.emplace_back();
        dimension.number = ++n.dimension;
        dimension.entities = {"vx:1.1", "vx:1.2"};
      }
    }
  }
  return drawing;
}

// Fills the tables directly with numbers chosen here instead of asking the document for them.
std::unique_ptr<Document> large_model() {
  auto document = std::make_unique<Document>("Large", "mm");
  Document& d = *document;
  for (std::uint64_t number = 1; number <= kBodies; ++number) d.bodies().put(bench_body(number));
  for (std::uint64_t number = 1; number <= kFeatures; ++number) d.features().push_back(bench_feature(number));
  // Raises the document's marks to the highest feature and body numbers used above, since those
  // numbers were assigned by hand.
  d.raise_number_marks(FeatureNumber{kFeatures}, BodyNumber{kBodies});
  Counters counters;
  for (std::uint64_t number = 1; number <= kDrawings; ++number) d.drawings().put(bench_drawing(number, counters));
  return document;
}

// Built on the first call and kept until the program ends. Callers reach it before their timing
// loop or while timing is paused, so the build is not measured.
const Document& shared_model() {
  static const std::unique_ptr<Document> model = large_model();
  return *model;
}

// Ids spread over the whole range, so no lookup is served by the front of a list.
std::vector<std::string> spread_ids(EntityKind kind, std::uint64_t count) {
  std::vector<std::string> ids;
  // 7919 is prime and shares no factor with the counts used here, so the 64 ids are distinct. With
  // a count of 10,000 they begin 1, 7920, 5839. The count must not be zero.
  for (std::uint64_t i = 0; i < 64; ++i) ids.push_back(id_text(kind, 1 + (i * 7919) % count));
  return ids;
}

template <typename Find>
void run_lookups(benchmark::State& state, EntityKind kind, std::uint64_t count, Find find) {
  const Document& d = shared_model();
  // The texts are made before the loop, so formatting ids is not timed; whatever parsing `find`
  // does is.
  const std::vector<std::string> ids = spread_ids(kind, count);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(find(d, ids[i]));
    // Wraps after the 64th id, so the same set is cycled for as long as the benchmark runs.
    i = (i + 1) % ids.size();
  }
}

void BM_FindBody(benchmark::State& state) {
  run_lookups(state, EntityKind::body, kBodies, [](const Document& d,
      const std::string& id) { return d.find(kelvo::doc::parse_number<kelvo::doc::BodyNumber>(id)); });
}
BENCHMARK(BM_FindBody);

// The same lookup over ten times more bodies each time: a binary search grows by a few steps.
void BM_FindBodyAmong(benchmark::State& state) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  Document d("Bodies", "mm");
  for (std::uint64_t number = 1; number <= count; ++number) {
    Body body;
    body.number = number;
    body.id = id_text(EntityKind::body, number);
    d.bodies().put(std::move(body));
  }
  const std::vector<std::string> ids = spread_ids(EntityKind::body, count);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.find(kelvo::doc::parse_number<kelvo::doc::BodyNumber>(ids[i])));
    i = (i + 1) % ids.size();
  }
}
BENCHMARK(BM_FindBodyAmong)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_FindFeature(benchmark::State& state) {
  const Document& d = shared_model();
  std::uint64_t i = 0;
  for (auto _ : state) {
    // Lookup here is by plain number, with no id text to parse. The stride visits all 10,000
    // features before one repeats.
    benchmark::DoNotOptimize(d.find_feature(1 + (i * 7919) % kFeatures));
    ++i;
  }
}
BENCHMARK(BM_FindFeature);

void BM_FindDrawingView(benchmark::State& state) {
  run_lookups(state, EntityKind::drawing_view, kDrawings * kSheetsPerDrawing * kViewsPerSheet,
              [](const Document& d, const std::string& id) { return find_drawing_view(d, id); });
}
BENCHMARK(BM_FindDrawingView);

void BM_FindAnnotation(benchmark::State& state) {
  run_lookups(state, EntityKind::annotation, kDrawings * kSheetsPerDrawing * kViewsPerSheet * kNotesPerView,
              [](const Document& d, const std::string& id) { return find_drawing_annotation(d, id); });
}
BENCHMARK(BM_FindAnnotation);

void BM_EntityNameOfView(benchmark::State& state) {
  run_lookups(state, EntityKind::drawing_view, kDrawings * kSheetsPerDrawing * kViewsPerSheet,
              [](const Document& d, const std::string& id) { return d.entity_name(id); });
}
BENCHMARK(BM_EntityNameOfView);

void BM_HasEntityDimension(benchmark::State& state) {
  run_lookups(state, EntityKind::dimension, kDrawings * kSheetsPerDrawing * kViewsPerSheet * kDimensionsPerView,
              [](const Document& d, const std::string& id) { return d.has_entity(id); });
}
BENCHMARK(BM_HasEntityDimension);

// One view of a drawing in the middle moved, then the move undone: the history stays one step.
void BM_DrawingEditWithUndo(benchmark::State& state) {
  Document d = shared_model();
  // 100 / 2 x 2 x 5 + 1 = 501, the first view of drawing 51, as each drawing holds ten views.
  const std::uint64_t view = kDrawings / 2 * kSheetsPerDrawing * kViewsPerSheet + 1;
  double x = 0.0;
  for (auto _ : state) {
    // x grows on every pass, so each edit carries a value not used before, even though the
    // previous one was undone.
    set_view(d, ViewNumber{view}, {std::nullopt, std::nullopt, x += 1.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, bench_options());
    benchmark::DoNotOptimize(d.undo_step());
  }
}
BENCHMARK(BM_DrawingEditWithUndo)->Unit(benchmark::kMicrosecond);

// What restoring a document after a failed command starts from.
void BM_CopyDocument(benchmark::State& state) {
  const Document& d = shared_model();
  for (auto _ : state) {
    // The copy dies at the end of each pass, so the time includes destroying it.
    Document copy = d;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyDocument)->Unit(benchmark::kMicrosecond);

// A copy taken before a command, then the command's one change: the change makes the table it
// touches its own (a pointer per record) and copies the one record.
void BM_CopyThenChangeOneBody(benchmark::State& state) {
  Document d = shared_model();
  std::uint64_t i = 0;
  for (auto _ : state) {
    // `before` has to outlive the change below: while it is alive, the document being edited still
    // shares its tables with a copy.
    const Document before = d;
    // Steps of 37 pick bodies 1, 38, 75 and so on, and reach all 10,000 before returning to the
    // first.
    d.set_body_opacity(id_text(EntityKind::body, 1 + (i++ * 37) % kBodies), 0.5);
    benchmark::DoNotOptimize(before);
  }
}
BENCHMARK(BM_CopyThenChangeOneBody)->Unit(benchmark::kMicrosecond);

std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  // glibc reports ordinary heap blocks and separately mapped large blocks in different fields;
  // without the second, big allocations would be missed.
  return info.uordblks + info.hblkhd;
}

// The heap 1,000 undo steps hold beyond the model they changed, per step.
template <typename Edit>
void run_history_memory(benchmark::State& state, Edit edit) {
  for (auto _ : state) {
    state.PauseTiming();
    // Copied before the first heap reading, so neither the copy nor a first build of the shared
    // model counts towards the steps.
    auto d = std::make_unique<Document>(shared_model());
    state.ResumeTiming();
    const std::size_t before = heap_in_use();
    for (std::uint64_t i = 0; i < 1000; ++i) edit(*d, i);
    const std::size_t after = heap_in_use();
    // Growth is averaged over the 1,000 edits: 2,000,000 bytes more would be reported as 2,000 per
    // step. It must be read before the reset below frees the history.
    state.counters["bytes_per_step"] = static_cast<double>(after - before) / 1000.0;
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
}

void BM_HistoryMemoryDrawingEdits(benchmark::State& state) {
  run_history_memory(state, [](Document& d, std::uint64_t i) {
    // 37 and 1,000 share no factor, so the 1,000 edits touch each view exactly once.
    const std::uint64_t view = 1 + (i * 37) % (kDrawings * kSheetsPerDrawing * kViewsPerSheet);
    set_view(d, ViewNumber{view}, {std::nullopt, std::nullopt, static_cast<double>(i), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, bench_options());
  });
}
BENCHMARK(BM_HistoryMemoryDrawingEdits)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HistoryMemoryBodyEdits(benchmark::State& state) {
  run_history_memory(state, [](Document& d, std::uint64_t i) {
    std::vector<BodyReplacement> replacements(1);
    replacements[0].body_number = 1 + (i * 37) % kBodies;
    // One triangle, three points and three indices, keeps the mesh's own share of each step small.
    replacements[0].mesh = kelvo::mesh::Triangles{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}};
    d.replace_bodies(std::move(replacements), EditStep{"bench.edit", "", "cl:1", "", 0, {}, std::nullopt});
  });
}
BENCHMARK(BM_HistoryMemoryBodyEdits)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
