// Arcs by centre and angles, by centre and two points, through three points, and continuing a
// curve tangentially. Stored counter-clockwise: an arc described clockwise is stored from its end.
#include <cmath>

#include "shape_records.hpp"

namespace kelvo::sketch {

using namespace shape_detail;

namespace {

constexpr MessageTemplate kArcStartOnCentre{"sketch.shape.centre_point_arc_start_top_centre",
                                            "A centre-point arc's start is on top of its centre."};
// The {minimum} placeholder goes with the minimum_args() passed at the refusal; a hint without one
// is given no arguments.
constexpr MessageTemplate kArcStartOnCentreHint{
    "sketch.shape.centre_point_arc_start_top_centre.hint",
    "Move `start` at least {minimum} from `center`; the distance between them is the radius."};
constexpr MessageTemplate kArcSameDirection{"sketch.shape.centre_point_arc_start_end_lie",
                                            "A centre-point arc's start and end lie in the same direction from "
                                            "its centre."};
constexpr MessageTemplate kArcSameDirectionHint{
    "sketch.shape.centre_point_arc_start_end_lie.hint",
    "That sweeps the whole way round, which is a circle — draw a `circle`, or move `end` so it is at a different "
    "angle from `center`."};
constexpr MessageTemplate kArcCollinear{"sketch.shape.no_arc_passes_through_three_points",
                                        "No arc passes through these three points — they lie on a straight line."};
constexpr MessageTemplate kArcCollinearHint{
    "sketch.shape.no_arc_passes_through_three_points.hint",
    "`third` has to be off the line from `start` to `end` by at least {minimum}; it is a point the arc bulges "
    "through, not a centre."};
constexpr MessageTemplate kArcNoTangent{"sketch.shape.no_arc_leaves_point_direction_reaches",
                                        "No arc leaves that point in that direction and reaches `end`."};
constexpr MessageTemplate kArcNoTangentHint{
    "sketch.shape.no_arc_leaves_point_direction_reaches.hint",
    "`end` has to be off the tangent line through the point you named, by at least {minimum} — a curve that is "
    "tangent to a line and also on it is that line. Draw a `line` if a straight continuation is what you meant."};

// The start alone sets the radius; the end gives only a direction. With centre (0, 0), start (2,
// 0) and end (0, 5), the radius is 2 and the sweep 90 degrees, so the arc finishes at (0, 2). The
// sweep is taken counter-clockwise, so an end at (0, -5) gives 270 degrees.
SketchError arc_by_centre_point(const ArcInput& in, BuiltShape& shape) {
  const double r = length2(sub2(in.start, in.center));
  // Written as a negated comparison so that a NaN distance is refused as well.
  if (!(r >= kSmallest)) return shape_refusal(kArcStartOnCentre, kArcStartOnCentreHint, minimum_args());
  const double a0 = wrap_angle(direction(in.center, in.start));
  const double sweep = wrap_angle(direction(in.center, in.end) - a0);
  // Tests the length along the arc rather than the bare angle, so the same small angle can pass on
  // a large radius and fail on a small one.
  if (!(sweep * r >= kSmallest)) return shape_refusal(kArcSameDirection, kArcSameDirectionHint, {});
  push_arc(shape, in.center, r, a0, a0 + sweep, in.construction);
  return SketchError::accepted();
}

SketchError arc_through_three(const ArcInput& in, BuiltShape& shape) {
  const auto circle = circumcircle(in.start, in.third, in.end);
  if (!circle) return shape_refusal(kArcCollinear, kArcCollinearHint, minimum_args());
  const Vec2 c = circle->centre;
  const double a0 = wrap_angle(direction(c, in.start));
  const double to_third = wrap_angle(direction(c, in.third) - a0);
  const double to_end = wrap_angle(direction(c, in.end) - a0);
  // Measured counter-clockwise from the start, reaching the third point before the end means the
  // arc already runs the stored way. For start (1, 0), third (0, -1) and end (-1, 0) the angles
  // are 270 and 180, so it is stored from the end instead, 180 to 360 degrees, and still passes
  // through the third point.
  if (to_third < to_end) {
    push_arc(shape, c, circle->radius, a0, a0 + to_end, in.construction);
  } else {
    const double a1 = wrap_angle(direction(c, in.end));
    push_arc(shape, c, circle->radius, a1, a1 + wrap_angle(a0 - a1), in.construction);
  }
  return SketchError::accepted();
}

SketchError arc_continuing(const ArcInput& in, BuiltShape& shape) {
  const auto arc = tangent_arc(in.fromPoint, in.leaving, in.end);
  if (!arc) return shape_refusal(kArcNoTangent, kArcNoTangentHint, minimum_args());
  push_arc(shape, arc->centre, arc->radius, arc->startAngle, arc->startAngle + arc->sweep, in.construction);
  // In the constraints below, 0 is the new arc and 1 this referenced curve, so it has to be the
  // first one listed.
  shape.referenced.push_back(in.fromCurve);
  // An arc turning clockwise away from the point is stored from its far end, so the joint is then
  // its end, not its start.
  const PointSelector joint = arc->startsAtPoint ? PointSelector::start : PointSelector::end;
  const auto which = in.fromWhich == 1 ? PointSelector::end : PointSelector::start;
  push_two_point(shape, ConstraintKind::coincident, 0, joint, 1, which);
  push_two_point(shape, ConstraintKind::tangent, 0, joint, 1, which);
  return SketchError::accepted();
}

}  // namespace

// The centre lies on the normal n through the point, at a signed distance t that also equals its
// distance to the end; solving that gives t = l * l / (2h). From (0, 0) leaving along (1, 0) to
// (1, 1), l * l is 2 and h is 1, so the centre is (0, 1) and the radius 1.
std::optional<TangentArc> tangent_arc(Vec2 point, Vec2 leaving, Vec2 end) {
  const Vec2 u = sub2(end, point);
  const double l = length2(u);
  if (!(l >= kSmallest)) return std::nullopt;
  const double s = length2(leaving);
  if (!(s >= kSmallest)) return std::nullopt;
  const Vec2 d = scale2(leaving, 1.0 / s);
  const Vec2 n{-d.y, d.x};
  const double h = dot2(n, u);
  // h is how far the end lies off the tangent line; near zero the division below would give an
  // enormous or infinite radius.
  if (!(std::abs(h) >= kSmallest)) return std::nullopt;
  const double t = l * l / (2.0 * h);
  TangentArc arc;
  arc.centre = positive_zero(add2(point, scale2(n, t)));
  arc.radius = std::abs(t);
  if (!(arc.radius >= kSmallest && arc.radius <= kLimit)) return std::nullopt;
  const double c = wrap_angle(direction(arc.centre, point));
  const double e = wrap_angle(direction(arc.centre, end));
  // A positive t puts the centre to the left of travel, so the arc runs counter-clockwise from the
  // point. An end at (1, -1) in the example above gives t = -1, and the arc is stored from the end
  // at 0 degrees to the point at 90.
  arc.startsAtPoint = t > 0.0;
  arc.startAngle = arc.startsAtPoint ? c : e;
  arc.sweep = arc.startsAtPoint ? wrap_angle(e - c) : wrap_angle(c - e);
  return arc;
}

SketchError build_arc(const ArcInput& input, BuiltShape& shape) {
  switch (input.mode) {
    case ArcMode::center_point:
      return arc_by_centre_point(input, shape);
    case ArcMode::three_point:
      return arc_through_three(input, shape);
    case ArcMode::tangent:
      return arc_continuing(input, shape);
    case ArcMode::center_angles:
      break;
  }
  // Centre-and-angles input arrives here with its angles passed on as given, without the wrapping
  // done in the other modes.
  push_arc(shape, input.center, input.radius, input.startAngle, input.endAngle, input.construction);
  return SketchError::accepted();
}

}  // namespace kelvo::sketch
