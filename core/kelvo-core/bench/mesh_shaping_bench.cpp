// Decimation and evening-out of triangle meshes beside CGAL's own edge collapse (Garland-Heckbert
// plane quadrics) and isotropic remeshing on the same meshes, one core each; an evening-out and a
// decimation under a command's kernel budget, as a command runs them, beside the same work with no
// budget to ask; and a long brush stroke on a large mesh, reported alone. CGAL's meshes are built off the clock, as a caller that
// kept its mesh that way would hold them. Peak memory is reported per run; run one benchmark at a
// time to read each one's own.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "bare_cgal.hpp"
#include "base/platform.hpp"
#include "bench_pairs.hpp"
#include "kernel/operation_budget.hpp"
#include "mesh/decimate.hpp"
#include "mesh/remesh.hpp"
#include "mesh/sculpt.hpp"
#include "triangles_digest.hpp"

namespace {

namespace mesh = kelvo::mesh;
namespace bare = kelvo::bench::bare_cgal;
using SurfaceMesh = bare::SurfaceMesh<bare::Inexact>;

// A closed torus of around x across quads, two triangles each, wound outward.
mesh::Triangles torus(std::uint32_t around, std::uint32_t across) {
  mesh::Triangles made;
  for (std::uint32_t i = 0; i < around; ++i) {
    const double u = 2 * std::numbers::pi * i / around;
    for (std::uint32_t j = 0; j < across; ++j) {
      const double v = 2 * std::numbers::pi * j / across;
      made.positions.insert(made.positions.end(), {(100 + 30 * std::cos(v)) * std::cos(u),
                                                   (100 + 30 * std::cos(v)) * std::sin(u), 30 * std::sin(v)});
    }
  }
  const auto at = [&](std::uint32_t i, std::uint32_t j) { return (i % around) * across + (j % across); };
  for (std::uint32_t i = 0; i < around; ++i) {
    for (std::uint32_t j = 0; j < across; ++j) {
      made.triangles.insert(made.triangles.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      made.triangles.insert(made.triangles.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  return made;
}

const mesh::Triangles& million() {
  static const mesh::Triangles made = torus(1000, 500);
  return made;
}
const mesh::Triangles& two_hundred_thousand() {
  static const mesh::Triangles made = torus(400, 250);
  return made;
}
const mesh::Triangles& hundred_thousand() {
  static const mesh::Triangles made = torus(250, 200);
  return made;
}

// The remesh benchmarks' input by their argument, in thousands of triangles: 100, 200 or 1,000.
const mesh::Triangles& remesh_input(std::int64_t thousands) {
  return thousands == 100 ? hundred_thousand() : thousands == 200 ? two_hundred_thousand() : million();
}

double mean_edge(const mesh::Triangles& m) {
  mesh::RemeshStats stats;
  mesh::remesh(m, {.edge_length = 0, .iterations = 0}, stats);
  return stats.lengths_before.mean;
}

void report_peak(benchmark::State& state) {
  state.counters["peak_rss_MiB"] = static_cast<double>(kelvo::platform::peak_resident_bytes()) / (1 << 20);
}

void BM_DecimateHalf(benchmark::State& state) {
  const mesh::Triangles& m = million();
  mesh::DecimateStats stats;
  for (auto _ : state) {
    if (!mesh::decimate(m.positions, m.triangles, 500000, stats)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(stats.mesh.triangles.data());
  }
  state.counters["triangles_out"] = static_cast<double>(stats.mesh.triangles.size() / 3);
  report_peak(state);
}

// The same decimation with a command's budget open, which it asks every few milliseconds.
void BM_DecimateHalfUnderABudget(benchmark::State& state) {
  const kelvo::kernel::OperationBudgetScope budget({});
  BM_DecimateHalf(state);
}

void BM_CgalEdgeCollapseHalf(benchmark::State& state) {
  std::size_t left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SurfaceMesh m = bare::mesh_by_faces(million());
    state.ResumeTiming();
    // This CGAL counts edges: a closed surface has 1.5 of them a triangle.
    left = bare::garland_heckbert_edge_collapse(m, 750000);
    benchmark::DoNotOptimize(left);
  }
  state.counters["triangles_out"] = static_cast<double>(left);
  report_peak(state);
}

// Five rounds at the input's own mean edge, its surface kept within the bound (`share` of the
// length) or, for what keeping it costs, within none.
void remesh_five_rounds(benchmark::State& state, double share) {
  const mesh::Triangles& m = remesh_input(state.range(0));
  const double target = mean_edge(m);
  mesh::RemeshStats stats;
  for (auto _ : state) {
    if (!mesh::remesh(m, {.edge_length = target, .iterations = 5, .crease_angle = 45, .surface_share = share}, stats)) {
      state.SkipWithError("refused");
    }
    benchmark::DoNotOptimize(stats.mesh.triangles.data());
  }
  state.counters["triangles_out"] = static_cast<double>(stats.mesh.triangles.size() / 3);
  state.SetLabel(kelvo::bench::triangles_digest(stats.mesh));
  report_peak(state);
}
void BM_RemeshFiveRounds(benchmark::State& state) { remesh_five_rounds(state, mesh::remesh_surface_share); }
void BM_RemeshFiveRoundsUnbounded(benchmark::State& state) {
  remesh_five_rounds(state, std::numeric_limits<double>::infinity());
}
void BM_RemeshFiveRoundsUnderABudget(benchmark::State& state) {
  const kelvo::kernel::OperationBudgetScope budget({});
  remesh_five_rounds(state, mesh::remesh_surface_share);
}

void BM_CgalIsotropicRemeshFiveRounds(benchmark::State& state) {
  const double target = mean_edge(remesh_input(state.range(0)));
  std::size_t faces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SurfaceMesh m = bare::mesh_by_faces(remesh_input(state.range(0)));
    state.ResumeTiming();
    faces = bare::isotropic_remeshing(m, target, 5);
    benchmark::DoNotOptimize(faces);
  }
  state.counters["triangles_out"] = static_cast<double>(faces);
  report_peak(state);
}

// A stroke of 2,000 points winding round the torus's tube over a quarter of its length.
void BM_InflateStroke2000Points(benchmark::State& state) {
  const mesh::Triangles& m = million();
  mesh::SculptStroke stroke{mesh::SculptBrush::inflate, {}, 5, 0.5};
  for (int k = 0; k < 2000; ++k) {
    const double u = 0.5 * std::numbers::pi * k / 2000, v = 20 * std::numbers::pi * k / 2000;
    stroke.points.push_back({(100 + 30 * std::cos(v)) * std::cos(u), (100 + 30 * std::cos(v)) * std::sin(u),
                             30 * std::sin(v)});
  }
  mesh::SculptStats stats;
  for (auto _ : state) {
    if (!mesh::sculpt(m, stroke, stats)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(stats.positions.data());
  }
  state.counters["reached"] = static_cast<double>(stats.reached);
  report_peak(state);
}

const bool mesh_shaping_registered = [] {
  benchmark::RegisterBenchmark("BM_DecimateHalf", BM_DecimateHalf)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_DecimateHalfUnderABudget", BM_DecimateHalfUnderABudget)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RegisterBenchmark("BM_CgalEdgeCollapseHalf", BM_CgalEdgeCollapseHalf)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  // {thousands} of triangles in: 100, 200 and 1,000, for how each grows with the mesh.
  for (const std::int64_t thousands : {100, 200, 1000}) {
    benchmark::RegisterBenchmark("BM_RemeshFiveRounds", BM_RemeshFiveRounds)
        ->Arg(thousands)
        ->ArgName("thousands")
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_RemeshFiveRoundsUnbounded", BM_RemeshFiveRoundsUnbounded)
        ->Arg(thousands)
        ->ArgName("thousands")
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_RemeshFiveRoundsUnderABudget", BM_RemeshFiveRoundsUnderABudget)
        ->Arg(thousands)
        ->ArgName("thousands")
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_CgalIsotropicRemeshFiveRounds", BM_CgalIsotropicRemeshFiveRounds)
        ->Arg(thousands)
        ->ArgName("thousands")
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  benchmark::RegisterBenchmark("BM_InflateStroke2000Points", BM_InflateStroke2000Points)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  return true;
}();
KELVO_BENCH_PAIR("BM_DecimateHalf", "BM_CgalEdgeCollapseHalf", "part");
KELVO_BENCH_PAIR("BM_RemeshFiveRounds", "BM_CgalIsotropicRemeshFiveRounds", "part");
KELVO_BENCH_PAIR("BM_RemeshFiveRounds", "BM_RemeshFiveRoundsUnbounded", "part");
KELVO_BENCH_PAIR("BM_RemeshFiveRoundsUnderABudget", "BM_RemeshFiveRounds", "same");
KELVO_BENCH_PAIR("BM_DecimateHalfUnderABudget", "BM_DecimateHalf", "same");

}  // namespace
