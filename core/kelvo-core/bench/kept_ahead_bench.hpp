#pragma once
// The states an idle core keeps ahead of a document's next edit, measured on recipes built afresh
// off the clock: what the keeping costs, and the first command after it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "grown_boxes_recipe.hpp"
#include "pipeline/command_pipeline.hpp"
#include "replay/rebuild_cache.hpp"
#include "replay/rebuild_document.hpp"

namespace kelvo::bench {

inline bool keep_states_ahead(ReplayedRecipe& recipe) {
  return bus::keep_rebuild_states(recipe.session, recipe.session.documents.front(), recipe.registry);
}

// The keeping itself, one replay of the recipe; counter kept_mb, what the cache reckons it holds.
template <typename Make>
void time_keeping_states_ahead(benchmark::State& state, const Make& make) {
  double kept_bytes = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto recipe = make();
    state.ResumeTiming();
    const bool whole = keep_states_ahead(*recipe);
    benchmark::DoNotOptimize(whole);
    state.PauseTiming();
    kept_bytes = static_cast<double>(recipe->session.rebuild_cache->kept_bytes());
    recipe.reset();
    state.ResumeTiming();
  }
  state.counters["kept_mb"] = kept_bytes / (1024.0 * 1024.0);
}

// The first command once the states were kept ahead, timed to its answer as the bus answers: what
// it replaced, whose shapes no kept state shares, is freed after the reply (counter freed_ms).
template <typename Make>
void time_first_command_after_idle(benchmark::State& state, const Make& make, const std::string& command,
                                   const json& args) {
  double freed_seconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto recipe = make();
    if (!keep_states_ahead(*recipe)) state.SkipWithError("keeping the states was cut short");
    auto retired = std::make_unique<bus::RetiredStates>();
    state.ResumeTiming();
    const bus::Outcome outcome = recipe->ReplayedRecipe::run(command, args);
    if (!outcome.ok) state.SkipWithError(outcome.error.message.c_str());
    state.PauseTiming();
    const auto freeing = std::chrono::steady_clock::now();
    retired.reset();
    freed_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - freeing).count();
    recipe.reset();
    state.ResumeTiming();
  }
  state.counters["freed_ms"] = benchmark::Counter(freed_seconds * 1e3 / static_cast<double>(state.iterations()));
}

}  // namespace kelvo::bench
