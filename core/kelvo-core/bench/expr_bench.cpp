// Argument expressions are evaluated on every command that carries them, and the whole
// parameter table on every parameter change and replay.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_pairs.hpp"
#include "expr/expression.hpp"
#include "expr/parameters.hpp"

namespace {

constexpr const char* kTypical = "sqrt(width * width + depth ^ 2) / 3 + max(t, 1.5) * sin(30) - 2";

kelvo::expr::Lookup small_lookup() {
  return [](std::string_view name) -> std::optional<double> {
    if (name == "width") return 40.0;
    if (name == "depth") return 25.0;
    if (name == "t") return 2.0;
    return std::nullopt;
  };
}

// Fifty parameters in the shape of a real part: a few plain sizes, the rest derived from
// earlier and later rows, listed out of dependency order.
std::vector<kelvo::expr::Parameter> fifty_parameters() {
  std::vector<kelvo::expr::Parameter> table;
  for (int i = 0; i < 50; ++i) {
    const std::string name = "p" + std::to_string(i);
    std::string expression;
    if (i % 10 == 9) {
      expression = std::to_string(i) + ".5";
    } else {
      const int next = (i / 10) * 10 + 9;
      expression = "p" + std::to_string(next) + " * 2 + max(p" + std::to_string(next) +
                   ", 1) / 3";
      if (i % 10 > 0) expression += " + p" + std::to_string(i - 1);
    }
    table.push_back({name, expression});
  }
  return table;
}

void BM_EvaluateTypicalExpression(benchmark::State& state) {
  const kelvo::expr::Lookup lookup = small_lookup();
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvo::expr::evaluate(kTypical, lookup));
  }
}
BENCHMARK(BM_EvaluateTypicalExpression);

void BM_EvaluateFiftyParameterTable(benchmark::State& state) {
  const std::vector<kelvo::expr::Parameter> table = fifty_parameters();
  for (auto _ : state) {
    const kelvo::expr::TableEvaluation evaluation = kelvo::expr::evaluate_all(table);
    if (!evaluation.ok) state.SkipWithError("the table does not evaluate");
    benchmark::DoNotOptimize(evaluation);
  }
}
BENCHMARK(BM_EvaluateFiftyParameterTable);

void BM_LookupThenEvaluate(benchmark::State& state) {
  const std::vector<kelvo::expr::Parameter> table = fifty_parameters();
  for (auto _ : state) {
    const kelvo::expr::Lookup lookup = kelvo::expr::table_lookup(table);
    benchmark::DoNotOptimize(kelvo::expr::evaluate("p12 * 2 + p49", lookup));
  }
}
BENCHMARK(BM_LookupThenEvaluate);

void BM_EvaluateLongSum(benchmark::State& state) {
  std::string text = "1";
  for (int i = 1; i < state.range(0); ++i) text += "+1";
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvo::expr::evaluate(text, kelvo::expr::Lookup()));
  }
  kelvo::bench::declare_size(state, state.range(0));
}
// Up to the longest text an expression may be: 2000 terms are 3999 bytes.
BENCHMARK(BM_EvaluateLongSum)->Range(100, 2'000)->Complexity();

}  // namespace
