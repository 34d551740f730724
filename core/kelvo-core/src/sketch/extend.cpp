#include "sketch/extend.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include "curve_intersections.hpp"
#include "curve_tool_math.hpp"
#include "kelvo/tolerance.hpp"

namespace kelvo::sketch {
namespace {

struct ExtensionHit {
  double param = 0.0;  // on the extended curve; for a start moved round an arc, less a turn
  Vec2 point;
  std::uint64_t curve = 0;
};

// Whether `u`, the parameter of a crossing, lies beyond the moving end by more than the smallest
// feature (g in parameter units) and, on an arc, in the gap its sweep leaves; on success `u` is
// where the end would move to.
bool beyond_moving_end(bool arc, bool at_end, double lo, double hi, double g, double& u) {
  if (at_end) return u > hi + g && (!arc || u < lo + tools::kFullTurn - g);
  if (arc) u -= tools::kFullTurn;
  return u < lo - g && (!arc || u > hi - tools::kFullTurn + g);
}

}  // namespace

bool can_extend_kind(CurveKind kind) { return kind == CurveKind::line || kind == CurveKind::arc; }

ExtendStatus Sketch::plan_extend(std::uint64_t curve, Vec2 pick, ExtendPlan& plan) const {
  const SketchCurve* found = find_curve(curve);
  if (!found || !can_extend_kind(found->kind) || !is_line_or_round(*found)) return ExtendStatus::off_curve;
  const SketchCurve& extended = *found;
  const bool arc = extended.kind == CurveKind::arc;
  const std::optional<double> t = param_on_curve(extended, pick);
  if (!t) return ExtendStatus::off_curve;
  const double lo = arc ? ArcView{extended}.start_angle() : 0.0;
  const double hi = arc ? ArcView{extended}.end_angle() : 1.0;
  if ((!arc && (*t < 0.0 || *t > 1.0)) || (arc && *t > hi)) return ExtendStatus::off_curve;

  plan = ExtendPlan{};
  // A pick exactly halfway moves the end point.
  plan.at_end = (*t - lo) >= (hi - *t);
  plan.at = point_at_param(extended, *t);
  const double scale = curve_scale(extended);
  const double g = scale > 0.0 ? tolerance::kMinimumFeature / scale : std::numeric_limits<double>::infinity();

  std::optional<ExtensionHit> nearest;
  std::vector<Vec2> points;
  for (const SketchCurve& other : curves) {
    if (other.number == extended.number || other.kind == CurveKind::point) continue;
    if (other.kind == CurveKind::ellipse || other.kind == CurveKind::spline) {
      plan.ignored.push_back(other.number);
      continue;
    }
    points.clear();
    intersect_curves(extended, other, false, true, points);
    for (const Vec2& point : points) {
      std::optional<double> u = param_on_curve(extended, point);
      if (!u || !beyond_moving_end(arc, plan.at_end, lo, hi, g, *u)) continue;
      // The first found keeps its place: a later one must be strictly nearer.
      const bool nearer = !nearest || (plan.at_end ? *u < nearest->param : *u > nearest->param);
      if (nearer) nearest = ExtensionHit{*u, point, other.number};
    }
  }
  if (!nearest) return ExtendStatus::nothing_to_meet;

  plan.met = nearest->curve;
  plan.params = extended.params;
  if (!arc) {
    plan.to = tools::clean_point(nearest->point.x, nearest->point.y);
    LineView{plan.params}.set_point(plan.at_end, plan.to);
  } else {
    // Past angle 0 at the start the angle goes negative, so the start stays below the end.
    const double angle = positive_zero(nearest->param);
    plan.to = point_at_param(extended, angle);
    const ArcView moved{plan.params};
    moved.angle(plan.at_end) = angle;
    if (plan.params.size() >= 9) moved.set_point(plan.at_end, plan.to);
  }
  return ExtendStatus::planned;
}

}  // namespace kelvo::sketch
