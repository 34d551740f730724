// What the road by kind costs a cheap view: a drawing's front view of a box, whose hidden lines
// take a millisecond, answered at once in process, beside the same view of a document whose other
// bodies take its faces past what a document's road draws: its hidden-line removal in a copy of
// the core, forked, waited for and read back. A view of a box alone is drawn on its road, set
// beside the same view at once through a real bus in bus_bench.cpp.
#include <benchmark/benchmark.h>

#include <functional>
#include <optional>

#include "bench_pairs.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/session/session_work.hpp"
#include "command_path.hpp"

namespace {

using kelvo::json;
namespace bus = kelvo::bus;

// A 40 x 20 x 10 box and a front view of it on an A3 sheet, `beside` small boxes next to it; the
// view's id.
std::string box_view(kelvo::bench::CommandPath& path, int beside = 0) {
  const std::string box = path.run("body.box", {{"width", 40}, {"depth", 20}, {"height", 10}}).result["bodyId"];
  for (int k = 0; k < beside; ++k) {
    path.run("body.box", {{"width", 5}, {"depth", 5}, {"height", 5}, {"origin", {{"x", 60 + 10 * k}, {"y", 0}, {"z", 0}}}});
  }
  const std::string drawing = path.run("drawing.create", {{"standard", "iso"}}).result["drawing"];
  const std::string sheet = path.run("drawing.add_sheet", {{"drawing", drawing}, {"size", "iso-a3"}}).result["sheet"];
  return path.run("drawing.place_view", {{"sheet", sheet}, {"direction", "front"}, {"bodies", {box}}, {"x", 150}, {"y", 150}})
      .result["view"];
}

void BM_CheapViewAtOnce(benchmark::State& state) {
  kelvo::bench::CommandPath path;
  const json args = {{"view", box_view(path)}};
  for (auto _ : state) {
    const bus::Outcome outcome = path.run("query.view_geometry", args);
    if (!outcome.ok) {
      state.SkipWithError(outcome.error.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_CheapViewAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

// Eleven boxes beside take the document's faces past what its road draws.
constexpr int kBoxesPastTheRoad = 11;

// Answered later, as the live road answers it: the copy is forked, its answer collected by a wait
// and the rest run here, as the command thread runs it.
void BM_CheapViewInACopy(benchmark::State& state) {
  kelvo::bench::CommandPath path;
  const json args = {{"view", box_view(path, kBoxesPastTheRoad)}};
  const bus::CommandDef& command = *path.registry.find("query.view_geometry");
  bus::PendingWork& pending = path.session.work().pending_work;
  for (auto _ : state) {
    std::optional<bus::Outcome> answered;
    bus::Context context;
    context.args = bus::prepare_arguments(command, args, path.session.slot_for(path.connection.client_id()), nullptr).args;
    context.session = &path.session;
    context.connection = &path.connection;
    context.registry = &path.registry;
    // The first rest goes on beside again, to the copy forked on the command thread: only the
    // copy's answer ends the command, as the bus finishes it.
    context.finish = [&](const std::function<bus::Outcome()>& answer) {
      bus::Outcome outcome = answer();
      if (!outcome.deferred) answered = std::move(outcome);
    };
    const bus::Outcome started = bus::run_handler(command, context).outcome;
    if (!started.deferred) answered = started;
    while (!answered) {
      if (!pending.has_done()) pending.wait_done(60'000);
      pending.finish_done();
    }
    if (!answered->ok) {
      state.SkipWithError(answered->error.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(answered);
  }
}
BENCHMARK(BM_CheapViewInACopy)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_CheapViewInACopy", "BM_CheapViewAtOnce", "same wall");

}  // namespace
