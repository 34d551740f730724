// Naming a rebuilt body and finding stored references again, at the sizes a detailed part reaches.
#include <benchmark/benchmark.h>

#include "bench_pairs.hpp"
#include "document/document.hpp"
#include "document/naming.hpp"

namespace {

using kelvo::naming::ElementKind;
using kelvo::naming::Step;

Step continuing_step(std::uint64_t count) {
  Step step;
  step.feature_id = "ft:2";
  step.kind = ElementKind::edge;
  step.entries.resize(count);
  for (std::uint64_t i = 0; i < count; ++i) step.entries[i].origins = {i};
  return step;
}

// Every edge continues: the usual edit far from most of the body.
void BM_ApplyStepAllContinue(benchmark::State& state) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  kelvo::doc::BodyElementTable table(ElementKind::edge);
  kelvo::naming::apply_naming_step(table, kelvo::naming::new_body_step(1, count, ElementKind::edge));
  const Step step = continuing_step(count);
  for (auto _ : state) {
    kelvo::doc::BodyElementTable copy = table;
    benchmark::DoNotOptimize(kelvo::naming::apply_naming_step(copy, step));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ApplyStepAllContinue)->Arg(1000)->Arg(20000);

// A whole body named afresh (a fallback or a new body).
void BM_ApplyStepAllNew(benchmark::State& state) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  const Step step = kelvo::naming::new_body_step(1, count, ElementKind::face);
  for (auto _ : state) {
    kelvo::doc::BodyElementTable table(ElementKind::face);
    benchmark::DoNotOptimize(kelvo::naming::apply_naming_step(table, step));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  kelvo::bench::declare_size(state, state.range(0));
}
BENCHMARK(BM_ApplyStepAllNew)->Arg(1000)->Arg(5000)->Arg(20000)->Complexity();

kelvo::doc::Body body_named_new(std::uint64_t faces) {
  kelvo::doc::Body body;
  body.number = 1;
  body.id = "bd:1";
  body.face_names.assign(faces, "Face");
  body.apply_face_step(kelvo::naming::new_body_step(1, faces, ElementKind::face));
  return body;
}

// A shape whose edit did not say where its faces came from: every face descends from every live
// one, the whole body is renamed and every old number retired.
void BM_FallbackStep(benchmark::State& state) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  const kelvo::doc::Body body = body_named_new(count);
  for (auto _ : state) {
    state.PauseTiming();
    kelvo::doc::Body copy = body;
    state.ResumeTiming();
    copy.apply_face_step(Step{});
    benchmark::DoNotOptimize(copy.face_numbers.size());
  }
  kelvo::bench::declare_size(state, state.range(0));
}
BENCHMARK(BM_FallbackStep)->Arg(1000)->Arg(5000)->Arg(20000)->Complexity()->Unit(benchmark::kMillisecond);

// The reference key of one face the fallback named, on a document that holds the body.
void BM_ReferenceKeyAfterFallback(benchmark::State& state) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  kelvo::doc::Document document("Part", "mm");
  kelvo::doc::Body body = body_named_new(count);
  body.apply_face_step(Step{});
  document.bodies().put(std::move(body));
  const std::string id = "fc:1." + std::to_string(2 * count - 1);
  for (auto _ : state) benchmark::DoNotOptimize(document.reference_key_of(id));
  kelvo::bench::declare_size(state, state.range(0));
}
BENCHMARK(BM_ReferenceKeyAfterFallback)->Arg(1000)->Arg(5000)->Arg(20000)->Complexity();

// Re-resolving one reference on a body whose edges were edited many times over.
void BM_ElementOfReferenceKey(benchmark::State& state) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  kelvo::doc::Document document("Part", "mm");
  kelvo::doc::Body body;
  body.number = 1;
  body.id = "bd:1";
  kelvo::naming::apply_naming_step(body.edge_table, kelvo::naming::new_body_step(1, count, ElementKind::edge));
  for (int edit = 0; edit < 5; ++edit) kelvo::naming::apply_naming_step(body.edge_table, continuing_step(count));
  document.bodies().put(std::move(body));
  const std::string key = *document.reference_key_of("eg:1." + std::to_string(count - 1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(document.element_of_reference_key(kelvo::doc::EntityKind::edge, 1, key));
  }
}
BENCHMARK(BM_ElementOfReferenceKey)->Arg(1000)->Arg(20000);

}  // namespace
