/*
 * Measures a triangle mesh: the distance from a point and whether it lies inside, the signed
 * volume, and the bounding box. The probe and the volume share one walk that skips triangles
 * naming a vertex that does not exist. The box reads the positions directly, so vertices no
 * triangle uses still widen it.
 */
#include "mesh/mesh_probe.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "mesh/signed_distance.hpp"
#include "vector_ops.hpp"

namespace kelvo::mesh {
namespace mesh_probe_detail {

// Calls `visit(a, b, c)` for every triangle whose corners all exist.
template <class Visit>
void each_valid_triangle(const Triangles& mesh, Visit&& visit) {
  const std::vector<double>& p = mesh.positions;
  const std::size_t vertices = p.size() / 3;
  const auto corner = [&](std::uint32_t v) { return Vec3{p[3 * v], p[3 * v + 1], p[3 * v + 2]}; };
  const std::vector<std::uint32_t>& t = mesh.triangles;
  for (std::size_t at = 0; at + 2 < t.size(); at += 3) {
    if (t[at] >= vertices || t[at + 1] >= vertices || t[at + 2] >= vertices) continue;
    visit(corner(t[at]), corner(t[at + 1]), corner(t[at + 2]));
  }
}

}  // namespace mesh_probe_detail

double point_triangle_distance_squared(const Vec3& point, const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 d = sub3(point, closest_point_on_triangle(point, a, b, c).point);
  return dot3(d, d);
}

MeshProbe probe_mesh_point(const Triangles& mesh, const Vec3& point) {
  using namespace vector_ops;
  MeshProbe probe;
  // Negative means no triangle has been seen yet; a squared distance cannot be.
  double nearest = -1.0;
  double winding = 0.0;
  mesh_probe_detail::each_valid_triangle(mesh, [&](const Vec3& a, const Vec3& b, const Vec3& c) {
    const double squared = point_triangle_distance_squared(point, a, b, c);
    if (nearest < 0.0 || squared < nearest) nearest = squared;
    // The solid angle the triangle fills seen from the point (Van Oosterom and Strackee).
    const Vec3 u = sub3(a, point), v = sub3(b, point), w = sub3(c, point);
    const double lu = length3(u), lv = length3(v), lw = length3(w);
    // The arctangent gives half the solid angle, hence the factor 2. Taking both arguments keeps
    // the sign and the right quadrant when the second is negative.
    winding += 2.0 * std::atan2(dot3(u, cross3(v, w)),
                                lu * lv * lw + dot3(u, v) * lw + dot3(u, w) * lv + dot3(v, w) * lu);
  });
  // A closed surface sums to one full turn of 4 pi from inside and to 0 from outside, so one half
  // separates them despite rounding. The absolute value accepts a mesh facing either way.
  probe.inside = std::abs(winding / (4.0 * std::numbers::pi)) > 0.5;
  probe.distance = nearest < 0.0 ? 0.0 : std::sqrt(nearest);
  return probe;
}

double mesh_signed_volume(const Triangles& mesh) {
  double six_times = 0.0;
  mesh_probe_detail::each_valid_triangle(
      mesh, [&](const Vec3& a, const Vec3& b, const Vec3& c) { six_times += dot3(a, cross3(b, c)); });
  return six_times / 6.0;
}

Box mesh_box(const Triangles& mesh) {
  const std::vector<double>& p = mesh.positions;
  Box box{};
  for (std::size_t at = 0; at + 2 < p.size(); at += 3) {
    for (std::size_t axis = 0; axis < 3; ++axis) {
      // The first vertex seeds both ends, so the origin is not drawn into the box. Without
      // vertices the box stays all zero.
      box.min[axis] = at == 0 ? p[axis] : std::min(box.min[axis], p[at + axis]);
      box.max[axis] = at == 0 ? p[axis] : std::max(box.max[axis], p[at + axis]);
    }
  }
  return box;
}

}  // namespace kelvo::mesh
