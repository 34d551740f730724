#include "sketch/geometry_adders.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "sketch/curve_evaluation.hpp"
#include "sketch/region_geometry.hpp"
#include "spline_rules.hpp"

namespace kelvo::sketch {
namespace {

// Every spline a sketch holds passes the spline rules, whoever made it: a record from the kernel
// may be unclamped or periodic by another convention, which the sketch's evaluation would read as
// no curve at all.
std::optional<std::uint64_t> add_spline_geometry(Sketch& sketch, const CurveGeometry& g) {
  const std::size_t poles = g.weights.size();
  if (poles < 2 || g.poles.size() != 2 * poles || g.knots.empty() || g.multiplicities.size() != g.knots.size()) {
    return std::nullopt;
  }
  if (std::any_of(g.multiplicities.begin(), g.multiplicities.end(), [](std::int32_t m) { return m < 0; })) {
    return std::nullopt;
  }
  const std::vector<std::uint32_t> multiplicities(g.multiplicities.begin(), g.multiplicities.end());
  if (!check_spline(poles, g.weights, g.knots, multiplicities, g.degree, g.periodic).code.empty()) return std::nullopt;
  std::vector<Vec2> points(poles);
  for (std::size_t i = 0; i < poles; ++i) points[i] = {g.poles[2 * i], g.poles[2 * i + 1]};
  return sketch.add_spline(points, g.weights, g.knots, g.multiplicities, static_cast<std::int32_t>(g.degree),
                           g.periodic, false, {}, {}, {});
}

std::optional<std::uint64_t> add_record(Sketch& sketch, const CurveGeometry& g) {
  switch (g.kind) {
    case CurveGeometryKind::line: return sketch.add_line(g.start.x, g.start.y, g.end.x, g.end.y, false);
    case CurveGeometryKind::circle: return sketch.add_circle(g.center.x, g.center.y, g.radius, false);
    case CurveGeometryKind::arc:
      return sketch.add_arc(g.center.x, g.center.y, g.radius, g.start_angle, g.end_angle, false);
    case CurveGeometryKind::ellipse: {
      const std::array<double, 5> p = ellipse_params_from_axes(g.center, g.radius, g.minor_radius, g.rotation);
      return sketch.add_ellipse(p[0], p[1], p[2], p[3], p[4], false);
    }
    case CurveGeometryKind::spline: return add_spline_geometry(sketch, g);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> add_curve_geometry(Sketch& sketch, const CurveGeometry& geometry, const std::string& link) {
  if (!curve_geometry_finite(geometry)) return std::nullopt;
  const std::optional<std::uint64_t> added = add_record(sketch, geometry);
  if (added) sketch.set_projected_from(*added, link);
  return added;
}

std::optional<std::uint64_t> add_projected_geometry(Sketch& sketch, const ProjectedGeometry& piece,
                                                    const std::string& link) {
  if (!piece.is_point) return add_curve_geometry(sketch, piece.geometry, link);
  if (!std::isfinite(piece.point.x) || !std::isfinite(piece.point.y)) return std::nullopt;
  const std::uint64_t added = sketch.add_point(piece.point.x, piece.point.y, false);
  sketch.set_projected_from(added, link);
  return added;
}

}  // namespace kelvo::sketch
