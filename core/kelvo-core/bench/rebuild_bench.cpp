// A rebuild replays the whole recipe on the command thread. A 50-feature recipe (25 boxes, each
// grown once) rebuilt as it is and through the commands that rewrite it (an edit, a suppression, a
// move, the rollback marker, a branch switch), beside the 50 bare Open CASCADE boxes the same
// recipe builds.
#include <benchmark/benchmark.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <TopoDS_Shape.hxx>

#include <memory>
#include <stdexcept>

#include "bench_pairs.hpp"
#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "document_frame/document_file.hpp"
#include "fake_connection.hpp"
#include "grown_boxes_recipe.hpp"
#include "kept_ahead_bench.hpp"
#include "kernel/primitives.hpp"
#include "replay/branch_replay.hpp"
#include "replay/checkpoint.hpp"
#include "replay/rebuild_cache.hpp"
#include "replay/rebuild_with_edits.hpp"
#include "replay/session_recovery.hpp"
#include "test_support.hpp"
#include "timeline_test_commands.hpp"

namespace {

namespace bus = kelvo::bus;
using kelvo::json;

constexpr int kBoxes = 25;

struct FiftyFeatures : kelvo::bench::ReplayedRecipe {
  FiftyFeatures() : ReplayedRecipe(kelvo::bench::grown_boxes_recipe(kBoxes)) {}
};

void BM_BareBoxesOfTheRecipe(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 1; i <= kBoxes; ++i) {
      benchmark::DoNotOptimize(BRepPrimAPI_MakeBox(10.0 + i, 10.0 + i, 10.0).Shape());
      benchmark::DoNotOptimize(BRepPrimAPI_MakeBox(11.0 + i, 11.0 + i, 10.0).Shape());
    }
  }
  state.SetItemsProcessed(state.iterations() * 2 * kBoxes);
}
BENCHMARK(BM_BareBoxesOfTheRecipe)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_KernelBoxesOfTheRecipe", "BM_BareBoxesOfTheRecipe", "part");
KELVO_BENCH_PAIR("BM_RebuildFiftyFeatureRecipe", "BM_BareBoxesOfTheRecipe", "part");

// The same boxes through the kernel's wrapper, which puts faces, edges and vertices in their
// canonical order (measuring each): what every body of the core costs before any replay.
void BM_KernelBoxesOfTheRecipe(benchmark::State& state) {
  kelvo::kernel::KernelError error;
  for (auto _ : state) {
    for (int i = 1; i <= kBoxes; ++i) {
      benchmark::DoNotOptimize(kelvo::kernel::make_box({0, 0, 0}, 10.0 + i, 10.0 + i, 10.0, error));
      benchmark::DoNotOptimize(kelvo::kernel::make_box({0, 0, 0}, 11.0 + i, 11.0 + i, 10.0, error));
    }
  }
  state.SetItemsProcessed(state.iterations() * 2 * kBoxes);
}
BENCHMARK(BM_KernelBoxesOfTheRecipe)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_RebuildFiftyFeatureRecipe", "BM_KernelBoxesOfTheRecipe", "part");

void BM_RebuildFiftyFeatureRecipe(benchmark::State& state) {
  FiftyFeatures recipe;
  const std::vector<kelvo::journal::Record> timeline = bus::plain_records(recipe.session.documents.front().timeline);
  for (auto _ : state) {
    bus::Session scratch;
    scratch.rebuild_cache = std::make_shared<bus::RebuildCache>();
    bus::RebuildResult result = bus::rebuild_with_edits(timeline, recipe.registry, scratch, {}, {}, {}, {}, {});
    if (!result.ok) state.SkipWithError(result.message.c_str());
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * 2 * kBoxes);
}
BENCHMARK(BM_RebuildFiftyFeatureRecipe)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_RecoverFiftyFeatureJournal", "BM_RebuildFiftyFeatureRecipe", "part");
KELVO_BENCH_PAIR("BM_FeatureEditOfFiftyFeatureRecipe", "BM_RebuildFiftyFeatureRecipe", "part");
KELVO_BENCH_PAIR("BM_UndoAndRedoFeatureEditInFiftyFeatureRecipe", "BM_RebuildFiftyFeatureRecipe", "part");
KELVO_BENCH_PAIR("BM_UndoAndRedoReorderInFiftyFeatureRecipe", "BM_RebuildFiftyFeatureRecipe", "part");

