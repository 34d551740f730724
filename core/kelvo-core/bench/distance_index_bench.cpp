// The distance index of a 500,000-triangle mesh, built and asked for a million nearest points,
// beside the bare AABB tree of CGAL doing the same; and an offset solid on a grid of 2^22 nodes
// beside the plainest marching tetrahedra on the same grid and sampler, with its phases apart to
// show where the time goes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "bare_cgal.hpp"
#include "bare_marching_tetrahedra.hpp"
#include "bench_pairs.hpp"
#include "mesh/level_set.hpp"
#include "mesh/signed_distance.hpp"
#include "offset_sampler.hpp"
#include "test_surfaces.hpp"

namespace {

using namespace kelvo;

// A sphere of `radius` with a ripple of a tenth of it: `around` meridians and as many bands, 2 *
// around * (around - 1) triangles.
mesh::Triangles rippled_sphere(double radius, std::uint32_t around) {
  mesh::Triangles sphere = test::sphere_surface(radius, around, around);
  for (std::size_t at = 0; at < sphere.positions.size(); at += 3) {
    double* p = &sphere.positions[at];
    const double polar = std::acos(std::clamp(p[2] / radius, -1.0, 1.0));
    const double ripple = 1 + 0.1 * std::sin(5 * polar) * std::sin(7 * std::atan2(p[1], p[0]));
    for (int axis = 0; axis < 3; ++axis) p[axis] *= ripple;
  }
  return sphere;
}

// 500,000 triangles about a radius of 50.
const mesh::Triangles& large_mesh() {
  static const mesh::Triangles mesh = rippled_sphere(50, 501);
  return mesh;
}

// A million points within 10 of the surface's mean radius, in every direction.
const std::vector<Vec3>& query_points() {
  static const std::vector<Vec3> points = [] {
    std::mt19937_64 random(5);
    std::normal_distribution<double> direction(0, 1);
    std::uniform_real_distribution<double> radius(40, 60);
    std::vector<Vec3> made(1000000);
    for (Vec3& p : made) {
      const Vec3 d = unit_vector_or_zero({direction(random), direction(random), direction(random)});
      const double r = radius(random);
      p = {r * d.x, r * d.y, r * d.z};
    }
    return made;
  }();
  return points;
}

void index_build(benchmark::State& state) {
  const mesh::Triangles& mesh = large_mesh();
  for (auto _ : state) {
    const mesh::SignedDistanceMesh index(mesh);
    benchmark::DoNotOptimize(index.nodes.data());
  }
  state.counters["triangles"] = static_cast<double>(mesh.triangles.size() / 3);
}
BENCHMARK(index_build)->Unit(benchmark::kMillisecond);

// The tree alone, and with the search tree over its points that its distance queries use.
void cgal_aabb_tree_build(benchmark::State& state) {
  const bench::bare_cgal::TriangleList triangles(large_mesh());
  const bool search_tree = state.range(0) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(triangles.build_tree(search_tree));
  state.counters["triangles"] = static_cast<double>(triangles.size());
}
BENCHMARK(cgal_aabb_tree_build)->Arg(0)->Arg(1)->ArgName("search_tree")->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("index_build", "cgal_aabb_tree_build/search_tree:1", "same");

void nearest_within_million(benchmark::State& state) {
  const mesh::SignedDistanceMesh index(large_mesh());
  const mesh::Bvh bvh = index.bvh();
  const std::vector<Vec3>& points = query_points();
  const double bound = state.range(0) == 0 ? INFINITY : static_cast<double>(state.range(0));
  for (auto _ : state) {
    double sum = 0;
    for (const Vec3& p : points) {
      if (const std::optional<mesh::NearestHit> hit = bvh.nearest_within(p, bound)) sum += hit->distance;
    }
    benchmark::DoNotOptimize(sum);
  }
}
// Unbounded, and within 4 mm as an offset's samples near the surface ask first.
BENCHMARK(nearest_within_million)->Arg(0)->Arg(4)->ArgName("within")->Unit(benchmark::kMillisecond);

void cgal_closest_point_million(benchmark::State& state) {
  const bench::bare_cgal::TriangleList triangles(large_mesh());
  const bench::bare_cgal::AabbTree tree(triangles);
  const std::vector<Vec3>& points = query_points();
  for (auto _ : state) benchmark::DoNotOptimize(tree.sum_of_closest_distances(points));
}
BENCHMARK(cgal_closest_point_million)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("nearest_within_million/within:0", "cgal_closest_point_million", "same");

// --- An offset on 2^22 nodes -------------------------------------------------------------------

// A hollow's inner skin: 100,000 triangles about a radius of 20, 2 mm in, on 161 nodes a side.
struct OffsetCase {
  mesh::Triangles mesh = rippled_sphere(20, 224);
  double distance = -2;
  field::Grid grid{-22.5, -22.5, -22.5, 22.5, 22.5, 22.5, 45.0 / 160};
  Vec3 low() const { return {grid.min_x, grid.min_y, grid.min_z}; }
  Vec3 high() const { return {grid.max_x, grid.max_y, grid.max_z}; }
};

const OffsetCase& offset_case() {
  static const OffsetCase made;
  return made;
}

void offset_solid_2p22(benchmark::State& state) {
  const OffsetCase& c = offset_case();
  std::size_t triangles = 0;
  for (auto _ : state) {
    const mesh::OffsetSolid solid = mesh::offset_solid(c.mesh, c.distance, c.low(), c.high(), c.grid.cell, 0.01 * c.grid.cell);
    triangles = solid.triangles.triangles.size() / 3;
    benchmark::DoNotOptimize(solid.volume);
  }
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["nodes"] = 161.0 * 161 * 161;
}
BENCHMARK(offset_solid_2p22)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same index, grid of signs and sampler under the bare loop.
void bare_marching_tetrahedra_offset_2p22(benchmark::State& state) {
  const OffsetCase& c = offset_case();
  std::size_t triangles = 0;
  for (auto _ : state) {
    const mesh::SignedDistanceMesh index = mesh::build_mesh_bvh(c.mesh);
    const mesh::OffsetBand band = mesh::offset_band(c.distance, c.grid.cell);
    const mesh::SignGrid signs(index.bvh(), c.low(), c.high(), band);
    const mesh::OffsetSampler sampler(index.bvh(), signs, c.distance, band.band);
    triangles = bench::bare_marching_tetrahedra(c.grid, [&](const Vec3& p) { return sampler.value(p); });
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(bare_marching_tetrahedra_offset_2p22)->Unit(benchmark::kMillisecond)->Iterations(3);
KELVO_BENCH_PAIR("offset_solid_2p22", "bare_marching_tetrahedra_offset_2p22", "part");

// Where the offset's time goes: the index, the grid of signs, the samples at the nodes alone, and
// every sample the mesher takes (the nodes' and the refinement's), counted.
void offset_phases_2p22(benchmark::State& state) {
  const OffsetCase& c = offset_case();
  const int phase = static_cast<int>(state.range(0));
  const mesh::SignedDistanceMesh index = mesh::build_mesh_bvh(c.mesh);
  const mesh::OffsetBand band = mesh::offset_band(c.distance, c.grid.cell);
  const mesh::SignGrid signs(index.bvh(), c.low(), c.high(), band);
  const mesh::OffsetSampler sampler(index.bvh(), signs, c.distance, band.band);
  struct Counting final : mesh::LevelSetSampler {
    const mesh::LevelSetSampler& inner;
    mutable std::uint64_t calls = 0;
    explicit Counting(const mesh::LevelSetSampler& s) : inner(s) {}
    double value(const Vec3& p) const override {
      ++calls;
      return inner.value(p);
    }
  };
  std::uint64_t samples = 0;
  for (auto _ : state) {
    if (phase == 0) {
      const mesh::SignedDistanceMesh built = mesh::build_mesh_bvh(c.mesh);
      benchmark::DoNotOptimize(built.nodes.data());
    } else if (phase == 1) {
      const mesh::SignGrid built(index.bvh(), c.low(), c.high(), band);
      benchmark::DoNotOptimize(built.far_sign({0, 0, 0}));
    } else if (phase == 2) {
      double sum = 0;
      for (int k = 0; k <= 160; ++k) {
        for (int j = 0; j <= 160; ++j) {
          for (int i = 0; i <= 160; ++i) {
            sum += sampler.value({c.grid.min_x + i * c.grid.cell, c.grid.min_y + j * c.grid.cell, c.grid.min_z + k * c.grid.cell});
          }
        }
      }
      benchmark::DoNotOptimize(sum);
      samples = 161ull * 161 * 161;
    } else {
      const Counting counting(sampler);
      const mesh::FieldSurface surface = mesh::mesh_level_set(counting, c.low(), c.high(), c.grid.cell, 0.01 * c.grid.cell);
      benchmark::DoNotOptimize(surface.volume);
      samples = counting.calls;
    }
  }
  if (samples) state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(offset_phases_2p22)
    ->Arg(0)->Arg(1)->Arg(2)->Arg(3)
    ->ArgName("index_grid_nodes_mesher")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
