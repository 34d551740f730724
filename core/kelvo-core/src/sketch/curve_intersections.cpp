/*
 * Solves where lines and circles meet in closed form, and converts between points and curve
 * parameters. intersect_curves checks each record's kind and stored length, then hands the pair to
 * one of three solvers; the solvers read their arguments unchecked, so a direct caller must have
 * made the same check. angle_on_arc and param_on_curve both wrap through wrap_angle_from, so an
 * arc is judged from its start angle in either. Nothing is kept between calls.
 */
#include "curve_intersections.hpp"

#include <cmath>

#include "curve_tool_math.hpp"

namespace kelvo::sketch {
namespace {

// Below this squared length a line has no direction and a point no angle about a centre.
constexpr double kNoDirectionSquared = 1e-12;

// The layout check is what lets a view be built on the record: a circle needs three stored numbers
// and an arc five, and a shorter record counts as no round curve at all.
bool is_round_record(const SketchCurve& curve) {
  return (curve.kind == CurveKind::circle || curve.kind == CurveKind::arc) && tools::has_layout(curve);
}
bool is_line_record(const SketchCurve& curve) { return curve.kind == CurveKind::line && tools::has_layout(curve); }

}  // namespace

bool is_line_or_round(const SketchCurve& curve) { return is_line_record(curve) || is_round_record(curve); }

bool is_line_or_arc(const SketchCurve& curve) {
  return (curve.kind == CurveKind::line || curve.kind == CurveKind::arc) && is_line_or_round(curve);
}

double line_or_arc_lower(const SketchCurve& curve) {
  return curve.kind == CurveKind::line ? 0.0 : ArcView{curve}.start_angle();
}
double line_or_arc_upper(const SketchCurve& curve) {
  return curve.kind == CurveKind::line ? 1.0 : ArcView{curve}.end_angle();
}

// Solves pa + t*da = pb + s*db with cross products. For a from (0,0) to (4,0) and b from (1,-1) to
// (1,1), c is 8, t is 2/8 = 0.25 and s is 4/8 = 0.5, so the point is (1,0).
void intersect_line_line(const SketchCurve& a, const SketchCurve& b, bool bound_a, bool bound_b,
                         std::vector<Vec2>& points) {
  const Vec2 pa = LineView{a}.start(), da = LineView{a}.direction();
  const Vec2 pb = LineView{b}.start(), db = LineView{b}.direction();
  const double dax = da.x, day = da.y;
  const double dbx = db.x, dby = db.y;
  const double c = dax * dby - day * dbx;
  // Zero for parallel or coincident lines and for a line of no length; none of these adds a point.
  // The test is exact, so nearly parallel lines still give a point, possibly far away.
  if (c == 0.0) return;
  const double wx = pb.x - pa.x, wy = pb.y - pa.y;
  const double t = (wx * dby - wy * dbx) / c;
  if (bound_a && (t < 0.0 || t > 1.0)) return;
  if (bound_b) {
    const double s = (wx * day - wy * dax) / c;
    if (s < 0.0 || s > 1.0) return;
  }
  points.push_back({pa.x + t * dax, pa.y + t * day});
}

// Puts the line into the circle's equation and solves the quadratic for t. From (-2,0) to (2,0)
// across a unit circle at the origin, a = 16, b = -16, c = 3 and disc = 64, so t is 0.25 and then
// 0.75, the points (-1,0) and (1,0).
void intersect_line_circle(const SketchCurve& line, const SketchCurve& circle, bool bound_line, bool bound_arc,
                           std::vector<Vec2>& points) {
  const Vec2 from = LineView{line}.start(), along = LineView{line}.direction();
  const double cx = CircleView{circle}.center().x, cy = CircleView{circle}.center().y, r = CircleView{circle}.radius();
  const double dx = along.x, dy = along.y;
  const double a = dx * dx + dy * dy;
  if (a == 0.0) return;
  const double wx = from.x - cx, wy = from.y - cy;
  const double b = 2.0 * (wx * dx + wy * dy);
  const double c = wx * wx + wy * wy - r * r;
  const double disc = b * b - 4.0 * a * c;
  if (disc < 0.0) return;
  const double root = std::sqrt(disc);
  for (const double t : {(-b - root) / (2.0 * a), (root - b) / (2.0 * a)}) {
    if (bound_line && (t < 0.0 || t > 1.0)) continue;
    const Vec2 point{from.x + t * dx, from.y + t * dy};
    if (!angle_on_arc(circle, std::atan2(point.y - cy, point.x - cx), bound_arc)) continue;
    points.push_back(point);
    if (disc == 0.0) return;
  }
}

void intersect_circle_circle(const SketchCurve& a, const SketchCurve& b, bool bound_a, bool bound_b,
                             std::vector<Vec2>& points) {
  const double ax = CircleView{a}.center().x, ay = CircleView{a}.center().y, ra = CircleView{a}.radius();
  const double bx = CircleView{b}.center().x, by = CircleView{b}.center().y, rb = CircleView{b}.radius();
  const double dx = bx - ax, dy = by - ay;
  const double d2 = dx * dx + dy * dy;
  if (d2 == 0.0) return;
  const double d = std::sqrt(d2);
  // Signed distance from a's centre to the chord through both points, measured towards b. With
  // centres (0,0) and (6,0) and both radii 5, p = 36/12 = 3 and h = 4, so the points are (3,4) and
  // (3,-4).
  const double p = (ra * ra + d2 - rb * rb) / (2.0 * d);
  const double h2 = ra * ra - p * p;
  if (h2 < 0.0) return;
  const double h = std::sqrt(h2);
  const double mx = ax + p * dx / d, my = ay + p * dy / d;
  const double nx = -dy / d, ny = dx / d;
  for (const double side : {h, -h}) {
    const Vec2 point{mx + side * nx, my + side * ny};
    if (bound_a && !angle_on_arc(a, std::atan2(point.y - ay, point.x - ax), true)) continue;
    if (bound_b && !angle_on_arc(b, std::atan2(point.y - by, point.x - bx), true)) continue;
    points.push_back(point);
    if (h == 0.0) return;
  }
}

void intersect_curves(const SketchCurve& first, const SketchCurve& second, bool bound_first, bool bound_second,
                      std::vector<Vec2>& points) {
  if (is_line_record(first) && is_line_record(second)) {
    intersect_line_line(first, second, bound_first, bound_second, points);
  } else if (is_line_record(first) && is_round_record(second)) {
    intersect_line_circle(first, second, bound_first, bound_second, points);
  } else if (is_round_record(first) && is_line_record(second)) {
    intersect_line_circle(second, first, bound_second, bound_first, points);
  } else if (is_round_record(first) && is_round_record(second)) {
    intersect_circle_circle(first, second, bound_first, bound_second, points);
  }
}

bool angle_on_arc(const SketchCurve& curve, double angle, bool bound) {
  if (!bound || curve.kind != CurveKind::arc) return true;
  const ArcView arc{curve};
  // Wrapping from the start angle lets an arc run past 2pi: with start 3pi/2 and end 5pi/2, angle
  // 0 becomes 2pi and lies inside.
  return arc.end_angle() >= wrap_angle_from(angle, arc.start_angle());
}

double wrap_angle_from(double angle, double base) { return tools::angle_from_zero(angle - base) + base; }

std::optional<double> param_on_curve(const SketchCurve& curve, Vec2 point) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
  if (is_line_record(curve)) {
    const Vec2 from = LineView{curve}.start(), along = LineView{curve}.direction();
    const double a = along.x * along.x + along.y * along.y;
    if (a < kNoDirectionSquared) return std::nullopt;
    return ((point.x - from.x) * along.x + (point.y - from.y) * along.y) / a;
  }
  if (is_round_record(curve)) {
    const Vec2 centre = CircleView{curve}.center();
    const double vx = point.x - centre.x, vy = point.y - centre.y;
    if (vx * vx + vy * vy < kNoDirectionSquared) return std::nullopt;
    const double theta = std::atan2(vy, vx);
    return wrap_angle_from(theta, curve.kind == CurveKind::circle ? 0.0 : ArcView{curve}.start_angle());
  }
  return std::nullopt;
}

