// The repair of a scanned mesh beside CGAL's own soup repair and orientation: a closed surface of
// 1,000,000 triangles as a soup (every triangle with corners of its own), one triangle in a hundred
// wound the wrong way and 100 single-triangle holes. CGAL merges the corners and orients the soup;
// the repair also fills the holes and turns the closed surface outward. Peak memory is reported per
// run; run one benchmark at a time to read each one's own.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "bare_cgal.hpp"
#include "base/platform.hpp"
#include "bench_pairs.hpp"
#include "kernel/mesh_repair.hpp"

namespace {

namespace mesh = kelvo::mesh;

// A torus of 1000 x 500 quads, two triangles each, wound outward, then taken apart into a soup.
const mesh::Triangles& scan_soup() {
  static const mesh::Triangles soup = [] {
    constexpr std::uint32_t around = 1000, across = 500;
    std::vector<double> grid;
    for (std::uint32_t i = 0; i < around; ++i) {
      const double u = 2 * std::numbers::pi * i / around;
      for (std::uint32_t j = 0; j < across; ++j) {
        const double v = 2 * std::numbers::pi * j / across;
        grid.insert(grid.end(), {(100 + 30 * std::cos(v)) * std::cos(u), (100 + 30 * std::cos(v)) * std::sin(u),
                                 30 * std::sin(v)});
      }
    }
    const auto at = [&](std::uint32_t i, std::uint32_t j) { return (i % around) * across + (j % across); };
    mesh::Triangles made;
    std::uint64_t triangle = 0;
    const auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
      ++triangle;
      if (triangle % 10000 == 5000) return;  // a hole
      if (triangle % 100 == 0) std::swap(b, c);  // wound the wrong way
      for (std::uint32_t v : {a, b, c}) {
        made.triangles.push_back(static_cast<std::uint32_t>(made.positions.size() / 3));
        made.positions.insert(made.positions.end(), grid.begin() + 3 * v, grid.begin() + 3 * v + 3);
      }
    };
    for (std::uint32_t i = 0; i < around; ++i) {
      for (std::uint32_t j = 0; j < across; ++j) {
        add(at(i, j), at(i + 1, j), at(i + 1, j + 1));
        add(at(i, j), at(i + 1, j + 1), at(i, j + 1));
      }
    }
    return made;
  }();
  return soup;
}

void report_peak(benchmark::State& state) {
  state.counters["peak_rss_MiB"] = static_cast<double>(kelvo::platform::peak_resident_bytes()) / (1 << 20);
}

void BM_RepairSoup(benchmark::State& state) {
  const mesh::Triangles& soup = scan_soup();
  mesh::RepairStats stats;
  for (auto _ : state) {
    if (!mesh::repair(soup, {}, stats)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(stats.mesh.triangles.data());
  }
  state.counters["triangles_in"] = static_cast<double>(soup.triangles.size() / 3);
  state.counters["flipped"] = static_cast<double>(stats.flipped);
  state.counters["holes_filled"] = static_cast<double>(stats.holes_filled);
  report_peak(state);
}

// CGAL's soup: its points and polygons are made from the same lists off the clock, as a caller
// that kept its mesh that way would hold them.
void BM_CgalRepairAndOrientSoup(benchmark::State& state) {
  const mesh::Triangles& soup = scan_soup();
  bool oriented = false;
  for (auto _ : state) {
    state.PauseTiming();
    kelvo::bench::bare_cgal::PolygonSoup cgal(soup);
    state.ResumeTiming();
    oriented = cgal.repair_and_orient();
    benchmark::DoNotOptimize(cgal.polygon_count());
  }
  state.counters["oriented"] = oriented ? 1 : 0;
  report_peak(state);
}

const bool mesh_repair_registered = [] {
  benchmark::RegisterBenchmark("BM_RepairSoup", BM_RepairSoup)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_CgalRepairAndOrientSoup", BM_CgalRepairAndOrientSoup)
      ->Unit(benchmark::kMillisecond);
  return true;
}();
KELVO_BENCH_PAIR("BM_RepairSoup", "BM_CgalRepairAndOrientSoup", "part");

}  // namespace
