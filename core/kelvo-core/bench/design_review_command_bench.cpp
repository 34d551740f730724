// query.design_check through the in-process command path beside the bare per-face reads it makes
// (draft angles, wall thickness rays and the round faces), on a 720 x 150 x 5 mm plate drilled with
// 994 holes: 1,000 faces, every rule of one printer profile kept and a calibration named. And
// query.design_variants of two 24-piece parts driven by one parameter, 12 versions, beside 12
// bare rebuilds of the timeline at the same values; each with the session's cache of replayed
// states as it is after a first call (warm) and emptied before every call (cold).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/design_variants.hpp"
#include "bench_pairs.hpp"
#include "bus/session/session_settings.hpp"
#include "command_path.hpp"
#include "drilled_plate.hpp"
#include "grown_boxes_recipe.hpp"
#include "kernel/cylindrical_faces.hpp"
#include "kernel/draft_angles.hpp"
#include "kernel/kernel.hpp"
#include "kernel/wall_thickness.hpp"
#include "shape/shape_impl.hpp"
#include "print/fit_calibration.hpp"
#include "replay/rebuild_cache.hpp"
#include "replay/rebuild_with_edits.hpp"

namespace {

namespace bus = kelvo::bus;
namespace kernel = kelvo::kernel;
using kelvo::json;

const kernel::Solid& thousand_face_plate() {
  static const kernel::Solid plate = kernel::wrap_shape(kelvo::bench::thousand_face_plate_shape());
  return plate;
}

void BM_BareDesignReads(benchmark::State& state) {
  const kernel::Solid& plate = thousand_face_plate();
  for (auto _ : state) {
    benchmark::DoNotOptimize(kernel::face_draft_angles(plate, {0, 0, 1}));
    benchmark::DoNotOptimize(kernel::face_wall_thickness(plate.shape));
    benchmark::DoNotOptimize(kernel::find_cylindrical_faces(plate.shape));
  }
}

void BM_DesignCheckCommand(benchmark::State& state) {
  const std::filesystem::path store =
      std::filesystem::temp_directory_path() / ("kelvo-bench-fit-" + std::to_string(::getpid()) + ".json");
  kelvo::print::FitCalibrationFile file;
  file.calibrations.push_back({.printer = "P", .material = "M", .nozzle = 0.4, .holes = {{5, 4.8}, {10, 9.8}}, .pins = {}});
  if (!kelvo::print::save_fit_calibrations(file, store).empty()) state.SkipWithError("no calibration store");
  kelvo::bench::CommandPath path;
  path.session.settings().fit_calibrations_file = store;
  path.add_body(thousand_face_plate());
  const json args{{"subjectId", "bd:1"},
                  {"profile", "fdm-0.4mm"},
                  {"buildDirection", {{"x", 0}, {"y", 0}, {"z", 1}}},
                  {"calibration", {{"printer", "P"}, {"material", "M"}, {"nozzle", 0.4}}}};
  for (auto _ : state) {
    const bus::Outcome outcome = path.run("query.design_check", args);
    if (!outcome.ok) state.SkipWithError(outcome.error.message.c_str());
    benchmark::DoNotOptimize(outcome);
  }
  std::filesystem::remove(store);
}

BENCHMARK(BM_BareDesignReads)->Unit(benchmark::kMillisecond)->Iterations(3);
KELVO_BENCH_PAIR("BM_DesignCheckCommand", "BM_BareDesignReads", "part");
BENCHMARK(BM_DesignCheckCommand)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kPieces = 24;
constexpr int kVersions = 12;

// Two parts of 24 pieces driven by one width w: a plate drilled with 24 holes, one body whose
// rebuild is 24 booleans (the weighing reads one body), and 24 loose boxes, whose rebuild is cheap
// and whose weighing reads 24 bodies.
std::vector<kelvo::journal::Record> parametric_recipe(bool drilled) {
  using kelvo::bench::bench_record;
  std::vector<kelvo::journal::Record> records{bench_record("doc.new", json::object()),
                                              bench_record("param.create", {{"name", "w"}, {"expression", "200"}})};
  const auto at = [drilled](double x) { return json{{"x", x}, {"y", drilled ? 20.0 : 0.0}, {"z", 0}}; };
  if (drilled) {
    records.push_back(bench_record(
        "body.box", {{"width", 1}, {"depth", 40}, {"height", 10}, {"origin", at(0)}, {"expressions", {{"width", "w"}}}}));
  }
  for (int i = 0; i < kPieces; ++i) {
    if (!drilled) {
      records.push_back(bench_record("body.box", {{"width", 1}, {"depth", 10}, {"height", 10}, {"origin", at(300.0 * i)},
                                                  {"expressions", {{"width", "w"}}}}));
      continue;
    }
    records.push_back(bench_record("body.cylinder", {{"radius", 2}, {"height", 10}, {"origin", at(5.0 + 8.0 * i)}}));
    records.push_back(bench_record(
        "feature.combine", {{"target", "bd:1"}, {"tools", {"bd:" + std::to_string(i + 2)}}, {"operation", "cut"}}));
  }
  return records;
}

std::string version_value(int k) { return std::to_string(201 + k); }

void forget_replayed_states(benchmark::State& state, bus::Session& session, bool cold) {
  if (!cold) return;
  state.PauseTiming();
  session.rebuild_cache = std::make_shared<bus::RebuildCache>();
  state.ResumeTiming();
}

void BM_BareVersionRebuilds(benchmark::State& state) {
  kelvo::bench::ReplayedRecipe recipe(parametric_recipe(state.range(1) == 1));
  const bus::DocumentSlot& live = recipe.session.documents.front();
  const std::vector<kelvo::journal::Record> timeline = bus::plain_records(live.timeline);
  const std::vector<kelvo::doc::DocumentParameter> parameters(live.document->parameters().begin(),
                                                               live.document->parameters().end());
  for (auto _ : state) {
    forget_replayed_states(state, recipe.session, state.range(0) == 1);
    for (int k = 0; k < kVersions; ++k) {
      kelvo::analysis::DesignVariant version{{{"w", version_value(k)}}};
      std::unique_ptr<bus::Session> scratch = bus::make_scratch_session(recipe.session);
      const bus::RebuildResult result = bus::rebuild_with_edits(
          timeline, recipe.registry, *scratch, {}, {}, {}, {}, {}, kelvo::analysis::variant_parameters(parameters, version));
      if (!result.ok) state.SkipWithError(result.message.c_str());
      benchmark::DoNotOptimize(result);
    }
  }
}

void BM_DesignVariantsCommand(benchmark::State& state) {
  kelvo::bench::ReplayedRecipe recipe(parametric_recipe(state.range(1) == 1));
  json variants = json::array();
  for (int k = 0; k < kVersions; ++k) {
    variants.push_back({{"inputs", {{{"name", "w"}, {"expression", version_value(k)}}}}});
  }
  const json args{{"variants", variants}};
  for (auto _ : state) {
    forget_replayed_states(state, recipe.session, state.range(0) == 1);
    const bus::Outcome outcome = recipe.run("query.design_variants", args);
    if (!outcome.ok || outcome.result["variants"][kVersions - 1]["built"] != true) {
      state.SkipWithError(outcome.ok ? outcome.result.dump().c_str() : outcome.error.message.c_str());
    }
    benchmark::DoNotOptimize(outcome);
  }
}

// First argument 0: the cache of replayed states kept between calls; 1: emptied before each. Second
// argument 1: the drilled plate; 0: the loose boxes.
BENCHMARK(BM_BareVersionRebuilds)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_DesignVariantsCommand", "BM_BareVersionRebuilds", "part");
BENCHMARK(BM_DesignVariantsCommand)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond);

}  // namespace
