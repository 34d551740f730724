#pragma once
// Where a point stands against a closed triangle mesh: inside or not, by the winding number the
// triangles' solid angles add up to (so their orientation does not matter), and how far it is
// from the nearest triangle. Brute force: every call visits every triangle, which suits a handful
// of points on a mesh that is asked nothing else. A triangle counts only when its three indices
// name vertices the mesh has; a trailing incomplete group of indices is ignored.
#include "kelvo/geometry.hpp"
#include "kelvo/mesh_triangles.hpp"

namespace kelvo::mesh {

struct MeshProbe {
  bool inside = false;
  double distance = 0.0;  // mm, to the nearest triangle; 0 with none
};

MeshProbe probe_mesh_point(const Triangles& mesh, const Vec3& point);

double point_triangle_distance_squared(const Vec3& point, const Vec3& a, const Vec3& b, const Vec3& c);

// mm3, positive for a closed mesh whose triangles wind counter-clockwise seen from outside.
double mesh_signed_volume(const Triangles& mesh);

// The box round every vertex, all zero for none; a trailing incomplete vertex is ignored.
Box mesh_box(const Triangles& mesh);

}  // namespace kelvo::mesh
