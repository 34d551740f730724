// query.drain_sites' search, as the command runs it, on a hollowed exact body of 1,996 faces and on
// a hollow mesh of about 500,000 triangles. The exact body is asked through one prober kept for the
// whole search (the caster, the classifiers and the faces' boxes set up once) beside a fresh
// kernel::probe and kernel::nearest_face_point for every question, as the bare kernel answers; the
// two give the same sites. The mesh's shells are built inside the timing, as the command builds
// them on every call, and apart from it.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>

#include <stdexcept>
#include <vector>

#include "bench_pairs.hpp"
#include "feature/drain_sites.hpp"
#include "gridded_block.hpp"
#include "mesh/signed_distance.hpp"
#include "mesh/solid.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;
namespace feature = kelvo::feature;
namespace mesh = kelvo::mesh;
using kelvo::Vec3;

// A 100 x 100 x 30 mm box hollowed to a 4 mm wall, its top dimpled with 31 x 32 blind pockets of
// radius 1 and depth 3 (a wall and a floor each): 1,996 faces. Made once.
const kernel::Solid& hollowed_body() {
  static const kernel::Solid body = [] {
    BRep_Builder builder;
    TopoDS_Compound pockets;
    builder.MakeCompound(pockets);
    for (int i = 0; i < 31; ++i) {
      for (int j = 0; j < 32; ++j) {
        const gp_Ax2 axis(gp_Pnt(5.0 + 3.0 * i, 3.5 + 3.0 * j, 27.0), gp_Dir(0, 0, 1));
        builder.Add(pockets, BRepPrimAPI_MakeCylinder(axis, 1.0, 4.0).Shape());
      }
    }
    const TopoDS_Shape outer = BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(100, 100, 30).Shape(), pockets).Shape();
    const TopoDS_Shape cavity = BRepPrimAPI_MakeBox(gp_Pnt(4, 4, 4), 92, 92, 22).Shape();
    kernel::Solid solid = kernel::wrap_shape(BRepAlgoAPI_Cut(outer, cavity).Shape());
    if (solid.shape.face_count() != 1996) throw std::logic_error("the benchmark body lost its 1,996 faces");
    return solid;
  }();
  return body;
}

// A 100 mm cube hollowed to a 4 mm wall: 204 x 204 quads on every outer face, 10 x 10 on the
// void's, 500,592 triangles. Made once.
const mesh::Triangles& hollow_mesh() {
  static const mesh::Triangles triangles = [] {
    mesh::Triangles soup;
    kelvo::bench::add_gridded_block(soup, {0, 0, 0}, {100, 100, 100}, 204, false);
    kelvo::bench::add_gridded_block(soup, {4, 4, 4}, {96, 96, 96}, 10, true);
    mesh::Triangles welded = mesh::weld_triangles(soup).triangles;
    if (welded.triangles.size() / 3 != 500592) throw std::logic_error("the benchmark mesh lost triangles");
    return welded;
  }();
  return triangles;
}

feature::DrainSearchFrame frame_over(const kelvo::Box& bounds) {
  return feature::drain_search_frame(bounds, {0, 0, -1}, 3, 2);
}

void run_search(benchmark::State& state, feature::DrainGeometry& geometry, const feature::DrainSearchFrame& frame) {
  kernel::KernelError error;
  const std::vector<feature::DrainSiteProbe> sites = feature::search_drain_sites(geometry, frame, error);
  if (error.reports_failure() || sites.size() != 2) state.SkipWithError("the search found no two sites");
  benchmark::DoNotOptimize(sites.data());
}

void BM_DrainSitesExactSharedProber(benchmark::State& state) {
  const kernel::Solid& body = hollowed_body();
  const feature::DrainSearchFrame frame = frame_over(kernel::bounding_box_or_zero(body.shape));
  for (auto _ : state) {
    // Set up on every call, as the command sets it up: nothing is kept between commands.
    const std::unique_ptr<feature::DrainGeometry> geometry = feature::exact_drain_geometry(body);
    run_search(state, *geometry, frame);
  }
}

void BM_DrainSitesExactFreshKernelProbes(benchmark::State& state) {
  const kernel::Solid& body = hollowed_body();
  const feature::DrainSearchFrame frame = frame_over(kernel::bounding_box_or_zero(body.shape));
  const std::unique_ptr<feature::DrainGeometry> geometry = feature::unshared_exact_drain_geometry(body);
  for (auto _ : state) run_search(state, *geometry, frame);
}

kelvo::Box mesh_bounds() { return {{0, 0, 0}, {100, 100, 100}}; }

void BM_DrainSitesMeshWithShells(benchmark::State& state) {
  const mesh::Triangles& triangles = hollow_mesh();
  const feature::DrainSearchFrame frame = frame_over(mesh_bounds());
  for (auto _ : state) {
    const mesh::ShelledMesh shelled(triangles);
    const std::unique_ptr<feature::DrainGeometry> geometry = feature::mesh_drain_geometry(shelled);
    run_search(state, *geometry, frame);
  }
}

void BM_DrainSitesMeshSearchOnly(benchmark::State& state) {
  const mesh::ShelledMesh shelled(hollow_mesh());
  const feature::DrainSearchFrame frame = frame_over(mesh_bounds());
  const std::unique_ptr<feature::DrainGeometry> geometry = feature::mesh_drain_geometry(shelled);
  for (auto _ : state) run_search(state, *geometry, frame);
}

void BM_MeshShellsOnly(benchmark::State& state) {
  const mesh::Triangles& triangles = hollow_mesh();
  for (auto _ : state) {
    const mesh::ShelledMesh shelled(triangles);
    benchmark::DoNotOptimize(shelled.shell_volumes.data());
  }
}

}  // namespace

BENCHMARK(BM_DrainSitesExactSharedProber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrainSitesExactFreshKernelProbes)->Unit(benchmark::kMillisecond)->Iterations(2);
KELVO_BENCH_PAIR("BM_DrainSitesExactSharedProber", "BM_DrainSitesExactFreshKernelProbes", "same");
BENCHMARK(BM_DrainSitesMeshWithShells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrainSitesMeshSearchOnly)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_DrainSitesMeshWithShells", "BM_DrainSitesMeshSearchOnly", "part");
BENCHMARK(BM_MeshShellsOnly)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_DrainSitesMeshWithShells", "BM_MeshShellsOnly", "part");
