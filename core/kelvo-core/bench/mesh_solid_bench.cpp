// The mesh solids beside the bare corefinement they stand on, in one program: a cut of two spheres
// of about 500,000 triangles each through mesh_boolean (triangles in, weld, checks, pieces by
// volume, triangles out), with the inputs known to pass through nothing as the model keeps them
// and again with nothing known, beside corefine_and_compute_difference on the same meshes already
// built (exact and inexact kernels); the two self-intersection checks on their own; a union of
// 1,000 balls as a balanced tree beside a bare left fold; the solid's way in from triangles and out
// to them beside the library's; and a strut lattice and a jointed bar of bounded size.
// The bare runs copy their operands outside the timing, since a corefinement refines its inputs.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bare_cgal.hpp"
#include "bench_pairs.hpp"
#include "mesh/flexify.hpp"
#include "mesh/lattice.hpp"
#include "mesh/mesh_boolean.hpp"
#include "mesh/mesh_primitives.hpp"
#include "mesh/solid.hpp"

namespace {

namespace mesh = kelvo::mesh;
namespace bare = kelvo::bench::bare_cgal;
using bare::bare_mesh;
using bare::Exact;
using bare::ExactMesh;
using bare::Inexact;

// 724 sides and 362 bands: 522,272 triangles.
const mesh::Triangles& sphere_at(double x) {
  static const mesh::Triangles left = mesh::sphere_triangles(50, 724);
  static const mesh::Triangles right = [] {
    mesh::Triangles moved = mesh::sphere_triangles(50, 724);
    for (std::size_t at = 0; at < moved.positions.size(); at += 3) moved.positions[at] += 30;
    return moved;
  }();
  return x == 0 ? left : right;
}

// `known` the operands' answers as the caller holds them; unknown ones are worked out each time.
void facade_cut(benchmark::State& state, mesh::SelfIntersection known) {
  for (auto _ : state) {
    std::array<mesh::SelfIntersection, 2> answers{known, known};
    const mesh::MeshBooleanResult result = mesh::mesh_boolean(sphere_at(0), {sphere_at(30)}, mesh::mesh_cut, answers);
    if (!result.ok) state.SkipWithError(result.reason.text.c_str());
    state.counters["triangles"] = static_cast<double>(result.pieces.empty() ? 0 : result.pieces[0].triangles.size() / 3);
  }
}
// Operands the model checked where they came in: what a cut of two mesh bodies costs.
void BM_FacadeCut(benchmark::State& state) { facade_cut(state, mesh::SelfIntersection::clean); }
BENCHMARK(BM_FacadeCut)->Unit(benchmark::kMillisecond)->Iterations(2);
// Operands nothing is known of: both are checked first, once, and the answers handed back.
void BM_FacadeCutUnknown(benchmark::State& state) { facade_cut(state, mesh::SelfIntersection::unknown); }
BENCHMARK(BM_FacadeCutUnknown)->Unit(benchmark::kMillisecond)->Iterations(2);

template <class Kernel>
void BM_BareDifference(benchmark::State& state) {
  const auto a = bare_mesh<Kernel>(sphere_at(0));
  const auto b = bare_mesh<Kernel>(sphere_at(30));
  for (auto _ : state) {
    state.PauseTiming();
    auto first = a;
    auto second = b;
    bare::SurfaceMesh<Kernel> out;
    state.ResumeTiming();
    if (!bare::corefine_and_compute_difference(first, second, out)) state.SkipWithError("no closed result");
    benchmark::DoNotOptimize(out.number_of_faces());
  }
}
BENCHMARK_TEMPLATE(BM_BareDifference, Exact)->Unit(benchmark::kMillisecond)->Iterations(2);
KELVO_BENCH_PAIR("BM_FacadeCut", "BM_BareDifference<Exact>", "part");
BENCHMARK_TEMPLATE(BM_BareDifference, Inexact)->Unit(benchmark::kMillisecond)->Iterations(2);
KELVO_BENCH_PAIR("BM_FacadeCut", "BM_BareDifference<Inexact>", "part");

// The same, with the library checking the triangles near the cut for passing through themselves,
// as the facade asks it to.
void BM_BareDifferenceChecked(benchmark::State& state) {
  const auto a = bare_mesh<Exact>(sphere_at(0));
  const auto b = bare_mesh<Exact>(sphere_at(30));
  for (auto _ : state) {
    state.PauseTiming();
    auto first = a;
    auto second = b;
    ExactMesh out;
    state.ResumeTiming();
    if (!bare::corefine_and_compute_difference_checked(first, second, out)) state.SkipWithError("no result");
    benchmark::DoNotOptimize(out.number_of_faces());
  }
}
BENCHMARK(BM_BareDifferenceChecked)->Unit(benchmark::kMillisecond)->Iterations(2);
KELVO_BENCH_PAIR("BM_FacadeCut", "BM_BareDifferenceChecked", "part");
KELVO_BENCH_PAIR("BM_FacadeCutUnknown", "BM_BareDifferenceChecked", "part");

// The bare difference with the facade's edges included: meshes built from the same triangle
// lists, and the result's points read back as doubles.
void BM_BareDifferenceFromTriangles(benchmark::State& state) {
  for (auto _ : state) {
    auto first = bare_mesh<Exact>(sphere_at(0));
    auto second = bare_mesh<Exact>(sphere_at(30));
    ExactMesh out;
    if (!bare::corefine_and_compute_difference(first, second, out)) state.SkipWithError("no closed result");
    benchmark::DoNotOptimize(bare::read_back(out).data());
  }
}
BENCHMARK(BM_BareDifferenceFromTriangles)->Unit(benchmark::kMillisecond)->Iterations(2);
KELVO_BENCH_PAIR("BM_FacadeCut", "BM_BareDifferenceFromTriangles", "part");

// The two edges on their own: a sphere's triangles made an exact solid (weld, edge check, mesh)
// beside the library's own soup conversion of the same lists, and the cut's result read back as
// welded triangles beside the bare read of its points.
void BM_SolidFromTriangles(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mesh::Solid::from_triangles(sphere_at(0)).triangle_count());
}
BENCHMARK(BM_SolidFromTriangles)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_BareBuild(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bare_mesh<Exact>(sphere_at(0)).number_of_faces());
}
BENCHMARK(BM_BareBuild)->Unit(benchmark::kMillisecond)->Iterations(4);
KELVO_BENCH_PAIR("BM_SolidFromTriangles", "BM_BareBuild", "part");

