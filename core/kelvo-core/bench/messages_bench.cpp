// Refusals render a template on every call; this keeps an eye on what that costs.
#include <benchmark/benchmark.h>

#include "kelvo/messages.hpp"

static void BM_RenderPluralTemplate(benchmark::State& state) {
  const kelvo::json args = {{"faces", 6}, {"index", 9}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvo::render_message(
        "That body has only {faces, plural, one {# face} other {# faces}}, so there is no face at "
        "index {index}",
        args));
  }
}
BENCHMARK(BM_RenderPluralTemplate);

static void BM_FormatNumber(benchmark::State& state) {
  double value = 0.1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvo::format_number(value));
    value += 0.37;
  }
}
BENCHMARK(BM_FormatNumber);
