// A plate's recipe built live through the commands beside doc.open of the file it was saved to,
// in a fresh core: `steps` one-hole features (each feature.hole drills one point of a sketch on
// the plate's top), or `steps` pockets (a sketch, its square and a cut each), with the plate's
// height and the plane its sketches stand on following a parameter `t` (`parameters` 1) or
// written as numbers (0). An open replays the recipe's records through the same handlers the live
// build ran, so the pair is like for like: what the open adds is reading the file, the check of
// its geometry's fingerprint and the lock.
//
// And the file of a recipe whose `t` was changed after its features, `sets` times (param.set
// steps down to the same last value), opened beside the file of the same recipe with `t` at that
// value from the start: the file keeps each change as an operation, and its open should still
// cost one build.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>

#include "bench_pairs.hpp"
#include "in_process_core.hpp"

namespace {

namespace bus = kelvo::bus;
namespace fs = std::filesystem;
using kelvo::json;

enum class Kind { holes = 0, pockets = 1 };

constexpr double kThickness = 10.0;
constexpr double kHolePitch = 6.0;
constexpr double kPocketPitch = 5.0;
constexpr double kPocketSide = 3.0;
constexpr int kPocketColumns = 20;

using Core = kelvo::bench::InProcessCore;

// `value` as sent: a number, or with `parameters` the expression "t" in its slot.
void follow_t(json& args, const std::string& slot, bool parameters) {
  if (parameters) args["expressions"][slot] = "t";
}

int hole_columns(int holes) { return static_cast<int>(std::ceil(std::sqrt(static_cast<double>(holes)))); }

void build_features(Core& core, Kind kind, int steps, bool parameters);

// `sets` param.set steps after the features take `t` down to kThickness, from as many millimetres
// more.
void build_recipe(Core& core, Kind kind, int steps, bool parameters, int sets = 0) {
  core.run("doc.new", json::object());
  if (parameters) core.run("param.create", {{"name", "t"}, {"expression", std::to_string(kThickness + sets)}});
  build_features(core, kind, steps, parameters);
  for (int set = sets - 1; set >= 0; --set) {
    core.run("param.set", {{"name", "t"}, {"expression", std::to_string(kThickness + set)}});
  }
}

void build_features(Core& core, Kind kind, int steps, bool parameters) {
  const double side = kind == Kind::holes ? kHolePitch * (hole_columns(steps) + 1) : kPocketPitch * kPocketColumns;
  json plate = {{"width", side}, {"depth", side}, {"height", kThickness}};
  follow_t(plate, "height", parameters);
  core.run("body.box", plate);
  json plane = {{"type", "offset"}, {"plane", "XY"}, {"distance", kThickness}};
  follow_t(plane, "distance", parameters);
  const std::string plane_id = core.run("construct.plane", plane).result["planeId"];
  if (kind == Kind::holes) {
    const std::string sketch = core.run("sketch.new", {{"constructionPlane", plane_id}}).result["sketchId"];
    const int columns = hole_columns(steps);
    json points = json::array();
    for (int i = 0; i < steps; ++i) {
      points.push_back({{"type", "point"},
                        {"start", {{"x", kHolePitch * (1 + i % columns)}, {"y", kHolePitch * (1 + i / columns)}}}});
    }
    core.run("sketch.draw", {{"sketchId", sketch}, {"curves", points}});
    for (int i = 0; i < steps; ++i) {
      core.run("feature.hole", {{"points", {"cu:" + sketch.substr(3) + "." + std::to_string(i)}},
                                {"diameter", 2},
                                {"depth", -(kThickness + 2)},
                                {"tipAngle", 118}});
    }
    return;
  }
  for (int k = 0; k < steps; ++k) {
    const std::string sketch = core.run("sketch.new", {{"constructionPlane", plane_id}}).result["sketchId"];
    const double x = 1.0 + kPocketPitch * (k % kPocketColumns);
    const double y = 1.0 + kPocketPitch * (k / kPocketColumns);
    core.run("sketch.draw", {{"sketchId", sketch},
                             {"curves", {{{"type", "rectangle"},
                                          {"start", {{"x", x}, {"y", y}}},
                                          {"end", {{"x", x + kPocketSide}, {"y", y + kPocketSide}}}}}}});
    core.run("feature.extrude", {{"profiles", {"pr:" + sketch.substr(3) + ".0"}},
                                 {"operation", "cut"},
                                 {"extent", {{"end", {{"type", "distance"}, {"distance", -2.0}}}}}});
  }
}

Kind kind_of(const benchmark::State& state) { return static_cast<Kind>(state.range(0)); }
int steps_of(const benchmark::State& state) { return static_cast<int>(state.range(1)); }
bool parameters_of(const benchmark::State& state) { return state.range(2) != 0; }

// The saved file of each recipe, built once.
const fs::path& saved_recipe(Kind kind, int steps, bool parameters, int sets = 0) {
  static std::map<std::tuple<Kind, int, bool, int>, fs::path> files;
  fs::path& file = files[{kind, steps, parameters, sets}];
  if (file.empty()) {
    Core core;
    build_recipe(core, kind, steps, parameters, sets);
    file = fs::temp_directory_path() / ("kelvo-bench-recipe-open-" + std::to_string(static_cast<int>(kind)) + "-" +
                                        std::to_string(steps) + "-" + std::to_string(parameters) + "-" +
                                        std::to_string(sets) + ".kelvo");
    core.run("doc.save", {{"path", file.string()}});
  }
  return file;
}

void BM_RecipeBuiltLive(benchmark::State& state) {
  for (auto _ : state) {
    auto core = std::make_unique<Core>();
    build_recipe(*core, kind_of(state), steps_of(state), parameters_of(state));
    state.PauseTiming();
    core.reset();
    state.ResumeTiming();
  }
}

void open_in_fresh_cores(benchmark::State& state, const fs::path& file) {
  for (auto _ : state) {
    state.PauseTiming();
    auto core = std::make_unique<Core>();
    state.ResumeTiming();
    const bus::Outcome opened = core->run("doc.open", {{"path", file.string()}});
    state.PauseTiming();
    if (opened.result.contains("firstFailure")) {
      state.SkipWithError(opened.result["firstFailure"].get<std::string>().c_str());
    }
    core.reset();
    state.ResumeTiming();
  }
}

void BM_RecipeOpened(benchmark::State& state) {
  open_in_fresh_cores(state, saved_recipe(kind_of(state), steps_of(state), parameters_of(state)));
}

void BM_RecipeOpenedAfterParameterSets(benchmark::State& state) {
  open_in_fresh_cores(state, saved_recipe(kind_of(state), steps_of(state), true, static_cast<int>(state.range(2))));
}

void BM_RecipeOpenedWithItsFinalValues(benchmark::State& state) {
  open_in_fresh_cores(state, saved_recipe(kind_of(state), steps_of(state), true));
}

// Each run takes seconds, a 200-hole plate ten or more: one iteration a repetition is enough. The
// longer recipe is of holes written as numbers, the cheapest to build twice, so that five
// repetitions of the table stay within minutes; a recipe following its parameter and one of
// pockets show what they add at 100 steps.
void recipes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"pockets", "steps", "parameters"})->Unit(benchmark::kMillisecond)->Iterations(1);
  for (int kind : {0, 1}) {
    for (int parameters : {0, 1}) benchmark->Args({kind, 100, parameters});
  }
  benchmark->Args({0, 200, 0});
}
BENCHMARK(BM_RecipeBuiltLive)->Apply(recipes);
BENCHMARK(BM_RecipeOpened)->Apply(recipes);
KELVO_BENCH_PAIR("BM_RecipeOpened", "BM_RecipeBuiltLive", "same");

void after_sets(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"pockets", "steps", "sets"})->Unit(benchmark::kMillisecond)->Iterations(1);
  for (int kind : {0, 1}) {
    for (int sets : {1, 3}) benchmark->Args({kind, 100, sets});
  }
}
void final_values(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"pockets", "steps"})->Unit(benchmark::kMillisecond)->Iterations(1);
  for (int kind : {0, 1}) benchmark->Args({kind, 100});
}
BENCHMARK(BM_RecipeOpenedAfterParameterSets)->Apply(after_sets);
BENCHMARK(BM_RecipeOpenedWithItsFinalValues)->Apply(final_values);
KELVO_BENCH_PAIR("BM_RecipeOpenedAfterParameterSets", "BM_RecipeOpenedWithItsFinalValues", "same");

}  // namespace
