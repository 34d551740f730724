#include "mesh/lattice.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "mesh/flexify.hpp"
#include "mesh/mesh_boolean.hpp"
#include "mesh/mesh_primitives.hpp"
#include "mesh/solid.hpp"
#include "solid/solid_input.hpp"

namespace kelvo::mesh {

std::uint32_t lattice_sides(double radius) {
  std::uint32_t sides = 8;
  if (radius > 0.05) {
    const double angle = std::acos(1.0 - 0.05 / radius);
    if (angle > 0.0) sides = static_cast<std::uint32_t>(std::min(std::ceil(std::numbers::pi / angle), 32.0));
  }
  sides = std::clamp<std::uint32_t>(sides, 8, 32);
  return (sides + 3) / 4 * 4;
}

LatticeResult strut_lattice(const StrutGraph& graph, double strut_radius, double node_radius) {
  LatticeResult result;
  if (graph.struts.empty()) {
    result.reason.set("mesh.lattice.no_edges", "The surface has no edges to make struts of", json::object());
    return result;
  }
  if (!(strut_radius > 0.0 && strut_radius <= node_radius)) {
    result.reason.set("mesh.lattice.sizes_unstruttable", "Those sizes make no strut", json::object());
    return result;
  }
  try {
    // The ball turned off the axes, so that no corner of it lies a rounding error away from the
    // edge of a strut along an axis: such near-misses leave slivers finer than doubles can keep.
    // Each part is placed in doubles before it becomes a solid: placed exactly, every corner would
    // be a product the exact arithmetic carries through every join after it, and the union would
    // spend nearly all its time reducing fractions.
    const Triangles ball = transform_triangles(sphere_triangles(node_radius, lattice_sides(node_radius)),
                                               RigidMotion::rotation({}, {1, 2, 3}, 0.5));
    const std::uint32_t strut_sides = lattice_sides(strut_radius);
    std::vector<Solid> parts;
    std::vector<bool> used(graph.nodes.size(), false);
    for (const auto& [from, to] : graph.struts) {
      if (from >= graph.nodes.size() || to >= graph.nodes.size()) continue;
      const Vec3& a = graph.nodes[from];
      const Vec3& b = graph.nodes[to];
      const Vec3 along{b.x - a.x, b.y - a.y, b.z - a.z};
      const double length = std::sqrt(dot3(along, along));
      if (!(length > 0.0)) continue;
      used[from] = used[to] = true;
      const Vec3 direction{along.x / length, along.y / length, along.z / length};
      const Triangles strut = cylinder_triangles(length, strut_radius, strut_radius, strut_sides);
      parts.push_back(Solid::from_triangles(transform_triangles(strut, joint_frame(a, direction))));
    }
    for (std::size_t node = 0; node < graph.nodes.size(); ++node) {
      if (!used[node]) continue;
      parts.push_back(Solid::from_triangles(transform_triangles(ball, RigidMotion::translation(graph.nodes[node]))));
    }
    if (parts.empty()) {
      result.reason.set("mesh.lattice.struts_lengthless", "Every strut has no length", json::object());
      return result;
    }
    const Solid lattice = solid_union(std::move(parts));
    if (lattice.status() != SolidStatus::ok) {
      solid_error_reason(result.reason, lattice.status());
      return result;
    }
    if (lattice.empty()) {
      result.reason.set("mesh.lattice.no_volume", "The struts enclose no volume", json::object());
      return result;
    }
    result.triangles = lattice.to_triangles();
    if (check_welded(result.triangles) != SolidStatus::ok) {
      result.triangles = {};
      solid_error_reason(result.reason, SolidStatus::boolean_failed);
      return result;
    }
    result.volume = lattice.volume();
    result.piece_count = lattice.decompose().size();
    result.ok = true;
  } catch (const std::exception& failure) {
    result = LatticeResult{};
    library_failure_reason(result.reason, failure);
  }
  return result;
}

}  // namespace kelvo::mesh
