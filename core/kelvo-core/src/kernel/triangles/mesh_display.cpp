/*
 * Turns an indexed triangle mesh into a flat-shaded display mesh. Each triangle gets three
 * vertices of its own that carry its facet normal, because a vertex shared between facets could
 * hold only one normal. Sharing is thus given up: 4 triangles over 4 points become 12 vertices.
 */
#include <cmath>

#include "kernel/tessellation.hpp"

namespace kelvo::kernel {

namespace {

Vec3 triangle_corner(const std::vector<double>& positions, std::uint32_t index) {
  const std::size_t at = 3 * static_cast<std::size_t>(index);
  // An index past the positions gives the origin, so such a triangle still yields three vertices
  // and the counts stay in step.
  if (at + 2 >= positions.size()) return {};
  return {positions[at], positions[at + 1], positions[at + 2]};
}

Vec3 flat_normal(const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z};
  const Vec3 v{c.x - a.x, c.y - a.y, c.z - a.z};
  const Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // A triangle without area has no direction; +z stands in and the division by zero is avoided.
  if (length == 0.0) return {0.0, 0.0, 1.0};
  return {n.x / length, n.y / length, n.z / length};
}

}  // namespace

DisplayMesh mesh_display_mesh(const mesh::Triangles& triangles) {
  DisplayMesh mesh;
  const std::size_t count = triangles.triangles.size() / 3;
  mesh.positions.reserve(9 * count);
  mesh.normals.reserve(9 * count);
  mesh.indices.reserve(3 * count);
  for (std::size_t t = 0; t < count; ++t) {
    const Vec3 corners[3] = {triangle_corner(triangles.positions, triangles.triangles[3 * t]),
                             triangle_corner(triangles.positions, triangles.triangles[3 * t + 1]),
                             triangle_corner(triangles.positions, triangles.triangles[3 * t + 2])};
    const Vec3 normal = flat_normal(corners[0], corners[1], corners[2]);
    for (std::uint32_t k = 0; k < 3; ++k) {
      mesh.positions.insert(mesh.positions.end(), {corners[k].x, corners[k].y, corners[k].z});
      mesh.normals.insert(mesh.normals.end(), {normal.x, normal.y, normal.z});
      mesh.indices.push_back(static_cast<std::uint32_t>(3 * t + k));
    }
  }
  return mesh;
}

}  // namespace kelvo::kernel
