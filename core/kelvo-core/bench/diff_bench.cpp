// Comparing two versions of a 50-feature model: the other branch is rebuilt and the open document
// replayed once more to tell its undone steps, so the command should cost about two bare replays
// of the recipe plus the comparison itself, which never touches the kernel.
#include <benchmark/benchmark.h>

#include "bench_pairs.hpp"
#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "document/recipe_json.hpp"
#include "fake_connection.hpp"
#include "grown_boxes_recipe.hpp"
#include "model_comparison.hpp"
#include "replay/branch_replay.hpp"
#include "replay/journal_replay.hpp"
#include "replay/rebuild_cache.hpp"
#include "timeline_test_commands.hpp"

namespace {

namespace bus = kelvo::bus;
using kelvo::json;

constexpr int kDiffBoxes = 25;

// Branch "plain" holds the 50 features; the open branch has one box more.
struct TwoVersions : kelvo::bench::ReplayedRecipe {
  TwoVersions() : ReplayedRecipe(recipe()) {}

  static std::vector<kelvo::journal::Record> recipe() {
    std::vector<kelvo::journal::Record> records = kelvo::bench::grown_boxes_recipe(kDiffBoxes);
    records.push_back(kelvo::bench::bench_record("doc.branch", {{"name", "plain"}}));
    records.push_back(kelvo::bench::bench_record("body.test_box", {{"size", 5}}));
    return records;
  }
};

void BM_BareReplayOfTheRecipe(benchmark::State& state) {
  TwoVersions versions;
  const std::vector<kelvo::journal::Record> recipe = bus::plain_records(versions.session.documents.front().timeline);
  for (auto _ : state) {
    bus::Session scratch;
    scratch.rebuild_cache = std::make_shared<bus::RebuildCache>();
    benchmark::DoNotOptimize(kelvo::journal::replay(recipe, versions.registry, scratch));
  }
}
BENCHMARK(BM_BareReplayOfTheRecipe)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_DiffBranchAgainstOpenDocument", "BM_BareReplayOfTheRecipe", "part");

void BM_DiffBranchAgainstOpenDocument(benchmark::State& state) {
  TwoVersions versions;
  for (auto _ : state) {
    const bus::Outcome outcome = versions.run("query.diff", {{"beforeBranch", "plain"}});
    if (!outcome.ok) state.SkipWithError("query.diff refused");
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_DiffBranchAgainstOpenDocument)->Unit(benchmark::kMillisecond);

// The comparison alone, on two built versions of the same size.
void BM_CompareBuiltVersions(benchmark::State& state) {
  TwoVersions versions;
  const bus::DocumentSlot& slot = versions.session.documents.front();
  bus::ComparedVersion before;
  before.features.assign(slot.document->features().begin(), slot.document->features().end());
  before.steps = bus::plain_records(slot.timeline);
  bus::ComparedVersion after = before;
  json changed = kelvo::doc::recorded_json(after.features.back().arguments);
  changed["by"] = 2;
  after.features.back().arguments = kelvo::doc::recorded(std::move(changed));
  std::swap(after.features[3], after.features[4]);
  for (auto _ : state) {
    bus::CountMap feature_counts, parameter_counts;
    json features = bus::compare_features(before, after, feature_counts);
    json parameters = bus::compare_parameters(before, after, parameter_counts);
    json other = bus::compare_other_steps(before, after);
    json geometry = bus::compare_geometry(before, after);
    benchmark::DoNotOptimize(bus::diff_summary(feature_counts, parameter_counts, geometry, other));
  }
}
BENCHMARK(BM_CompareBuiltVersions)->Unit(benchmark::kMicrosecond);

}  // namespace