// The growth with the number of steps: a rebuild of 2n features beside the 2n bare boxes it makes.
// Each step's number is taken once per record; the two lines should grow alike, linearly.
void BM_BareBoxesOfARecipeOfSteps(benchmark::State& state) {
  const auto boxes = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 1; i <= boxes; ++i) {
      benchmark::DoNotOptimize(BRepPrimAPI_MakeBox(10.0 + i, 10.0 + i, 10.0).Shape());
      benchmark::DoNotOptimize(BRepPrimAPI_MakeBox(11.0 + i, 11.0 + i, 10.0).Shape());
    }
  }
  kelvo::bench::declare_size(state, 2 * state.range(0));
}
BENCHMARK(BM_BareBoxesOfARecipeOfSteps)->RangeMultiplier(4)->Range(25, 400)->Unit(benchmark::kMillisecond)->Complexity();
KELVO_BENCH_PAIR("BM_RebuildRecipeOfSteps", "BM_BareBoxesOfARecipeOfSteps", "part");

void BM_RebuildRecipeOfSteps(benchmark::State& state) {
  const kelvo::bench::ReplayedRecipe recipe(kelvo::bench::grown_boxes_recipe(static_cast<int>(state.range(0))));
  const std::vector<kelvo::journal::Record> timeline = bus::plain_records(recipe.session.documents.front().timeline);
  for (auto _ : state) {
    bus::Session scratch;
    scratch.rebuild_cache = std::make_shared<bus::RebuildCache>();
    bus::RebuildResult result = bus::rebuild_with_edits(timeline, recipe.registry, scratch, {}, {}, {}, {}, {});
    if (!result.ok) state.SkipWithError(result.message.c_str());
    benchmark::DoNotOptimize(result);
  }
  kelvo::bench::declare_size(state, 2 * state.range(0));
}
BENCHMARK(BM_RebuildRecipeOfSteps)->RangeMultiplier(4)->Range(25, 400)->Unit(benchmark::kMillisecond)->Complexity();

// The same fifty features as a crashed session's journal, recovered one record at a time as they
// first ran, beside the one replay of the recipe above; then with an edit of the first box and its
// undo, each of which rebuilds the recipe again as it did live.
void recover_journal(benchmark::State& state, const std::vector<kelvo::journal::Record>& journal) {
  FiftyFeatures recipe;
  for (auto _ : state) {
    bus::Session session;
    session.rebuild_cache = std::make_shared<bus::RebuildCache>();
    const bus::ReplayCounts counts = bus::replay_journal(journal, recipe.registry, session);
    if (counts.failed != 0) state.SkipWithError(counts.first_failure.c_str());
    benchmark::DoNotOptimize(session);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(journal.size()));
}

void BM_RecoverFiftyFeatureJournal(benchmark::State& state) {
  recover_journal(state, kelvo::bench::grown_boxes_recipe(kBoxes));
}
BENCHMARK(BM_RecoverFiftyFeatureJournal)->Unit(benchmark::kMillisecond);

void BM_RecoverFiftyFeatureJournalWithAnEditAndItsUndo(benchmark::State& state) {
  std::vector<kelvo::journal::Record> journal = kelvo::bench::grown_boxes_recipe(kBoxes);
  journal.push_back(kelvo::bench::bench_record(
      "feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", 12}, {"height", 10}}}}));
  journal.push_back(kelvo::bench::bench_record("doc.undo", json::object()));
  recover_journal(state, journal);
}
BENCHMARK(BM_RecoverFiftyFeatureJournalWithAnEditAndItsUndo)->Unit(benchmark::kMillisecond);

// Two such documents open at once, their lines interleaved as two tabs leave them, recovered each in
// its own tab, beside the bare replays of each one's records alone: the recovery's own work is
// telling the lines apart.
std::vector<kelvo::journal::Record> placed(std::vector<kelvo::journal::Record> records, const std::string& id,
                                           std::vector<std::string> tabs) {
  for (kelvo::journal::Record& record : records) record.place.document = id;
  records.front().place.tabs = std::move(tabs);
  return records;
}

