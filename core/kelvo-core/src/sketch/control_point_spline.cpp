// Splines drawn by their poles, and the uniform knot vectors every builder that makes a spline
// from scratch uses.
#include "shape_records.hpp"
#include "spline_rules.hpp"

namespace kelvo::sketch {

using namespace shape_detail;

namespace {

constexpr MessageTemplate kSplineNoLength{"sketch.shape.spline_control_points_all_same_place",
                                          "A spline's control points are all in the same place."};
constexpr MessageTemplate kSplineNoLengthHint{
    "sketch.shape.spline_control_points_all_same_place.hint",
    "Spread them out by at least {minimum} in total; a control polygon of no length is a dot rather than a curve."};

}  // namespace

// An open spline gets n - p equal spans over 0 to 1, with the end knots repeated p + 1 times so
// the curve starts and ends on its outer poles. For n = 5 and p = 3 the knots are 0, 0.5, 1 with
// multiplicities 4, 1, 4, which sum to n + p + 1 = 9.
bool uniform_clamped_knots(std::uint64_t n, std::uint32_t p, std::vector<double>& knots,
                           std::vector<std::uint32_t>& multiplicities) {
  // The sum is taken in 64 bits so a huge degree cannot wrap. Passing means at least one span,
  // hence no division by zero below, and a bounded allocation.
  if (p == 0 || n < std::uint64_t{p} + 1 || n > kMaxSplinePoles) return false;
  const std::uint64_t spans = n - p;
  knots.assign(spans + 1, 0.0);
  multiplicities.assign(spans + 1, 1);
  for (std::uint64_t i = 0; i <= spans; ++i) knots[i] = static_cast<double>(i) / static_cast<double>(spans);
  multiplicities.front() = p + 1;
  multiplicities.back() = p + 1;
  return true;
}

// A closed spline has one span for each pole and no repeated knot: n = 4 gives 0, 0.25, 0.5, 0.75,
// 1.
bool uniform_periodic_knots(std::uint64_t n, std::uint32_t p, std::vector<double>& knots,
                            std::vector<std::uint32_t>& multiplicities) {
  if (p == 0 || n < std::uint64_t{p} + 1 || n > kMaxSplinePoles) return false;
  knots.assign(n + 1, 0.0);
  multiplicities.assign(n + 1, 1);
  for (std::uint64_t i = 0; i <= n; ++i) knots[i] = static_cast<double>(i) / static_cast<double>(n);
  return true;
}

SketchError control_point_spline(const ControlSplineInput& input, BuiltShape& shape) {
  const std::uint64_t n = input.controlPoints.size();
  std::vector<double> weights = input.weights;
  // A count above the limit gets no default weights, so no memory is spent on it before
  // check_spline runs.
  if (weights.empty() && n <= kMaxSplinePoles) weights.assign(n, 1.0);
  std::vector<double> knots;
  std::vector<std::uint32_t> multiplicities;
  if (input.closed) {
    uniform_periodic_knots(n, input.degree, knots, multiplicities);
  } else {
    // The result is not read: on failure both vectors stay empty and go to check_spline like that.
    uniform_clamped_knots(n, input.degree, knots, multiplicities);
  }
  SketchError refusal = check_spline(n, weights, knots, multiplicities, input.degree, input.closed);
  if (!refusal.code.empty()) return refusal;
  double length = 0.0;
  for (std::uint64_t i = 1; i < n; ++i) length += length2(sub2(input.controlPoints[i], input.controlPoints[i - 1]));
  // The first pole is not repeated at the end of a closed spline, so the closing leg is added
  // separately.
  if (input.closed && n >= 2) length += length2(sub2(input.controlPoints.front(), input.controlPoints.back()));
  // Written as a negation so that a length that is not a number is refused too.
  if (!(length >= kSmallest)) return shape_refusal(kSplineNoLength, kSplineNoLengthHint, minimum_args());
  ShapeCurve curve{CurveKind::spline, {}, input.construction, SplineData{}};
  // The layout is x, y pairs, then weights, then distinct knots: 3 values for each pole plus the
  // knots, 18 for the example of 5 poles and degree 3.
  curve.params.reserve(3 * n + knots.size());
  for (const Vec2& p : input.controlPoints) {
    curve.params.push_back(p.x);
    curve.params.push_back(p.y);
  }
  curve.params.insert(curve.params.end(), weights.begin(), weights.end());
  curve.params.insert(curve.params.end(), knots.begin(), knots.end());
  curve.spline->degree = static_cast<std::int32_t>(input.degree);
  curve.spline->periodic = input.closed;
  curve.spline->multiplicities.assign(multiplicities.begin(), multiplicities.end());
  shape.curves.push_back(std::move(curve));
  return SketchError::accepted();
}

}  // namespace kelvo::sketch
