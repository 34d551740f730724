/*
 * Moves, joins and mirrors triangle meshes held as flat arrays, with three coordinates per vertex
 * and three vertex indexes per triangle. Moving and mirroring return a new mesh, while appending
 * grows its first argument.
 */
#include "kelvo/mesh_triangles.hpp"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <utility>

namespace kelvo::mesh {

Triangles transform_triangles(const Triangles& mesh, const RigidMotion& motion) {
  Triangles moved;
  // The vertices keep their order, so the indexes stay valid unchanged.
  moved.triangles = mesh.triangles;
  moved.positions.resize(mesh.positions.size());
  // A trailing partial triplet is no vertex; it is copied as it stands rather than read past.
  const std::size_t whole = mesh.positions.size() - mesh.positions.size() % 3;
  for (std::size_t i = 0; i < whole; i += 3) {
    const Vec3 p = RigidMotion::apply(motion, {mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]});
    moved.positions[i] = p.x;
    moved.positions[i + 1] = p.y;
    moved.positions[i + 2] = p.z;
  }
  for (std::size_t i = whole; i < mesh.positions.size(); ++i) moved.positions[i] = mesh.positions[i];
  return moved;
}

void append_triangles(Triangles& into, const Triangles& added) {
  // Must be read before the positions grow: it is the number of vertices already there. With 4 of
  // them, index 0 of the added mesh becomes 4.
  const auto base = static_cast<std::uint32_t>(into.positions.size() / 3);
  into.positions.insert(into.positions.end(), added.positions.begin(), added.positions.end());
  into.triangles.reserve(into.triangles.size() + added.triangles.size());
  for (const std::uint32_t index : added.triangles) into.triangles.push_back(index + base);
}

Triangles mirror_mesh(const Triangles& mesh, const Vec3& point, const Vec3& normal) {
  const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
  // Every plane a command reflects in has a unit normal; a zero one would only turn the winding.
  assert(length > 0.0);
  const Vec3 n = length > 0.0 ? Vec3{normal.x / length, normal.y / length, normal.z / length} : normal;
  Triangles mirrored = mesh;
  const std::size_t whole = mirrored.positions.size() - mirrored.positions.size() % 3;
  for (std::size_t i = 0; i < whole; i += 3) {
    double* p = &mirrored.positions[i];
    // Twice the signed distance from the plane. For the plane z = 1 with normal +z, a vertex at z
    // = 3 gives d = 4 and lands at z = -1.
    const double d = 2.0 * ((p[0] - point.x) * n.x + (p[1] - point.y) * n.y + (p[2] - point.z) * n.z);
    p[0] -= d * n.x;
    p[1] -= d * n.y;
    p[2] -= d * n.z;
  }
  // A reflection turns the winding round, so swapping two corners of each triangle keeps its front
  // on the same side of the surface. The bound i + 2 leaves a trailing partial triple alone.
  for (std::size_t i = 0; i + 2 < mirrored.triangles.size(); i += 3) {
    std::swap(mirrored.triangles[i + 1], mirrored.triangles[i + 2]);
  }
  return mirrored;
}

}  // namespace kelvo::mesh
