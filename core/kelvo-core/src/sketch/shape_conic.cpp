// Conic arcs as rational quadratic splines, and whole ellipses whose larger semi-axis is always
// stored as the major one.
#include <cmath>

#include "kelvo/number_text.hpp"
#include "shape_records.hpp"
#include "spline_rules.hpp"

namespace kelvo::sketch {

using namespace shape_detail;

namespace {

// The names in braces must match the keys given to shape_refusal. Message and hint share one
// argument object, so kConicRho needs `rho` while its hint needs `parabola`, and both are passed
// together.
constexpr MessageTemplate kConicRho{"sketch.shape.conic_rho_must_greater_0_less",
                                    "A conic's rho must be greater than 0 and less than 1, not {rho}."};
constexpr MessageTemplate kConicRhoHint{
    "sketch.shape.conic_rho_must_greater_0_less.hint",
    "{parabola} is a parabola; below it an ellipse arm and above it a hyperbola arm. At 0 the curve is its own "
    "chord and at 1 it has no end."};
constexpr MessageTemplate kConicEnds{"sketch.shape.conic_two_ends_same_place",
                                     "A conic's two ends are in the same place."};
constexpr MessageTemplate kConicEndsHint{
    "sketch.shape.conic_two_ends_same_place.hint",
    "Move `end` at least {minimum} from `start`; a conic is an arc between two different points, and a closed one "
    "wants a circle, an ellipse or a closed spline."};
constexpr MessageTemplate kConicApex{"sketch.shape.conic_apex_straight_line_between_two",
                                     "A conic's apex is on the straight line between its two ends."};
constexpr MessageTemplate kConicApexHint{
    "sketch.shape.conic_apex_straight_line_between_two.hint",
    "Move `third` at least {minimum} off that line — the apex is where the two end tangents cross, and a conic "
    "whose apex lies on its own chord is that chord. Draw a `line` if that is what you want."};
constexpr MessageTemplate kEllipseAxis{"sketch.shape.ellipse_axis_point_top_centre",
                                       "An ellipse's axis point is on top of its centre."};
constexpr MessageTemplate kEllipseAxisHint{
    "sketch.shape.ellipse_axis_point_top_centre.hint",
    "Put it at least {minimum} from the centre; the distance between them is one semi-axis and the direction "
    "between them is that axis's direction."};
constexpr MessageTemplate kEllipseLevel{"sketch.shape.three_point_ellipse_third_point_level",
                                        "A three-point ellipse's third point is level with or beyond the end of its "
                                        "first axis, so no ellipse with that axis passes through it."};
constexpr MessageTemplate kEllipseLevelHint{
    "sketch.shape.three_point_ellipse_third_point_level.hint",
    "Put the third point nearer the centre along the axis. Its distance across the axis is the other semi-axis, "
    "and that only exists strictly inside the first."};
constexpr MessageTemplate kEllipseOnAxis{"sketch.shape.three_point_ellipse_third_point_lies_first_axis",
                                         "A three-point ellipse's third point lies on its first axis, so its other "
                                         "semi-axis would be zero."};
constexpr MessageTemplate kEllipseOnAxisHint{
    "sketch.shape.three_point_ellipse_third_point_lies_first_axis.hint",
    "Put the third point off the axis: its distance across the axis is what fixes the other semi-axis."};
constexpr MessageTemplate kEllipseMinor{"sketch.shape.ellipse_other_semi_axis_below_smallest_feature",
                                        "An ellipse's other semi-axis is below the smallest feature this core "
                                        "builds."};
constexpr MessageTemplate kEllipseMinorHint{
    "sketch.shape.ellipse_other_semi_axis_below_smallest_feature.hint",
    "Give a minor radius of at least {minimum}; a zero one is a line segment, not an ellipse."};

}  // namespace

// Builds one spline of degree 2 whose poles are start, apex and end. The middle pole is the
// crossing of the end tangents, so the curve leaves `start` towards the apex and reaches `end`
// coming from it.
SketchError build_conic(const ConicInput& in, BuiltShape& shape) {
  // The finite test is needed for NaN, which would slip past both comparisons. Keeping rho
  // strictly below 1 also keeps the divisor in the weight above zero.
  if (!std::isfinite(in.rho) || in.rho <= 0.0 || in.rho >= 1.0) {
    return shape_refusal(kConicRho, kConicRhoHint, MessageArguments{{"rho", format_double_f(in.rho)}, {"parabola", "0.5"}});
  }
  const Vec2 chord = sub2(in.end, in.start);
  const double length = length2(chord);
  if (!(length >= kSmallest)) return shape_refusal(kConicEnds, kConicEndsHint, minimum_args());
  const Vec2 w = sub2(in.apex, in.start);
  // The cross product over the chord's length is the apex's distance from the line through both
  // ends. The length was checked just before, so this never divides by zero.
  const double height = std::abs(w.y * chord.x - w.x * chord.y) / length;
  if (!(height >= kSmallest)) return shape_refusal(kConicApex, kConicApexHint, minimum_args());
  // With this middle weight the curve crosses the line from the chord's midpoint to the apex at
  // the fraction rho of the way. Rho 0.5 gives weight 1, a parabola; 0.75 gives 3, and 0.25 gives
  // one third.
  const std::vector<double> weights{1.0, in.rho / (1.0 - in.rho), 1.0};
  std::vector<double> knots;
  std::vector<std::uint32_t> multiplicities;
  uniform_clamped_knots(3, 2, knots, multiplicities);
  SketchError refusal = check_spline(3, weights, knots, multiplicities, 2, false);
  // An empty code means the spline was accepted.
  if (!refusal.code.empty()) return refusal;
  // The numbers go in as poles, then weights, then knots, the same order spline_parameters uses,
  // but without the four end coordinates it adds after them.
  ShapeCurve curve{CurveKind::spline, {in.start.x, in.start.y, in.apex.x, in.apex.y, in.end.x, in.end.y},
                   in.construction, SplineData{}};
  curve.params.insert(curve.params.end(), weights.begin(), weights.end());
  curve.params.insert(curve.params.end(), knots.begin(), knots.end());
  curve.spline->degree = 2;
  curve.spline->multiplicities.assign(multiplicities.begin(), multiplicities.end());
  shape.curves.push_back(std::move(curve));
  return SketchError::accepted();
}

// Works out two semi-axes at right angles, the first from the axis point and the second either
// given or derived from a third point, then orders them by size before storing.
SketchError build_ellipse(const EllipseInput& in, BuiltShape& shape) {
  const Vec2 u = sub2(in.axisPoint, in.center);
  const double a = length2(u);
  if (!(a >= kSmallest)) return shape_refusal(kEllipseAxis, kEllipseAxisHint, minimum_args());
  double b = in.minorRadius;
  if (in.mode == EllipseMode::three_point) {
    const Vec2 w = sub2(in.third, in.center);
    // `s` is how far the third point lies along the first axis and `t` how far across it, both
    // measured from the centre.
    const double s = dot2(w, u) / a;
    const double t = (w.y * u.x - w.x * u.y) / a;
    // Has to come before the square root: at |s| = a the root is zero and the next line would
    // divide by it, and beyond that its argument is negative.
    if (a <= std::abs(s)) return shape_refusal(kEllipseLevel, kEllipseLevelHint, {});
    // Solves (s/a)² + (t/b)² = 1 for b. With a = 5, s = 3 and t = 1.6 the root is 0.8, so b is 2.
    b = std::abs(t) / std::sqrt(1.0 - (s / a) * (s / a));
    if (!(b >= kSmallest)) return shape_refusal(kEllipseOnAxis, kEllipseOnAxisHint, {});
  } else if (!(b >= kSmallest)) {
    return shape_refusal(kEllipseMinor, kEllipseMinorHint, minimum_args());
  }
  double angle = std::atan2(u.y, u.x);
  double major = a;
  double minor = b;
  // The first axis may turn out to be the shorter one. The roles then swap and the direction turns
  // a quarter, so that the focus below falls on the longer axis. With a = 3 and b = 5 the major is
  // 5, the minor 3, and the focus lies 4 from the centre at right angles to the given axis. Equal
  // axes are not swapped and put the focus on the centre.
  if (a < b) {
    major = b;
    minor = a;
    angle += kPi / 2.0;
  }
  // The sketch stores an ellipse by its centre, one focus and its minor radius.
  const double focal = std::sqrt(std::max(0.0, major * major - minor * minor));
  shape.curves.push_back({CurveKind::ellipse,
                          {in.center.x, in.center.y, in.center.x + focal * std::cos(angle),
                           in.center.y + focal * std::sin(angle), minor},
                          in.construction,
                          std::nullopt});
  return SketchError::accepted();
}

}  // namespace kelvo::sketch
