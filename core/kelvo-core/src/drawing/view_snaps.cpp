/*
 * Measures the vertices and edges of bodies, and projects circles into a view's plane. A body that
 * cannot be measured, or an edge that fails, still keeps its place in the result, so indexes stay
 * in step with the input.
 */
#include "drawing/view_snaps.hpp"

#include <algorithm>
#include <cmath>

namespace kelvo::drawing {
namespace {

ViewPoint land(const ViewBasis& basis, const Vec3& p) { return project_to_view(basis, p.x, p.y, p.z); }

}  // namespace

std::vector<BodyMeasures> measure_view_bodies(const std::vector<const doc::Body*>& bodies) {
  std::vector<BodyMeasures> measured;
  measured.reserve(bodies.size());
  for (const doc::Body* body : bodies) {
    BodyMeasures& entry = measured.emplace_back();
    entry.body = body;
    const kernel::Solid* solid = body ? body->find_brep_solid() : nullptr;
    // The entry is already in the list, so a null body or one without an exact solid leaves an
    // empty entry rather than a gap.
    if (!solid || !solid->shape) continue;
    const kernel::Shape& shape = solid->shape;
    kernel::KernelError vertex_error;
    entry.vertices = kernel::kept_vertices(shape, vertex_error);
    if (vertex_error.reports_failure()) entry.vertices.clear();
    const std::vector<std::optional<kernel::EdgeMeasure>>& measures = kernel::edge_measures(shape);
    const std::size_t edge_count = measures.size();
    entry.edges.resize(edge_count);
    entry.edge_measured.assign(edge_count, false);
    entry.line_ends.resize(edge_count);
    for (std::uint64_t n = 0; n < edge_count; ++n) {
      if (measures[n]) entry.edges[n] = *measures[n];
      entry.edge_measured[n] = measures[n].has_value();
      // Ends are looked up for measured straight edges alone; the other edges keep an empty slot
      // in line_ends.
      if (!entry.edge_measured[n] || entry.edges[n].curve != "line") continue;
      kernel::KernelError ends_error;
      const kernel::EdgeEnds ends = kernel::edge_end_vertices(shape, n, ends_error);
      if (!ends_error.reports_failure()) entry.line_ends[n] = ends;
    }
  }
  return measured;
}

ProjectedCircle project_circle(const ViewBasis& basis, Vec3 centre, Vec3 axis) {
  ProjectedCircle drawn;
  drawn.centre = land(basis, centre);
  const double length = std::sqrt(dot3(axis, axis));
  // Negated so that a NaN length is turned away along with a near-zero one.
  if (!(length > 1e-9)) return drawn;
  const Vec3 k = scale3(axis, 1.0 / length);
  // The direction at right angles to both the circle's axis and the line of sight lies in the page
  // and in the circle, so it is drawn at full length. Seen square on, the product vanishes and no
  // major direction is set.
  const Vec3 widest = cross3(k, basis.normal);
  const double width = std::sqrt(dot3(widest, widest));
  if (!(width > 1e-9)) return drawn;
  const Vec3 w = scale3(widest, 1.0 / width);
  drawn.major_x = dot3(w, basis.right);
  drawn.major_y = dot3(w, basis.up);
  drawn.major_known = true;
  // An axis 60 degrees off the normal gives 0.5, and an edge-on circle 0. The cap absorbs rounding
  // just above 1.
  drawn.ratio = std::min(std::abs(dot3(k, basis.normal)), 1.0);
  return drawn;
}

}  // namespace kelvo::drawing
