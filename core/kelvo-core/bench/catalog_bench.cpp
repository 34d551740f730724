// The catalog overlays are outside input: the capped parse that reads them, beside the library's bare
// parse of the same text, and the hole-standards listing, which is mostly the writing of JSON. Then
// query.fits on the command path beside the bare lookup it answers from, and the largest tolerance
// stack a call may send, beside the library adding up the same chain.
#include <benchmark/benchmark.h>

#include "bench_pairs.hpp"
#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "bus/schema/schema.hpp"
#include "bus/session/session.hpp"
#include "catalog/hole_standard_catalog.hpp"
#include "catalog/iso286_fits.hpp"
#include "catalog/tolerance_stack.hpp"
#include "catalogs_commands.hpp"
#include "fake_connection.hpp"
#include "pipeline/command_pipeline.hpp"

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
KELVO_BENCH_PAIR("BM_OverlayParseCapped", "BM_OverlayParseBare", "same");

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

// The catalog commands driven as the bus drives a handler once a frame has been read: defaults, the
// schema check, the guard and the handler.
struct CatalogPath {
  CatalogPath() { bus::register_catalogs_commands(registry); }

  bus::Outcome run(const std::string& name, json args, bool as_text = false) {
    const bus::CommandDef& command = *registry.find(name);
    bus::PreparedArguments prepared =
        bus::prepare_arguments(command, std::move(args), session.slot_for(connection.client_id()), nullptr);
    bus::Context context;
    context.args = std::move(prepared.args);
    context.session = &session;
    context.connection = &connection;
    context.registry = &registry;
    context.replyAsText = as_text;
    return bus::run_handler(command, context).outcome;
  }

  bus::Registry registry;
  bus::Session session;
  bus::test::FakeConnection connection;
};

void BM_LookupFitBare(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(catalog::lookup_fit("g6", 25.0));
}
BENCHMARK(BM_LookupFitBare);
KELVO_BENCH_PAIR("BM_QueryFits", "BM_LookupFitBare", "part");

void BM_QueryFits(benchmark::State& state) {
  CatalogPath path;
  const json args = {{"designation", "g6"}, {"size", 25}};
  for (auto _ : state) benchmark::DoNotOptimize(path.run("query.fits", args));
}
BENCHMARK(BM_QueryFits);

// The argument check of query.fits alone, as the bus runs it.
void BM_QueryFitsArgumentsCompiled(benchmark::State& state) {
  CatalogPath path;
  const bus::CommandDef& command = *path.registry.find("query.fits");
  const json args = {{"designation", "g6"}, {"size", 25}};
  for (auto _ : state) {
    const json filled = bus::schema::with_compiled_defaults(args, *command.compiled_schema);
    benchmark::DoNotOptimize(bus::schema::validate_compiled(filled, *command.compiled_schema));
  }
}
BENCHMARK(BM_QueryFitsArgumentsCompiled);

// 500 sizes in hand, the most a chain holds, in every tolerance spelling a size may carry.
void BM_QueryToleranceStack500(benchmark::State& state) {
  CatalogPath path;
  json chain = json::array();
  for (int i = 0; i < 500; ++i) {
    json entry = {{"nominal", 10.0 + i % 400}, {"sign", i % 2 == 0 ? 1 : -1}};
    switch (i % 4) {
      case 0: entry["tolerance"] = {{"type", "symmetric"}, {"value", 0.1}}; break;
      case 1: entry["tolerance"] = {{"type", "deviation"}, {"upper", 0.02}, {"lower", -0.05}}; break;
      case 2: entry["tolerance"] = {{"type", "fit"}, {"designation", "H7"}}; break;
      default: break;
    }
    chain.push_back(std::move(entry));
  }
  const json args = {{"chain", std::move(chain)}, {"requirement", {{"min", 0.0}}}};
  // As the live road runs it: the arguments a frame's parse gave are moved in (the copy standing
  // for that parse is made off the clock), and the reply is written as the text its frame carries.
  std::string reply;
  for (auto _ : state) {
    state.PauseTiming();
    json sent = args;
    reply.clear();
    state.ResumeTiming();
    const bus::Outcome outcome = path.run("query.tolerance_stack", std::move(sent), true);
    if (!outcome.ok) {
      state.SkipWithError(outcome.error.message.c_str());
      break;
    }
    bus::write_result(reply, outcome);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_QueryToleranceStack500)->Unit(benchmark::kMicrosecond);

// The same 500 sizes added up by the library alone, their fits already looked up: what the command
// adds is the reading of the chain and the writing of the reply.
void BM_BareToleranceStack500(benchmark::State& state) {
  catalog::ToleranceStackRequest request;
  request.requirement = catalog::StackLimits{0.0, std::nullopt};
  const catalog::FitLookup fit = catalog::lookup_fit("H7", 10);
  for (int i = 0; i < 500; ++i) {
    catalog::StackSize size{i % 2 == 0 ? 1 : -1, 10.0 + i % 400, 0, 0};
    switch (i % 4) {
      case 0: size.upper = 0.1, size.lower = -0.1; break;
      case 1: size.upper = 0.02, size.lower = -0.05; break;
      case 2: size.upper = fit.deviations->upper, size.lower = fit.deviations->lower; break;
      default: break;
    }
    request.chain.push_back(size);
  }
  for (auto _ : state) benchmark::DoNotOptimize(catalog::add_up_tolerance_stack(request));
}
BENCHMARK(BM_BareToleranceStack500)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_QueryToleranceStack500", "BM_BareToleranceStack500", "part");

}  // namespace
}  // namespace kelvo
