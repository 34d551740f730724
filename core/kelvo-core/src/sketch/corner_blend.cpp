/*
 * Plans the fillet or chamfer between two lines or arcs, and rewires the constraints once the
 * corner is built. Planning leaves the sketch untouched: each pick is read as a parameter on its
 * operand, candidate corners or arc centres are tried, each operand is trimmed on a copy of its
 * params, and the candidate with the least total travel from the picks ends up in the plan.
 * Rejoining does change the sketch: it drops the constraints on the two cut ends and ties those
 * ends to the new curve. It needs to know which end of the new curve meets the first operand,
 * which a fillet plan records as starts_at_first.
 */
#include "sketch/corner_blend.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include "curve_intersections.hpp"
#include "curve_tool_math.hpp"
#include "kelvo/tolerance.hpp"
#include "sketch/offset.hpp"
#include "sketch/sketch_error.hpp"

namespace kelvo::sketch {
namespace {

// Two setback points closer than this make no chamfer line.
constexpr double kSamePointSquared = 1e-12;

// Accepts null and answers false, so the result of a failed curve lookup can be passed straight
// in.
bool is_corner_operand(const SketchCurve* curve) { return curve && is_line_or_arc(*curve); }

// Of an arc's two readings of an angle, the one strictly nearer `towards`.
double nearer_reading(const SketchCurve& curve, double param, double towards) {
  if (curve.kind != CurveKind::arc) return param;
  // An angle and the same angle less a full turn are one place on the circle. With param 6.0 and
  // towards 0.1 the other reading is about -0.28, which is nearer and is returned, so later
  // comparisons of parameters do not jump across the seam.
  const double other = param - tools::kFullTurn;
  return std::fabs(other - towards) < std::fabs(param - towards) ? other : param;
}

// Moves the operand's end (or start) to parameter tau and records it.
void cut_back_to(const SketchCurve& curve, double tau, bool at_end, CornerTrim& trim) {
  trim.param = tau;
  trim.at_end = at_end;
  trim.params = curve.params;
  // Computed from the untouched curve, since a line's parameters change meaning as soon as one of
  // its ends moves.
  const Vec2 point = point_at_param(curve, tau);
  if (curve.kind == CurveKind::line) {
    LineView{trim.params}.set_point(at_end, point);
  } else {
    const ArcView arc{trim.params};
    arc.angle(at_end) = positive_zero(tau);
    // Arcs with nine or more params store their end points beside the angles, and those must move
    // with the angle or the two would disagree.
    if (trim.params.size() >= 9) arc.set_point(at_end, point);
  }
  trim.point = point;
}

// The kept part runs from lo to tau when the end moves and from tau to hi when the start moves.
// Multiplying by s turns the parameter span into a length: 0.3 of a line with s = 10 is 3.
bool stays_long_enough(double tau, double lo, double hi, double s, bool at_end) {
  return (at_end ? tau - lo : hi - tau) * s >= tolerance::kMinimumFeature;
}

struct Picks {
  double u[2] = {0.0, 0.0};
  Vec2 on_curve[2];
};

// Each pick's parameter on its operand, in operand order; the first that lies off its curve is
// named through `refused`.
bool read_picks(const SketchCurve* operands[2], const Vec2 picks[2], Picks& read, std::uint32_t& refused) {
  for (std::uint32_t i = 0; i < 2; ++i) {
    const SketchCurve* curve = operands[i];
    // An operand that is null or not a line or arc gives no parameter and counts as off, and the
    // short circuit in the next test then keeps curve from being dereferenced.
    std::optional<double> u = is_corner_operand(curve) ? param_on_curve(*curve, picks[i]) : std::nullopt;
    const bool off = !u || (curve->kind == CurveKind::line && (*u < 0.0 || *u > 1.0)) ||
                     (curve->kind == CurveKind::arc && *u > ArcView{*curve}.end_angle());
    if (off) {
      refused = i;
      return false;
    }
    read.u[i] = *u;
    // The pick is replaced by its place on the curve, so the plan reports points that lie on the
    // operands.
    read.on_curve[i] = point_at_param(*curve, *u);
  }
  return true;
}

// The direction at the first tangent point into the part of the first operand that stays.
Vec2 into_kept_part(const SketchCurve& curve, const CornerTrim& trim) {
  // When the end was cut, the kept part lies against the direction of increasing parameter, hence
  // the minus sign. For an arc cut at its end at angle 0 the result is (0, -1).
  const double m = trim.at_end ? -1.0 : 1.0;
  if (curve.kind == CurveKind::line) {
    const Vec2 along = LineView{curve}.direction();
    const double length = std::hypot(along.x, along.y);
    return {m * along.x / length, m * along.y / length};
  }
  return {m * -std::sin(trim.param), m * std::cos(trim.param)};
}

// Both operands, found and picked on; none (with the plan naming the operand) when a pick lies
// off its curve.
bool read_corner_operands(const Sketch& sketch, std::uint64_t first, std::uint64_t second, Vec2 first_pick,
                          Vec2 second_pick, CornerOperands& plan, Picks& read, const SketchCurve*& a,
                          const SketchCurve*& b) {
  const SketchCurve* operands[2] = {sketch.find_curve(first), sketch.find_curve(second)};
  const Vec2 picks[2] = {first_pick, second_pick};
  // On failure only refused_operand has been written to the plan, and a and b keep the values they
  // came with.
  if (!read_picks(operands, picks, read, plan.refused_operand)) return false;
  plan.first_pick = read.on_curve[0];
  plan.second_pick = read.on_curve[1];
  a = operands[0];
  b = operands[1];
  return true;
}

void record_corner_trims(CornerOperands& plan, const CornerTrim& first, const CornerTrim& second) {
  plan.first_at_end = first.at_end;
  plan.second_at_end = second.at_end;
  plan.first_params = first.params;
  plan.second_params = second.params;
  plan.first_new_end = first.point;
  plan.second_new_end = second.point;
}

}  // namespace

// The foot of the fillet centre on the curve is the tangent point, tau. What remains is to decide
// which side of tau goes: the one towards the corner if the corner lies on this curve, otherwise
// the one without the pick.
bool SketchCurve::trim_to_tangent(double u, Vec2 centre, std::optional<Vec2> corner, CornerTrim& trim) const {
  if (!is_corner_operand(this)) return false;
  std::optional<double> tangent = param_on_curve(*this, centre);
  if (!tangent) return false;
  const double tau = nearer_reading(*this, *tangent, u);
  const double lo = line_or_arc_lower(*this), hi = line_or_arc_upper(*this), s = curve_scale(*this);
  // The tangent point must lie strictly inside the curve.
  if (!(s > 0.0) || tau <= lo || tau >= hi) return false;
  std::optional<double> towards_corner;
  if (corner) {
    const std::optional<double> c = param_on_curve(*this, *corner);
    if (c) towards_corner = nearer_reading(*this, *c, tau);
  }
  // Allows a corner that misses the end of the curve by no more than the minimum feature length,
  // expressed in parameter units.
  const double slack = tolerance::kMinimumFeature / s;
  bool at_end = false;
  // With tau at 0.8 on a line, a corner at 1.0 cuts the end and keeps 0 to 0.8, while a corner at
  // 0.5 cuts the start and keeps 0.8 to 1 even if the pick was at 0.2. A corner at 1.5 is off the
  // line, so the pick decides.
  if (towards_corner && *towards_corner >= lo - slack && *towards_corner <= hi + slack && *towards_corner != tau) {
    at_end = *towards_corner > tau;  // the part towards the corner goes
  } else {
    // A pick exactly on the tangent point favours neither side, so this candidate is given up.
    if (u == tau) return false;
    at_end = tau > u;  // the part holding the pick stays
  }
  if (!stays_long_enough(tau, lo, hi, s, at_end)) return false;
  trim.travel = std::fabs(u - tau) * s;
  cut_back_to(*this, tau, at_end, trim);
  return true;
}

// Unlike the tangent trim, the pick alone chooses the side here: the part holding it stays, and
// the cut is measured from the corner towards it.
bool SketchCurve::trim_to_setback(double u, Vec2 corner, double setback, CornerTrim& trim) const {
  if (!is_corner_operand(this)) return false;
  const std::optional<double> at_corner = param_on_curve(*this, corner);
  if (!at_corner) return false;
  const double c = nearer_reading(*this, *at_corner, u);
  const double s = curve_scale(*this);
  if (u == c || !(s > 0.0)) return false;
  const bool at_end = u < c;  // the pick lies before the corner, so the end moves
  // Along the curve: on an arc the setback is an arc length.
  const double tau = at_end ? c - setback / s : c + setback / s;
  const double lo = line_or_arc_lower(*this), hi = line_or_arc_upper(*this);
  // The corner itself may lie beyond the curve as long as the cut lands inside it. With s = 10, a
  // pick at 0.4 and a setback of 2, a corner at 1.1 gives tau = 0.9, and the line keeps a length
  // of 9.
  if (tau <= lo || tau >= hi || !stays_long_enough(tau, lo, hi, s, at_end)) return false;
  // Measured to the corner and not to the cut, so the choice between corners does not depend on
  // the setback.
  trim.travel = std::fabs(u - c) * s;
  cut_back_to(*this, tau, at_end, trim);
  return true;
}

// A fillet centre lies at the radius from both operands, so it is found where their offset copies
// cross. Two crossing lines give four such centres, one for each pair of sides, and the picks
// settle which one is meant.
CornerStatus plan_fillet(const Sketch& sketch, std::uint64_t first, std::uint64_t second, Vec2 first_pick,
                         Vec2 second_pick, double radius, FilletPlan& plan) {
  Picks read;
  const SketchCurve* first_curve = nullptr;
  const SketchCurve* second_curve = nullptr;
  if (!read_corner_operands(sketch, first, second, first_pick, second_pick, plan, read, first_curve, second_curve)) {
    return CornerStatus::off_curve;
  }
  if (!std::isfinite(radius) || radius < tolerance::kMinimumFeature || radius > tolerance::kMaximumExtent) {
    return CornerStatus::does_not_fit;
  }
  const SketchCurve& a = *first_curve;
  const SketchCurve& b = *second_curve;

  std::vector<Vec2> corners;
  intersect_curves(a, b, false, false, corners);
  double best = std::numeric_limits<double>::infinity();
  bool centre_seen = false;
  std::vector<Vec2> centres;
  for (const double w : {radius, -radius}) {
    for (const double x : {radius, -radius}) {
      const SketchCurve offset_a = offset_copy(a, w);
      const SketchCurve offset_b = offset_copy(b, x);
      // Offsetting an arc inwards by its radius or more leaves no arc to intersect, so that side
      // is skipped.
      if ((a.kind == CurveKind::arc && ArcView{offset_a}.radius() <= 0.0) ||
          (b.kind == CurveKind::arc && ArcView{offset_b}.radius() <= 0.0)) {
        continue;
      }
      centres.clear();
      intersect_curves(offset_a, offset_b, false, false, centres);
      // Remembered even if no trim succeeds, to tell a radius that does not fit from operands that
      // offer no centre.
      if (!centres.empty()) centre_seen = true;
      for (const Vec2& centre : centres) {
        std::optional<Vec2> corner;
        // Operands may cross more than once, so each centre is paired with the crossing closest to
        // it. With no crossing, corner stays empty and the trims go by the picks.
        for (const Vec2& candidate : corners) {
          if (!corner || tools::squared_distance(candidate, centre) < tools::squared_distance(*corner, centre)) {
            corner = candidate;
          }
        }
        CornerTrim trim_a, trim_b;
        if (!a.trim_to_tangent(read.u[0], centre, corner, trim_a) ||
            !b.trim_to_tangent(read.u[1], centre, corner, trim_b)) {
          continue;
        }
        const double score = trim_a.travel + trim_b.travel;
        if (!(score < best)) continue;  // a tie keeps the earlier candidate
        const double a1 = std::atan2(trim_a.point.y - centre.y, trim_a.point.x - centre.x);
        const double a2 = std::atan2(trim_b.point.y - centre.y, trim_b.point.x - centre.x);
        const double sweep = tools::angle_from_zero(a2 - a1);
        // Either the counterclockwise sweep from the first tangent point to the second or its
        // complement may become the arc, so both must be long enough.
        if (sweep * radius < tolerance::kMinimumFeature ||
            (tools::kFullTurn - sweep) * radius < tolerance::kMinimumFeature) {
          continue;
        }
        // The arc must leave the first operand into the part of it that stays.
        const Vec2 k = into_kept_part(a, trim_a);
        // This is the dot product of k with the counterclockwise direction at a1. Take lines from
        // the origin along x and y with radius 1 and centre (1, 1): a1 is -90 degrees, a2 is 180
        // and the sweep 270. The product is 1, so the arc would double back over the kept line; it
        // starts at the second operand instead and runs from 180 to 270.
        const bool from_second = std::cos(a1) * k.y - std::sin(a1) * k.x > 0.0;
        plan.start_angle = positive_zero(from_second ? a2 : a1);
        plan.end_angle = positive_zero(from_second ? a2 + (tools::kFullTurn - sweep) : a1 + sweep);
        plan.starts_at_first = !from_second;
        plan.centre = tools::clean_point(centre.x, centre.y);
        record_corner_trims(plan, trim_a, trim_b);
        // Set only after the last test, so a candidate that was skipped cannot shut out a later
        // one with a higher score.
        best = score;
      }
    }
  }
  if (best == std::numeric_limits<double>::infinity()) {
    return centre_seen ? CornerStatus::does_not_fit : CornerStatus::nothing_to_meet;
  }
  plan.radius = radius;
  return CornerStatus::planned;
}

CornerStatus plan_chamfer(const Sketch& sketch, std::uint64_t first, std::uint64_t second, Vec2 first_pick,
                          Vec2 second_pick, double first_setback, double second_setback, ChamferPlan& plan) {
  Picks read;
  const SketchCurve* first_curve = nullptr;
  const SketchCurve* second_curve = nullptr;
  if (!read_corner_operands(sketch, first, second, first_pick, second_pick, plan, read, first_curve, second_curve)) {
    return CornerStatus::off_curve;
  }
  const SketchCurve& a = *first_curve;
  const SketchCurve& b = *second_curve;
  std::vector<Vec2> corners;
  intersect_curves(a, b, false, false, corners);
  // Comes before the setbacks are looked at, so operands that do not meet are reported as such
  // even when a setback is unusable too.
  if (corners.empty()) return CornerStatus::nothing_to_meet;
  const auto usable = [](double setback) {
    return std::isfinite(setback) && setback >= tolerance::kMinimumFeature && setback <= tolerance::kMaximumExtent;
  };
  if (!usable(first_setback) || !usable(second_setback)) return CornerStatus::does_not_fit;
  double best = std::numeric_limits<double>::infinity();
  for (const Vec2& corner : corners) {
    CornerTrim trim_a, trim_b;
    if (!a.trim_to_setback(read.u[0], corner, first_setback, trim_a) ||
        !b.trim_to_setback(read.u[1], corner, second_setback, trim_b)) {
      continue;
    }
    const double score = trim_a.travel + trim_b.travel;
    // The second test drops a cut whose two ends practically coincide; the constant is a squared
    // distance, so the limit is 1e-6.
    if (!(score < best) || tools::squared_distance(trim_a.point, trim_b.point) < kSamePointSquared) continue;
    plan.corner = tools::clean_point(corner.x, corner.y);
    record_corner_trims(plan, trim_a, trim_b);
    best = score;
  }
  return best == std::numeric_limits<double>::infinity() ? CornerStatus::does_not_fit : CornerStatus::planned;
}

void add_rejoin_constraint(Sketch& sketch, ConstraintKind kind, PointRef a, PointRef b,
                           std::vector<std::uint64_t>& added) {
  SketchConstraint constraint;
  constraint.kind = kind;
  constraint.points = {a, b};
  constraint.driving = true;
  std::uint64_t number = 0;
  // A constraint that the sketch refuses is left out of the list without stopping the rest, so
  // added holds just the numbers that went in.
  if (sketch.add_constraint(std::move(constraint), number).code.empty()) added.push_back(number);
}

RejoinedConstraints rejoin_corner_constraints(Sketch& sketch, PointRef first_end, PointRef second_end,
                                              std::uint64_t new_curve, bool starts_at_first, bool fillet) {
  RejoinedConstraints result;
  // The numbers are gathered first and deleted afterwards, since deleting inside the loop would
  // change the list being walked. It must also run before the new constraints are added, because
  // they name the same ends and would be caught.
  for (const SketchConstraint& constraint : sketch.constraints) {
    for (const PointRef& point : constraint.points) {
      if (point == first_end || point == second_end) {
        result.removed.push_back(constraint.number);
        // Keeps a constraint that names both ends from being listed twice.
        break;
      }
    }
  }
  if (!result.removed.empty()) sketch.delete_constraints(result.removed);
  // Here near is the end of the new curve that meets the first operand and far the one that meets
  // the second. If the flag were wrong, each coincidence would pull an end across to the opposite
  // operand.
  const PointRef near{new_curve, starts_at_first ? PointSelector::start : PointSelector::end};
  const PointRef far{new_curve, starts_at_first ? PointSelector::end : PointSelector::start};
  add_rejoin_constraint(sketch, ConstraintKind::coincident, first_end, near, result.added);
  add_rejoin_constraint(sketch, ConstraintKind::coincident, far, second_end, result.added);
  // Only a fillet arc continues its neighbours smoothly; a chamfer line meets them at an angle and
  // gets the two coincidences alone.
  if (fillet) {
    add_rejoin_constraint(sketch, ConstraintKind::tangent, first_end, near, result.added);
    add_rejoin_constraint(sketch, ConstraintKind::tangent, far, second_end, result.added);
  }
  return result;
}

}  // namespace kelvo::sketch