void BM_RecoverTwoInterleavedDocumentJournal(benchmark::State& state) {
  FiftyFeatures recipe;
  const std::vector<kelvo::journal::Record> first = placed(kelvo::bench::grown_boxes_recipe(kBoxes), "doc:1", {"doc:1"});
  const std::vector<kelvo::journal::Record> second =
      placed(kelvo::bench::grown_boxes_recipe(kBoxes), "doc:2", {"doc:1", "doc:2"});
  std::vector<kelvo::journal::Record> journal{first.front(), second.front()};
  for (std::size_t i = 1; i < first.size(); ++i) {
    journal.push_back(first[i]);
    journal.push_back(second[i]);
  }
  bus::Session live;
  live.rebuild_cache = std::make_shared<bus::RebuildCache>();
  for (auto _ : state) {
    bus::SessionRecovery recovery = bus::recover_documents(journal, recipe.registry, live);
    if (recovery.documents.size() != 2) state.SkipWithError("the two documents did not both come back");
    benchmark::DoNotOptimize(recovery);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(journal.size()));
}
BENCHMARK(BM_RecoverTwoInterleavedDocumentJournal)->Unit(benchmark::kMillisecond);

void BM_BareReplaysOfTwoDocumentJournals(benchmark::State& state) {
  FiftyFeatures recipe;
  const std::vector<kelvo::journal::Record> journal = kelvo::bench::grown_boxes_recipe(kBoxes);
  for (auto _ : state) {
    for (int document = 0; document < 2; ++document) {
      bus::Session session;
      session.rebuild_cache = std::make_shared<bus::RebuildCache>();
      bus::replay_journal(journal, recipe.registry, session);
      benchmark::DoNotOptimize(session);
    }
  }
  state.SetItemsProcessed(state.iterations() * 2 * static_cast<std::int64_t>(journal.size()));
}
BENCHMARK(BM_BareReplaysOfTwoDocumentJournals)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_RecoverTwoInterleavedDocumentJournal", "BM_BareReplaysOfTwoDocumentJournals", "part");

// A long session's recovery: the fifty features, then `n` edits of the first box, each of which
// rebuilt the recipe when it ran. From the document's first line every edit rebuilds it again; from
// the checkpoint a journal holds after them, the recipe is rebuilt once with its history put back,
// whatever `n` is: recovery costs a rebuild, not the session.
std::vector<kelvo::journal::Record> edit_lines(int edits) {
  std::vector<kelvo::journal::Record> lines;
  for (int i = 0; i < edits; ++i) {
    lines.push_back(kelvo::bench::bench_record(
        "feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", i % 2 == 0 ? 12 : 11}, {"height", 10}}}}));
  }
  return lines;
}

void recover_edited_document(benchmark::State& state, const std::vector<kelvo::journal::Record>& journal,
                             const bus::Registry& registry) {
  // A core that has just started keeps no states of the recipe yet.
  bus::Session live;
  for (auto _ : state) {
    bus::SessionRecovery recovery = bus::recover_documents(journal, registry, live);
    if (recovery.documents.size() != 1 || recovery.documents.front().counts.failed != 0) {
      state.SkipWithError("the document did not come back whole");
    }
    benchmark::DoNotOptimize(recovery);
  }
}

void BM_RecoverEditedDocumentFromItsFirstLine(benchmark::State& state) {
  FiftyFeatures recipe;
  std::vector<kelvo::journal::Record> journal = kelvo::bench::grown_boxes_recipe(kBoxes);
  for (kelvo::journal::Record& line : edit_lines(static_cast<int>(state.range(0)))) journal.push_back(std::move(line));
  recover_edited_document(state, placed(std::move(journal), "doc:1", {"doc:1"}), recipe.registry);
}
BENCHMARK(BM_RecoverEditedDocumentFromItsFirstLine)->RangeMultiplier(4)->Range(4, 64)->Unit(benchmark::kMillisecond);

