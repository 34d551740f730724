// The parameter commands' checks and listings beside the bare table evaluation they wrap: the
// refusal check and the where-used rows of a long chain of parameters, and the scan of a timeline
// for the operations that stand on them.
#include <benchmark/benchmark.h>

#include "bench_pairs.hpp"
#include "parameter_commands.hpp"
#include "expr/parameters.hpp"

namespace kelvo {
namespace {

// Each parameter refers to the one before it, and every tenth to the first as well.
bus::ParameterRecords chained_parameters(std::size_t count) {
  bus::ParameterRecords records;
  for (std::size_t i = 0; i < count; ++i) {
    std::string expression = i == 0 ? "10" : "p" + std::to_string(i - 1) + " * 1.01 + 1";
    if (i > 0 && i % 10 == 0) expression += " + max(p0, 2)";
    records.push_back({"p" + std::to_string(i), std::move(expression), doc::ParameterKind::length, std::nullopt});
  }
  return records;
}

void BM_EvaluateAllBare(benchmark::State& state) {
  const std::vector<expr::Parameter> table = bus::parameter_table(chained_parameters(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(expr::evaluate_all(table));
}
BENCHMARK(BM_EvaluateAllBare)->Arg(10)->Arg(100)->Arg(500);
KELVO_BENCH_PAIR("BM_CheckParameterTable", "BM_EvaluateAllBare", "part");
KELVO_BENCH_PAIR("BM_ParameterListJson", "BM_EvaluateAllBare", "part");

void BM_CheckParameterTable(benchmark::State& state) {
  const bus::ParameterRecords records = chained_parameters(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(bus::check_parameter_table(records, "p0"));
}
BENCHMARK(BM_CheckParameterTable)->Arg(10)->Arg(100)->Arg(500);

// Values, references and the parameters that refer to each one: what every listing and event holds.
void BM_ParameterListJson(benchmark::State& state) {
  const bus::ParameterRecords records = chained_parameters(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(bus::parameter_list_json(records));
}
BENCHMARK(BM_ParameterListJson)->Arg(10)->Arg(100)->Arg(500);

// Every parameter's operations over a timeline of as many records, each reading two parameters.
void BM_OperationsUsingParameters(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<journal::Record> records(count);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    records[i].seq = i + 1;
    records[i].command = "feature.extrude";
    records[i].args = {{"expressions", {{"extent.end.distance", "p" + std::to_string(i) + " * 2 + p0"}}}};
    names.push_back("p" + std::to_string(i));
  }
  const bus::RecordList timeline = bus::shared_records(std::move(records));
  for (auto _ : state) benchmark::DoNotOptimize(bus::operations_using_parameters(timeline, names));
}
BENCHMARK(BM_OperationsUsingParameters)->Arg(10)->Arg(100)->Arg(500);

}  // namespace
}  // namespace kelvo