void BM_SolidToTriangles(benchmark::State& state) {
  const mesh::Solid cut = mesh::solid_boolean(mesh::Solid::from_triangles(sphere_at(0)),
                                              mesh::Solid::from_triangles(sphere_at(30)), mesh::SolidOperation::cut);
  for (auto _ : state) benchmark::DoNotOptimize(cut.to_triangles().triangles.size());
}
BENCHMARK(BM_SolidToTriangles)->Unit(benchmark::kMillisecond)->Iterations(4);

// The same triangles out of the library's mesh: its points as doubles and its faces' corners as
// indices, what the solid's own read adds weld and order to.
void BM_BareReadBack(benchmark::State& state) {
  auto first = bare_mesh<Exact>(sphere_at(0));
  auto second = bare_mesh<Exact>(sphere_at(30));
  ExactMesh out;
  if (!bare::corefine_and_compute_difference(first, second, out)) state.SkipWithError("no closed result");
  for (auto _ : state) {
    const std::vector<double> points = bare::read_back(out);
    const std::vector<std::uint32_t> corners = bare::face_corners(out);
    benchmark::DoNotOptimize(points.data());
    benchmark::DoNotOptimize(corners.data());
  }
}
BENCHMARK(BM_BareReadBack)->Unit(benchmark::kMillisecond)->Iterations(4);
KELVO_BENCH_PAIR("BM_SolidToTriangles", "BM_BareReadBack", "part");

// The check that pins a failed boolean on the input that passes through itself.
void BM_SelfIntersectionGuard(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mesh::triangles_self_intersect(sphere_at(0)));
}
BENCHMARK(BM_SelfIntersectionGuard)->Unit(benchmark::kMillisecond)->Iterations(2);

// The check a mesh gets where it comes into the model.
void BM_EntryCheck(benchmark::State& state) {
  for (auto _ : state) {
    if (mesh::self_intersection_of(sphere_at(0)) != mesh::SelfIntersection::clean) state.SkipWithError("not clean");
  }
}
BENCHMARK(BM_EntryCheck)->Unit(benchmark::kMillisecond)->Iterations(2);

