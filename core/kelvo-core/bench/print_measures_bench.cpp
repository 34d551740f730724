// The print estimate and the build orientation: the bare measures on a million-triangle mesh, and
// query.print_estimate and query.build_orientation in process on an exact 1,000-face body beside
// the bare Open CASCADE mesher at the deflection they ask for, which is nearly all their cost.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepMesh_IncrementalMesh.hxx>

#include <cmath>
#include <numbers>

#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "document/document.hpp"
#include "kernel/export_meshing.hpp"
#include "print/build_orientation.hpp"
#include "print/print_estimate.hpp"
#include "shape/shape_impl.hpp"
#include "thousand_faces.hpp"
#include "torus_mesh.hpp"

namespace {

namespace bus = kelvo::bus;
namespace kernel = kelvo::kernel;
namespace print = kelvo::print;
using kelvo::json;
using kelvo::bench::CommandPath;
using kelvo::bench::thousand_faces;

// A closed torus of 1000 x 500 quads: 1,000,000 triangles.
const kelvo::mesh::Triangles& million_triangles() {
  static const kelvo::mesh::Triangles mesh = kelvo::bench::million_triangle_torus();
  return mesh;
}

void BM_EstimatePrintMillionTriangles(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(print::estimate_print(million_triangles(), {0, 0, 1}, {}));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000000);
}
BENCHMARK(BM_EstimatePrintMillionTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchPosesMillionTriangles(benchmark::State& state) {
  std::size_t poses = 0;
  for (auto _ : state) {
    const print::PoseSearch search = print::search_print_poses(million_triangles(), {});
    poses = search.poses.size();
    benchmark::DoNotOptimize(search);
  }
  state.counters["poses"] = static_cast<double>(poses);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000000);
}
BENCHMARK(BM_SearchPosesMillionTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The deflection both commands ask of the mesher: 0.05% of the box diagonal, at least 0.01 mm.
double body_deflection() {
  const kelvo::Box box = kernel::bounding_box_or_zero(thousand_faces().shape);
  const double dx = box.max.x - box.min.x, dy = box.max.y - box.min.y, dz = box.max.z - box.min.z;
  return std::max(0.0005 * std::sqrt(dx * dx + dy * dy + dz * dz), 0.01);
}

// The bare call: a copy of the shape (the kernel never leaves triangles on a document's shape)
// meshed at that deflection and 15 degrees.
void BM_BareIncrementalMesh(benchmark::State& state) {
  const TopoDS_Shape& shape = kernel::occt_shape(thousand_faces().shape);
  const double deflection = body_deflection();
  for (auto _ : state) {
    BRepBuilderAPI_Copy copier(shape, Standard_False, Standard_False);
    const BRepMesh_IncrementalMesh mesher(copier.Shape(), deflection, Standard_False, 15.0 * std::numbers::pi / 180.0,
                                          Standard_False);
    benchmark::DoNotOptimize(copier.Shape());
  }
}
BENCHMARK(BM_BareIncrementalMesh)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_PrintEstimateCommand", "BM_BareIncrementalMesh", "part");
KELVO_BENCH_PAIR("BM_BuildOrientationCommand", "BM_BareIncrementalMesh", "part");

void run_on_thousand_faces(benchmark::State& state, const std::string& command) {
  CommandPath path;
  path.add_body(thousand_faces());
  const json args = {{"bodyId", "bd:1"}};
  for (auto _ : state) {
    const bus::Outcome outcome = path.run(command, args);
    if (!outcome.ok) {
      state.SkipWithError(outcome.error.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(outcome);
  }
}

void BM_PrintEstimateCommand(benchmark::State& state) { run_on_thousand_faces(state, "query.print_estimate"); }
BENCHMARK(BM_PrintEstimateCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildOrientationCommand(benchmark::State& state) { run_on_thousand_faces(state, "query.build_orientation"); }
BENCHMARK(BM_BuildOrientationCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
