/*
 * Moves a triangle mesh by a rigid motion and joins one mesh onto another, with positions stored
 * flat, three numbers to a vertex, and triangles as indices of vertices.
 */
#include "kelvo/mesh_triangles.hpp"

#include <cstddef>

namespace kelvo::mesh {

Triangles transform_triangles(const Triangles& mesh, const RigidMotion& motion) {
  Triangles moved;
  // The indices stay valid because each vertex keeps its place.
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
  // Taken before the insert, while the size still counts only the old vertices. With 12 numbers
  // held, base is 4, so an added index 0 becomes 4.
  const auto base = static_cast<std::uint32_t>(into.positions.size() / 3);
  into.positions.insert(into.positions.end(), added.positions.begin(), added.positions.end());
  into.triangles.reserve(into.triangles.size() + added.triangles.size());
  for (const std::uint32_t index : added.triangles) into.triangles.push_back(index + base);
}

}  // namespace kelvo::mesh
