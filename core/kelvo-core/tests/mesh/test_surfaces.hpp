#pragma once
// Closed, outward-wound triangle surfaces for the mesh operations' tests: welded (one vertex per
// position) unless a test takes them apart.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "kelvo/mesh_triangles.hpp"

namespace kelvo::test {

// Corner i at side * (bit 0, bit 1, bit 2 of i).
inline mesh::Triangles cube_surface(double side) {
  mesh::Triangles cube;
  for (std::uint32_t i = 0; i < 8; ++i) {
    cube.positions.insert(cube.positions.end(), {side * (i & 1), side * ((i >> 1) & 1), side * ((i >> 2) & 1)});
  }
  cube.triangles = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                    2, 7, 3, 2, 6, 7, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  return cube;
}

// A sphere about the origin: `around` meridians, `rings` bands from pole to pole; 2 * around *
// (rings - 1) triangles.
inline mesh::Triangles sphere_surface(double radius, std::uint32_t around, std::uint32_t rings) {
  mesh::Triangles sphere;
  sphere.positions.insert(sphere.positions.end(), {0, 0, radius});
  for (std::uint32_t ring = 1; ring < rings; ++ring) {
    const double polar = std::numbers::pi * ring / rings;
    for (std::uint32_t k = 0; k < around; ++k) {
      const double azimuth = 2 * std::numbers::pi * k / around;
      sphere.positions.insert(sphere.positions.end(), {radius * std::sin(polar) * std::cos(azimuth),
                                                       radius * std::sin(polar) * std::sin(azimuth),
                                                       radius * std::cos(polar)});
    }
  }
  sphere.positions.insert(sphere.positions.end(), {0, 0, -radius});
  const std::uint32_t south = 1 + (rings - 1) * around;
  const auto at = [&](std::uint32_t ring, std::uint32_t k) { return 1 + (ring - 1) * around + k % around; };
  for (std::uint32_t k = 0; k < around; ++k) {
    sphere.triangles.insert(sphere.triangles.end(), {0, at(1, k), at(1, k + 1)});
    sphere.triangles.insert(sphere.triangles.end(), {south, at(rings - 1, k + 1), at(rings - 1, k)});
  }
  for (std::uint32_t ring = 1; ring + 1 < rings; ++ring) {
    for (std::uint32_t k = 0; k < around; ++k) {
      sphere.triangles.insert(sphere.triangles.end(), {at(ring, k), at(ring + 1, k), at(ring + 1, k + 1)});
      sphere.triangles.insert(sphere.triangles.end(), {at(ring, k), at(ring + 1, k + 1), at(ring, k + 1)});
    }
  }
  return sphere;
}

// A flat square sheet in z = 0 of n x n cells, each two triangles, facing +z.
inline mesh::Triangles flat_sheet(std::uint32_t n, double cell) {
  mesh::Triangles sheet;
  for (std::uint32_t j = 0; j <= n; ++j) {
    for (std::uint32_t i = 0; i <= n; ++i) sheet.positions.insert(sheet.positions.end(), {cell * i, cell * j, 0.0});
  }
  const auto at = [&](std::uint32_t i, std::uint32_t j) { return j * (n + 1) + i; };
  for (std::uint32_t j = 0; j < n; ++j) {
    for (std::uint32_t i = 0; i < n; ++i) {
      sheet.triangles.insert(sheet.triangles.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      sheet.triangles.insert(sheet.triangles.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  return sheet;
}

// Each triangle with vertices of its own.
inline mesh::Triangles taken_apart(const mesh::Triangles& welded) {
  mesh::Triangles apart;
  for (std::uint32_t v : welded.triangles) {
    apart.triangles.push_back(static_cast<std::uint32_t>(apart.positions.size() / 3));
    apart.positions.insert(apart.positions.end(), welded.positions.begin() + 3 * v, welded.positions.begin() + 3 * v + 3);
  }
  return apart;
}

// A prism of `height` on a plus sign about the origin: four arms of `width` reaching `reach` from
// the centre, a figure whose thin arms a coarse smooth surface cannot follow.
inline mesh::Triangles plus_prism(double reach, double width, double height) {
  const double a = reach;
  const double w = width / 2;
  const double outline[12][2] = {{a, -w}, {a, w},   {w, w},   {w, a},   {-w, a}, {-w, w},
                                 {-a, w}, {-a, -w}, {-w, -w}, {-w, -a}, {w, -a}, {w, -w}};
  mesh::Triangles prism;
  for (double z : {0.0, height}) {
    for (const auto& p : outline) prism.positions.insert(prism.positions.end(), {p[0], p[1], z});
  }
  // The centre square and the four arms, counter-clockwise seen from above.
  const std::uint32_t cells[5][4] = {{11, 2, 5, 8}, {11, 0, 1, 2}, {2, 3, 4, 5}, {5, 6, 7, 8}, {8, 9, 10, 11}};
  for (const auto& c : cells) {
    prism.triangles.insert(prism.triangles.end(), {c[0] + 12, c[1] + 12, c[2] + 12, c[0] + 12, c[2] + 12, c[3] + 12});
    prism.triangles.insert(prism.triangles.end(), {c[0], c[2], c[1], c[0], c[3], c[2]});
  }
  for (std::uint32_t i = 0; i < 12; ++i) {
    const std::uint32_t j = (i + 1) % 12;
    prism.triangles.insert(prism.triangles.end(), {i, j, j + 12, i, j + 12, i + 12});
  }
  return prism;
}

}  // namespace kelvo::test
