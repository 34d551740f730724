// The level-set mesher beside a bare marching-tetrahedra loop on the same sampler and grid, and the
// cage display beside a plain uniform refinement to limit positions and normals in the OpenSubdiv
// library, both at the sizes the display allows at most. The mesher's clean-up is also timed alone:
// on its own clean surface (what every mesh operation pays at its end), and on that surface taken
// apart, each triangle with corners of its own (every point welded, as for a mesh that comes in).
#include <benchmark/benchmark.h>

#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>

#include <array>
#include <cmath>
#include <vector>

#include "bare_marching_tetrahedra.hpp"
#include "bench_pairs.hpp"
#include "mesh/clean_triangles.hpp"
#include "mesh/field.hpp"
#include "mesh/level_set.hpp"
#include "mesh/subdivision.hpp"

namespace {

using namespace kelvo;

std::vector<field::Node> sphere_field() { return {{field::FieldNodeKind::sphere, {0, 0, 0, 10}, {}, nullptr}}; }
std::vector<field::Node> boxed_gyroid() {
  return {{field::FieldNodeKind::gyroid, {10, 1, 1, 0, 0, 0, 0, 0, 0}, {}, nullptr},
          {field::FieldNodeKind::box, {0, 0, 0, 40, 40, 40, 0}, {}, nullptr},
          {field::FieldNodeKind::intersect, {0}, {0, 1}, nullptr}};
}

// A grid of 256 points a side over the field's box widened by two cells.
field::Grid grid_of(const std::vector<field::Node>& nodes) {
  const field::FieldBox box = field::bounds(nodes);
  const double cell = (box[3] - box[0]) / 251.0;
  return {box[0] - 2 * cell, box[1] - 2 * cell, box[2] - 2 * cell, box[3] + 2 * cell, box[4] + 2 * cell,
          box[5] + 2 * cell, cell};
}

void field_surface_256(benchmark::State& state, std::vector<field::Node> (*make)()) {
  const std::vector<field::Node> nodes = make();
  const field::Grid grid = grid_of(nodes);
  std::size_t triangles = 0;
  for (auto _ : state) {
    const mesh::FieldSurface surface = mesh::field_surface(nodes, grid, grid.cell * 0.01);
    triangles = surface.triangles.triangles.size() / 3;
    benchmark::DoNotOptimize(surface.volume);
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}

// The plainest marching tetrahedra on the same grid and sampler.
void bare_marching_tetrahedra_256(benchmark::State& state, std::vector<field::Node> (*make)()) {
  const std::vector<field::Node> nodes = make();
  const field::Grid g = grid_of(nodes);
  std::size_t triangles = 0;
  for (auto _ : state) {
    triangles = bench::bare_marching_tetrahedra(g, [&](const Vec3& p) { return field::evaluate(nodes, p); });
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}

// The clean-up alone, on the mesher's surface as it hands it on, or taken apart.
void clean_triangles_256(benchmark::State& state, std::vector<field::Node> (*make)(), bool apart) {
  const std::vector<field::Node> nodes = make();
  const field::Grid grid = grid_of(nodes);
  mesh::Triangles surface = mesh::field_surface(nodes, grid, grid.cell * 0.01).triangles;
  if (apart) {
    mesh::Triangles loose;
    for (const std::uint32_t v : surface.triangles) {
      loose.triangles.push_back(static_cast<std::uint32_t>(loose.positions.size() / 3));
      loose.positions.insert(loose.positions.end(), surface.positions.begin() + 3 * v, surface.positions.begin() + 3 * v + 3);
    }
    surface = std::move(loose);
  }
  for (auto _ : state) {
    mesh::Triangles copy = surface;
    const mesh::CleanStats stats = mesh::clean_triangles(copy);
    benchmark::DoNotOptimize(stats.welded);
  }
  state.counters["triangles"] = static_cast<double>(surface.triangles.size() / 3);
}

BENCHMARK_CAPTURE(field_surface_256, sphere, sphere_field)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(bare_marching_tetrahedra_256, sphere, sphere_field)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(field_surface_256, boxed_gyroid, boxed_gyroid)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(bare_marching_tetrahedra_256, boxed_gyroid, boxed_gyroid)->Unit(benchmark::kMillisecond)->Iterations(2);
KELVO_BENCH_PAIR("field_surface_256", "bare_marching_tetrahedra_256", "part");
BENCHMARK_CAPTURE(clean_triangles_256, boxed_gyroid_clean, boxed_gyroid, false)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(clean_triangles_256, boxed_gyroid_apart, boxed_gyroid, true)->Unit(benchmark::kMillisecond)->Iterations(2);

// A closed ring of 32 by 30 quads: drawn at level 4 it is 245,760 quads, just under the display cap.
doc::Cage ring_cage() {
  constexpr int around = 32, across = 30;
  doc::Cage cage;
  for (int i = 0; i < around; ++i) {
    const double u = 2 * M_PI * i / around;
    for (int j = 0; j < across; ++j) {
      const double v = 2 * M_PI * j / across;
      const double r = 20 + 6 * std::cos(v);
      cage.points.insert(cage.points.end(), {r * std::cos(u), r * std::sin(u), 6 * std::sin(v)});
    }
  }
  const auto at = [&](int i, int j) { return static_cast<std::uint32_t>((i % around) * across + (j % across)); };
  for (int i = 0; i < around; ++i) {
    for (int j = 0; j < across; ++j) cage.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
  }
  return cage;
}

void cage_display_at_the_cap(benchmark::State& state) {
  const doc::Cage cage = ring_cage();
  std::size_t quads = 0;
  for (auto _ : state) {
    const mesh::CageDisplay display = mesh::cage_display_mesh(cage, 64);
    quads = display.mesh.indices.size() / 6;
    benchmark::DoNotOptimize(display.mesh.positions.data());
  }
  state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(cage_display_at_the_cap)->Unit(benchmark::kMillisecond);

struct OsdPointD {
  double p[3] = {0, 0, 0};
  void Clear() { p[0] = p[1] = p[2] = 0; }
  void AddWithWeight(const OsdPointD& src, double weight) {
    for (int i = 0; i < 3; ++i) p[i] += weight * src.p[i];
  }
};

// Topology from the cage, uniform refinement to level 4, positions carried down, then limit
// positions and tangents, their cross products as normals: what the display needs, in the library.
void opensubdiv_uniform_limit(benchmark::State& state) {
  using namespace OpenSubdiv;
  const doc::Cage cage = ring_cage();
  std::vector<int> counts, indices;
  for (const auto& face : cage.faces) {
    counts.push_back(static_cast<int>(face.size()));
    for (const std::uint32_t v : face) indices.push_back(static_cast<int>(v));
  }
  std::size_t quads = 0;
  for (auto _ : state) {
    Far::TopologyDescriptor descriptor;
    descriptor.numVertices = static_cast<int>(cage.points.size() / 3);
    descriptor.numFaces = static_cast<int>(counts.size());
    descriptor.numVertsPerFace = counts.data();
    descriptor.vertIndicesPerFace = indices.data();
    Sdc::Options options;
    options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_AND_CORNER);
    Far::TopologyRefiner* refiner = Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Create(
        descriptor, Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Options(Sdc::SCHEME_CATMARK, options));
    Far::TopologyRefiner::UniformOptions uniform(4);
    uniform.fullTopologyInLastLevel = true;  // the limit needs the last level's whole topology
    refiner->RefineUniform(uniform);
    std::vector<OsdPointD> points(static_cast<std::size_t>(refiner->GetNumVerticesTotal()));
    for (std::size_t v = 0; v < cage.points.size() / 3; ++v) {
      points[v].p[0] = cage.points[3 * v], points[v].p[1] = cage.points[3 * v + 1], points[v].p[2] = cage.points[3 * v + 2];
    }
    Far::PrimvarRefinerReal<double> primvar(*refiner);
    OsdPointD* source = points.data();
    for (int level = 1; level <= 4; ++level) {
      OsdPointD* destination = source + refiner->GetLevel(level - 1).GetNumVertices();
      primvar.Interpolate(level, source, destination);
      source = destination;
    }
    const Far::TopologyLevel& last = refiner->GetLevel(4);
    std::vector<OsdPointD> limit(static_cast<std::size_t>(last.GetNumVertices())), du(limit.size()), dv(limit.size());
    OsdPointD* limit_out = limit.data();
    OsdPointD* du_out = du.data();
    OsdPointD* dv_out = dv.data();
    primvar.Limit(source, limit_out, du_out, dv_out);
    std::vector<double> normals(3 * limit.size());
    for (std::size_t v = 0; v < limit.size(); ++v) {
      const double* a = du[v].p;
      const double* b = dv[v].p;
      const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
      const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (int i = 0; i < 3; ++i) normals[3 * v + i] = length > 0 ? n[i] / length : 0;
    }
    quads = static_cast<std::size_t>(last.GetNumFaces());
    benchmark::DoNotOptimize(normals.data());
    delete refiner;
  }
  state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(opensubdiv_uniform_limit)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("cage_display_at_the_cap", "opensubdiv_uniform_limit", "part");

}  // namespace
