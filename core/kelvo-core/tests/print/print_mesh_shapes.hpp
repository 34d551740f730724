#pragma once
// Closed boxes as triangle meshes, for the print measures: twelve triangles each, wound outward
// unless asked otherwise.
#include <array>
#include <cmath>

#include "kelvo/geometry.hpp"
#include "kelvo/mesh_triangles.hpp"

namespace kelvo::print::test_shapes {

// Appends the box [low, high], each corner carried by `turn` (a 3 x 3 rotation, row by row).
inline void add_box(mesh::Triangles& mesh, Vec3 low, Vec3 high, bool inward = false,
                    const std::array<double, 9>& turn = {1, 0, 0, 0, 1, 0, 0, 0, 1}) {
  const auto first = static_cast<std::uint32_t>(mesh.positions.size() / 3);
  for (int i = 0; i < 8; ++i) {
    const Vec3 p{i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z};
    mesh.positions.push_back(turn[0] * p.x + turn[1] * p.y + turn[2] * p.z);
    mesh.positions.push_back(turn[3] * p.x + turn[4] * p.y + turn[5] * p.z);
    mesh.positions.push_back(turn[6] * p.x + turn[7] * p.y + turn[8] * p.z);
  }
  // Outward, counter-clockwise seen from outside.
  static constexpr std::uint32_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                                 {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  for (const auto& face : faces) {
    mesh.triangles.push_back(first + face[0]);
    mesh.triangles.push_back(first + (inward ? face[2] : face[1]));
    mesh.triangles.push_back(first + (inward ? face[1] : face[2]));
  }
}

inline mesh::Triangles box_mesh(Vec3 low, Vec3 high, bool inward = false) {
  mesh::Triangles mesh;
  add_box(mesh, low, high, inward);
  return mesh;
}

}  // namespace kelvo::print::test_shapes
