/*
 * Carries a sketch curve from one plane frame into another by lifting it into space and dropping
 * whatever lies off the target plane. project_onto rejects non-finite input, asks curve_geometry
 * for a plain record, hands that to the routine for its kind and checks the image for overflow.
 * The kind can change on the way: a tilted circle becomes an ellipse and a tilted arc a rational
 * spline. Lines and conics are tested for collapse before anything is written, so a collapsed one
 * leaves the piece blank.
 */
#include "sketch/projection.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kelvo/conjugate_radii.hpp"
#include "curve_tool_math.hpp"
#include "sketch/region_geometry.hpp"
#include "signed_zero.hpp"

namespace kelvo::sketch {
namespace {

// Below this an image is a point (a line) or flat (a conic).
constexpr double kCollapsedImage = 1e-6;
// An image whose semi-axes differ by less than this times the larger of 1 and the major one is
// still round.
constexpr double kImageRoundness = 1e-7;

bool finite_image_vector(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite_image_frame(const PlaneFrame& f) {
  return finite_image_vector(f.origin) && finite_image_vector(f.x_axis) && finite_image_vector(f.y_axis);
}
bool all_image_finite(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}
bool finite_image_point(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

ProjectionStatus project_line(const CurveGeometry& line, const PlaneFrame& source, const PlaneFrame& target,
                              ProjectedGeometry& piece) {
  const Vec2 a = map_plane_point(line.start, source, target);
  const Vec2 b = map_plane_point(line.end, source, target);
  // A NaN length makes this comparison false and goes on; the finite check at the end of
  // project_onto is what stops it.
  if (std::hypot(b.x - a.x, b.y - a.y) < kCollapsedImage) return ProjectionStatus::collapsed;
  piece.geometry.kind = CurveGeometryKind::line;
  piece.geometry.start = a;
  piece.geometry.end = b;
  return ProjectionStatus::projected;
}

ProjectionStatus project_spline(const CurveGeometry& spline, const PlaneFrame& source, const PlaneFrame& target,
                                ProjectedGeometry& piece) {
  CurveGeometry& image = piece.geometry;
  // Degree, knots, multiplicities and weights stay as copied, since the frame mapping is affine
  // and an affine map of a rational spline only moves its poles.
  image = spline;
  for (std::size_t i = 0; i + 1 < image.poles.size(); i += 2) {
    const Vec2 pole = map_plane_point({spline.poles[i], spline.poles[i + 1]}, source, target);
    image.poles[i] = pole.x;
    image.poles[i + 1] = pole.y;
  }
  return ProjectionStatus::projected;
}

}  // namespace

Vec2 map_plane_point(Vec2 point, const PlaneFrame& from, const PlaneFrame& to) {
  // The point is taken relative to the target origin, then measured along the target axes, which
  // must be perpendicular unit vectors for the result to be coordinates. With matching axes,
  // source origin (0, 0, 5) and target origin (1, 0, 0), point (2, 3) becomes (1, 3, 5) and
  // returns as (1, 3).
  const Vec3 p{from.origin.x + point.x * from.x_axis.x + point.y * from.y_axis.x - to.origin.x,
               from.origin.y + point.x * from.x_axis.y + point.y * from.y_axis.y - to.origin.y,
               from.origin.z + point.x * from.x_axis.z + point.y * from.y_axis.z - to.origin.z};
  return {positive_zero(dot3(p, to.x_axis)), positive_zero(dot3(p, to.y_axis))};
}

// Leaves both origins out, so radii and directions turn and shorten but are not shifted.
Vec2 map_plane_vector(Vec2 vector, const PlaneFrame& from, const PlaneFrame& to) {
  const Vec3 v{vector.x * from.x_axis.x + vector.y * from.y_axis.x, vector.x * from.x_axis.y + vector.y * from.y_axis.y,
               vector.x * from.x_axis.z + vector.y * from.y_axis.z};
  return {positive_zero(dot3(v, to.x_axis)), positive_zero(dot3(v, to.y_axis))};
}

// Serves circles and ellipses alike: u and v are conjugate radii, which stay conjugate under the
// mapping even when they stop being perpendicular. A circle of radius 10 tilted by 60 degrees
// gives radii 10 and 5 and is stored as an ellipse.
ProjectionStatus project_circle(const CurveGeometry& conic, Vec2 u, Vec2 v, const PlaneFrame& source,
                                const PlaneFrame& target, ProjectedGeometry& piece) {
  const Vec2 center = map_plane_point(conic.center, source, target);
  const EllipseAxes axes =
      ellipse_from_conjugate_radii(map_plane_vector(u, source, target), map_plane_vector(v, source, target));
  if (axes.minor < kCollapsedImage) return ProjectionStatus::collapsed;
  CurveGeometry& image = piece.geometry;
  image.center = center;
  image.radius = axes.major;
  // The tolerance is absolute up to a major axis of 1 and relative beyond it: 1e-7 for 0.5, 1e-4
  // for 1000. A tilted ellipse whose axes come out equal also becomes a circle here.
  if (std::max(axes.major, 1.0) * kImageRoundness >= std::abs(axes.major - axes.minor)) {
    image.kind = CurveGeometryKind::circle;
    return ProjectionStatus::projected;
  }
  image.kind = CurveGeometryKind::ellipse;
  image.minor_radius = axes.minor;
  image.rotation = axes.rotation;
  return ProjectionStatus::projected;
}

ProjectionStatus project_arc(const CurveGeometry& arc, const PlaneFrame& source, const PlaneFrame& target,
                             ProjectedGeometry& piece) {
  const double r = arc.radius;
  const Vec2 u = map_plane_vector({r, 0.0}, source, target);
  const Vec2 v = map_plane_vector({0.0, r}, source, target);
  const EllipseAxes axes = ellipse_from_conjugate_radii(u, v);
  if (axes.minor < kCollapsedImage) return ProjectionStatus::collapsed;
  CurveGeometry& image = piece.geometry;
  if (std::max(axes.major, 1.0) * kImageRoundness < std::abs(axes.major - axes.minor)) {
    // Seen obliquely the arc is a piece of an ellipse, which a sketch has no curve for; its
    // rational form maps exactly, pole by pole.
    RationalArc exact = arc_to_rational_bspline(arc.center, r, arc.start_angle, arc.end_angle);
    image.kind = CurveGeometryKind::spline;
    image.degree = 2;
    image.periodic = false;
    for (const Vec2& pole : exact.poles) {
      const Vec2 mapped = map_plane_point(pole, source, target);
      image.poles.push_back(mapped.x);
      image.poles.push_back(mapped.y);
    }
    image.weights = std::move(exact.weights);
    image.knots = std::move(exact.knots);
    image.multiplicities = std::move(exact.multiplicities);
    return ProjectionStatus::projected;
  }
  const Vec2 center = map_plane_point(arc.center, source, target);
  const auto angle_of = [&](double a) {
    const Vec2 p = map_plane_point({arc.center.x + r * std::cos(a), arc.center.y + r * std::sin(a)}, source, target);
    return std::atan2(p.y - center.y, p.x - center.x);
  };
  const double first = angle_of(arc.start_angle);
  const double second = angle_of(arc.end_angle);
  // Seen from behind the arc runs clockwise: its ends swap so that it runs counter-clockwise.
  const bool facing = u.x * v.y - v.x * u.y > 0.0;
  image.kind = CurveGeometryKind::arc;
  image.center = center;
  image.radius = axes.major;
  // For a quarter arc from 0 to 90 degrees seen from behind, the ends map to 180 and 90; swapped,
  // they read 90 to 180.
  image.start_angle = tools::angle_from_zero(facing ? first : second);
  image.end_angle = tools::angle_from_zero(facing ? second : first);
  // When false, start_angle belongs to the source arc's end.
  image.forward = facing;
  return ProjectionStatus::projected;
}

// Traces the arc exactly with a quadratic rational spline of one to four spans; non-finite input
// gives empty arrays. A half turn makes 2 spans, 5 poles and multiplicities 3, 2, 3, whose sum 8
// equals poles plus degree plus one.
RationalArc arc_to_rational_bspline(Vec2 center, double radius, double start_angle, double end_angle) {
  RationalArc out;
  if (!finite_image_point(center) || !std::isfinite(radius) || !std::isfinite(start_angle) || !std::isfinite(end_angle)) {
    return out;
  }
  double sweep = end_angle - start_angle;
  // An end at or before the start is brought round into one turn: 270 to 90 degrees is -180, which
  // becomes 180, and equal angles become a full circle.
  if (!(sweep > 0.0)) {
    sweep = std::fmod(sweep, tools::kFullTurn);
    if (!(sweep > 0.0)) sweep += tools::kFullTurn;
  }
  sweep = std::min(sweep, tools::kFullTurn);
  // Spans stay within a quarter turn because the tangent below grows without limit as a span nears
  // a half turn. The 1e-12 stops rounding just over a whole quarter from adding a span, and the
  // minimum of 1 keeps the division valid for a tiny sweep.
  const auto spans = static_cast<std::size_t>(std::max(1.0, std::ceil(sweep / (std::numbers::pi / 2.0) - 1e-12)));
  const double step = sweep / static_cast<double>(spans);
  const double middle_weight = std::cos(step / 2.0);
  const double reach = radius * std::tan(step / 2.0);
  const auto on_circle = [&](double a) {
    return Vec2{positive_zero(center.x + radius * std::cos(a)), positive_zero(center.y + radius * std::sin(a))};
  };
  out.poles.push_back(on_circle(start_angle));
  out.weights.push_back(1.0);
  for (std::size_t k = 0; k < spans; ++k) {
    const double theta = start_angle + static_cast<double>(k) * step;
    const Vec2 from = on_circle(theta);
    // The middle pole is where the tangents at the span's ends meet. For radius 2 about the origin
    // and the first quarter, reach is 2 and the pole is (2, 2), between (2, 0) and (0, 2).
    out.poles.push_back(
        {positive_zero(from.x - reach * std::sin(theta)), positive_zero(from.y + reach * std::cos(theta))});
    out.weights.push_back(middle_weight);
    out.poles.push_back(on_circle(theta + step));
    out.weights.push_back(1.0);
  }
  for (std::size_t i = 0; i <= spans; ++i) {
    out.knots.push_back(static_cast<double>(i) / static_cast<double>(spans));
    // Three at the ends clamps the curve to its first and last poles; two inside makes it pass
    // through each joint.
    out.multiplicities.push_back(i == 0 || i == spans ? 3 : 2);
  }
  return out;
}

ProjectionStatus SketchCurve::project_onto(const PlaneFrame& source, const PlaneFrame& target,
                                           ProjectedGeometry& piece) const {
  piece = ProjectedGeometry{};
  // Nothing that is not a number goes further: the image would carry it into the target sketch.
  if (!finite_image_frame(source) || !finite_image_frame(target) || !all_image_finite(params)) {
    return ProjectionStatus::undescribable;
  }
  if (kind == CurveKind::point) {
    if (params.size() < 2) return ProjectionStatus::undescribable;
    piece.is_point = true;
    piece.point = map_plane_point(PointView{params}.at(), source, target);
    return finite_image_point(piece.point) ? ProjectionStatus::projected : ProjectionStatus::undescribable;
  }
  CurveGeometry record;
  if (!curve_geometry(*this, true, record)) return ProjectionStatus::undescribable;
  ProjectionStatus status = ProjectionStatus::undescribable;
  switch (record.kind) {
    case CurveGeometryKind::line: status = project_line(record, source, target, piece); break;
    case CurveGeometryKind::circle:
      status = project_circle(record, {record.radius, 0.0}, {0.0, record.radius}, source, target, piece);
      break;
    case CurveGeometryKind::arc: status = project_arc(record, source, target, piece); break;
    case CurveGeometryKind::ellipse: {
      const double c = std::cos(record.rotation), s = std::sin(record.rotation);
      status = project_circle(record, {record.radius * c, record.radius * s},
                              {-record.minor_radius * s, record.minor_radius * c}, source, target, piece);
      break;
    }
    case CurveGeometryKind::spline: status = project_spline(record, source, target, piece); break;
  }
  // Finite input can still overflow in the products, so the image is tested again and wiped if it
  // did.
  if (status == ProjectionStatus::projected && !curve_geometry_finite(piece.geometry)) {
    piece = ProjectedGeometry{};
    return ProjectionStatus::undescribable;
  }
  return status;
}

}  // namespace kelvo::sketch
