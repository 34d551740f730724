/*
 * Measures a drawing dimension in the plane of its view and prepares the label that states it.
 * Dimensions on a circle take their number from the true radius of the resolved edge; the rest
 * project their corners to view coordinates and compare them there. The label is filled in two
 * steps: dimension_label_of copies what the dimension itself stores, and measure_dimension adds
 * the value and points, or marks the label dangling and leaves both untouched.
 */
#include "drawing/dimension_rows.hpp"

#include <cmath>
#include <numbers>

#include "drawing/dimension_kinds.hpp"
#include "drawing/view_snaps.hpp"
#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {

void measure_dimension(const doc::DrawingDimension& dimension, const ViewBasis& basis, ReferenceResolver& resolver,
                       DimensionLabel& label) {
  // The count test also guards the indexing further down, which reads at[0] and at[1], and at[2]
  // for an angle.
  if (dimension.entities.size() != dimension_entity_count(dimension.kind) || !dimension.unresolved.empty()) {
    label.dangling = true;
    return;
  }
  if (is_radial_dimension(dimension.kind)) {
    const CircularEdge circle = resolver.circular_edge(dimension.entities.front());
    if (!circle.found) {
      label.dangling = true;
      return;
    }
    const CircularDimensionPoints measured = circular_dimension_points(dimension, basis, circle);
    label.value = measured.value;
    label.points = {measured.points[0], measured.points[1]};
    constexpr double kOnEdge = 1e-6;
    const ViewCircle seen = project_circle_to_view(basis, circle);
    // The flag is raised for a diameter alone, and the label keeps its value and points when it is
    // set.
    label.edge_on = dimension.kind == doc::DimensionKind::diameter && seen.direction_known && seen.ratio < kOnEdge;
    return;
  }
  std::vector<Vec2> at;
  for (const std::string& id : dimension.entities) {
    const std::optional<Vec3> corner = resolver.corner(id);
    if (!corner) {
      label.dangling = true;
      return;
    }
    const ViewPoint p = project_to_view(basis, corner->x, corner->y, corner->z);
    at.push_back({p.u, p.v});
  }
  const Vec2 a = at[0], b = at[1];
  using K = doc::DimensionKind;
  // Ordinates are signed from the first corner, the other lengths are not: from a.x = 10 to b.x =
  // 4, ordinate_x gives -6 and horizontal gives 6.
  switch (dimension.kind) {
    case K::angular:
      // A side along the line of sight has no direction here: no number, yet nothing is gone.
      label.value = angle_at_apex(a, b, at[2]);
      break;
    case K::ordinate_x: label.value = b.x - a.x; break;
    case K::ordinate_y: label.value = b.y - a.y; break;
    case K::horizontal: label.value = std::abs(b.x - a.x); break;
    case K::vertical: label.value = std::abs(b.y - a.y); break;
    default: label.value = std::hypot(b.x - a.x, b.y - a.y); break;
  }
  label.points = std::move(at);
}

ViewCircle project_circle_to_view(const ViewBasis& basis, const CircularEdge& circle) {
  const ProjectedCircle drawn = project_circle(basis, circle.centre, circle.axis);
  ViewCircle out;
  out.u = drawn.centre.u;
  out.v = drawn.centre.v;
  out.depth = drawn.centre.depth;
  out.direction_u = drawn.major_x;
  out.direction_v = drawn.major_y;
  out.direction_known = drawn.major_known;
  out.ratio = drawn.ratio;
  return out;
}

CircularDimensionPoints circular_dimension_points(const doc::DrawingDimension& dimension, const ViewBasis& basis,
                                                  const CircularEdge& circle) {
  const ViewCircle seen = project_circle_to_view(basis, circle);
  const Vec2 centre{seen.u, seen.v};
  const double r = circle.radius;
  // Without a projected direction the points lie towards the dimension's own position, or along +u
  // when that sits on the centre. For centre (10, 10), radius 10 and position (13, 14), d is (0.6,
  // 0.8) and out is (16, 18); a diameter starts at (4, 2) and reads 20.
  Vec2 d{1.0, 0.0};
  if (seen.direction_known) {
    d = {seen.direction_u, seen.direction_v};
  } else {
    const double dx = dimension.x - centre.x, dy = dimension.y - centre.y;
    const double length = std::hypot(dx, dy);
    if (length > 1e-9) d = {dx / length, dy / length};
  }
  const Vec2 out{centre.x + r * d.x, centre.y + r * d.y};
  if (dimension.kind == doc::DimensionKind::diameter) {
    return {2.0 * r, {Vec2{centre.x - r * d.x, centre.y - r * d.y}, out}};
  }
  return {r, {centre, out}};
}

std::optional<double> angle_at_apex(Vec2 apex, Vec2 first, Vec2 second) {
  const Vec2 a{first.x - apex.x, first.y - apex.y};
  const Vec2 b{second.x - apex.x, second.y - apex.y};
  // Written as negated comparisons so that a NaN length is refused along with a side too short to
  // have a direction.
  if (!(std::hypot(a.x, a.y) > 1e-9) || !(std::hypot(b.x, b.y) > 1e-9)) return std::nullopt;
  // The absolute cross product keeps the angle within 0 to 180 whichever side comes first: sides
  // (1, 0) and (-1, 1) give atan2(1, -1), which is 135 degrees.
  return std::atan2(std::abs(a.x * b.y - a.y * b.x), a.x * b.x + a.y * b.y) * 180.0 / std::numbers::pi;
}

DimensionLabel dimension_label_of(const doc::DrawingDimension& dimension, const std::string& units) {
  DimensionLabel label;
  label.kind = std::string(dimension_kind_name(dimension.kind));
  label.tolerance_type = std::string(tolerance_kind_name(dimension.tolerance.kind));
  label.upper = dimension.tolerance.upper;
  label.lower = dimension.tolerance.lower;
  label.designation = dimension.tolerance.designation;
  label.precision = dimension.precision;
  label.units = units;
  label.dual_units = dimension.dualUnits;
  return label;
}

}  // namespace kelvo::drawing
