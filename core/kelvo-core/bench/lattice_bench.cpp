// A voronoi strut lattice of a sphere at about 2,000 and 10,000 struts (the most one lattice may
// hold): the graph and the union of its struts and balls as the lattice command builds them, beside
// the bare library calls on the very same pieces: a left fold of exact unions, one piece at a time,
// and the library's one-pass self-intersection removal over all the pieces in one mesh. The bare
// runs build their meshes outside the timing. Each run takes a minute or more: one repetition tells
// its time to a few percent, where five would keep the program past the benchmark table's limit.
#include <benchmark/benchmark.h>

#include <time.h>

#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "bare_cgal.hpp"
#include "bench_pairs.hpp"
#include "mesh/lattice.hpp"
#include "mesh/lattice_graph.hpp"
#include "mesh/mesh_primitives.hpp"
#include "mesh/remesh.hpp"
#include "triangles_digest.hpp"

namespace {

namespace mesh = kelvo::mesh;
namespace bare = kelvo::bench::bare_cgal;
using bare::bare_mesh;
using bare::ExactMesh;

constexpr double kStrutRadius = 0.5;  // 1 mm struts, balls as wide
constexpr double kCell = 2.95;        // about the mean edge, so every cell opens by 1.95 mm

// A sphere whose area at kCell gives about `struts` struts, evened out to that edge length.
mesh::LatticeGraph voronoi_sphere(double struts) {
  const double triangles = struts / 1.5;
  const double area = triangles * std::sqrt(3.0) / 4.0 * kCell * kCell;
  const double radius = std::sqrt(area / (4 * std::numbers::pi));
  mesh::RemeshStats stats;
  mesh::remesh(mesh::sphere_triangles(radius, 96), {.edge_length = kCell, .iterations = 5, .crease_angle = 45},
               stats);
  return mesh::build_lattice_graph(stats.mesh.positions, stats.mesh.triangles, true);
}

const mesh::LatticeGraph& graph_of(std::int64_t struts) {
  static const mesh::LatticeGraph small = voronoi_sphere(2000);
  static const mesh::LatticeGraph large = voronoi_sphere(10000);
  return struts <= 2000 ? small : large;
}

void counters(benchmark::State& state, const mesh::LatticeGraph& graph, std::size_t triangles) {
  state.counters["struts"] = static_cast<double>(graph.struts.size());
  state.counters["nodes"] = static_cast<double>(graph.nodes.size());
  state.counters["triangles"] = static_cast<double>(triangles);
}

void BM_StrutLattice(benchmark::State& state) {
  const mesh::LatticeGraph& graph = graph_of(state.range(0));
  std::size_t triangles = 0;
  for (auto _ : state) {
    const mesh::LatticeResult result = mesh::strut_lattice(graph, kStrutRadius, kStrutRadius);
    if (!result.ok) state.SkipWithError(result.reason.text.c_str());
    triangles = result.triangles.triangles.size() / 3;
    state.counters["pieces"] = static_cast<double>(result.piece_count);
    state.SetLabel(kelvo::bench::triangles_digest(result.triangles));
  }
  counters(state, graph, triangles);
}
BENCHMARK(BM_StrutLattice)->Arg(2000)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);

// Every piece joined to the union of those before it. Each join meets the whole union so far, so
// neither lattice's fold ends within a quarter of an hour; it is stopped after kFoldLimit of
// processor time, the clock its row is read on, or after kFoldWallLimit on a machine too busy to
// give it that, so that both stay inside the benchmark table's time limit. Its time is then a
// bound: `folded` below `pieces` says it was stopped, and how far it came.
constexpr double kFoldLimit = 120;
constexpr std::chrono::seconds kFoldWallLimit{240};

double thread_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_BareLeftFold(benchmark::State& state) {
  const mesh::LatticeGraph& graph = graph_of(state.range(0));
  const std::vector<mesh::Triangles> parts = mesh::lattice_parts(graph, kStrutRadius, kStrutRadius);
  std::size_t triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<ExactMesh> meshes;
    for (const mesh::Triangles& part : parts) meshes.push_back(bare_mesh(part));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const double start_seconds = thread_seconds();
    ExactMesh all = std::move(meshes.front());
    std::size_t folded = 1;
    for (; folded < meshes.size(); ++folded) {
      if (thread_seconds() - start_seconds > kFoldLimit || std::chrono::steady_clock::now() - start > kFoldWallLimit) {
        break;
      }
      ExactMesh next;
      if (!bare::corefine_and_compute_union(all, meshes[folded], next)) {
        state.SkipWithError("no closed union");
        break;
      }
      all = std::move(next);
    }
    state.counters["folded"] = static_cast<double>(folded);
    state.counters["pieces"] = static_cast<double>(meshes.size());
    triangles = all.number_of_faces();
  }
  counters(state, graph, triangles);
}
BENCHMARK(BM_BareLeftFold)->Arg(2000)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);
KELVO_BENCH_PAIR("BM_StrutLattice", "BM_BareLeftFold", "part");

// All pieces in one mesh, refined where they cross and their inner sheets removed in one pass.
void BM_BareAutorefine(benchmark::State& state) {
  const mesh::LatticeGraph& graph = graph_of(state.range(0));
  mesh::Triangles soup;
  for (const mesh::Triangles& part : mesh::lattice_parts(graph, kStrutRadius, kStrutRadius)) {
    mesh::append_triangles(soup, part);
  }
  std::size_t triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ExactMesh all = bare_mesh(soup);
    state.ResumeTiming();
    if (!bare::autorefine_and_remove_self_intersections(all)) state.SkipWithError("not all fixed");
    triangles = all.number_of_faces();
  }
  counters(state, graph, triangles);
}
BENCHMARK(BM_BareAutorefine)->Arg(2000)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);
KELVO_BENCH_PAIR("BM_StrutLattice", "BM_BareAutorefine", "part");

}  // namespace
