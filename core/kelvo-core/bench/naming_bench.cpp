// Naming a rebuilt body and finding stored references again, at the sizes a detailed part reaches.
#include <benchmark/benchmark.h>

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
}
BENCHMARK(BM_ApplyStepAllNew)->Arg(1000)->Arg(20000);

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