// Balls of radius 1 on a 10 x 10 x 10 grid 1.5 apart, each overlapping its neighbours.
std::vector<mesh::Triangles> grid_balls() {
  std::vector<mesh::Triangles> balls;
  const mesh::Triangles ball = mesh::sphere_triangles(1, 12);
  for (int i = 0; i < 1000; ++i) {
    mesh::Triangles moved = ball;
    const double offset[3] = {1.5 * (i % 10), 1.5 * (i / 10 % 10), 1.5 * (i / 100)};
    for (std::size_t at = 0; at < moved.positions.size(); ++at) moved.positions[at] += offset[at % 3] + 0.01 * (i % 7);
    balls.push_back(std::move(moved));
  }
  return balls;
}

void BM_TreeUnion(benchmark::State& state) {
  const std::vector<mesh::Triangles> balls = grid_balls();
  for (auto _ : state) {
    std::vector<mesh::Solid> solids;
    for (const mesh::Triangles& ball : balls) solids.push_back(mesh::Solid::from_triangles(ball));
    const mesh::Solid all = mesh::solid_union(std::move(solids));
    if (all.status() != mesh::SolidStatus::ok) state.SkipWithError("union failed");
    state.counters["triangles"] = static_cast<double>(all.triangle_count());
  }
}
// Minutes a run, the two together: one repetition of each tells their ratio.
BENCHMARK(BM_TreeUnion)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

void BM_BareLeftFold(benchmark::State& state) {
  const std::vector<mesh::Triangles> balls = grid_balls();
  std::vector<ExactMesh> meshes;
  for (const mesh::Triangles& ball : balls) meshes.push_back(bare_mesh<Exact>(ball));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<ExactMesh> copies = meshes;
    state.ResumeTiming();
    ExactMesh all = copies.front();
    for (std::size_t i = 1; i < copies.size(); ++i) {
      ExactMesh next;
      if (!bare::corefine_and_compute_union(all, copies[i], next)) state.SkipWithError("no closed result");
      all = std::move(next);
    }
    state.counters["triangles"] = static_cast<double>(all.number_of_faces());
  }
}
BENCHMARK(BM_BareLeftFold)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
KELVO_BENCH_PAIR("BM_TreeUnion", "BM_BareLeftFold", "part");

// A 10 x 10 grid of nodes 4 apart in a plane with every neighbour joined: 180 struts.
void BM_StrutLattice(benchmark::State& state) {
  mesh::StrutGraph graph;
  for (int j = 0; j < 10; ++j) {
    for (int i = 0; i < 10; ++i) graph.nodes.push_back({4.0 * i, 4.0 * j, 0.0});
  }
  for (std::uint32_t j = 0; j < 10; ++j) {
    for (std::uint32_t i = 0; i < 10; ++i) {
      if (i + 1 < 10) graph.struts.push_back({j * 10 + i, j * 10 + i + 1});
      if (j + 1 < 10) graph.struts.push_back({j * 10 + i, (j + 1) * 10 + i});
    }
  }
  for (auto _ : state) {
    const mesh::LatticeResult result = mesh::strut_lattice(graph, 0.5, 0.8);
    if (!result.ok) state.SkipWithError(result.reason.text.c_str());
  }
}
BENCHMARK(BM_StrutLattice)->Unit(benchmark::kMillisecond)->Iterations(1);

// A 100 mm bar cut by four ball joints into five segments.
void BM_FlexifyBar(benchmark::State& state) {
  const mesh::Triangles bar = mesh::extrude_triangles({{0, -4}, {100, -4}, {100, 4}, {0, 4}}, 8);
  std::vector<kelvo::mesh_flexify::Joint> joints;
  for (int i = 1; i <= 4; ++i) joints.push_back({{20.0 * i, 0, 4}, {1, 0, 0}, 20.0 * i});
  kelvo::mesh_flexify::JointSizes sizes;
  sizes.ball_radius = 1.5;
  sizes.clearance = 0.4;
  sizes.cavity_radius = 1.9;
  sizes.socket_radius = 2.8;
  sizes.neck_radius = 0.8;
  sizes.opening_angle = 0.7;
  sizes.room_radius = 3.2;
  sizes.neck_length = 3.6;
  sizes.bend_angle = 0.4;
  for (auto _ : state) {
    const mesh::FlexifyResult result = mesh::flexify_segments(bar, joints, sizes, false);
    if (!result.ok) state.SkipWithError(result.reason.text.c_str());
  }
}
BENCHMARK(BM_FlexifyBar)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
