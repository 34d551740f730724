// Reading a recipe of many steps: our reader (size cap, parse, every step tested against the
// registry's schemas) beside the bare read and parse of the same file; and writing its text beside
// the bare indented dump.
#include <benchmark/benchmark.h>

#include <fstream>

#include "base/platform.hpp"
#include "bench_pairs.hpp"
#include "bus/schema/registry.hpp"
#include "commands/command_families.hpp"
#include "recipe_file.hpp"
#include "test_support.hpp"

namespace kelvo::bus {
namespace {

json bench_recipe_steps(int count) {
  json steps = json::array();
  for (int i = 0; i < count; ++i) {
    steps.push_back({{"command", "body.box"},
                     {"arguments", {{"width", 1 + i}, {"depth", 2}, {"height", 3}, {"expressions", {{"depth", "w"}}}}}});
  }
  return steps;
}

struct RecipeBenchFile {
  RecipeBenchFile() {
    registry = std::make_unique<Registry>();
    register_command_families(*registry);
    std::ofstream(path(), std::ios::binary) << recipe_text("bench", bench_recipe_steps(500), json::array());
  }
  std::filesystem::path path() const { return dir / "bench.kelvorecipe"; }
  kelvo::test::TempDir dir;
  std::unique_ptr<Registry> registry;
};

RecipeBenchFile& recipe_bench_file() {
  static RecipeBenchFile file;
  return file;
}

void BM_RecipeRead(benchmark::State& state) {
  RecipeBenchFile& file = recipe_bench_file();
  for (auto _ : state) benchmark::DoNotOptimize(read_recipe_file(file.path(), "bench", *file.registry));
}
BENCHMARK(BM_RecipeRead);

void BM_RecipeReadBareParse(benchmark::State& state) {
  RecipeBenchFile& file = recipe_bench_file();
  for (auto _ : state) {
    std::optional<std::string> text = platform::read_file(file.path());
    benchmark::DoNotOptimize(json::parse(*text));
  }
}
BENCHMARK(BM_RecipeReadBareParse);
KELVO_BENCH_PAIR("BM_RecipeRead", "BM_RecipeReadBareParse", "part");

void BM_RecipeText(benchmark::State& state) {
  const json steps = bench_recipe_steps(500);
  for (auto _ : state) {
    // The handler hands its steps over; the copy made here is timed apart.
    state.PauseTiming();
    json given = steps;
    state.ResumeTiming();
    benchmark::DoNotOptimize(recipe_text("bench", std::move(given), nullptr));
  }
}
BENCHMARK(BM_RecipeText);

void BM_RecipeTextBareDump(benchmark::State& state) {
  const json file = {{"format", "kelvo-recipe"}, {"version", 1}, {"name", "bench"}, {"steps", bench_recipe_steps(500)}};
  for (auto _ : state) benchmark::DoNotOptimize(file.dump(2, ' ', false));
}
BENCHMARK(BM_RecipeTextBareDump);
KELVO_BENCH_PAIR("BM_RecipeText", "BM_RecipeTextBareDump", "part");

}  // namespace
}  // namespace kelvo::bus
