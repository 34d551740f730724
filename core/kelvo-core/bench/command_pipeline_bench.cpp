// What the all-or-nothing guard costs a command that changes a document: the copy of the caller's
// slot before the handler, beside the bare handler call, on documents of growing size, and beside
// a growing number of other open documents, which it copies none of. And what the
// check that an answer holds only finite numbers costs, beside writing the answer.
#include <benchmark/benchmark.h>

#include "api/finite_results.hpp"
#include "bench_pairs.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "document/body_creation.hpp"
#include "document/recipe_json.hpp"
#include "fake_connection.hpp"
#include "pipeline/command_pipeline.hpp"

namespace {

namespace bus = kelvo::bus;
namespace doc = kelvo::doc;

// A document of `size` bodies, each made by its own recorded command.
void fill(bus::DocumentSlot& slot, std::int64_t size) {
  doc::Document& document = slot.document.emplace("Part", "mm");
  for (std::int64_t i = 0; i < size; ++i) {
    doc::BodyDraft draft;
    draft.shape_text = "box";
    draft.face_names = {"one", "two", "three", "four", "five", "six"};
    draft.command = "body.box";
    draft.args = kelvo::doc::recorded({{"width", 10}, {"depth", 20}, {"height", 30}});
    document.create_body(std::move(draft));
    kelvo::journal::Record record;
    record.command = "body.box";
    record.args = {{"width", 10}, {"depth", 20}, {"height", 30}};
    slot.timeline.push_back(std::move(record));
  }
}

// A command that changes the document as little as a command can, on a document of `size` bodies.
struct SmallEdit {
  explicit SmallEdit(std::int64_t size, std::int64_t other_tabs = 0) {
    fill(session.documents.front(), size);
    for (std::int64_t i = 0; i < other_tabs; ++i) fill(session.documents.emplace_back(), size);
    context.session = &session;
    context.connection = &connection;
  }

  bus::Session session;
  bus::test::FakeConnection connection;
  bus::Context context;
  const bus::CommandDef command{.name = "doc.bench_edit",
                                .handler =
                                    [](bus::Context& context) {
                                      doc::Document& document = *context.document_slot().document;
                                      document.set_units(document.units() == "mm" ? "in" : "mm");
                                      return bus::Outcome::success({});
                                    },
                                .command_class = bus::CommandClass::recorded};
};

void BM_BareHandler(benchmark::State& state) {
  SmallEdit edit(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(edit.command.handler(edit.context));
}
BENCHMARK(BM_BareHandler)->Arg(10)->Arg(100)->Arg(1000);
KELVO_BENCH_PAIR("BM_GuardedHandler", "BM_BareHandler", "part");

void BM_GuardedHandler(benchmark::State& state) {
  SmallEdit edit(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(bus::run_handler(edit.command, edit.context));
}
BENCHMARK(BM_GuardedHandler)->Arg(10)->Arg(100)->Arg(1000);

// The caller's document of ten bodies among as many others of ten bodies each: the time holds still
// as the tabs grow.
void BM_BareHandlerAmongTabs(benchmark::State& state) {
  SmallEdit edit(10, state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(edit.command.handler(edit.context));
}
BENCHMARK(BM_BareHandlerAmongTabs)->Arg(10)->Arg(100)->Arg(1000);
KELVO_BENCH_PAIR("BM_GuardedHandlerAmongTabs", "BM_BareHandlerAmongTabs", "part");

void BM_GuardedHandlerAmongTabs(benchmark::State& state) {
  SmallEdit edit(10, state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(bus::run_handler(edit.command, edit.context));
}
BENCHMARK(BM_GuardedHandlerAmongTabs)->Arg(10)->Arg(100)->Arg(1000);

// An answer of `size` points, each an object of three numbers.
bus::Outcome points_answer(std::int64_t size) {
  kelvo::json points = kelvo::json::array();
  for (std::int64_t i = 0; i < size; ++i) points.push_back({{"x", i * 0.5}, {"y", i * 0.25}, {"z", 1.0 / (i + 1)}});
  return bus::Outcome::success({{"points", std::move(points)}, {"count", size}});
}

void BM_AnswerFiniteCheck(benchmark::State& state) {
  const bus::Outcome answer = points_answer(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(bus::first_non_finite_place(answer));
}
BENCHMARK(BM_AnswerFiniteCheck)->Arg(100)->Arg(10000)->Arg(1000000);

void BM_AnswerWrite(benchmark::State& state) {
  const bus::Outcome answer = points_answer(state.range(0));
  for (auto _ : state) {
    std::string text;
    bus::write_result(text, answer);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_AnswerWrite)->Arg(100)->Arg(10000)->Arg(1000000);
KELVO_BENCH_PAIR("BM_AnswerFiniteCheck", "BM_AnswerWrite", "part");

}  // namespace
