// The catalog overlays are outside input: the capped parse that reads them, beside the library's bare
// parse of the same text, and the hole-standards listing, which is mostly the writing of JSON.
#include <benchmark/benchmark.h>

#include "bus/context.hpp"
#include "bus/registry.hpp"
#include "bus/session.hpp"
#include "commands/catalogs/catalogs_commands.hpp"
#include "drawing/hole_standard_catalog.hpp"
#include "fake_connection.hpp"

namespace kelvo {
namespace {

// The whole shipped hole table written as an overlay (a listing reads back as one): some 60 KB,
// larger than any hand-written file.
const std::string& hole_overlay_text() {
  static const std::string text = [] {
    bus::Registry registry;
    bus::register_catalogs_commands(registry);
    bus::Session session;
    bus::test::FakeConnection connection;
    bus::Context context;
    context.session = &session;
    context.connection = &connection;
    json listing = registry.find("query.hole_standards")->handler(context).result;
    return dump_json({{"version", 1}, {"standards", listing["standards"]}});
  }();
  return text;
}

void BM_OverlayParseCapped(benchmark::State& state) {
  const std::string& text = hole_overlay_text();
  for (auto _ : state) {
    std::string error;
    benchmark::DoNotOptimize(parse_json_capped(text, error));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_OverlayParseCapped);

void BM_OverlayParseBare(benchmark::State& state) {
  const std::string& text = hole_overlay_text();
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_OverlayParseBare);

// Every standard, size and thread of the table merged once: the start-up cost of the largest file.
void BM_ApplyHoleStandardsOverlay(benchmark::State& state) {
  const json document = json::parse(hole_overlay_text());
  for (auto _ : state) benchmark::DoNotOptimize(catalog::apply_hole_standards_overlay(document));
}
BENCHMARK(BM_ApplyHoleStandardsOverlay);

void BM_QueryHoleStandards(benchmark::State& state) {
  bus::Registry registry;
  bus::register_catalogs_commands(registry);
  bus::Session session;
  bus::test::FakeConnection connection;
  const bus::CommandDef* command = registry.find("query.hole_standards");
  for (auto _ : state) {
    bus::Context context;
    context.session = &session;
    context.connection = &connection;
    benchmark::DoNotOptimize(command->handler(context));
  }
}
BENCHMARK(BM_QueryHoleStandards);

}  // namespace
}  // namespace kelvo