void BM_RecoverEditedDocumentFromItsCheckpoint(benchmark::State& state) {
  FiftyFeatures recipe;
  std::vector<kelvo::journal::Record> journal = kelvo::bench::grown_boxes_recipe(kBoxes);
  for (kelvo::journal::Record& line : edit_lines(static_cast<int>(state.range(0)))) {
    const bus::Outcome edited = recipe.run(line.command, line.args);
    if (!edited.ok) state.SkipWithError(edited.error.message.c_str());
    journal.push_back(std::move(line));
  }
  kelvo::journal::Record checkpoint;
  checkpoint.place.checkpoint = bus::document_checkpoint(recipe.session.documents.front());
  journal.push_back(std::move(checkpoint));
  recover_edited_document(state, placed(std::move(journal), "doc:1", {"doc:1"}), recipe.registry);
}
BENCHMARK(BM_RecoverEditedDocumentFromItsCheckpoint)->RangeMultiplier(4)->Range(4, 64)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_RecoverEditedDocumentFromItsCheckpoint", "BM_RebuildFiftyFeatureRecipe", "part");

// The same edited document saved, then opened in a core that has just started: what was written
// of the recipe read back, the recipe rebuilt once and the document given its history, as its
// recovery from the checkpoint does.
void BM_OpenEditedDocumentFile(benchmark::State& state) {
  FiftyFeatures recipe;
  for (const kelvo::journal::Record& line : edit_lines(static_cast<int>(state.range(0)))) {
    if (!recipe.run(line.command, line.args).ok) state.SkipWithError("an edit was refused");
  }
  const kelvo::test::TempDir folder;
  const std::string file = (folder / "edited.kelvo").string();
  if (!recipe.run("doc.save", {{"path", file}}).ok) state.SkipWithError("the document was not saved");
  for (auto _ : state) {
    state.PauseTiming();
    auto fresh = std::make_unique<bus::Session>();
    state.ResumeTiming();
    const bus::Outcome opened = bus::run_in_process(*fresh, recipe.registry, recipe.connection, "doc.open", {{"path", file}});
    if (!opened.ok || opened.result.contains("firstFailure")) state.SkipWithError("the file did not open whole");
    state.PauseTiming();
    fresh.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenEditedDocumentFile)->RangeMultiplier(4)->Range(4, 64)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_RecoverEditedDocumentFromItsCheckpoint", "BM_OpenEditedDocumentFile", "same");
// Recovery reads from the last checkpoint: from the journal's first line is the road it does not take.
KELVO_BENCH_PAIR("BM_RecoverEditedDocumentFromItsFirstLine", "BM_RecoverEditedDocumentFromItsCheckpoint",
                 "same road");

// Writing the checkpoint the journal holds of the fifty features with an edit's history, beside
// writing the document file a save would: the command thread pays it once every recipe's worth of
// lines.
void BM_CheckpointOfFiftyFeatureRecipe(benchmark::State& state) {
  FiftyFeatures recipe;
  recipe.run("feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", 12}, {"height", 10}}}});
  const bus::DocumentSlot& slot = recipe.session.documents.front();
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::dump_json(bus::document_checkpoint(slot)));
}
BENCHMARK(BM_CheckpointOfFiftyFeatureRecipe)->Unit(benchmark::kMicrosecond);

void BM_DocumentFileOfFiftyFeatureRecipe(benchmark::State& state) {
  FiftyFeatures recipe;
  const bus::DocumentSlot& slot = recipe.session.documents.front();
  for (auto _ : state) {
    benchmark::DoNotOptimize(bus::serialise_document_file(bus::plain_records(slot.timeline), "2026-05-03T09:30:05.000Z",
                                                          "kelvo-core 1", "", nullptr));
  }
}
BENCHMARK(BM_DocumentFileOfFiftyFeatureRecipe)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_CheckpointOfFiftyFeatureRecipe", "BM_DocumentFileOfFiftyFeatureRecipe", "part");

// The first box edited back and forth: one search for its record and one rebuild, each a replay.
void BM_FeatureEditOfFiftyFeatureRecipe(benchmark::State& state) {
  FiftyFeatures recipe;
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    bus::Outcome outcome =
        recipe.run("feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", wide ? 12 : 11}, {"height", 10}}}});
    if (!outcome.ok) state.SkipWithError(outcome.error.message.c_str());
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_FeatureEditOfFiftyFeatureRecipe)->Unit(benchmark::kMillisecond);

// Each iteration sends the command twice, there and back, so that every one changes the part.
void run_both_ways(benchmark::State& state, FiftyFeatures& recipe, const std::string& command, const json& there,
                   const json& back) {
  for (auto _ : state) {
    for (const json* args : {&there, &back}) {
      bus::Outcome outcome = recipe.run(command, *args);
      if (!outcome.ok) state.SkipWithError(outcome.error.message.c_str());
      benchmark::DoNotOptimize(outcome);
    }
  }
}

