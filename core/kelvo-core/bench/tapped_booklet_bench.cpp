// The build booklet of the tapped block of the thread-twin tests, asked of the real kelvo-core right
// after the last change, beside its cosmetic twin's: an 80 x 50 x 30 block, its top edge at x = 80
// chamfered 12, two 6.8 mm holes drilled through the chamfer and tapped M8 x 1.25, modelled as
// grooves or cosmetic, the thread's intent noted last (so the booklet draws the thread's page from
// its step's state, not from the document as it stands). Each booklet's step pages read the states
// the document's road keeps, among them the state the thread's live run left: no page cuts the
// thread again. Once, each page's model was rebuilt, and the modelled booklet cut the thread a
// second time (seconds, against a twentieth of one).
//
// A fresh core builds each block off the clock. The time is the booklet's wall-clock time: its
// pictures are drawn in a copy of the core, whose processor time the core's own clock does not hold.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_pairs.hpp"
#include "real_core.hpp"

namespace {

using kelvo::json;

// The block as the thread-twin tests build it, its thread modelled or cosmetic, the thread's intent
// noted after it.
void build_tapped_block(kelvo::bench::RealCore& core, bool modeled) {
  core.ask("doc.new", {{"name", "Tapped block"}});
  core.ask("body.box", {{"width", 80}, {"depth", 50}, {"height", 30}});
  json chamfers = json::array();
  const json edges = core.ask("query.edges", {{"bodyId", "bd:1"}})["edges"];
  for (const json& edge : edges) {
    const std::vector<double> ends = edge["points"].get<std::vector<double>>();
    if (ends.size() == 6 && ends[0] == 80 && ends[3] == 80 && ends[2] == 30 && ends[5] == 30) {
      chamfers.push_back({{"edge", edge["id"]}, {"distance", 12}});
    }
  }
  core.ask("feature.chamfer", {{"edges", chamfers}});
  const std::string plane =
      core.ask("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 30}})["planeId"];
  const std::string sketch = core.ask("sketch.new", {{"constructionPlane", plane}})["sketchId"];
  json curves = json::array(), points = json::array();
  for (const double across : {20.0, 30.0}) {
    points.push_back("cu:" + sketch.substr(3) + "." + std::to_string(curves.size()));
    curves.push_back({{"type", "point"}, {"start", {{"x", 74}, {"y", across}}}});
  }
  core.ask("sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
  core.ask("feature.hole", {{"points", points}, {"diameter", 6.8}, {"depth", -35}});
  json walls = json::array();
  const json matches = core.ask("query.find_entities", {{"kind", "face"},
                                                         {"bodies", {"bd:1"}},
                                                         {"surface", "cylinder"},
                                                         {"radius", {{"value", 3.4}, {"tolerance", 1e-6}}}})["matches"];
  for (const json& match : matches) walls.push_back(match["id"]);
  const std::string thread =
      core.ask("feature.thread", {{"faces", walls}, {"pitch", 1.25}, {"modeled", modeled}})["featureId"];
  core.ask("feature.set_intent", {{"feature", thread}, {"intent", "Tapped M8 x 1.25 for the cover screws."}});
}

void tapped_block_booklet(benchmark::State& state, bool modeled) {
  double pages = 0.0;
  for (auto _ : state) {
    kelvo::bench::RealCore core;
    build_tapped_block(core, modeled);
    const auto started = std::chrono::steady_clock::now();
    const json booklet = core.ask("export.build_instructions", {{"preview", true}});
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    pages = booklet["pages"].get<double>();
  }
  state.counters["pages"] = pages;
}
void BM_ModelledTappedBlockBooklet(benchmark::State& state) { tapped_block_booklet(state, true); }
void BM_CosmeticTappedBlockBooklet(benchmark::State& state) { tapped_block_booklet(state, false); }
// A few iterations: each builds a block whose modelled thread takes seconds to cut.
BENCHMARK(BM_ModelledTappedBlockBooklet)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_CosmeticTappedBlockBooklet)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
// The cosmetic twin's booklet draws one page fewer and no grooves to take out of a wall: part of the
// modelled one's work.
KELVO_BENCH_PAIR("BM_ModelledTappedBlockBooklet", "BM_CosmeticTappedBlockBooklet", "part wall");

}  // namespace
