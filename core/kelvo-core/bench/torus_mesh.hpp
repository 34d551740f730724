/*
 * Builds the points ring by ring, then joins them into two triangles per quad by index. The second
 * pass depends on the order of the first: point j of ring i must be number i * 500 + j. Each call
 * builds the mesh anew.
 */
#pragma once
// A closed torus of 1000 x 500 quads (major radius 40 mm, minor 10 mm): 1,000,000 triangles, the
// million-triangle mesh several benchmarks measure.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "kelvo/mesh_triangles.hpp"

namespace kelvo::bench {

inline mesh::Triangles million_triangle_torus() {
  constexpr std::uint32_t around = 1000;
  constexpr std::uint32_t across = 500;
  mesh::Triangles made;
  for (std::uint32_t i = 0; i < around; ++i) {
    const double u = 2 * std::numbers::pi * i / around;
    for (std::uint32_t j = 0; j < across; ++j) {
      const double v = 2 * std::numbers::pi * j / across;
      made.positions.insert(made.positions.end(), {(40 + 10 * std::cos(v)) * std::cos(u),
                                                   (40 + 10 * std::cos(v)) * std::sin(u), 10 * std::sin(v)});
    }
  }
  // The remainders close both seams without duplicate points: at(1000, 0) is 0, and at(999, 500)
  // is 499,500, the first point of the last ring.
  auto at = [](std::uint32_t i, std::uint32_t j) { return (i % around) * across + (j % across); };
  for (std::uint32_t i = 0; i < around; ++i) {
    for (std::uint32_t j = 0; j < across; ++j) {
      made.triangles.insert(made.triangles.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      made.triangles.insert(made.triangles.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  return made;
}

}  // namespace kelvo::bench
