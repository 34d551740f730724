// assembly.relink in process beside the rebuild it rests on: a document of 20 bodies derived by
// link from one file, repointed at another each iteration, and the same document rebuilt from its
// recipe with nothing changed. The relink's own work (the checks, the count, the undo step) is what
// the ratio shows.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "pipeline/timeline_entry.hpp"
#include "replay/rebuild_document.hpp"
#include "test_support.hpp"

namespace {

namespace bus = kelvo::bus;
using kelvo::json;

constexpr int kLinks = 20;

std::string one_box_document(double width) {
  return json{{"kelvo", 1},
              {"generator", "kelvo-core bench"},
              {"savedAt", "2026-01-01T00:00:00.000Z"},
              {"operations",
               {{{"command", "doc.new"}, {"args", json::object()}},
                {{"command", "body.box"}, {"args", {{"width", width}, {"depth", 4}, {"height", 4}}}}}}}
      .dump();
}

struct LinkedDocument {
  kelvo::test::TempDir folder;
  std::string first = (folder / "first.kelvo").string();
  std::string second = (folder / "second.kelvo").string();
  kelvo::bench::CommandPath path;

  LinkedDocument() {
    kelvo::test::write_text(first, one_box_document(3));
    kelvo::test::write_text(second, one_box_document(5));
    run("doc.new", json::object());
    for (int i = 0; i < kLinks; ++i) run("body.derive", {{"path", first}, {"link", true}});
  }

  // On the bus's road, so that what the command records enters the recipe a rebuild replays.
  bus::Outcome run(const std::string& name, json args) {
    return bus::run_in_process(path.session, path.registry, path.connection, name, std::move(args));
  }

  bus::Context context() {
    bus::Context made;
    made.session = &path.session;
    made.connection = &path.connection;
    made.registry = &path.registry;
    return made;
  }
};

void BM_RebuildTwentyLinks(benchmark::State& state) {
  LinkedDocument document;
  bus::Context context = document.context();
  for (auto _ : state) {
    bus::RebuildReport report;
    bus::rebuild_current_document(report, context, document.path.registry, {}, {}, {}, {}, {});
    if (!report.ok) state.SkipWithError(report.message.c_str());
    benchmark::DoNotOptimize(report);
  }
  state.SetItemsProcessed(state.iterations() * kLinks);
}
BENCHMARK(BM_RebuildTwentyLinks)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_RelinkTwentyLinks", "BM_RebuildTwentyLinks", "part");

void BM_RelinkTwentyLinks(benchmark::State& state) {
  LinkedDocument document;
  bool forth = true;
  for (auto _ : state) {
    const bus::Outcome outcome = document.run(
        "assembly.relink", {{"from", forth ? document.first : document.second}, {"to", forth ? document.second : document.first}});
    if (!outcome.ok || outcome.result["relinked"] != kLinks) {
      state.SkipWithError(outcome.ok ? "not every link was repointed" : outcome.error.message.c_str());
      break;
    }
    forth = !forth;
    benchmark::DoNotOptimize(outcome);
  }
  state.SetItemsProcessed(state.iterations() * kLinks);
}
BENCHMARK(BM_RelinkTwentyLinks)->Unit(benchmark::kMillisecond);

}  // namespace
