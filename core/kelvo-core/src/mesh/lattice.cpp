#include "mesh/clean_triangles.hpp"
#include "mesh/lattice.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "mesh/flexify.hpp"
#include "mesh/mesh_boolean.hpp"
#include "mesh/mesh_primitives.hpp"
#include "mesh/solid.hpp"
#include "mesh/stopping.hpp"
#include "parallel_ranges.hpp"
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

namespace lattice_detail {

// A ball's faces stand at least this share of the strut radius from its centre, and a strut ends
// this share of its radius inside each ball: its end rim then lies strictly inside, and no two
// struts of a node share the point at its centre, where every boolean between them would have to
// be decided in exact arithmetic.
constexpr double kBallMargin = 1.01;
constexpr double kStrutInset = 0.1;

// How far the nearest face of a polygon ball stands from its centre, as a share of the radius its
// corners lie at.
double inscribed_share(const Triangles& ball, double radius) {
  double nearest = radius;
  const std::vector<double>& p = ball.positions;
  for (std::size_t t = 0; t + 3 <= ball.triangles.size(); t += 3) {
    const Vec3 a{p[3 * ball.triangles[t]], p[3 * ball.triangles[t] + 1], p[3 * ball.triangles[t] + 2]};
    const Vec3 b{p[3 * ball.triangles[t + 1]], p[3 * ball.triangles[t + 1] + 1], p[3 * ball.triangles[t + 1] + 2]};
    const Vec3 c{p[3 * ball.triangles[t + 2]], p[3 * ball.triangles[t + 2] + 1], p[3 * ball.triangles[t + 2] + 2]};
    const Vec3 n = cross3({b.x - a.x, b.y - a.y, b.z - a.z}, {c.x - a.x, c.y - a.y, c.z - a.z});
    const double length = std::sqrt(dot3(n, n));
    if (length > 0.0) nearest = std::min(nearest, std::abs(dot3(n, a)) / length);
  }
  return nearest / radius;
}

// The ball every node gets, centred on the origin.
Triangles node_ball(double strut_radius, double node_radius) {
  const std::uint32_t sides = lattice_sides(node_radius);
  const double inside = std::max(node_radius, strut_radius * kBallMargin);
  const double share = inscribed_share(sphere_triangles(1.0, sides), 1.0);
  // Turned off the axes as well, so that no corner of it lies a rounding error away from the edge
  // of a strut along an axis.
  return transform_triangles(sphere_triangles(inside / share, sides), RigidMotion::rotation({}, {1, 2, 3}, 0.5));
}

double enclosed_volume(const Triangles& triangles) {
  const std::vector<double>& p = triangles.positions;
  double volume = 0.0;
  for (std::size_t t = 0; t + 3 <= triangles.triangles.size(); t += 3) {
    const std::uint32_t a = triangles.triangles[t], b = triangles.triangles[t + 1], c = triangles.triangles[t + 2];
    volume += dot3({p[3 * a], p[3 * a + 1], p[3 * a + 2]},
                   cross3({p[3 * b], p[3 * b + 1], p[3 * b + 2]}, {p[3 * c], p[3 * c + 1], p[3 * c + 2]}));
  }
  return volume / 6.0;
}

}  // namespace lattice_detail