// The last grow, which nothing after it needs: a search for its record and a rebuild to suppress
// it, a rebuild alone to put it back.
void BM_SuppressAndUnsuppressInFiftyFeatureRecipe(benchmark::State& state) {
  FiftyFeatures recipe;
  const std::string last = "ft:" + std::to_string(2 * kBoxes);
  run_both_ways(state, recipe, "feature.suppress", {{"feature", last}, {"suppressed", true}},
                {{"feature", last}, {"suppressed", false}});
}
BENCHMARK(BM_SuppressAndUnsuppressInFiftyFeatureRecipe)->Unit(benchmark::kMillisecond);

// The last box moved to the front and back again: each move a rebuild in the new order.
void BM_ReorderTwiceInFiftyFeatureRecipe(benchmark::State& state) {
  FiftyFeatures recipe;
  const std::string box = "ft:" + std::to_string(2 * kBoxes - 1);
  run_both_ways(state, recipe, "feature.reorder", {{"feature", box}},
                {{"feature", box}, {"after", "ft:" + std::to_string(2 * kBoxes - 2)}});
}
BENCHMARK(BM_ReorderTwiceInFiftyFeatureRecipe)->Unit(benchmark::kMillisecond);

// Rolled back to the middle (half the recipe rebuilt) and forward to the end (all of it).
void BM_RollBackAndForwardInFiftyFeatureRecipe(benchmark::State& state) {
  FiftyFeatures recipe;
  run_both_ways(state, recipe, "feature.set_rollback", {{"to", "ft:" + std::to_string(kBoxes)}}, {{"to", "end"}});
}
BENCHMARK(BM_RollBackAndForwardInFiftyFeatureRecipe)->Unit(benchmark::kMillisecond);

// Two branches of the same recipe, switched between: each switch one replay of a whole recipe.
void BM_SwitchBranchesOfFiftyFeatureRecipe(benchmark::State& state) {
  FiftyFeatures recipe;
  if (!recipe.run("doc.branch", {{"name", "other"}}).ok) state.SkipWithError("the branch failed");
  run_both_ways(state, recipe, "doc.switch_branch", {{"name", "other"}}, {{"name", "main"}});
}
BENCHMARK(BM_SwitchBranchesOfFiftyFeatureRecipe)->Unit(benchmark::kMillisecond);

void undo_then_redo(benchmark::State& state, FiftyFeatures& recipe) {
  for (auto _ : state) {
    for (const char* command : {"doc.undo", "doc.redo"}) {
      bus::Outcome outcome = recipe.run(command, json::object());
      if (!outcome.ok) state.SkipWithError(outcome.error.message.c_str());
      benchmark::DoNotOptimize(outcome);
    }
  }
}

// An edit of the first box undone and redone: each a rebuild of the whole recipe, against the
// bare rebuild above.
void BM_UndoAndRedoFeatureEditInFiftyFeatureRecipe(benchmark::State& state) {
  FiftyFeatures recipe;
  if (!recipe.run("feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", 12}, {"height", 10}}}}).ok) {
    state.SkipWithError("the edit failed");
  }
  undo_then_redo(state, recipe);
}
BENCHMARK(BM_UndoAndRedoFeatureEditInFiftyFeatureRecipe)->Unit(benchmark::kMillisecond);

// The last box moved to the front, the move undone and redone: each a rebuild of every step the
// history holds in the order the move leaves, against the bare rebuild above.
void BM_UndoAndRedoReorderInFiftyFeatureRecipe(benchmark::State& state) {
  FiftyFeatures recipe;
  if (!recipe.run("feature.reorder", {{"feature", "ft:" + std::to_string(2 * kBoxes - 1)}}).ok) {
    state.SkipWithError("the move failed");
  }
  undo_then_redo(state, recipe);
}
BENCHMARK(BM_UndoAndRedoReorderInFiftyFeatureRecipe)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_JumpAcrossFeatureEditInFiftyFeatureRecipe", "BM_UndoAndRedoFeatureEditInFiftyFeatureRecipe",
                 "same");