std::optional<double> param_within_curve(const SketchCurve& curve, Vec2 point) {
  const std::optional<double> t = param_on_curve(curve, point);
  if (!t) return t;
  if (curve.kind == CurveKind::line && (*t < 0.0 || *t > 1.0)) return std::nullopt;
  // The wrapped angle is not below the start angle, so only the end is left to test.
  if (curve.kind == CurveKind::arc && *t > ArcView{curve}.end_angle()) return std::nullopt;
  return t;
}

// Does not bound param: 1.5 on a line gives a point half a length past its end, and an angle past
// an arc's end still lands on its full circle. A record that is neither a line nor round gives a
// default Vec2.
Vec2 point_at_param(const SketchCurve& curve, double param) {
  if (is_line_record(curve)) {
    const Vec2 from = LineView{curve}.start(), along = LineView{curve}.direction();
    return tools::clean_point(from.x + param * along.x, from.y + param * along.y);
  }
  if (is_round_record(curve)) {
    const Vec2 centre = CircleView{curve}.center();
    const double r = CircleView{curve}.radius();
    return tools::clean_point(centre.x + r * std::cos(param), centre.y + r * std::sin(param));
  }
  return {};
}

double curve_scale(const SketchCurve& curve) {
  if (is_line_record(curve)) {
    const Vec2 along = LineView{curve}.direction();
    return std::hypot(along.x, along.y);
  }
  if (is_round_record(curve)) return CircleView{curve}.radius();
  return 0.0;
}

}  // namespace kelvo::sketch
