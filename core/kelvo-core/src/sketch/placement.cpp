/*
 * Moves, turns or scales sketch curves by rewriting their parameters, then adjusts the constraints
 * that the motion would contradict. Each placement is one record of kind, x, y, angle and factor,
 * and the small place_ functions apply it to a point, length, direction or curvature.
 * curve_transform combines them per curve kind and stores its result only once it is complete, so
 * a refused curve keeps its geometry. Sketch::move_curve has to run before
 * Sketch::rewrite_moved_constraints with the same placement, because the rewriting reads line
 * directions and locked coordinates off the curves as they then stand.
 */
#include "sketch/placement.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "sketch/curve_evaluation.hpp"
#include "curve_tool_math.hpp"
#include "sketch/sketch_error.hpp"
#include "sketch/spline.hpp"

namespace kelvo::sketch {
namespace {

// A turn within this many quarter turns of a whole number of them keeps horizontal and vertical
// constraints as they are (or swapped): the rounding of degrees to radians must not turn them
// into angles.
constexpr double kQuarterTurnSlack = 1e-9;

// All four numbers are tested whatever the kind, so a translation with a NaN angle is refused too.
// A scale factor has to be above zero: zero would collapse the curve and a negative one would give
// negative radii.
bool placement_is_usable(const Placement2d& placement) {
  if (!std::isfinite(placement.x) || !std::isfinite(placement.y) || !std::isfinite(placement.angle) ||
      !std::isfinite(placement.factor)) {
    return false;
  }
  switch (placement.kind) {
    case PlacementKind::translate:
    case PlacementKind::rotate: return true;
    case PlacementKind::scale: return placement.factor > 0.0;
  }
  return false;
}

// The parameters hold n poles as x, y pairs, then n weights, then k knots: with n = 4 the weights
// start at index 8 and the knots at 12. Translation, rotation and uniform scaling act on the poles
// alone, so weights and knots are carried over unchanged. The fit data is changed in place, which
// is why the caller hands in a copy.
std::vector<double> placed_spline_params(const SketchCurve& curve, const Placement2d& placement, SplineData& data) {
  const std::size_t n = spline_pole_count(curve);
  const std::size_t k = spline_knot_count(curve);
  if (n == 0) return {};
  std::vector<Vec2> poles;
  poles.reserve(n);
  for (std::size_t i = 0; i < n; ++i) poles.push_back(place_point(placement, curve_param_point(curve, i)));
  const std::vector<double> weights(curve.params.begin() + static_cast<std::ptrdiff_t>(2 * n),
                                    curve.params.begin() + static_cast<std::ptrdiff_t>(3 * n));
  const std::vector<double> knots(curve.params.begin() + static_cast<std::ptrdiff_t>(3 * n),
                                  curve.params.begin() + static_cast<std::ptrdiff_t>(3 * n + k));
  // Fit points are a flat list of x, y pairs; the bound i + 1 keeps a trailing unpaired number
  // from being read as a point.
  for (std::size_t i = 0; i + 1 < data.fit_points.size(); i += 2) {
    const Vec2 fit = place_point(placement, {data.fit_points[i], data.fit_points[i + 1]});
    data.fit_points[i] = fit.x;
    data.fit_points[i + 1] = fit.y;
  }
  for (FitTangent& handle : data.fit_tangents) {
    handle.tangent = place_direction(placement, handle.tangent);
    if (handle.curvature) handle.curvature = place_curvature(placement, *handle.curvature);
  }
  return spline_parameters(poles, weights, knots, data);
}

// The bearing of a line turned off a horizontal (or vertical) by a turn that is no whole number of
// quarter turns: the angle constraint that says what the old one said.
std::optional<double> bearing_after_turn(const Sketch& sketch, const SketchConstraint& constraint, double turn) {
  if (constraint.curves.empty()) return std::nullopt;
  const SketchCurve* line = sketch.find_curve(constraint.curves.front());
  if (!line || line->kind != CurveKind::line || !tools::has_layout(*line)) return std::nullopt;
  double a = turn;
  if (constraint.kind == ConstraintKind::vertical) a += std::numbers::pi / 2.0;
  const Vec2 from = tools::line_start(*line), to = tools::line_end(*line);
  // A horizontal says nothing about which way the line runs, but a bearing does. A negative dot
  // product means the candidate points from end to start, so half a turn is added. A line drawn
  // from (4, 0) to (0, 0) and turned by 30 degrees now runs towards 210: the product is -4 and the
  // bearing becomes 210.
  if (std::cos(a) * (to.x - from.x) + std::sin(a) * (to.y - from.y) < 0.0) a += std::numbers::pi;
  return a;
}

// True only if every curve and point the constraint names was moved; one that also touches unmoved
// geometry is left as it is. The binary search needs the list in ascending order.
bool rests_on_moved(const SketchConstraint& constraint, const std::vector<std::uint64_t>& sorted_moved) {
  const auto moved = [&](std::uint64_t curve) {
    return std::binary_search(sorted_moved.begin(), sorted_moved.end(), curve);
  };
  return std::all_of(constraint.curves.begin(), constraint.curves.end(), moved) &&
         std::all_of(constraint.points.begin(), constraint.points.end(),
                     [&](const PointRef& point) { return moved(point.curve); });
}

// The kind and value the constraint must have for the moved geometry to still satisfy it.
std::pair<ConstraintKind, double> rewritten_form(const Sketch& sketch, const SketchConstraint& constraint,
                                                 const Placement2d& placement) {
  const std::pair<ConstraintKind, double> same{constraint.kind, constraint.value};
  switch (constraint.kind) {
    case ConstraintKind::horizontal:
    case ConstraintKind::vertical: {
      // Shifting and uniform scaling keep a horizontal or vertical line as it is, so only a
      // rotation goes further.
      if (placement.kind != PlacementKind::rotate) return same;
      const double quarters = placement.angle / (std::numbers::pi / 2.0);
      const double whole = std::nearbyint(quarters);
      if (std::fabs(quarters - whole) < kQuarterTurnSlack) {
        // An odd number of quarter turns swaps the two kinds, an even number keeps them: 90
        // degrees gives 1 and swaps, 180 gives 2 and does not. fmod keeps the sign of its first
        // argument, so without fabs a turn of -90 degrees would give -1 and miss the test.
        if (std::fmod(std::fabs(whole), 2.0) != 1.0) return same;
        return {constraint.kind == ConstraintKind::horizontal ? ConstraintKind::vertical : ConstraintKind::horizontal,
                constraint.value};
      }
      const std::optional<double> bearing = bearing_after_turn(sketch, constraint, placement.angle);
      if (!bearing) return same;
      return {ConstraintKind::angle, tools::angle_into_half_turns(*bearing)};
    }
    case ConstraintKind::angle:
      // With a single curve the angle is measured against a fixed direction, so the turn is added
      // to it. An angle between two moved curves survives, since both turn together.
      if (placement.kind != PlacementKind::rotate || constraint.curves.size() != 1 || !constraint.points.empty()) {
        return same;
      }
      return {ConstraintKind::angle, tools::angle_into_half_turns(constraint.value + placement.angle)};
    case ConstraintKind::distance:
    case ConstraintKind::radius:
    case ConstraintKind::diameter:
    case ConstraintKind::minor_radius:
    case ConstraintKind::offset:
      if (placement.kind != PlacementKind::scale) return same;
      return {constraint.kind, place_length(placement, constraint.value)};
    case ConstraintKind::lock_x:
    case ConstraintKind::lock_y: {
      if (constraint.points.empty()) return same;
      const SketchCurve* curve = sketch.find_curve(constraint.points.front().curve);
      if (!curve) return same;
      // The new value is read off the moved point rather than worked out from the old one, because
      // after a rotation the new x depends on the old y as well.
      const Vec2 point = curve_end_point(*curve, constraint.points.front().which);
      return {constraint.kind, constraint.kind == ConstraintKind::lock_x ? point.x : point.y};
    }
    default: return same;
  }
}

}  // namespace

// For a translation x and y are the shift; for the other kinds they are the fixed centre. The
// unused angle of 0 and factor of 1 matter: curve_transform adds the angle and multiplies by the
// factor without looking at the kind.
Placement2d translation2d(double dx, double dy) {
  return {PlacementKind::translate, positive_zero(dx), positive_zero(dy), 0.0, 1.0};
}

Placement2d rotation2d_about(Vec2 centre, double angle) {
  return {PlacementKind::rotate, centre.x, centre.y, angle, 1.0};
}

Placement2d scale2d_about(Vec2 centre, double factor) {
  return {PlacementKind::scale, centre.x, centre.y, 0.0, factor};
}

// Scaling and turning work on the offset from the centre. About (1, 1), the point (3, 1) goes to
// (5, 1) under a factor of 2 and to (1, 3) under a quarter turn.
Vec2 place_point(const Placement2d& placement, Vec2 point) {
  switch (placement.kind) {
    case PlacementKind::translate: return tools::clean_point(point.x + placement.x, point.y + placement.y);
    case PlacementKind::scale:
      return tools::clean_point(placement.x + (point.x - placement.x) * placement.factor,
                                placement.y + (point.y - placement.y) * placement.factor);
    case PlacementKind::rotate: {
      const double c = std::cos(placement.angle), s = std::sin(placement.angle);
      const double dx = point.x - placement.x, dy = point.y - placement.y;
      return tools::clean_point(placement.x + dx * c - dy * s, placement.y + dx * s + dy * c);
    }
  }
  return point;
}

double place_length(const Placement2d& placement, double length) { return length * placement.factor; }

// A direction has no position and a positive uniform scale does not turn it, so only a rotation
// changes it.
Vec2 place_direction(const Placement2d& placement, Vec2 direction) {
  if (placement.kind != PlacementKind::rotate) return direction;
  const double c = std::cos(placement.angle), s = std::sin(placement.angle);
  return tools::clean_point(direction.x * c - direction.y * s, direction.x * s + direction.y * c);
}

// Curvature is the inverse of a radius: a factor of 2 takes a radius of 5 to 10 and the curvature
// from 0.2 to 0.1.
double place_curvature(const Placement2d& placement, double curvature) {
  if (placement.kind != PlacementKind::scale) return curvature;
  return positive_zero(curvature / std::fabs(placement.factor));
}

bool curve_transform(SketchCurve& curve, const Placement2d& placement) {
  if (!placement_is_usable(placement) || !tools::has_layout(curve)) return false;
  // This refers to the curve's own parameters, so they must stay untouched until the new list is
  // complete. The layout check above has to come before the fixed indices below.
  const auto& p = curve.params;
  std::vector<double> placed;
  std::optional<SplineData> data = curve.spline;
  switch (curve.kind) {
    case CurveKind::point: {
      const Vec2 point = place_point(placement, {p[0], p[1]});
      placed = {point.x, point.y};
      break;
    }
    case CurveKind::line: {
      const Vec2 a = place_point(placement, {p[0], p[1]}), b = place_point(placement, {p[2], p[3]});
      placed = {a.x, a.y, b.x, b.y};
      break;
    }
    case CurveKind::circle: {
      const Vec2 c = place_point(placement, {p[0], p[1]});
      placed = {c.x, c.y, place_length(placement, p[2])};
      break;
    }
    case CurveKind::arc: {
      const Vec2 c = place_point(placement, {p[0], p[1]});
      const double r = place_length(placement, p[2]);
      const double a0 = tools::angle_from_zero(p[3] + placement.angle);
      // The end angle is rebuilt from the old sweep instead of being normalised by itself, which
      // could put it below the start. An arc from 340 to 380 degrees turned by 30 becomes 10 to
      // 50.
      const double a1 = a0 + (p[4] - p[3]);
      placed = {c.x, c.y, r, a0, a1};
      // The longer form also stores both end points. They are computed from the new centre, radius
      // and angles so that the stored values agree with each other.
      if (p.size() >= 9) {
        const Vec2 s = tools::clean_point(c.x + r * std::cos(a0), c.y + r * std::sin(a0));
        const Vec2 e = tools::clean_point(c.x + r * std::cos(a1), c.y + r * std::sin(a1));
        placed.insert(placed.end(), {s.x, s.y, e.x, e.y});
      }
      break;
    }
    case CurveKind::ellipse: {
      // Placing the focus as a point turns the major axis and scales the focal distance along with
      // it; only the minor radius needs scaling separately.
      const Vec2 c = place_point(placement, {p[0], p[1]}), f = place_point(placement, {p[2], p[3]});
      placed = {c.x, c.y, f.x, f.y, place_length(placement, p[4])};
      break;
    }
    case CurveKind::spline: placed = placed_spline_params(curve, placement, *data); break;
  }
  if (placed.size() != curve.params.size()) return false;
  curve.params = std::move(placed);
  curve.spline = std::move(data);
  return true;
}

bool Sketch::move_curve(std::uint64_t curve, const Placement2d& placement) {
  SketchCurve* moving = find_curve_to_change(curve);
  // Curves with a projection source are refused. forget_solve runs only after the parameters have
  // changed, so a refused move leaves the solve state alone.
  if (!moving || !moving->projected_from.empty() || !curve_transform(*moving, placement)) return false;
  forget_solve();
  return true;
}

std::vector<std::uint64_t> Sketch::rewrite_moved_constraints(const std::vector<std::uint64_t>& moved,
                                                             const Placement2d& placement) {
  std::vector<std::uint64_t> sorted_moved = moved;
  std::sort(sorted_moved.begin(), sorted_moved.end());
  // The loop runs over a copy because replace_constraint works on the sketch's own constraints
  // while the loop is under way.
  const std::vector<SketchConstraint> before = constraints;
  std::vector<std::uint64_t> rewritten;
  for (const SketchConstraint& constraint : before) {
    if (!rests_on_moved(constraint, sorted_moved)) continue;
    // A reference dimension is a measurement: the next solve reads it off the moved geometry.
    if (is_dimensional_constraint(constraint.kind) && !constraint.driving) continue;
    const auto [kind, value] = rewritten_form(*this, constraint, placement);
    const bool same_value = value == constraint.value;  // a NaN never equals, so it is rewritten
    if (kind == constraint.kind && same_value) continue;
    SketchConstraint replacement = constraint;
    replacement.kind = kind;
    replacement.value = value;
    // An empty code means the replacement was accepted; the returned list names only those
    // constraints, not the ones that were refused or needed no change.
    if (replace_constraint(constraint.number, std::move(replacement)).code.empty()) {
      rewritten.push_back(constraint.number);
    }
  }
  return rewritten;
}

}  // namespace kelvo::sketch
