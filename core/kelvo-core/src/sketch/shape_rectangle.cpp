// Rectangles, regular polygons and slots: several curves each, held together by constraints so
// they stay that shape when solved or dragged. Curve order is fixed because clients name sides
// and end arcs by position.
#include <cmath>

#include "kelvo/number_text.hpp"
#include "shape_records.hpp"

namespace kelvo::sketch {

using namespace shape_detail;

namespace {

// Each refusal below is a message and its hint. A hint that mentions {minimum} needs
// minimum_args() at the place it is returned; those without placeholders are returned with an
// empty argument object.
constexpr MessageTemplate kRectFirstEdge{"sketch.shape.three_point_rectangle_first_two_points",
                                         "A three-point rectangle's first two points are the same point."};
constexpr MessageTemplate kRectFirstEdgeHint{
    "sketch.shape.three_point_rectangle_first_two_points.hint",
    "The first two points give one edge, so put them at least {minimum} apart; the third gives the width."};
constexpr MessageTemplate kRectThirdOnEdge{"sketch.shape.three_point_rectangle_third_point_lies",
                                           "A three-point rectangle's third point lies on its first edge."};
constexpr MessageTemplate kRectThirdOnEdgeHint{
    "sketch.shape.three_point_rectangle_third_point_lies.hint",
    "Put the third point off to one side: its distance from the first edge is the rectangle's other dimension, "
    "and the side it is on is the side the rectangle goes."};
constexpr MessageTemplate kRectNoWidth{"sketch.shape.rectangle_needs_width_corners_share_x",
                                       "A rectangle needs a width, and these corners share an X."};
constexpr MessageTemplate kRectNoWidthHint{
    "sketch.shape.rectangle_needs_width_corners_share_x.hint",
    "Give two corners at least {minimum} apart in X, or draw a line if a line is what you meant."};
constexpr MessageTemplate kRectNoHeight{"sketch.shape.rectangle_needs_height_corners_share_y",
                                        "A rectangle needs a height, and these corners share a Y."};
constexpr MessageTemplate kRectNoHeightHint{
    "sketch.shape.rectangle_needs_height_corners_share_y.hint",
    "Give two corners at least {minimum} apart in Y, or draw a line if a line is what you meant."};
// Here {maximum} is a count of sides, while in the size refusals further down it is a length taken
// from maximum_args().
constexpr MessageTemplate kPolygonSides{"sketch.shape.polygon_between_3_sides",
                                        "A polygon has between 3 and {maximum} sides, not {sides}."};
constexpr MessageTemplate kPolygonSidesHint{
    "sketch.shape.polygon_between_3_sides.hint",
    "Three sides is a triangle; past {maximum} a polygon is a circle with extra steps, so draw a circle."};
constexpr MessageTemplate kPolygonNoSize{"sketch.shape.polygon_reference_point_centre_no_size",
                                         "A polygon's reference point is on its centre, so it has no size."};
constexpr MessageTemplate kPolygonNoSizeHint{
    "sketch.shape.polygon_reference_point_centre_no_size.hint",
    "Put the reference point at least {minimum} from the centre: inscribed puts it on a vertex, circumscribed on "
    "the middle of an edge."};
constexpr MessageTemplate kPolygonTooBig{"sketch.shape.polygon_size_outside_modelling_volume",
                                         "A polygon that size is outside the modelling volume."};
constexpr MessageTemplate kPolygonTooBigHint{
    "sketch.shape.polygon_size_outside_modelling_volume.hint",
    "Keep it within {maximum} mm of the origin; a circumscribed polygon's corners reach further out than its "
    "reference point does."};
constexpr MessageTemplate kSlotNoWidth{"sketch.shape.slot_needs_width_mm",
                                       "A slot needs a width, and this one is {width} mm."};
constexpr MessageTemplate kSlotNoWidthHint{
    "sketch.shape.slot_needs_width_mm.hint",
    "`width` is the slot's overall width — the diameter of its end arcs — so give it at least {minimum}."};
constexpr MessageTemplate kSlotTooWide{"sketch.shape.slot_wide_outside_modelling_volume",
                                       "A slot that wide is outside the modelling volume."};
constexpr MessageTemplate kSlotTooWideHint{"sketch.shape.slot_wide_outside_modelling_volume.hint",
                                           "Keep `width` within {maximum} mm."};
constexpr MessageTemplate kSlotIsCircle{"sketch.shape.slot_overall_length_longer_width_circle",
                                        "This slot's overall length is not longer than its width, so it is a "
                                        "circle."};
constexpr MessageTemplate kSlotIsCircleHint{
    "sketch.shape.slot_overall_length_longer_width_circle.hint",
    "In overall mode the two points are the slot's extreme tips, so the distance between them must exceed `width` "
    "by at least {minimum}. Draw a circle if a circle is what you meant."};
constexpr MessageTemplate kSlotNoLength{"sketch.shape.slot_two_end_arcs_same_place",
                                        "A slot's two end arcs are at the same place, so it has no length."};
constexpr MessageTemplate kSlotNoLengthHint{
    "sketch.shape.slot_two_end_arcs_same_place.hint",
    "Give the two ends at least {minimum} apart, or draw a circle if a circle is what you meant."};
constexpr MessageTemplate kSlotNoInner{"sketch.shape.slot_wider_arc_follows_no_inner",
                                       "This slot is wider than the arc it follows, so it has no inner edge."};
constexpr MessageTemplate kSlotNoInnerHint{
    "sketch.shape.slot_wider_arc_follows_no_inner.hint",
    "The path radius is measured to the slot's centreline, so it must be more than half the width — leave at "
    "least {minimum} of material on the inside, or draw a pie slice instead."};
constexpr MessageTemplate kArcSlotTooBig{"sketch.shape.arc_slot_size_outside_modelling_volume",
                                         "An arc slot that size is outside the modelling volume."};
constexpr MessageTemplate kArcSlotTooBigHint{
    "sketch.shape.arc_slot_size_outside_modelling_volume.hint",
    "Keep it within {maximum} mm of the origin; the outer edge reaches half a width further out than the path "
    "radius does."};
constexpr MessageTemplate kArcSlotNoSweep{"sketch.shape.arc_slot_endangle_after_startangle_sweep",
                                          "An arc slot's endAngle is not after its startAngle, so it does not "
                                          "sweep."};
constexpr MessageTemplate kArcSlotNoSweepHint{
    "sketch.shape.arc_slot_endangle_after_startangle_sweep.hint",
    "Arc slots run anticlockwise from startAngle to endAngle, both in degrees. For one crossing 0 degrees, give "
    "endAngle above 360 — 350 to 370, not 350 to 10."};

// The bare number, without a unit: the templates that use it write "mm" after the placeholder
// themselves. The minimum is the other way round, since minimum_text() already carries its unit.
MessageArguments maximum_args() { return MessageArguments{{"maximum", format_double_f(kLimit)}}; }

// Draws the outline anticlockwise around two arc centres, with `x` as half the width. The order is
// side, arc at c2, side, arc at c1, and build_slot relies on the arcs being curves 1 and 3.
SketchError straight_slot(Vec2 c1, Vec2 c2, double x, bool construction, BuiltShape& shape) {
  if (!(length2(sub2(c2, c1)) >= kSmallest)) return shape_refusal(kSlotNoLength, kSlotNoLengthHint, minimum_args());
  const double theta = direction(c1, c2);
  // Perpendicular to the centreline, pointing to its left, and `x` long. For centres (0,0) and
  // (10,0) with x = 2 it is (0,2): the first side runs from (0,-2) to (10,-2) and the second back
  // from (10,2) to (0,2).
  const Vec2 m{-x * std::sin(theta), x * std::cos(theta)};
  const double quarter = kPi / 2.0;
  push_line(shape, sub2(c1, m), sub2(c2, m), construction);
  push_arc(shape, c2, x, theta - quarter, theta + quarter, construction);
  push_line(shape, add2(c2, m), add2(c1, m), construction);
  push_arc(shape, c1, x, theta + quarter, theta + 3.0 * quarter, construction);
  // Works because every curve above starts where the one before it ends. Tangency is then added at
  // the same four joints, which keeps the sides flush with the arcs when the slot is dragged.
  close_loop(shape, 4);
  for (std::uint64_t i = 0; i < 4; ++i) {
    push_two_point(shape, ConstraintKind::tangent, i, PointSelector::end, (i + 1) % 4, PointSelector::start);
  }
  // Ties the two end arcs together so that the slot keeps one width.
  push_two_curve(shape, ConstraintKind::equal_radius, 1, 3);
  return SketchError::accepted();
}

// Follows an arc of radius `a` with half the width, `x`, on either side: a = 10 and x = 2 give
// edges of radius 12 and 8. Angles are in radians here, since they go straight into the cosine and
// sine.
SketchError arc_slot(const SlotInput& in, double x, BuiltShape& shape) {
  const double a = in.radius;
  const double s = in.startAngle;
  const double e = in.endAngle;
  // The inner edge's radius must itself be a buildable size. Without this test a wide slot on a
  // tight path would give an arc of zero or negative radius.
  if (!(a - x >= kSmallest)) return shape_refusal(kSlotNoInner, kSlotNoInnerHint, minimum_args());
  if (a + x > kLimit) return shape_refusal(kArcSlotTooBig, kArcSlotTooBigHint, maximum_args());
  if (!(s < e)) return shape_refusal(kArcSlotNoSweep, kArcSlotNoSweepHint, {});
  const Vec2 c = in.center;
  push_arc(shape, c, a + x, s, e, in.construction);
  // The cap at the far end starts on the outer edge at angle `e` and turns half a circle to the
  // inner edge. With a = 10, x = 2 and `e` at a quarter turn around the origin, it is centred on
  // (0,10) and goes from (0,12) to (0,8).
  push_arc(shape, add2(c, Vec2{a * std::cos(e), a * std::sin(e)}), x, e, e + kPi, in.construction);
  // The inner edge also runs from `s` to `e`, the same way as the outer one, and so against the
  // direction of travel around the outline.
  push_arc(shape, c, a - x, s, e, in.construction);
  // Starts half a turn on from `s`, which is the inner edge, and finishes on the outer edge where
  // curve 0 begins.
  push_arc(shape, add2(c, Vec2{a * std::cos(s), a * std::sin(s)}), x, s + kPi, s + kTwoPi, in.construction);
  using P = PointSelector;
  // close_loop cannot be used, because the inner edge is traversed backwards: cap 1 meets its end
  // and cap 3 meets its start. The same table drives both the coincident and the tangent
  // constraints, so they cannot name different joints.
  const struct {
    std::uint64_t a;
    P pa;
    std::uint64_t b;
    P pb;
  } joints[] = {{0, P::end, 1, P::start}, {1, P::end, 2, P::end}, {2, P::start, 3, P::start}, {3, P::end, 0, P::start}};
  for (const auto& j : joints) push_two_point(shape, ConstraintKind::coincident, j.a, j.pa, j.b, j.pb);
  // Shares one centre between the outer and inner edges, so they stay concentric.
  push_two_point(shape, ConstraintKind::coincident, 0, P::center, 2, P::center);
  for (const auto& j : joints) push_two_point(shape, ConstraintKind::tangent, j.a, j.pa, j.b, j.pb);
  return SketchError::accepted();
}

}  // namespace

// Reduces each mode to four corners in order around the outline, then draws side i from corner i
// to the next. The constraints added afterwards depend on the mode.
SketchError build_rectangle(const RectangleInput& in, BuiltShape& shape) {
  Vec2 corner[4];
  if (in.mode == RectangleMode::three_point) {
    const Vec2 e = sub2(in.end, in.start);
    const double l = length2(e);
    if (!(l >= kSmallest)) return shape_refusal(kRectFirstEdge, kRectFirstEdgeHint, minimum_args());
    // Unit normal to the left of the first edge. `t` is the third point's signed distance along
    // it, so its sign picks the side. With an edge from (0,0) to (4,0) and a third point (1,-3),
    // `t` is -3 and the other corners are (4,-3) and (0,-3). How far along the edge the third
    // point sits makes no difference.
    const Vec2 n{-e.y / l, e.x / l};
    const double t = dot2(sub2(in.third, in.start), n);
    if (!(std::abs(t) >= kSmallest)) return shape_refusal(kRectThirdOnEdge, kRectThirdOnEdgeHint, {});
    corner[0] = in.start;
    corner[1] = in.end;
    corner[2] = add2(in.end, scale2(n, t));
    corner[3] = add2(in.start, scale2(n, t));
  } else {
    const Vec2 far = in.end;
    // In center mode the opposite corner is the given one mirrored through the centre: centre
    // (5,5) and corner (8,7) give (2,3).
    const Vec2 first = in.mode == RectangleMode::center ? sub2(scale2(in.center, 2.0), in.end) : in.start;
    if (!(std::abs(far.x - first.x) >= kSmallest)) return shape_refusal(kRectNoWidth, kRectNoWidthHint, minimum_args());
    if (!(std::abs(far.y - first.y) >= kSmallest)) {
      return shape_refusal(kRectNoHeight, kRectNoHeightHint, minimum_args());
    }
    // Corner 1 shares its Y with corner 0 and its X with corner 2. That makes sides 0 and 2
    // horizontal and 1 and 3 vertical, as the constraints below take for granted; changing this
    // order would constrain the sides the wrong way.
    corner[0] = first;
    corner[1] = {far.x, first.y};
    corner[2] = far;
    corner[3] = {first.x, far.y};
  }
  for (int i = 0; i < 4; ++i) push_line(shape, corner[i], corner[(i + 1) % 4], in.construction);
  close_loop(shape, 4);
  if (in.mode == RectangleMode::three_point) {
    // Three right angles are enough in a closed loop of four lines; the fourth follows from them.
    // This rectangle may be tilted, so it gets no horizontal or vertical constraints.
    for (std::uint64_t i = 0; i < 3; ++i) push_two_curve(shape, ConstraintKind::perpendicular, i, i + 1);
    return SketchError::accepted();
  }
  for (std::uint64_t i = 0; i < 4; ++i) {
    push_one_curve(shape, i % 2 == 0 ? ConstraintKind::horizontal : ConstraintKind::vertical, i);
  }
  if (in.mode == RectangleMode::center) {
    // The centre becomes curve 4, after the four sides, and is construction geometry whatever the
    // input says. Making corners 0 and 2 symmetric about it holds the centre in the middle, and
    // the other diagonal follows because the sides are level and upright.
    push_point(shape, in.center, true);
    push_symmetric(shape, 0, PointSelector::start, 2, PointSelector::start, 4);
  }
  return SketchError::accepted();
}

// Places the corners evenly on a circle and keeps that circle as construction geometry, so that
// the constraints can hold the polygon regular.
SketchError build_polygon(const PolygonInput& in, BuiltShape& shape) {
  // Comes first because the count is cast to unsigned, used as a divisor and used to size the
  // corner list further down.
  if (in.sides < 3 || in.sides > kMaxPolygonSides) {
    return shape_refusal(kPolygonSides, kPolygonSidesHint, MessageArguments{{"maximum", kMaxPolygonSides}, {"sides", in.sides}});
  }
  const double d = length2(sub2(in.reference, in.center));
  if (!(d >= kSmallest)) return shape_refusal(kPolygonNoSize, kPolygonNoSizeHint, minimum_args());
  const auto sides = static_cast<std::uint64_t>(in.sides);
  const double step = kTwoPi / static_cast<double>(sides);
  double phi = direction(in.center, in.reference);
  double r = d;
  // Here the reference is the middle of an edge, so the corners lie further out and the first sits
  // half a step before it. For four sides with the reference at (1,0) from the centre, r is about
  // 1.414 and the first two corners are (1,-1) and (1,1). With at least three sides the cosine is
  // 0.5 or more, so r never exceeds twice the reference distance.
  if (in.mode == PolygonMode::circumscribed) {
    r = d / std::cos(step / 2.0);
    phi -= step / 2.0;
  }
  // Tests the corner radius rather than the reference distance, since in circumscribed mode the
  // corners reach further out.
  if (r > kLimit) return shape_refusal(kPolygonTooBig, kPolygonTooBigHint, maximum_args());
  std::vector<Vec2> corners(sides);
  for (std::uint64_t k = 0; k < sides; ++k) {
    const double angle = static_cast<double>(k) * step + phi;
    corners[k] = add2(in.center, Vec2{r * std::cos(angle), r * std::sin(angle)});
  }
  for (std::uint64_t k = 0; k < sides; ++k) push_line(shape, corners[k], corners[(k + 1) % sides], in.construction);
  // Pushed straight after the sides, which makes its position equal to `sides`. The
  // point_on_circle constraints below name it by that number.
  push_circle(shape, in.center, r, true);
  close_loop(shape, sides);
  for (std::uint64_t k = 0; k < sides; ++k) {
    // Written out by hand because this constraint names both a point and a curve, which none of
    // the shared makers do.
    shape.constraints.push_back({ConstraintKind::point_on_circle, {{k, PointSelector::start}}, {sides}, 0.0, true});
  }
  // Links neighbours in a chain, so n sides need n - 1 constraints; one more would only repeat
  // what the others already imply.
  for (std::uint64_t k = 1; k < sides; ++k) push_two_curve(shape, ConstraintKind::equal_length, k - 1, k);
  return SketchError::accepted();
}

// Checks the width for all modes, then turns each straight mode into two arc centres for
// straight_slot. The arc mode goes to arc_slot.
SketchError build_slot(const SlotInput& in, BuiltShape& shape) {
  if (!(in.width >= kSmallest)) {
    return shape_refusal(kSlotNoWidth, kSlotNoWidthHint,
                         MessageArguments{{"width", format_double_f(in.width)}, {"minimum", minimum_text()}});
  }
  if (in.width > kLimit) return shape_refusal(kSlotTooWide, kSlotTooWideHint, maximum_args());
  const double x = in.width * 0.5;
  switch (in.mode) {
    case SlotMode::center_to_center:
      return straight_slot(in.start, in.end, x, in.construction, shape);
    case SlotMode::overall: {
      const double l = length2(sub2(in.end, in.start));
      // The points are the slot's extreme tips, so what is left between the arc centres is the
      // length less one full width.
      if (!(l - in.width >= kSmallest)) return shape_refusal(kSlotIsCircle, kSlotIsCircleHint, minimum_args());
      const Vec2 u = scale2(sub2(in.end, in.start), 1.0 / l);
      // Moves each tip inward by half the width. Tips at (0,0) and (10,0) with a width of 4 give
      // arc centres at (2,0) and (8,0).
      return straight_slot(add2(in.start, scale2(u, x)), sub2(in.end, scale2(u, x)), x, in.construction, shape);
    }
    case SlotMode::center_point: {
      // The other arc centre is `end` mirrored through the given centre.
      SketchError refusal = straight_slot(sub2(scale2(in.center, 2.0), in.end), in.end, x, in.construction, shape);
      // Must return before the next two lines: on a refusal no curves were pushed, and the
      // constraint would point at positions 1, 3 and 4 that do not exist.
      if (!refusal.code.empty()) return refusal;
      push_point(shape, in.center, true);
      // Arc 3 is the one at the mirrored end and arc 1 the one at `end`; curve 4 is the centre
      // point just pushed.
      push_symmetric(shape, 3, PointSelector::center, 1, PointSelector::center, 4);
      return SketchError::accepted();
    }
    case SlotMode::arc:
      break;
  }
  return arc_slot(in, x, shape);
}

}  // namespace kelvo::sketch
