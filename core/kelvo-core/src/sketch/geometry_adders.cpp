/*
 * Turns edge records into sketch curves, either as a free-standing SketchCurve or as geometry
 * added to a Sketch with a link to its source. Lines, circles, arcs and ellipses take the same
 * conversion on both routes. Splines do not: the free-standing route fills gaps in the record,
 * while the adding route refuses a record with gaps. The link is set last, since it needs the
 * number the sketch returns for the added geometry.
 */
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

constexpr double kEdgeFullTurn = 2.0 * 3.14159265358979323846;

SketchCurve edge_spline_curve(const CurveGeometry& g) {
  const std::size_t n = g.poles.size() / 2;
  std::vector<Vec2> poles(n);
  std::vector<double> weights(n, 1.0);
  for (std::size_t i = 0; i < n; ++i) {
    poles[i] = {g.poles[2 * i], g.poles[2 * i + 1]};
    // Poles beyond the end of the weight list keep weight 1, so a record without weights is read
    // as non-rational.
    if (i < g.weights.size()) weights[i] = g.weights[i];
  }
  SplineData data;
  // The degree is unsigned, and the cap keeps the cast from turning negative: 4294967295 becomes
  // 2147483647, not -1.
  data.degree = static_cast<std::int32_t>(std::min<std::uint32_t>(g.degree, 0x7fffffff));
  data.periodic = g.periodic;
  data.multiplicities = g.multiplicities;
  std::vector<double> params = spline_parameters(poles, weights, g.knots, data);
  // Without two poles there is no curve to have ends: the flatteners read (0, 0) as unusable.
  if (n < 2) std::fill(params.end() - 4, params.end(), 0.0);
  return SketchCurve{0, CurveKind::spline, false, false, {}, std::move(params), std::move(data)};
}

// Every spline a sketch holds passes the spline rules, whoever made it: a record from the kernel
// may be unclamped or periodic by another convention, which the sketch's evaluation would read as
// no curve at all.
std::optional<std::uint64_t> add_spline_geometry(Sketch& sketch, const CurveGeometry& g) {
  // The weights set the pole count, so each pole must bring its own: 4 weights need exactly 8
  // coordinates.
  const std::size_t poles = g.weights.size();
  if (poles < 2 || g.poles.size() != 2 * poles || g.knots.empty() || g.multiplicities.size() != g.knots.size()) {
    return std::nullopt;
  }
  // Tested before the conversion to unsigned below, where -1 would become 4294967295.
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
    case CurveGeometryKind::line:
    case CurveGeometryKind::circle:
    case CurveGeometryKind::arc:
    case CurveGeometryKind::ellipse: {
      SketchCurve curve = sketch_curve_from_edge(g);
      return sketch.add_curve(curve.kind, std::move(curve.params), false, std::nullopt);
    }
    case CurveGeometryKind::spline: return add_spline_geometry(sketch, g);
  }
  // Reached only by a kind outside the enumerators, which adds nothing.
  return std::nullopt;
}

}  // namespace

SketchCurve sketch_curve_from_edge(const CurveGeometry& g) {
  SketchCurve curve;
  switch (g.kind) {
    case CurveGeometryKind::line:
      curve.kind = CurveKind::line;
      curve.params = {g.start.x, g.start.y, g.end.x, g.end.y};
      break;
    case CurveGeometryKind::circle:
      curve.kind = CurveKind::circle;
      curve.params = {g.center.x, g.center.y, g.radius};
      break;
    case CurveGeometryKind::arc: {
      // A sweep of zero or of whole turns leaves remainder 0 and becomes exactly one turn from the
      // start: 0 to 4 pi is stored as 0 to 2 pi. Any other sweep keeps its given end angle.
      const double sweep = std::fmod(g.end_angle - g.start_angle, kEdgeFullTurn);
      const double end = sweep == 0.0 ? g.start_angle + kEdgeFullTurn : g.end_angle;
      const double cx = g.center.x, cy = g.center.y, r = g.radius;
      curve.kind = CurveKind::arc;
      // The order is that of ArcView. Both end points are computed from the stored angles, so the
      // two agree.
      curve.params = {cx, cy, r, g.start_angle, end, cx + r * std::cos(g.start_angle), cy + r * std::sin(g.start_angle),
                      cx + r * std::cos(end), cy + r * std::sin(end)};
      break;
    }
    case CurveGeometryKind::ellipse: {
      // A minor radius above the major one is capped: with major 3 and minor 5, the uncapped pair
      // would give a circle of radius 5 instead of 3.
      const std::array<double, 5> p =
          ellipse_params_from_axes(g.center, g.radius, std::min(g.minor_radius, g.radius), g.rotation);
      curve.kind = CurveKind::ellipse;
      curve.params.assign(p.begin(), p.end());
      break;
    }
    case CurveGeometryKind::spline: return edge_spline_curve(g);
    // An unknown kind leaves the record as default-constructed.
    default: break;
  }
  return curve;
}

std::optional<std::uint64_t> add_curve_geometry(Sketch& sketch, const CurveGeometry& geometry, const std::string& link) {
  // Checked before the sketch is touched, so a refused record adds no curve and sets no link.
  if (!curve_geometry_finite(geometry)) return std::nullopt;
  const std::optional<std::uint64_t> added = add_record(sketch, geometry);
  if (added) sketch.set_projected_from(*added, link);
  return added;
}

std::optional<std::uint64_t> add_projected_geometry(Sketch& sketch, const ProjectedGeometry& piece,
                                                    const std::string& link) {
  if (!piece.is_point) return add_curve_geometry(sketch, piece.geometry, link);
  // A point does not pass through add_curve_geometry, so its coordinates get their own finite
  // check here.
  if (!std::isfinite(piece.point.x) || !std::isfinite(piece.point.y)) return std::nullopt;
  const std::uint64_t added = sketch.add_point(piece.point.x, piece.point.y, false);
  sketch.set_projected_from(added, link);
  return added;
}

}  // namespace kelvo::sketch
