// Meshing a 1,000-face body for export beside the bare Open CASCADE calls it wraps, a topology copy
// and the mesher at the export tolerance: what the validity check, the closure check and the sweep
// for collapsed triangles add. Then the conversion of a body into a mesh body beside the same bare
// calls: what welding the faces' triangles into one list adds. And the estimate of the triangles
// that every mesh export, drawing and conversion now makes before meshing, beside the mesh itself.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepMesh_IncrementalMesh.hxx>

#include <numbers>

#include "base/platform.hpp"
#include "bench_pairs.hpp"
#include "exchange/export_meshing.hpp"
#include "kernel/mesh_size.hpp"
#include "thousand_faces.hpp"

namespace {

namespace kernel = kelvo::kernel;

using kelvo::bench::thousand_faces;

// Tolerances in micrometres, so that they can travel as benchmark arguments.
double tolerance_mm(const benchmark::State& state) { return static_cast<double>(state.range(0)) / 1000.0; }

void report_peak(benchmark::State& state) {
  state.counters["peak_rss_MiB"] = static_cast<double>(kelvo::platform::peak_resident_bytes()) / (1 << 20);
}

void BM_BareCopyAndMesh(benchmark::State& state, double angle) {
  const TopoDS_Shape& shape = kernel::occt_shape(thousand_faces().shape);
  std::uint64_t triangles = 0;
  for (auto _ : state) {
    BRepBuilderAPI_Copy copier(shape, Standard_False, Standard_False);
    const BRepMesh_IncrementalMesh mesher(copier.Shape(), tolerance_mm(state), Standard_False, angle, Standard_False);
    triangles = kernel::count_triangles(copier.Shape());
  }
  state.counters["triangles"] = static_cast<double>(triangles);
  report_peak(state);
}

void BM_ExportCompound(benchmark::State& state) {
  const std::vector<kernel::Shape> bodies{thousand_faces().shape};
  TopoDS_Shape compound;
  for (auto _ : state) {
    kernel::KernelError error;
    std::vector<std::uint64_t> open;
    compound = kernel::export_compound(bodies, tolerance_mm(state), open, error);
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
  }
  state.counters["triangles"] = static_cast<double>(kernel::count_triangles(compound));
  report_peak(state);
}

void BM_ToMesh(benchmark::State& state) {
  kernel::TriangulatedShape meshed;
  for (auto _ : state) {
    kernel::KernelError error;
    meshed = kernel::to_mesh(thousand_faces().shape, tolerance_mm(state), 15.0, error);
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
  }
  state.counters["triangles"] = static_cast<double>(meshed.mesh.triangles.size() / 3);
  report_peak(state);
}

void BM_EstimateMeshSize(benchmark::State& state) {
  kernel::MeshSizeEstimate estimate;
  for (auto _ : state) {
    estimate = kernel::estimate_mesh_size(thousand_faces().shape, tolerance_mm(state), std::numbers::pi / 12.0);
    benchmark::DoNotOptimize(estimate);
  }
  state.counters["triangles"] = estimate.triangles;
}

// Each tolerance's bare calls run right beside the kernel's operations at it.
const bool export_meshing_registered = [] {
  for (int micrometres : {100, 10}) {
    benchmark::RegisterBenchmark("BM_BareCopyAndMesh", BM_BareCopyAndMesh, std::numbers::pi / 12.0)
        ->Arg(micrometres)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ExportCompound", BM_ExportCompound)->Arg(micrometres)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ToMesh", BM_ToMesh)->Arg(micrometres)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_EstimateMeshSize", BM_EstimateMeshSize)
        ->Arg(micrometres)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();
KELVO_BENCH_PAIR("BM_ExportCompound", "BM_BareCopyAndMesh", "part");
KELVO_BENCH_PAIR("BM_ToMesh", "BM_BareCopyAndMesh", "part");
KELVO_BENCH_PAIR("BM_EstimateMeshSize", "BM_BareCopyAndMesh", "part");

}  // namespace
