// feature.emboss through the in-process command path (the schema check, face and profile
// resolution, the picture's tool, its application to the body and the undo step) beside the bare
// kernel emboss of the same region and the bare join of its tool, on a flat face and wrapped round a
// cylinder.
#include <benchmark/benchmark.h>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "kernel/combine.hpp"
#include "kernel/emboss.hpp"
#include "modelling/entity_lookups.hpp"
#include "sketch/profiles.hpp"
#include "sketch/region_geometry.hpp"

namespace {

namespace bus = kelvo::bus;
namespace kernel = kelvo::kernel;
namespace sketch = kelvo::sketch;
using kelvo::json;
using kelvo::bench::CommandPath;

json emboss_bench_rectangle(double x0, double y0, double x1, double y1) {
  return {{"type", "rectangle"}, {"start", {{"x", x0}, {"y", y0}}}, {"end", {{"x", x1}, {"y", y1}}}};
}

// A body and a sketch whose one region lies over the body's face `face`.
struct EmbossScene {
  CommandPath path;
  std::string face;

  explicit EmbossScene(bool wrapped) {
    std::string surface = "plane";
    if (wrapped) {
      path.run("body.cylinder", {{"radius", 10}, {"height", 10}});
      path.run("construct.plane", {{"type", "offset"}, {"plane", "XZ"}, {"distance", 10}});
      path.run("sketch.new", {{"constructionPlane", "pl:1"}});
      surface = "cylinder";
    } else {
      path.run("body.box", {{"width", 40}, {"depth", 20}, {"height", 10}, {"origin", {{"x", -20}, {"y", 0}, {"z", 0}}}});
      path.run("sketch.new", {{"plane", "XY"}});
    }
    path.run("sketch.draw", {{"sketchId", "sk:1"}, {"curves", json::array({emboss_bench_rectangle(-2.5, 4, 2.5, 6)})}});
    for (std::size_t i = 0;; ++i) {
      const std::string id = "fc:1." + std::to_string(i);
      const json row = path.run("query.measure", {{"entities", {id}}}).result["entities"][0];
      const bool flat_top = surface == "plane" && row.value("normal", json::object()).value("z", 0.0) > 0.5;
      if (flat_top || (surface == "cylinder" && row["surface"] == "cylinder")) {
        face = id;
        break;
      }
    }
  }

  json args(const char* mode) const {
    return {{"profiles", {"pr:1.0"}}, {"face", face}, {"depth", 1}, {"mode", mode}};
  }
};

// Each call changes the body and adds an undo step; the undo that puts it back is not timed.
void BM_FeatureEmbossCommand(benchmark::State& state) {
  EmbossScene scene(state.range(0) != 0);
  const json args = scene.args("emboss");
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.path.run("feature.emboss", args));
    state.PauseTiming();
    scene.path.run("doc.undo", json::object());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FeatureEmbossCommand)->Arg(0)->Arg(1)->ArgNames({"wrapped"})->Unit(benchmark::kMillisecond);

// The same region laid by the kernel alone, and (with `join`) its tool joined to the body.
void run_bare_emboss(benchmark::State& state, bool join) {
  EmbossScene scene(state.range(0) != 0);
  const kelvo::doc::Document& document = *scene.path.session.documents[0].document;
  const kelvo::doc::Body* body = nullptr;
  std::uint64_t face_index = 0;
  bus::Outcome refusal;
  bus::lookup_body_of_entity(document, scene.face, body, face_index, refusal);
  const sketch::Sketch& drawn = *document.find(kelvo::doc::SketchNumber{1});
  const sketch::ProfileSet set = sketch::sketch_profiles(drawn);
  int status = 0;
  const kelvo::SketchRegion region = sketch::profile_region_loops(drawn, set, set.profiles.at(0), status);
  const kernel::Solid& material = body->brep_solid();
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::EmbossDiagnosis diagnosis;
    kernel::NamingHistory history;
    kernel::Solid tool = kernel::emboss(material.shape, face_index, region, 0, 1, error, diagnosis, history);
    if (join) {
      kernel::CombineHistory combined;
      benchmark::DoNotOptimize(kernel::combine(material, tool, kernel::combine_fuse, error, &combined));
    }
    benchmark::DoNotOptimize(tool);
  }
}

void BM_EmbossToolBare(benchmark::State& state) { run_bare_emboss(state, false); }
BENCHMARK(BM_EmbossToolBare)->Arg(0)->Arg(1)->ArgNames({"wrapped"})->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_FeatureEmbossCommand", "BM_EmbossToolBare", "part");

void BM_EmbossToolAndJoinBare(benchmark::State& state) { run_bare_emboss(state, true); }
BENCHMARK(BM_EmbossToolAndJoinBare)->Arg(0)->Arg(1)->ArgNames({"wrapped"})->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_FeatureEmbossCommand", "BM_EmbossToolAndJoinBare", "part");

}  // namespace