// The same walk as one jump back and one jump forward; the steps are the edit and the one before.
void BM_JumpAcrossFeatureEditInFiftyFeatureRecipe(benchmark::State& state) {
  FiftyFeatures recipe;
  if (!recipe.run("feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", 12}, {"height", 10}}}}).ok) {
    state.SkipWithError("the edit failed");
  }
  const auto& steps = recipe.session.documents.front().document->undo_steps();
  const std::uint64_t before = steps[steps.size() - 2].step;
  const std::uint64_t edited = steps[steps.size() - 1].step;
  run_both_ways(state, recipe, "doc.set_step", {{"step", before}}, {{"step", edited}});
}
BENCHMARK(BM_JumpAcrossFeatureEditInFiftyFeatureRecipe)->Unit(benchmark::kMillisecond);

// Undo and redo of the last grow, taken back from its records: no replay.
void BM_UndoAndRedoGrowInFiftyFeatureRecipe(benchmark::State& state) {
  FiftyFeatures recipe;
  undo_then_redo(state, recipe);
}
BENCHMARK(BM_UndoAndRedoGrowInFiftyFeatureRecipe)->Unit(benchmark::kMicrosecond);

// A jump across an edit after `rounds` rounds of undo and redo of a grow made after it: each
// round was once two records that every rebuild replays, so the jump grew with the rounds.
void BM_JumpAcrossFeatureEditAfterRoundsOfUndo(benchmark::State& state) {
  FiftyFeatures recipe;
  if (!recipe.run("feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", 12}, {"height", 10}}}}).ok) {
    state.SkipWithError("the edit failed");
  }
  if (!recipe.run("feature.test_grow", {{"body", "bd:1"}, {"by", 1}}).ok) state.SkipWithError("the grow failed");
  for (std::int64_t round = 0; round < state.range(0); ++round) {
    if (!recipe.run("doc.undo", json::object()).ok || !recipe.run("doc.redo", json::object()).ok) {
      state.SkipWithError("a round of undo and redo failed");
    }
  }
  const auto& steps = recipe.session.documents.front().document->undo_steps();
  const std::uint64_t before = steps[steps.size() - 3].step;
  const std::uint64_t grown = steps[steps.size() - 1].step;
  state.counters["records"] = static_cast<double>(recipe.session.documents.front().timeline.size());
  run_both_ways(state, recipe, "doc.set_step", {{"step", before}}, {{"step", grown}});
}
BENCHMARK(BM_JumpAcrossFeatureEditAfterRoundsOfUndo)->Arg(0)->Arg(100)->Arg(550)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_JumpAcrossFeatureEditAfterRoundsOfJumps", "BM_JumpAcrossFeatureEditAfterRoundsOfUndo", "part");

// The same after `rounds` jumps there and back: a jump takes the place of the moves before it in
// the recipe, so the records, and the jump, stay as they were at no rounds.
void BM_JumpAcrossFeatureEditAfterRoundsOfJumps(benchmark::State& state) {
  FiftyFeatures recipe;
  if (!recipe.run("feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", 12}, {"height", 10}}}}).ok) {
    state.SkipWithError("the edit failed");
  }
  if (!recipe.run("feature.test_grow", {{"body", "bd:1"}, {"by", 1}}).ok) state.SkipWithError("the grow failed");
  const auto& steps = recipe.session.documents.front().document->undo_steps();
  const std::uint64_t before = steps[steps.size() - 3].step;
  const std::uint64_t grown = steps[steps.size() - 1].step;
  for (std::int64_t round = 0; round < state.range(0); ++round) {
    if (!recipe.run("doc.set_step", {{"step", before}}).ok || !recipe.run("doc.set_step", {{"step", grown}}).ok) {
      state.SkipWithError("a round of jumps failed");
    }
  }
  state.counters["records"] = static_cast<double>(recipe.session.documents.front().timeline.size());
  run_both_ways(state, recipe, "doc.set_step", {{"step", before}}, {{"step", grown}});
}
BENCHMARK(BM_JumpAcrossFeatureEditAfterRoundsOfJumps)->Arg(0)->Arg(100)->Arg(550)->Unit(benchmark::kMillisecond);

