// The display tessellation of a 1,000-face body at quality levels, beside the bare Open CASCADE
// mesher with the same tolerances: what boxing the body and reading its triangles and normals back
// adds to meshing it. Then the second request for the unchanged body, from the kernel (nothing is
// meshed again) and from the document's display cache (nothing is read back either).
#include <benchmark/benchmark.h>

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <Bnd_Box.hxx>

#include <cmath>

#include "base/platform.hpp"
#include "bench_pairs.hpp"
#include "document/display_mesh_cache.hpp"
#include "kernel/tessellation.hpp"
#include "shape/stop_progress.hpp"
#include "triangles/mesh_lending.hpp"
#include "thousand_faces.hpp"

namespace {

namespace kernel = kelvo::kernel;

using kelvo::bench::thousand_faces;

void report(benchmark::State& state, const kernel::DisplayMesh& mesh) {
  state.counters["triangles"] = static_cast<double>(mesh.indices.size() / 3);
  state.counters["mesh_MiB"] = static_cast<double>(kelvo::doc::display_mesh_bytes(mesh)) / (1 << 20);
  state.counters["peak_rss_MiB"] = static_cast<double>(kelvo::platform::peak_resident_bytes()) / (1 << 20);
}

// Both start each round from a shape without triangulation, cleaned outside the timing; `bounded`,
// the mesher under the range of a budgeted operation, which it asks whether to stop face by face.
void run_bare_mesh(benchmark::State& state, bool bounded) {
  const TopoDS_Shape& shape = kernel::occt_shape(thousand_faces().shape);
  const auto level = static_cast<std::int32_t>(state.range(0));
  Bnd_Box box;
  BRepBndLib::AddOptimal(shape, box, Standard_False, Standard_False);
  const kernel::LevelDeflections deflections = kernel::level_deflections(level, std::sqrt(box.SquareExtent()));
  for (auto _ : state) {
    state.PauseTiming();
    BRepTools::Clean(shape);
    state.ResumeTiming();
    if (bounded) {
      kernel::BoundedOperation bound("the meshing");
      const BRepMesh_IncrementalMesh mesher(shape, kernel::mesh_parameters(deflections.linear, deflections.angular),
                                            bound.range());
      benchmark::DoNotOptimize(mesher.IsDone());
    } else {
      const BRepMesh_IncrementalMesh mesher(shape, deflections.linear, Standard_False, deflections.angular,
                                            Standard_False);
      benchmark::DoNotOptimize(mesher.IsDone());
    }
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(kelvo::platform::peak_resident_bytes()) / (1 << 20);
}

void BM_BareIncrementalMesh(benchmark::State& state) { run_bare_mesh(state, false); }
void BM_BareIncrementalMeshBounded(benchmark::State& state) { run_bare_mesh(state, true); }

void BM_Tessellate(benchmark::State& state) {
  const kernel::Shape& shape = thousand_faces().shape;
  const auto level = static_cast<std::int32_t>(state.range(0));
  kernel::DisplayMesh mesh;
  for (auto _ : state) {
    state.PauseTiming();
    BRepTools::Clean(kernel::occt_shape(shape));
    shape.impl()->meshed_level = 0;
    state.ResumeTiming();
    kernel::KernelError error;
    mesh = kernel::tessellate(shape, level, error);
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
  }
  report(state, mesh);
}

// Asked again at the level it holds: checked, not meshed, and read back.
void BM_TessellateAgain(benchmark::State& state) {
  const kernel::Shape& shape = thousand_faces().shape;
  const auto level = static_cast<std::int32_t>(state.range(0));
  kernel::KernelError error;
  kernel::tessellate(shape, level, error);
  for (auto _ : state) {
    kernel::DisplayMesh mesh = kernel::tessellate(shape, level, error);
    benchmark::DoNotOptimize(mesh.indices.data());
  }
}

// What the tessellation query does for an unchanged body: a lookup in the document's cache.
void BM_DisplayCacheHit(benchmark::State& state) {
  const auto level = static_cast<std::int32_t>(state.range(0));
  kernel::KernelError error;
  kelvo::doc::DisplayMeshCache cache;
  // Other bodies ahead of it in the cache, as in a document of a few dozen bodies.
  for (int i = 0; i < 40; ++i) cache.put({"bd:" + std::to_string(i + 2), 3, 64}, kernel::DisplayMesh{});
  cache.put({"bd:1", 7, static_cast<std::uint32_t>(level)}, kernel::tessellate(thousand_faces().shape, level, error));
  for (auto _ : state) {
    benchmark::DoNotOptimize(cache.get({"bd:1", 7, static_cast<std::uint32_t>(level)}));
  }
}

// Each level's bare mesher runs right beside the kernel's tessellation of it. The finest level
// takes half a minute a run: one repetition of it tells its time.
const bool registered = [] {
  for (int level : {8, 16, 32, 64, 128}) {
    for (benchmark::internal::Benchmark* registered :
         {benchmark::RegisterBenchmark("BM_BareIncrementalMesh", BM_BareIncrementalMesh),
          benchmark::RegisterBenchmark("BM_BareIncrementalMeshBounded", BM_BareIncrementalMeshBounded),
          benchmark::RegisterBenchmark("BM_Tessellate", BM_Tessellate),
          benchmark::RegisterBenchmark("BM_TessellateAgain", BM_TessellateAgain)}) {
      registered->Arg(level)->Unit(benchmark::kMillisecond);
      if (level == 128) registered->Repetitions(1);
    }
  }
  benchmark::RegisterBenchmark("BM_DisplayCacheHit", BM_DisplayCacheHit)->Arg(64)->Unit(benchmark::kMicrosecond);
  return true;
}();
KELVO_BENCH_PAIR("BM_Tessellate", "BM_BareIncrementalMesh", "part");
KELVO_BENCH_PAIR("BM_BareIncrementalMeshBounded", "BM_BareIncrementalMesh", "part");

}  // namespace
