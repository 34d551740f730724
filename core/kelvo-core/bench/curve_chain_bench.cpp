// A run of body edges resolved into a chain beside the bare kernel reads it rests on (the body's
// edge polylines once, then one measurement per edge), and a long run of sketch lines named out of
// order, whose node merge is a scan of the nodes for every end.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "kernel/solid.hpp"
#include "kernel/tessellation.hpp"
#include "modelling/curve_chains.hpp"

namespace {

namespace bus = kelvo::bus;
namespace kernel = kelvo::kernel;
using kelvo::json;
using kelvo::bench::CommandPath;

const bus::ChainRole kBenchPath{"Path", "path", "sweep"};

// Two edges of a box that share a corner.
json meeting_box_edges(const kelvo::doc::Document& document) {
  for (int e = 1; e < 12; ++e) {
    const json ids = {"eg:1.0", "eg:1." + std::to_string(e)};
    kelvo::feature::CurveChain chain;
    if (!bus::resolve_curve_chain(document, ids, kBenchPath, chain)) return ids;
  }
  return json::array();
}

void BM_EdgeChainResolve(benchmark::State& state) {
  CommandPath path;
  path.run("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  const kelvo::doc::Document& document = *path.session.documents[0].document;
  const json ids = meeting_box_edges(document);
  for (auto _ : state) {
    kelvo::feature::CurveChain chain;
    benchmark::DoNotOptimize(bus::resolve_curve_chain(document, ids, kBenchPath, chain));
  }
}
BENCHMARK(BM_EdgeChainResolve);

void BM_EdgeChainBareKernelReads(benchmark::State& state) {
  CommandPath path;
  path.run("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  const kelvo::doc::Document& document = *path.session.documents[0].document;
  const json ids = meeting_box_edges(document);
  const std::uint64_t second = std::stoull(ids[1].get<std::string>().substr(5));
  const kernel::Shape& shape = document.find(kelvo::doc::BodyNumber{1})->brep_solid().shape;
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::edge_polylines(shape, 64, error));
    benchmark::DoNotOptimize(kernel::measure_edge(shape, 0, error));
    benchmark::DoNotOptimize(kernel::measure_edge(shape, second, error));
  }
}
BENCHMARK(BM_EdgeChainBareKernelReads);
KELVO_BENCH_PAIR("BM_EdgeChainResolve", "BM_EdgeChainBareKernelReads", "part");

// The schema's longest run: a zigzag of lines named from the far end back.
void BM_CurveChainOfLines(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  CommandPath path;
  path.run("sketch.new", {{"plane", "XY"}});
  json lines = json::array();
  for (int i = 0; i < count; ++i) {
    lines.push_back({{"type", "line"},
                     {"start", {{"x", i}, {"y", i % 2}}},
                     {"end", {{"x", i + 1}, {"y", (i + 1) % 2}}}});
  }
  path.run("sketch.draw", {{"sketchId", "sk:1"}, {"curves", lines}});
  json ids = json::array();
  for (int i = count - 1; i >= 0; --i) ids.push_back("cu:1." + std::to_string(i));
  const kelvo::doc::Document& document = *path.session.documents[0].document;
  for (auto _ : state) {
    kelvo::feature::CurveChain chain;
    benchmark::DoNotOptimize(bus::resolve_curve_chain(document, ids, kBenchPath, chain));
  }
}
BENCHMARK(BM_CurveChainOfLines)->Arg(10)->Arg(1000);

}  // namespace
