// Circles by centre and radius, by a diameter, through three points, and touching two or three
// curves already in the sketch (with a tangent constraint per curve, so they keep touching).
#include "shape_records.hpp"
#include "tangent_circle.hpp"

namespace kelvo::sketch {

using namespace shape_detail;

namespace {

constexpr MessageTemplate kCircleNoDiameter{"sketch.shape.two_point_circle_needs_diameter_two",
                                            "A two-point circle needs a diameter, and these two points are the "
                                            "same."};
// Filled in from minimum_args(), as are the other hints here that name {minimum}; the count and
// no-circle hints take no arguments.
constexpr MessageTemplate kCircleNoDiameterHint{
    "sketch.shape.two_point_circle_needs_diameter_two.hint",
    "Give two points at least {minimum} apart; they are the ends of the diameter, not the centre and a point on "
    "the rim."};
constexpr MessageTemplate kCircleCollinear{"sketch.shape.no_circle_passes_through_three_points",
                                           "No circle passes through these three points — they lie on a straight "
                                           "line."};
constexpr MessageTemplate kCircleCollinearHint{
    "sketch.shape.no_circle_passes_through_three_points.hint",
    "Move one of them off the line through the other two by at least {minimum}, or give a centre and a radius "
    "instead."};
constexpr MessageTemplate kTwoTangentCount{"sketch.shape.two_tangent_circle_touches_exactly_two",
                                           "A two-tangent circle touches exactly two curves."};
constexpr MessageTemplate kTwoTangentCountHint{
    "sketch.shape.two_tangent_circle_touches_exactly_two.hint",
    "Name two curves in `tangentTo`; for three, use threeTangent, which works out the radius for itself."};
// Kept apart from the no-circle message because the remedy differs: here one curve is at fault by
// itself, there the curves and the radius do not fit together.
constexpr MessageTemplate kTwoTangentSmall{"sketch.shape.curves_two_tangent_circle_touch_too",
                                           "One of the curves a two-tangent circle was to touch is too small to "
                                           "touch."};
constexpr MessageTemplate kTwoTangentSmallHint{
    "sketch.shape.curves_two_tangent_circle_touch_too.hint",
    "Every curve in `tangentTo` needs a length or a radius of at least {minimum}."};
constexpr MessageTemplate kTwoTangentNone{"sketch.shape.no_circle_radius_touches_both_curves",
                                          "No one circle of that radius touches both of those curves."};
constexpr MessageTemplate kTwoTangentNoneHint{
    "sketch.shape.no_circle_radius_touches_both_curves.hint",
    "Two parallel lines never pin a circle down — too far apart and none fits, exactly twice the radius apart and "
    "a whole line of them does — and two circles only work where the radius can bridge the gap between them. "
    "Change `radius`, or name curves a circle that size can reach."};
constexpr MessageTemplate kThreeTangentCount{"sketch.shape.three_tangent_circle_touches_exactly_three",
                                             "A three-tangent circle touches exactly three curves."};
constexpr MessageTemplate kThreeTangentCountHint{
    "sketch.shape.three_tangent_circle_touches_exactly_three.hint",
    "Name three curves in `tangentTo`; for two, use twoTangent, which takes the radius from you."};
constexpr MessageTemplate kThreeTangentSmall{"sketch.shape.curves_three_tangent_circle_touch_too",
                                             "One of the curves a three-tangent circle was to touch is too small to "
                                             "touch."};
constexpr MessageTemplate kThreeTangentSmallHint{
    "sketch.shape.curves_three_tangent_circle_touch_too.hint",
    "Every curve in `tangentTo` needs a length or a radius of at least {minimum}."};
constexpr MessageTemplate kThreeTangentNone{"sketch.shape.no_circle_touches_all_three_curves",
                                            "No circle touches all three of those curves."};
// Three lines through one point are all at distance zero from it, which is the circle of no size
// meant here.
constexpr MessageTemplate kThreeTangentNoneHint{
    "sketch.shape.no_circle_touches_all_three_curves.hint",
    "Three tangencies fix a circle only where the curves leave room for one: parallel lines never meet, three "
    "lines through one point leave nothing but a circle of no size, and one circle buried inside another with a "
    "line between them can be unreachable from every side at once."};

// A line counts as touchable when line_normal can give it a normal, a round curve when its radius
// reaches kSmallest. A NaN radius fails the comparison and is refused. Only the three-tangent mode
// uses this; the two-tangent mode asks centre_loci instead, because its radius is already known.
bool touchable(const TangentCurve& curve) {
  return curve.isLine ? line_normal(curve.a, curve.b).has_value() : curve.radius >= kSmallest;
}

// Adds the circle, the curves it touches and one tangent constraint for each of them. The
// constraints refer to curves by position, with 0 for the circle and 1 onwards for the referenced
// curves in the order they were pushed. Both loops must therefore follow the order of tangents:
// with three curves the pairs are 0-1, 0-2 and 0-3.
void push_tangent_circle(BuiltShape& shape, Vec2 centre, double radius, const std::vector<TangentCurve>& tangents,
                         bool construction) {
  push_circle(shape, centre, radius, construction);
  for (const TangentCurve& curve : tangents) shape.referenced.push_back(curve.curve);
  for (std::uint64_t i = 1; i <= tangents.size(); ++i) push_two_curve(shape, ConstraintKind::tangent, 0, i);
}

}  // namespace

// Each mode works out a centre and a radius, or returns a refusal before anything has been added
// to the shape. Only the two tangent modes go through push_tangent_circle; the others add a bare
// circle with no constraints, so the points they were given do not stay tied to it.
SketchError build_circle(const CircleInput& in, BuiltShape& shape) {
  switch (in.mode) {
    case CircleMode::center_radius:
      push_circle(shape, in.center, in.radius, in.construction);
      return SketchError::accepted();
    case CircleMode::two_point: {
      const double d = length2(sub2(in.end, in.start));
      // The negated comparison also refuses a NaN distance. For (0, 0) and (4, 0), d is 4, so the
      // centre is (2, 0) and the radius 2.
      if (!(d >= kSmallest)) return shape_refusal(kCircleNoDiameter, kCircleNoDiameterHint, minimum_args());
      push_circle(shape, scale2(add2(in.start, in.end), 0.5), d * 0.5, in.construction);
      return SketchError::accepted();
    }
    case CircleMode::three_point: {
      // A full circle has no direction or ends, so the order of the points needs none of the angle
      // comparison that arc_through_three makes.
      const auto circle = circumcircle(in.start, in.end, in.third);
      if (!circle) return shape_refusal(kCircleCollinear, kCircleCollinearHint, minimum_args());
      push_circle(shape, circle->centre, circle->radius, in.construction);
      return SketchError::accepted();
    }
    case CircleMode::two_tangent: {
      // Checked first because the lines below index entries 0 and 1.
      if (in.tangents.size() != 2) return shape_refusal(kTwoTangentCount, kTwoTangentCountHint, {});
      // Each curve is tried alone before the pair, so that one which cannot be touched is reported
      // as too small and not as a pair that no circle fits.
      if (!centre_loci(in.tangents[0], in.radius) || !centre_loci(in.tangents[1], in.radius)) {
        return shape_refusal(kTwoTangentSmall, kTwoTangentSmallHint, minimum_args());
      }
      // The radius is an input here and is stored unchanged; only the centre is solved for. The
      // near point is handed over without looking at hasNear, unlike in the three-tangent mode.
      const auto centre = two_tangent_centre(in.tangents[0], in.tangents[1], in.radius, in.near);
      if (!centre) return shape_refusal(kTwoTangentNone, kTwoTangentNoneHint, {});
      push_tangent_circle(shape, *centre, in.radius, in.tangents, in.construction);
      return SketchError::accepted();
    }
    case CircleMode::three_tangent:
      // Leaves the switch for the three-tangent code below, which is the only mode that gets there
      // by name.
      break;
  }
  if (in.tangents.size() != 3) return shape_refusal(kThreeTangentCount, kThreeTangentCountHint, {});
  // Runs before solving, so a curve that is too small gets its own message and the solver is given
  // only touchable ones.
  for (const TangentCurve& curve : in.tangents) {
    if (!touchable(curve)) return shape_refusal(kThreeTangentSmall, kThreeTangentSmallHint, minimum_args());
  }
  // The solver takes a plain array of three, and the count check above is what makes these indexes
  // valid.
  const TangentCurve curves[3] = {in.tangents[0], in.tangents[1], in.tangents[2]};
  // An absent near point is passed as nullopt, so that whatever in.near happens to hold is not
  // taken for a choice. The radius comes out of the solution, and in.radius is not read in this
  // mode.
  const auto circle = three_tangent_circle(curves, in.hasNear ? std::optional<Vec2>(in.near) : std::nullopt);
  if (!circle) return shape_refusal(kThreeTangentNone, kThreeTangentNoneHint, {});
  push_tangent_circle(shape, circle->centre, circle->radius, in.tangents, in.construction);
  return SketchError::accepted();
}

}  // namespace kelvo::sketch
