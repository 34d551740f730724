/*
 * Builds axis-aligned test solids as triangle lists and measures them. Every solid starts as a
 * unit cube whose corners are moved into place, and a cavity is a second block with its winding
 * reversed. The two measures read the same lists, and only the volume depends on winding.
 */
#pragma once
// Blocks, hollow blocks and volumes for the mesh solid tests.
#include <cmath>
#include <cstdint>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/mesh_triangles.hpp"
#include "test_surfaces.hpp"

namespace kelvo::test {

// An axis-aligned block from `low` to `high`, outward.
inline mesh::Triangles block(const Vec3& low, const Vec3& high) {
  mesh::Triangles box = cube_surface(1.0);
  for (std::size_t at = 0; at < box.positions.size(); at += 3) {
    for (std::size_t axis = 0; axis < 3; ++axis) {
      // Exact comparison works because the unit cube's coordinates are 0 or 1. Each `low` must
      // stay below its `high`: swapping them on one axis mirrors the block and turns it inward.
      box.positions[at + axis] = box.positions[at + axis] == 0.0 ? low[axis] : high[axis];
    }
  }
  return box;
}

inline mesh::Triangles turned_over(mesh::Triangles mesh) {
  // Swapping two corners reverses the normal and leaves the positions alone.
  for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) std::swap(mesh.triangles[t + 1], mesh.triangles[t + 2]);
  return mesh;
}

// A cube of `size` from the origin with a closed cubic cavity `wall` in from each face.
inline mesh::Triangles hollow_cube(double size, double wall) {
  mesh::Triangles hollow = block({0, 0, 0}, {size, size, size});
  // The outer block goes first, so its 12 triangles precede the cavity's.
  mesh::append_triangles(hollow, turned_over(block({wall, wall, wall}, {size - wall, size - wall, size - wall})));
  return hollow;
}

inline double enclosed_volume(const mesh::Triangles& mesh) {
  double volume = 0.0;
  const std::vector<double>& p = mesh.positions;
  for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
    const Vec3 a{p[3 * mesh.triangles[t]], p[3 * mesh.triangles[t] + 1], p[3 * mesh.triangles[t] + 2]};
    const Vec3 b{p[3 * mesh.triangles[t + 1]], p[3 * mesh.triangles[t + 1] + 1], p[3 * mesh.triangles[t + 1] + 2]};
    const Vec3 c{p[3 * mesh.triangles[t + 2]], p[3 * mesh.triangles[t + 2] + 1], p[3 * mesh.triangles[t + 2] + 2]};
    // Signed tetrahedron against the origin; over a closed surface the parts outside cancel.
    // hollow_cube(20, 2) gives 8000 - 4096 = 3904.
    volume += dot3(a, cross3(b, c)) / 6.0;
  }
  return volume;
}

inline double surface_area(const mesh::Triangles& mesh) {
  double area = 0.0;
  const std::vector<double>& p = mesh.positions;
  for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
    const auto corner = [&](std::size_t k) {
      const std::uint32_t v = mesh.triangles[t + k];
      return Vec3{p[3 * v], p[3 * v + 1], p[3 * v + 2]};
    };
    const Vec3 a = corner(0), b = corner(1), c = corner(2);
    const Vec3 n = cross3({b.x - a.x, b.y - a.y, b.z - a.z}, {c.x - a.x, c.y - a.y, c.z - a.z});
    // The cross product's length is twice the triangle's area, whichever way it winds, so cavity
    // walls add.
    area += std::sqrt(dot3(n, n)) / 2.0;
  }
  return area;
}

}  // namespace kelvo::test
