// A client's configuration file is read keeping its member order, through our own builder beside
// the library's ordered parse: the library finds each member by a linear search of its object.
#include <benchmark/benchmark.h>

#include "bench_pairs.hpp"

#include <string>

#include "kelvo/json.hpp"

namespace {

// One object of `members` servers, each a small launch entry, as a configuration file holds them.
std::string servers_text(std::int64_t members) {
  std::string text = "{\"mcpServers\": {";
  for (std::int64_t i = 0; i < members; ++i) {
    if (i > 0) text += ", ";
    text += "\"server-" + std::to_string(i) + "\": {\"command\": \"/usr/bin/tool\", \"args\": [\"--serve\"]}";
  }
  return text + "}}";
}

// A parse's size is its text's length, which the member count only stands for.
void BM_ParseOrderedCapped(benchmark::State& state) {
  const std::string text = servers_text(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::parse_ordered_json_capped(text));
  kelvo::bench::declare_size(state, static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseOrderedCapped)->RangeMultiplier(8)->Range(8, 4096)->Complexity();

void BM_ParseOrderedLibrary(benchmark::State& state) {
  const std::string text = servers_text(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::ordered_json::parse(text));
  kelvo::bench::declare_size(state, static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseOrderedLibrary)->RangeMultiplier(8)->Range(8, 4096)->Complexity();
KELVO_BENCH_PAIR("BM_ParseOrderedCapped", "BM_ParseOrderedLibrary", "same");

}  // namespace
