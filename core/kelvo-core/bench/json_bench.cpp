// A client's configuration file is read keeping its member order, through our own builder beside
// the library's ordered parse: the library finds each member by a linear search of its object. And
// a frame is read by the strict reader, which refuses a member given twice and names a number past
// a double, beside the library's own parse: a command's frame of a few members, and one carrying
// `range(0)` points.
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

// A frame as a client sends it: an extrusion's arguments and `points` points of a sketch.
std::string frame_text(std::int64_t points) {
  std::string text = R"({"id":"r-1042","cmd":"feature.extrude","args":{"profiles":["pr:1.0"],"operation":"join",)"
                     R"("extent":{"end":{"type":"distance","distance":12.5}},"points":[)";
  for (std::int64_t i = 0; i < points; ++i) {
    if (i > 0) text += ',';
    text += "{\"x\":" + std::to_string(0.125 * static_cast<double>(i)) + ",\"y\":" + std::to_string(-3.5 + i % 7) + "}";
  }
  return text + "]}}";
}

void BM_ParseFrameStrict(benchmark::State& state) {
  const std::string text = frame_text(state.range(0));
  for (auto _ : state) {
    kelvo::JsonFault fault;
    benchmark::DoNotOptimize(kelvo::parse_json_strict(text, fault));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseFrameStrict)->Arg(0)->Arg(10000);

void BM_ParseFrameLibrary(benchmark::State& state) {
  const std::string text = frame_text(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::json::parse(text, nullptr, false));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseFrameLibrary)->Arg(0)->Arg(10000);
KELVO_BENCH_PAIR("BM_ParseFrameStrict", "BM_ParseFrameLibrary", "same");

}  // namespace
