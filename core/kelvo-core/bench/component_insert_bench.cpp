// assembly.insert_component of a document file of 50 boxes, in process. A second insert is served
// from the build cache: a deep copy of the 50 solids through the binary format, beside the same
// round trip bare and a bare BRepBuilderAPI_Copy (which would share the solids' locations). A first insert replays the file's recipe in a scratch session, beside doc.open of the same
// file, which replays the same recipe into a document of its own. Each command runs on a fresh
// document (made off the clock) every 16 calls.
#include <benchmark/benchmark.h>

#include <optional>

#include <BRepBuilderAPI_Copy.hxx>
#include <BinTools.hxx>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "assembly/component_build.hpp"
#include "base/base64.hpp"
#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace fs = std::filesystem;
using kelvo::json;
using kelvo::bench::CommandPath;

constexpr int part_bodies = 50;

// The file's text, as a save writes it: the new document, then 50 boxes of 5 mm in a row, 8 mm apart.
const std::string& fifty_boxes() {
  static const std::string text = [] {
    json operations = json::array({{{"command", "doc.new"}, {"args", json::object()}}});
    for (int i = 0; i < part_bodies; ++i) {
      operations.push_back({{"command", "body.box"},
                            {"args", {{"width", 5}, {"depth", 5}, {"height", 5},
                                      {"origin", {{"x", 8.0 * i}, {"y", 0}, {"z", 0}}}}}});
    }
    return json{{"kelvo", 1}, {"generator", ""}, {"savedAt", ""}, {"operations", operations}}.dump();
  }();
  return text;
}

const fs::path& file_path() {
  static const fs::path path = [] {
    const fs::path written = fs::temp_directory_path() / "kelvo-bench-fifty-boxes.kelvo";
    std::ofstream(written, std::ios::binary | std::ios::trunc) << fifty_boxes();
    return written;
  }();
  return path;
}

json insert_args() { return {{"content", kelvo::base64url_encode(fifty_boxes())}}; }

void run_insert(benchmark::State& state, bool cached) {
  CommandPath path;
  const json args = insert_args();
  if (cached && !path.run("assembly.insert_component", args).ok) state.SkipWithError("the warming insert failed");
  int made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (++made % 16 == 0) path.fresh_document();
    if (!cached) kelvo::assembly::component_build_cache().clear();
    json sent = args;
    state.ResumeTiming();
    const kelvo::bus::Outcome outcome = path.run("assembly.insert_component", std::move(sent));
    if (!outcome.ok) {
      state.SkipWithError(outcome.error.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(outcome);
  }
  kelvo::assembly::component_build_cache().clear();
}

void BM_InsertComponentFromCache(benchmark::State& state) { run_insert(state, true); }
BENCHMARK(BM_InsertComponentFromCache)->Unit(benchmark::kMillisecond);

// The 50 solids one insert places, as the cache holds them.
std::vector<TopoDS_Shape> inserted_solids(benchmark::State& state) {
  CommandPath path;
  if (!path.run("assembly.insert_component", insert_args()).ok) state.SkipWithError("the insert failed");
  std::vector<TopoDS_Shape> shapes;
  for (const kelvo::doc::Body& body : path.session.documents[0].document->bodies()) {
    shapes.push_back(kelvo::kernel::occt_shape(body.brep_solid().shape));
  }
  return shapes;
}

// The same 50 solids, as the cache holds them, copied by Open CASCADE alone.
void BM_BareCopyOfTheSolids(benchmark::State& state) {
  const std::vector<TopoDS_Shape> shapes = inserted_solids(state);
  for (auto _ : state) {
    for (const TopoDS_Shape& shape : shapes) {
      BRepBuilderAPI_Copy copy(shape, Standard_True, Standard_False);
      benchmark::DoNotOptimize(copy.Shape());
    }
  }
  kelvo::assembly::component_build_cache().clear();
}
BENCHMARK(BM_BareCopyOfTheSolids)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_InsertComponentFromCache", "BM_BareCopyOfTheSolids", "part");

// The same 50 solids written to the binary format and read back by Open CASCADE alone, as a copy
// from the cache does.
void BM_BareRoundTripOfTheSolids(benchmark::State& state) {
  const std::vector<TopoDS_Shape> shapes = inserted_solids(state);
  for (auto _ : state) {
    for (const TopoDS_Shape& shape : shapes) {
      std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
      BinTools::Write(shape, stream, Standard_False, Standard_False, BinTools_FormatVersion_VERSION_4);
      TopoDS_Shape copy;
      BinTools::Read(copy, stream);
      benchmark::DoNotOptimize(copy);
    }
  }
  kelvo::assembly::component_build_cache().clear();
}
BENCHMARK(BM_BareRoundTripOfTheSolids)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_InsertComponentFromCache", "BM_BareRoundTripOfTheSolids", "part");

// What an insert from the cache must do beyond the copies: each copy made a body of the document,
// its faces and edges named afresh for that body, on a document drawn afresh every 16 calls as the
// command's is.
void BM_BareRoundTripAndNewBodies(benchmark::State& state) {
  const std::vector<TopoDS_Shape> shapes = inserted_solids(state);
  CommandPath path;
  int made = 0;
  for (auto _ : state) {
    if (++made % 16 == 0) {
      state.PauseTiming();
      path.fresh_document();
      state.ResumeTiming();
    }
    for (const TopoDS_Shape& shape : shapes) {
      std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
      BinTools::Write(shape, stream, Standard_False, Standard_False, BinTools_FormatVersion_VERSION_4);
      TopoDS_Shape copy;
      BinTools::Read(copy, stream);
      path.add_body(kelvo::kernel::wrap_shape(copy));
    }
  }
  kelvo::assembly::component_build_cache().clear();
}
BENCHMARK(BM_BareRoundTripAndNewBodies)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_InsertComponentFromCache", "BM_BareRoundTripAndNewBodies", "part");

void BM_InsertComponentFirstTime(benchmark::State& state) { run_insert(state, false); }
BENCHMARK(BM_InsertComponentFirstTime)->Unit(benchmark::kMillisecond);

void BM_OpenTheSameFile(benchmark::State& state) {
  // A session owns the threads that answer waits later, so a fresh one is a fresh path.
  std::optional<CommandPath> path;
  const json args = {{"path", file_path().string()}};
  for (auto _ : state) {
    state.PauseTiming();
    path.emplace();
    state.ResumeTiming();
    const kelvo::bus::Outcome outcome = path->run("doc.open", args);
    if (!outcome.ok) {
      state.SkipWithError(outcome.error.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_OpenTheSameFile)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_InsertComponentFirstTime", "BM_OpenTheSameFile", "part");

}  // namespace