// Rolled back to the middle with a box made at the marker: back across the box and the marker
// move and forward again, by one jump each way or by two undos and two redos. Either way each
// crossing of the marker move is one rebuild, as rolling back and forward is (above).
struct BoxAtTheMarker : FiftyFeatures {
  BoxAtTheMarker() {
    if (!run("feature.set_rollback", {{"to", "ft:" + std::to_string(kBoxes)}}).ok) throw std::runtime_error("rollback");
    if (!run("body.test_box", {{"size", 3}}).ok) throw std::runtime_error("box");
    const auto& steps = session.documents.front().document->undo_steps();
    before = steps[steps.size() - 3].step;
    made = steps[steps.size() - 1].step;
  }
  std::uint64_t before = 0;
  std::uint64_t made = 0;
};

void BM_JumpAcrossMarkerMoveInFiftyFeatureRecipe(benchmark::State& state) {
  BoxAtTheMarker recipe;
  run_both_ways(state, recipe, "doc.set_step", {{"step", recipe.before}}, {{"step", recipe.made}});
}
BENCHMARK(BM_JumpAcrossMarkerMoveInFiftyFeatureRecipe)->Unit(benchmark::kMillisecond);

void BM_UndoAndRedoAcrossMarkerMoveInFiftyFeatureRecipe(benchmark::State& state) {
  BoxAtTheMarker recipe;
  for (auto _ : state) {
    for (const char* command : {"doc.undo", "doc.undo", "doc.redo", "doc.redo"}) {
      bus::Outcome outcome = recipe.run(command, json::object());
      if (!outcome.ok) state.SkipWithError(outcome.error.message.c_str());
      benchmark::DoNotOptimize(outcome);
    }
  }
}
BENCHMARK(BM_UndoAndRedoAcrossMarkerMoveInFiftyFeatureRecipe)->Unit(benchmark::kMillisecond);

std::unique_ptr<kelvo::bench::ReplayedRecipe> grown_two_hundred() {
  return std::make_unique<kelvo::bench::ReplayedRecipe>(kelvo::bench::grown_boxes_recipe(100));
}

json grow_edit(double by) { return {{"feature", "ft:200"}, {"arguments", {{"body", "bd:100"}, {"by", by}}}}; }

// 100 boxes each grown once: the last grow edited to a value it never had, so that every iteration
// makes a new state after the 199 features before it. One edit goes first, off the clock: every
// timed one is an edit of a document that has been edited before.
void BM_EditLastOfTwoHundredFeatures(benchmark::State& state) {
  kelvo::bench::ReplayedRecipe recipe(kelvo::bench::grown_boxes_recipe(100));
  double by = 1.0;
  if (!recipe.run("feature.edit", grow_edit(by += 0.125)).ok) state.SkipWithError("the first edit failed");
  for (auto _ : state) {
    const bus::Outcome outcome = recipe.run("feature.edit", grow_edit(by += 0.125));
    if (!outcome.ok) state.SkipWithError(outcome.error.message.c_str());
  }
}
BENCHMARK(BM_EditLastOfTwoHundredFeatures)->Unit(benchmark::kMillisecond);

// The same edit as the first after the document was built, each iteration on a document built
// afresh off the clock.
void BM_FirstEditLastOfTwoHundredFeatures(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto recipe = std::make_unique<kelvo::bench::ReplayedRecipe>(kelvo::bench::grown_boxes_recipe(100));
    state.ResumeTiming();
    const bus::Outcome outcome = recipe->run("feature.edit", grow_edit(2.0));
    if (!outcome.ok) state.SkipWithError(outcome.error.message.c_str());
    state.PauseTiming();
    recipe.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstEditLastOfTwoHundredFeatures)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same first edit after the core was idle once the document was built.
void BM_FirstEditAfterIdleLastOfTwoHundredFeatures(benchmark::State& state) {
  kelvo::bench::time_first_command_after_idle(state, grown_two_hundred, "feature.edit", grow_edit(2.0));
}
BENCHMARK(BM_FirstEditAfterIdleLastOfTwoHundredFeatures)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the idle core spends keeping them: one replay of the recipe the live commands built.
void BM_KeepStatesAheadOfTwoHundredFeatures(benchmark::State& state) {
  kelvo::bench::time_keeping_states_ahead(state, grown_two_hundred);
}
BENCHMARK(BM_KeepStatesAheadOfTwoHundredFeatures)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
