// assembly.replace_component in a document of 50 placed components, in process, beside
// kernel::place_with_history of the new part's body to the same pose: the one kernel call the swap
// wraps. Placement 1 swaps between two parts each call, so every call is a real swap: the old part
// is measured from its own recipe (served by the build cache after the first call), the new one
// comes from the cache and is moved to the fitted pose. The document starts afresh (made off the
// clock) every 16 calls.
#include <benchmark/benchmark.h>

#include "assembly/component_build.hpp"
#include "base/base64.hpp"
#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "kernel/motion.hpp"
#include "kernel/primitives.hpp"

namespace {

using kelvo::json;
using kelvo::bench::CommandPath;

constexpr int placements = 50;

std::string part_file(double width) {
  const json operations = json::array(
      {{{"command", "body.box"}, {"args", {{"width", width}, {"depth", 5}, {"height", 5}, {"origin", {{"x", 0}, {"y", 0}, {"z", 0}}}}}}});
  return json{{"kelvo", 1}, {"generator", ""}, {"savedAt", ""}, {"operations", operations}}.dump();
}

// 50 placements of 50 parts, 10 mm apart; placement 1 turned a quarter about z and moved 50 mm.
bool fifty_placements(CommandPath& path) {
  for (int i = 0; i < placements; ++i) {
    const json args = {{"content", kelvo::base64url_encode(part_file(5 + i * 0.1))}, {"name", "Part " + std::to_string(i)}};
    if (!path.run("assembly.insert_component", args).ok) return false;
  }
  return path.run("feature.move", {{"occurrences", {"oc:1"}}, {"type", "rotate"},
                                   {"axis", {{"direction", {{"x", 0}, {"y", 0}, {"z", 1}}}, {"origin", {{"x", 0}, {"y", 0}, {"z", 0}}}}},
                                   {"angle", 90}})
             .ok &&
         path.run("feature.move", {{"occurrences", {"oc:1"}}, {"type", "translate"}, {"delta", {{"x", 50}, {"y", 0}, {"z", 0}}}})
             .ok;
}

void BM_ReplaceComponentIn50(benchmark::State& state) {
  kelvo::assembly::component_build_cache().clear();
  CommandPath path;
  if (!fifty_placements(path)) state.SkipWithError("the assembly could not be made");
  int calls = 0;
  for (auto _ : state) {
    if (++calls % 16 == 0) {
      state.PauseTiming();
      path.fresh_document();
      fifty_placements(path);
      state.ResumeTiming();
    }
    // cp:1 and cp:2 in turn; after a fresh document placement 1 shows cp:1 again.
    const std::string component = calls % 16 % 2 == 1 ? "cp:2" : "cp:1";
    const kelvo::bus::Outcome outcome =
        path.run("assembly.replace_component", {{"occurrence", "oc:1"}, {"component", component}});
    if (!outcome.ok) {
      state.SkipWithError(outcome.error.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(outcome);
  }
  kelvo::assembly::component_build_cache().clear();
}
BENCHMARK(BM_ReplaceComponentIn50)->Unit(benchmark::kMicrosecond);

// The new part's box carried from its own frame to the pose the swap measures.
void BM_BarePlaceWithHistory(benchmark::State& state) {
  kelvo::kernel::KernelError error;
  const kelvo::kernel::Solid box = kelvo::kernel::make_box({0, 0, 0}, 5.1, 5, 5, error);
  const kelvo::PlaneFrame from{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const kelvo::PlaneFrame to{{50, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  for (auto _ : state) {
    kelvo::kernel::MotionHistory history;
    benchmark::DoNotOptimize(kelvo::kernel::place_with_history(box, from, to, error, history));
  }
}
BENCHMARK(BM_BarePlaceWithHistory)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_ReplaceComponentIn50", "BM_BarePlaceWithHistory", "part");

}  // namespace
