// The parts list and the modelled thread through the in-process command path. query.bom over 50
// definitions and 1,000 placements, flat and as the tree, beside the document's own rows it wraps;
// feature.thread cut into an M6 boss beside the kernel's thread of the same face alone.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>

#include <string>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "document/assembly.hpp"
#include "document/bill_of_materials.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/thread.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace doc = kelvo::doc;
namespace kernel = kelvo::kernel;
using kelvo::json;
using kelvo::bench::CommandPath;

constexpr std::uint64_t kDefinitions = 50;
constexpr std::uint64_t kPlacements = 1000;

// Ten assemblies at the top, each placed ten times; every other placement sits inside one of
// those, spread over the other forty definitions, and every tenth definition is excluded.
void fill_assembly(doc::Document& document) {
  for (std::uint64_t c = 1; c <= kDefinitions; ++c) {
    doc::Component component;
    component.number = c;
    component.name = "Part" + std::to_string(c);
    component.metadata.partNumber = "PN-" + std::to_string(c);
    component.metadata.excludeFromBom = c % 10 == 0;
    document.components().put(std::move(component));
  }
  for (std::uint64_t o = 1; o <= kPlacements; ++o) {
    doc::Occurrence occurrence;
    occurrence.number = o;
    if (o <= 100) {
      occurrence.component = doc::ComponentNumber{1 + (o - 1) % 10};
    } else {
      occurrence.component = doc::ComponentNumber{11 + (o - 1) % 40};
      occurrence.parent = doc::PlacementNumber{1 + (o - 1) % 100};
    }
    document.occurrences().put(std::move(occurrence));
  }
}

void BM_QueryBomCommand(benchmark::State& state) {
  CommandPath path;
  fill_assembly(*path.session.documents[0].document);
  const json args = {{"mode", state.range(0) == 1 ? "structured" : "partsOnly"}};
  for (auto _ : state) benchmark::DoNotOptimize(path.run("query.bom", args));
}
BENCHMARK(BM_QueryBomCommand)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BomRows(benchmark::State& state) {
  doc::Document document("Part", "mm");
  fill_assembly(document);
  for (auto _ : state) benchmark::DoNotOptimize(doc::bom_rows(document, state.range(0) == 1));
}
BENCHMARK(BM_BomRows)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_QueryBomCommand", "BM_BomRows", "part");

// An M6 boss 20 mm long standing on a block, as the kernel's own thread benchmark cuts it.
const kernel::Solid& boss() {
  static const kernel::Solid body = kernel::wrap_shape(
      BRepAlgoAPI_Fuse(BRepPrimAPI_MakeBox(gp_Pnt(-10, -10, -4), 20, 20, 4).Shape(), BRepPrimAPI_MakeCylinder(3, 20).Shape())
          .Shape());
  return body;
}

std::uint64_t boss_wall() {
  for (std::uint64_t f = 0; f < boss().shape.face_count(); ++f) {
    kernel::KernelError error;
    if (kernel::face_at(boss().shape, f, error).surface == "cylinder") return f;
  }
  return 0;
}

void BM_ThreadCommand(benchmark::State& state) {
  const json args = {{"faces", {"fc:1." + std::to_string(boss_wall())}}, {"pitch", 1.0}, {"modeled", true}};
  CommandPath::run_on_bodies(state, {&boss()}, "feature.thread", args);
}
BENCHMARK(BM_ThreadCommand)->Unit(benchmark::kMillisecond);

void BM_KernelThread(benchmark::State& state) {
  const std::vector<std::uint64_t> faces = {boss_wall()};
  for (auto _ : state) {
    kernel::KernelError error;
    kernel::CombineHistory history;
    benchmark::DoNotOptimize(kernel::thread_with_history(boss().shape, faces, {1.0, true, 0.0}, error, history));
  }
}
BENCHMARK(BM_KernelThread)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ThreadCommand", "BM_KernelThread", "part");

}  // namespace