std::vector<Triangles> lattice_parts(const StrutGraph& graph, double strut_radius, double node_radius) {
  std::vector<Triangles> parts;
  if (!(strut_radius > 0.0 && strut_radius <= node_radius)) return parts;
  const std::uint32_t strut_sides = lattice_sides(strut_radius);
  const auto length_of = [&](const std::pair<std::uint32_t, std::uint32_t>& strut) {
    const auto& [from, to] = strut;
    if (from >= graph.nodes.size() || to >= graph.nodes.size()) return 0.0;
    const Vec3& a = graph.nodes[from];
    const Vec3& b = graph.nodes[to];
    const Vec3 along{b.x - a.x, b.y - a.y, b.z - a.z};
    return std::sqrt(dot3(along, along));
  };
  // Which struts have length and which nodes they reach first, so that every part has its slot
  // before any is built.
  std::vector<std::size_t> struts;
  std::vector<bool> used(graph.nodes.size(), false);
  for (std::size_t i = 0; i < graph.struts.size(); ++i) {
    if (!(length_of(graph.struts[i]) > 0.0)) continue;
    struts.push_back(i);
    used[graph.struts[i].first] = used[graph.struts[i].second] = true;
  }
  std::vector<std::uint32_t> nodes;
  for (std::uint32_t node = 0; node < graph.nodes.size(); ++node) {
    if (used[node]) nodes.push_back(node);
  }
  parts.resize(struts.size() + nodes.size());
  const Triangles ball = lattice_detail::node_ball(strut_radius, node_radius);
  const WorkGauge gauge("the lattice");
  parallel::for_ranges(parts.size(), 512, [&](std::size_t, std::size_t begin, std::size_t end) {
    WorkGauge share = gauge.share();
    for (std::size_t at = begin; at < end; ++at) {
      if (share.step()) return;
      if (at >= struts.size()) {
        parts[at] = transform_triangles(ball, RigidMotion::translation(graph.nodes[nodes[at - struts.size()]]));
        continue;
      }
      const auto& [from, to] = graph.struts[struts[at]];
      const Vec3& a = graph.nodes[from];
      const Vec3& b = graph.nodes[to];
      const Vec3 along{b.x - a.x, b.y - a.y, b.z - a.z};
      const double length = length_of(graph.struts[struts[at]]);
      const Vec3 direction{along.x / length, along.y / length, along.z / length};
      const double inset = std::min(lattice_detail::kStrutInset * strut_radius, length / 4);
      const Vec3 start{a.x + inset * direction.x, a.y + inset * direction.y, a.z + inset * direction.z};
      const double span = length - 2 * inset;
      // A ring halfway: the side triangles one node's ball and struts cut are not the ones the other
      // node's cut, so no boolean meets a triangle an earlier one has already refined.
      const Triangles strut = revolve_triangles({{0.0, 0.0}, {strut_radius, 0.0}, {strut_radius, span / 2},
                                                 {strut_radius, span}, {0.0, span}},
                                                strut_sides);
      parts[at] = transform_triangles(strut, joint_frame(start, direction));
    }
  });
  if (work_stopped("the lattice")) return {};
  return parts;
}

LatticeResult strut_lattice(const StrutGraph& graph, double strut_radius, double node_radius, std::stop_token stop) {
  LatticeResult result;
  if (graph.struts.empty()) {
    result.reason.set("mesh.lattice.no_edges", "The surface has no edges to make struts of");
    return result;
  }
  if (!(strut_radius > 0.0 && strut_radius <= node_radius)) {
    result.reason.set("mesh.lattice.sizes_unstruttable", "Those sizes make no strut");
    return result;
  }
  const auto stopped = [&] {
    result = LatticeResult{};
    stopped_reason(result.reason);
    return std::move(result);
  };
  try {
    const WorkGauge gauge("the lattice", stop);
    const std::vector<Triangles> pieces = lattice_parts(graph, strut_radius, node_radius);
    if (work_stopped("the lattice", stop)) return stopped();
    std::vector<Solid> parts(pieces.size());
    parallel::for_ranges(pieces.size(), 256, [&](std::size_t, std::size_t from, std::size_t to) {
      WorkGauge share = gauge.share();
      // Balls and struts the core builds never pass through themselves, nor do the exact unions
      // of such solids: the library's check near each cut would cost many times the join itself.
      for (std::size_t i = from; i < to && !share.step(); ++i) {
        parts[i] = Solid::from_triangles(pieces[i], SelfIntersection::clean);
      }
    });
    if (work_stopped("the lattice", stop)) return stopped();
    if (parts.empty()) {
      result.reason.set("mesh.lattice.struts_lengthless", "Every strut has no length");
      return result;
    }
    const Solid lattice = solid_union(std::move(parts), stop);
    if (lattice.status() == SolidStatus::stopped || work_stopped("the lattice", stop)) return stopped();
    if (lattice.status() != SolidStatus::ok) {
      solid_error_reason(result.reason, lattice.status());
      return result;
    }
    if (lattice.empty()) {
      result.reason.set("mesh.lattice.no_volume", "The struts enclose no volume");
      return result;
    }
    result.triangles = lattice.to_triangles();
    clean_triangles(result.triangles);
    if (check_welded(result.triangles) != SolidStatus::ok) {
      result.triangles = {};
      solid_error_reason(result.reason, SolidStatus::boolean_failed);
      return result;
    }
    result.volume = lattice_detail::enclosed_volume(result.triangles);
    result.piece_count = lattice.decompose().size();
    result.ok = true;
  } catch (const std::exception& failure) {
    result = LatticeResult{};
    library_failure_reason(result.reason, failure);
  }
  return result;
}

}  // namespace kelvo::mesh
