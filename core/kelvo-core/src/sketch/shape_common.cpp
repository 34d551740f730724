// What every shape builder shares: the refusal, the limits as text, angle wrapping, the circle
// through three points and the record makers.
#include <cmath>

#include "curve_tool_math.hpp"
#include "kelvo/number_text.hpp"
#include "shape_records.hpp"

namespace kelvo::sketch {

using namespace shape_detail;

// The builders call this as the last act of a failed check, before they push anything, so a
// refusal leaves the shape as it was handed in. One argument object serves both templates and must
// hold the placeholders of message and hint alike.
SketchError shape_refusal(MessageTemplate message, MessageTemplate hint, MessageArguments args) {
  return invalid_argument(message, hint, std::move(args));
}

std::string minimum_text() { return format_double_f(kSmallest) + " mm"; }

double wrap_angle(double angle) { return tools::angle_from_zero(angle); }

// Measures before it divides. The tests are written as `!(x >= limit)` rather than `x < limit` so
// that a NaN, which fails every comparison, ends in nullopt too.
std::optional<Circle2> circumcircle(Vec2 p1, Vec2 p2, Vec2 p3) {
  const double longest = std::max({length2(sub2(p2, p1)), length2(sub2(p3, p2)), length2(sub2(p1, p3))});
  if (!(longest >= kSmallest)) return std::nullopt;
  // This is twice the cross product of two sides, so dividing it by the longest side gives twice
  // the triangle's height over that side. Points nearly in line are turned away here, before `d`
  // becomes a divisor.
  const double d = 2.0 * ((p3.y - p1.y) * (p2.x - p1.x) - (p3.x - p1.x) * (p2.y - p1.y));
  if (!(std::abs(d) / longest >= kSmallest)) return std::nullopt;
  const double s1 = dot2(p1, p1);
  const double s2 = dot2(p2, p2);
  const double s3 = dot2(p3, p3);
  // For (0,0), (2,0) and (0,2), `d` is 8 and the squared lengths are 0, 4 and 4, which gives the
  // centre (1,1) and a radius of about 1.414.
  const Vec2 centre = positive_zero(Vec2{(s1 * (p2.y - p3.y) + s2 * (p3.y - p1.y) + s3 * (p1.y - p2.y)) / d,
                                         (s1 * (p3.x - p2.x) + s2 * (p1.x - p3.x) + s3 * (p2.x - p1.x)) / d});
  const double radius = length2(sub2(p1, centre));
  if (!(radius >= kSmallest && radius <= kLimit)) return std::nullopt;
  return Circle2{centre, radius};
}

// Joins the end of each curve to the start of the next, and the last back to the first: for n = 4
// the pairs are 0-1, 1-2, 2-3 and 3-0. The loop must be the first `n` curves of the shape, all
// running the same way round.
void close_loop(BuiltShape& shape, std::uint64_t n) {
  for (std::uint64_t i = 0; i < n; ++i) push_coincident(shape, i, (i + 1) % n);
}

namespace shape_detail {

MessageArguments minimum_args() { return MessageArguments{{"minimum", minimum_text()}}; }

void push_point(BuiltShape& shape, Vec2 p, bool construction) {
  shape.curves.push_back({CurveKind::point, {p.x, p.y}, construction, std::nullopt});
}

void push_line(BuiltShape& shape, Vec2 a, Vec2 b, bool construction) {
  shape.curves.push_back({CurveKind::line, {a.x, a.y, b.x, b.y}, construction, std::nullopt});
}

void push_circle(BuiltShape& shape, Vec2 centre, double radius, bool construction) {
  shape.curves.push_back({CurveKind::circle, {centre.x, centre.y, radius}, construction, std::nullopt});
}

// Five numbers, angles in radians; the end point coordinates that Sketch::add_arc appends are not
// included here.
void push_arc(BuiltShape& shape, Vec2 centre, double radius, double start, double end, bool construction) {
  shape.curves.push_back({CurveKind::arc, {centre.x, centre.y, radius, start, end}, construction, std::nullopt});
}

// Curves are named by their zero-based position in `shape.curves`, not by a sketch number.
void push_two_point(BuiltShape& shape, ConstraintKind kind, std::uint64_t a, PointSelector pa, std::uint64_t b,
                    PointSelector pb) {
  shape.constraints.push_back({kind, {{a, pa}, {b, pb}}, {}, 0.0, true});
}

void push_coincident(BuiltShape& shape, std::uint64_t end_of, std::uint64_t start_of) {
  push_two_point(shape, ConstraintKind::coincident, end_of, PointSelector::end, start_of, PointSelector::start);
}

// The first two points mirror each other about the third, which is read as the `start` of `about`;
// the callers pass a point curve there.
void push_symmetric(BuiltShape& shape, std::uint64_t a, PointSelector pa, std::uint64_t b, PointSelector pb,
                    std::uint64_t about) {
  shape.constraints.push_back(
      {ConstraintKind::symmetric, {{a, pa}, {b, pb}, {about, PointSelector::start}}, {}, 0.0, true});
}

void push_one_curve(BuiltShape& shape, ConstraintKind kind, std::uint64_t curve) {
  shape.constraints.push_back({kind, {}, {curve}, 0.0, true});
}

void push_two_curve(BuiltShape& shape, ConstraintKind kind, std::uint64_t a, std::uint64_t b) {
  shape.constraints.push_back({kind, {}, {a, b}, 0.0, true});
}

}  // namespace shape_detail
}  // namespace kelvo::sketch
