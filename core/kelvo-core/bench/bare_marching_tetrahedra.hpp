/*
 * Samples a field over a grid, splits each cell into six tetrahedra and counts the triangles that
 * separate negative corners from positive ones. Each grid point is sampled once, before any cell
 * is visited, so cells that share a corner agree on its sign.
 */
#pragma once
// The plainest marching tetrahedra, for the level-set mesher's benchmarks to stand beside: every
// sample into one array, then each tetrahedron's triangles as a soup of linearly placed points,
// nothing shared, refined or measured.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "kelvo/geometry.hpp"
#include "mesh/field.hpp"

namespace kelvo::bench {

// `sample` is negative inside; an exact zero reads as just outside. The number of triangles.
template <typename Sample>
std::size_t bare_marching_tetrahedra(const field::Grid& g, Sample&& sample) {
  // Samples along one axis, rounded up to cover the far end: 0 to 1 with a cell of 0.3 gives 4
  // cells and 5 samples, the last at 1.2.
  const auto n = [&](double low, double high) { return static_cast<std::size_t>(std::ceil((high - low) / g.cell)) + 1; };
  const std::size_t nx = n(g.min_x, g.max_x), ny = n(g.min_y, g.max_y), nz = n(g.min_z, g.max_z);
  // A corner's bits are its x, y and z steps. All six tetrahedra share the diagonal from 0 to 7,
  // so neighbouring cells split their common face the same way.
  static const int tets[6][4] = {{0, 1, 3, 7}, {1, 0, 5, 7}, {0, 4, 5, 7}, {2, 0, 3, 7}, {0, 2, 6, 7}, {4, 0, 6, 7}};
  std::vector<double> values(nx * ny * nz);
  for (std::size_t k = 0; k < nz; ++k) {
    for (std::size_t j = 0; j < ny; ++j) {
      for (std::size_t i = 0; i < nx; ++i) {
        const double v = sample(Vec3{g.min_x + i * g.cell, g.min_y + j * g.cell, g.min_z + k * g.cell});
        // With no zeros left, the ends of a cut edge differ strictly in sign and cut never divides
        // by zero.
        values[(k * ny + j) * nx + i] = v == 0.0 ? g.cell * 1e-6 : v;
      }
    }
  }
  std::vector<double> soup;
  for (std::size_t k = 0; k + 1 < nz; ++k) {
    for (std::size_t j = 0; j + 1 < ny; ++j) {
      for (std::size_t i = 0; i + 1 < nx; ++i) {
        double c[8];
        std::array<double, 3> at[8];
        unsigned inside = 0;
        for (unsigned v = 0; v < 8; ++v) {
          const std::size_t x = i + (v & 1), y = j + ((v >> 1) & 1), z = k + ((v >> 2) & 1);
          c[v] = values[(z * ny + y) * nx + x];
          at[v] = {g.min_x + x * g.cell, g.min_y + y * g.cell, g.min_z + z * g.cell};
          inside |= (c[v] < 0 ? 1u : 0u) << v;
        }
        if (inside == 0 || inside == 255) continue;
        for (const auto& tet : tets) {
          int in[4], out[4], ni = 0, no = 0;
          for (const int v : tet) (c[v] < 0 ? in[ni++] : out[no++]) = v;
          const auto cut = [&](int a, int b) {
            // Values of -1 at a and 3 at b give t = 0.25, a quarter of the way to b.
            const double t = c[a] / (c[a] - c[b]);
            for (int axis = 0; axis < 3; ++axis) soup.push_back(at[a][axis] + t * (at[b][axis] - at[a][axis]));
          };
          // One corner alone on its side gives one triangle; four on the same side give none.
          if (ni == 1 || no == 1) {
            const int lone = ni == 1 ? in[0] : out[0];
            const int* rest = ni == 1 ? out : in;
            for (int e = 0; e < 3; ++e) cut(lone, rest[e]);
          } else if (ni == 2) {
            // Two against two cuts four edges; the quad is split along the diagonal between
            // in[0]-out[0] and in[1]-out[1].
            cut(in[0], out[0]), cut(in[0], out[1]), cut(in[1], out[1]);
            cut(in[0], out[0]), cut(in[1], out[1]), cut(in[1], out[0]);
          }
        }
      }
    }
  }
  benchmark::DoNotOptimize(soup.data());
  return soup.size() / 9;
}

}  // namespace kelvo::bench
