// The shape signature of a 200,000-triangle body (523,776 pair distances whatever the mesh) beside
// the bare D2 recipe on its triangles; query.shape_search over 20 saved parts, cold (every file
// rebuilt) beside doc.open of the same 20 files, and warm (every file answered from the index).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "analysis/shape_signature.hpp"
#include "bench_pairs.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "commands/command_families.hpp"
#include "document/body.hpp"
#include "fake_connection.hpp"
#include "pipeline/timeline_entry.hpp"
#include "replay/rebuild_cache.hpp"
#include "test_support.hpp"

namespace {

namespace bus = kelvo::bus;
namespace fs = std::filesystem;
using kelvo::json;

// A closed torus of 400 x 250 quads: 200,000 triangles.
kelvo::mesh::Triangles torus_mesh() {
  constexpr std::uint32_t around = 400;
  constexpr std::uint32_t across = 250;
  kelvo::mesh::Triangles mesh;
  for (std::uint32_t i = 0; i < around; ++i) {
    const double u = 2 * std::numbers::pi * i / around;
    for (std::uint32_t j = 0; j < across; ++j) {
      const double v = 2 * std::numbers::pi * j / across;
      mesh.positions.insert(mesh.positions.end(), {(40 + 10 * std::cos(v)) * std::cos(u),
                                                   (40 + 10 * std::cos(v)) * std::sin(u), 10 * std::sin(v)});
    }
  }
  auto at = [](std::uint32_t i, std::uint32_t j) { return (i % around) * across + (j % across); };
  for (std::uint32_t i = 0; i < around; ++i) {
    for (std::uint32_t j = 0; j < across; ++j) {
      mesh.triangles.insert(mesh.triangles.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      mesh.triangles.insert(mesh.triangles.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  return mesh;
}

const kelvo::mesh::Triangles& torus() {
  static const kelvo::mesh::Triangles mesh = torus_mesh();
  return mesh;
}

void BM_D2SignatureBare(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::analysis::d2_signature(torus().positions, torus().triangles));
  state.SetItemsProcessed(state.iterations() * kelvo::analysis::shape_point_pairs);
}
BENCHMARK(BM_D2SignatureBare)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ShapeSignatureOfMeshBody", "BM_D2SignatureBare", "part");

void BM_ShapeSignatureOfMeshBody(benchmark::State& state) {
  kelvo::doc::Body body;
  body.set_mesh(torus());
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::analysis::shape_signature(body));
  state.SetItemsProcessed(state.iterations() * kelvo::analysis::shape_point_pairs);
}
BENCHMARK(BM_ShapeSignatureOfMeshBody)->Unit(benchmark::kMillisecond);

constexpr int kFiles = 20;

// Twenty saved parts, all of other sizes, and an open document holding a 20 mm cube to search by.
// Arg 0: a box and a cylinder each (two records of replay, two signatures); arg 1: a plate with six
// holes cut by one boolean (eight records of replay, one signature), a part of ordinary detail.
struct SavedParts {
  explicit SavedParts(std::int64_t kind) {
    bus::register_command_families(registry);
    forget_replays();  // the cache the bus gives the session
    for (int i = 0; i < kFiles; ++i) {
      run("doc.new");
      if (kind == 0) {
        run("body.box", {{"width", 10 + i}, {"depth", 10}, {"height", 5 + i}});
        run("body.cylinder", {{"radius", 2 + 0.1 * i}, {"height", 30}});
      } else {
        run("body.box", {{"width", 60 + i}, {"depth", 40}, {"height", 8}});
        json tools = json::array();
        for (int hole = 0; hole < 6; ++hole) {
          const json origin = {{"x", 8 + 9 * hole}, {"y", hole % 2 ? 12 : 28}, {"z", -1}};
          tools.push_back(run("body.cylinder", {{"radius", 2 + 0.05 * i}, {"height", 10}, {"origin", origin}})
                              .result["bodyId"]);
        }
        run("feature.combine", {{"target", "bd:1"}, {"tools", tools}, {"operation", "cut"}});
      }
      files.push_back(dir / ("part" + std::to_string(i) + ".kelvo"));
      run("doc.save", {{"path", files.back().string()}});
    }
    run("doc.new");
    run("body.box", {{"width", 20}, {"depth", 20}, {"height", 20}});
  }

  bus::Outcome run(const std::string& name, json args = json::object()) {
    bus::Outcome outcome = bus::run_in_process(session, registry, connection, name, std::move(args));
    if (!outcome.ok) throw std::runtime_error(name + ": " + outcome.error.message);
    return outcome;
  }

  // Each run starts from nothing a replay kept.
  void forget_replays() { session.rebuild_cache = std::make_shared<bus::RebuildCache>(); }

  bus::Registry registry;
  bus::Session session;
  bus::test::FakeConnection connection{"cl:1"};
  kelvo::test::TempDir dir;
  std::vector<fs::path> files;
};

void search(benchmark::State& state, SavedParts& parts, std::int64_t from_index) {
  const json args = {{"body", "bd:1"}, {"paths", {parts.dir.path().string()}}};
  for (auto _ : state) {
    state.PauseTiming();
    parts.forget_replays();
    state.ResumeTiming();
    const bus::Outcome outcome = parts.run("query.shape_search", args);
    if (outcome.result["filesFromIndex"] != from_index || outcome.result["filesSearched"] != kFiles) {
      state.SkipWithError("the search did not answer every file as expected");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_ShapeSearchColdTwentyFiles(benchmark::State& state) {
  SavedParts parts(state.range(0));
  search(state, parts, 0);
}
BENCHMARK(BM_ShapeSearchColdTwentyFiles)->Arg(0)->Arg(1)->ArgNames({"plates"})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DocOpenTwentyFiles(benchmark::State& state) {
  SavedParts parts(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    parts.forget_replays();
    state.ResumeTiming();
    for (const fs::path& file : parts.files) parts.run("doc.open", {{"path", file.string()}});
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_DocOpenTwentyFiles)->Arg(0)->Arg(1)->ArgNames({"plates"})->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_ShapeSearchColdTwentyFiles", "BM_DocOpenTwentyFiles", "part");

// What the search adds to a plate's rebuild: its signature, from the tessellation on.
void BM_ShapeSignatureOfPlate(benchmark::State& state) {
  SavedParts parts(1);
  parts.run("doc.open", {{"path", parts.files.front().string()}});
  const kelvo::doc::Body& plate = parts.session.documents.front().document->bodies().front();
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::analysis::shape_signature(plate));
}
BENCHMARK(BM_ShapeSignatureOfPlate)->Unit(benchmark::kMillisecond);

void BM_ShapeSearchWarmTwentyFiles(benchmark::State& state) {
  SavedParts parts(state.range(0));
  parts.session.settings().shape_index_file = parts.dir / "index" / "shape-index.json";
  parts.run("query.shape_search", {{"body", "bd:1"}, {"paths", {parts.dir.path().string()}}});
  search(state, parts, kFiles);
}
BENCHMARK(BM_ShapeSearchWarmTwentyFiles)->Arg(0)->Arg(1)->ArgNames({"plates"})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
