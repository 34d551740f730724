#pragma once
// The stored payload of a mesh body: a plain triangle list, shared by the document that keeps it
// and the kernel that draws and measures it.
#include <cstdint>
#include <vector>

#include "kelvo/geometry.hpp"

namespace kelvo::mesh {

struct Triangles {
  std::vector<double> positions;         // x, y, z per vertex
  std::vector<std::uint32_t> triangles;  // three vertex indices per triangle

  bool operator==(const Triangles&) const = default;
};

// What is known of whether a closed mesh passes through itself: worked out once, where the mesh
// comes into the model, and kept beside it so that a boolean need not ask again. Unknown is always
// a correct answer: it only means the next boolean works it out.
enum class SelfIntersection : std::uint8_t { unknown = 0, clean = 1, passes_through = 2 };

// A copy with every vertex carried by `motion`; the triangles keep their vertex indices.
Triangles transform_triangles(const Triangles& mesh, const RigidMotion& motion);

// Grows `into` by `added`: its coordinates appended, its indices shifted past the vertices `into`
// already held.
void append_triangles(Triangles& into, const Triangles& added);

// A copy reflected in the plane through `point` facing `normal` (any length; none leaves the
// vertices where they are). Each triangle's last two corners swap, so that a reflected closed
// mesh still faces outward.
Triangles mirror_mesh(const Triangles& mesh, const Vec3& point, const Vec3& normal);

}  // namespace kelvo::mesh
