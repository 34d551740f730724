// Rules in the order they are tested; the first one broken is the answer.
#include "spline_rules.hpp"

#include <cmath>
#include <cstddef>

namespace kelvo::sketch {
namespace {

// The two texts of one refusal. Each name in braces in a message must match a key in the argument
// list check_spline passes with it; the hints have no placeholders.
struct SplineRefusal {
  MessageTemplate message;
  MessageTemplate hint;
};

constexpr SplineRefusal kDegreeBelowOne{
    {"sketch.spline.spline_degree_must_least_1", "A spline's degree must be at least 1, not {degree}."},
    {"sketch.spline.spline_degree_must_least_1.hint",
     "Degree 1 is a polyline, 2 is a quadratic and 3 is the default a spline tool draws."}};
// The limit is a placeholder filled from kMaxSplineDegree, so the text follows the constant if it
// changes.
constexpr SplineRefusal kDegreeAboveLimit{
    {"sketch.spline.spline_degree_above_limit", "A spline's degree must be at most {limit}, not {degree}."},
    {"sketch.spline.spline_degree_above_limit.hint",
     "Model edges cannot carry a higher degree. 3 is the default a spline tool draws, and a few more control points "
     "bend a curve more freely than a higher degree does."}};
constexpr SplineRefusal kTooFewPoles{
    {"sketch.spline.degree_spline_needs_least_control_points",
     "A degree-{degree} spline needs at least {needed} control points, but was given {poles}."},
    {"sketch.spline.degree_spline_needs_least_control_points.hint",
     "Add control points, or lower the degree — a curve of degree d is a polynomial that d + 1 points determine."}};
constexpr SplineRefusal kTooManyPoles{
    {"sketch.spline.spline_too_many_control_points",
     "A spline may have at most {limit} control points, but was given {poles}."},
    {"sketch.spline.spline_too_many_control_points.hint",
     "Split the curve into several splines, or draw it through fewer points."}};
constexpr SplineRefusal kWeightCount{
    {"sketch.spline.spline_needs_weight_per_control_point",
     "A spline needs one weight per control point: {poles} point(s) but {weights} weight(s)."},
    {"sketch.spline.spline_needs_weight_per_control_point.hint",
     "Send no weights at all for an ordinary (non-rational) spline; the core fills in 1 for each."}};
constexpr SplineRefusal kWeightValue{
    {"sketch.spline.spline_weights_must_all_finite_greater",
     "A spline's weights must all be finite and greater than zero."},
    {"sketch.spline.spline_weights_must_all_finite_greater.hint",
     "A weight of zero would divide by zero at every point the control point influences; leave the weights out to "
     "get 1 everywhere."}};
constexpr SplineRefusal kMultiplicityCount{
    {"sketch.spline.spline_needs_multiplicity_per_knot_knot",
     "A spline needs one multiplicity per knot: {knots} knot(s) but {multiplicities} multiplicit(y/ies)."},
    {"sketch.spline.spline_needs_multiplicity_per_knot_knot.hint",
     "Send neither and the core builds a uniform clamped knot vector for the control points it was given."}};
constexpr SplineRefusal kTooFewKnots{
    {"sketch.spline.spline_needs_least_two_distinct_knots",
     "A spline needs at least two distinct knots, but was given {knots}."},
    {"sketch.spline.spline_needs_least_two_distinct_knots.hint",
     "Send no knots at all and the core builds a uniform clamped knot vector."}};
constexpr SplineRefusal kKnotNotFinite{
    {"sketch.spline.spline_knots_must_all_finite", "A spline's knots must all be finite."},
    {"sketch.spline.spline_knots_must_all_finite.hint",
     "Send no knots at all and the core builds a uniform clamped knot vector."}};
// Both numbers are zero-based knot indices, not knot values: knots {0, 2, 2} are refused as knot 2
// not greater than knot 1.
constexpr SplineRefusal kKnotNotAscending{
    {"sketch.spline.spline_knots_must_strictly_ascend_knot",
     "A spline's knots must strictly ascend, but knot {knot} is not greater than knot {previous}."},
    {"sketch.spline.spline_knots_must_strictly_ascend_knot.hint",
     "Knots are the *distinct* breakpoints; a repeat is spelled as a multiplicity rather than as a second knot at the "
     "same value."}};
constexpr SplineRefusal kClosedMultiplicity{
    {"sketch.spline.closed_spline_knot_multiplicities_run_1",
     "A closed spline's knot multiplicities run from 1 to {degree} at knot {knot}, but it was given {multiplicity}."},
    {"sketch.spline.closed_spline_knot_multiplicities_run_1.hint",
     "A multiplicity of degree + 1 clamps the curve to a control point, which would break a closed curve open there. "
     "Draw it open if that is what you want."}};
constexpr SplineRefusal kClosedEnds{
    {"sketch.spline.closed_spline_first_last_knot_carry",
     "A closed spline's first and last knot carry one period's two ends, so they must have the same multiplicity: "
     "{first} and {last} are not."},
    {"sketch.spline.closed_spline_first_last_knot_carry.hint",
     "Send no knots at all and the core builds a uniform periodic knot vector for the control points it was given."}};
constexpr SplineRefusal kClosedSum{
    {"sketch.spline.closed_spline_multiplicities_counting_every_knot",
     "A closed spline's multiplicities, counting every knot but the last, must sum to its control point count "
     "{poles}, but they sum to {sum}."},
    {"sketch.spline.closed_spline_multiplicities_counting_every_knot.hint",
     "The last knot is the first one coming round again, so it is the poles that close the curve rather than a "
     "repeat in the knot vector."}};
// Covers a multiplicity outside the range at its position; an end knot that is inside the range
// but too low gets kOpenNotClamped instead.
constexpr SplineRefusal kOpenMultiplicity{
    {"sketch.spline.spline_knot_multiplicities_run_1_knot",
     "A spline's knot multiplicities run from 1 to {limit} at knot {knot}, but it was given {multiplicity}."},
    {"sketch.spline.spline_knot_multiplicities_run_1_knot.hint",
     "An interior knot may repeat up to the degree; the two end knots carry degree + 1, which is what clamps the "
     "curve to its first and last control point."}};
constexpr SplineRefusal kOpenNotClamped{
    {"sketch.spline.open_spline_clamped_first_last_knot",
     "An open spline is clamped: its first and last knot each carry multiplicity {clamped} at degree {degree}, but "
     "knot {knot} carries {multiplicity}."},
    {"sketch.spline.open_spline_clamped_first_last_knot.hint",
     "Clamping is what makes the curve start at the first control point and end at the last. Send no knots at all to "
     "get a clamped vector."}};
constexpr SplineRefusal kOpenSum{
    {"sketch.spline.spline_multiplicities_must_sum_control_points",
     "A spline's multiplicities must sum to control points + degree + 1 = {needed}, but they sum to {sum}."},
    {"sketch.spline.spline_multiplicities_must_sum_control_points.hint",
     "That sum is the length of the flattened knot vector, and it is what ties the number of knots to the number of "
     "control points."}};

// Rules whose message quotes no number, such as a bad weight or a knot that is not finite, leave
// args empty.
SketchError refuse_spline(const SplineRefusal& refusal, MessageArguments args = {}) {
  return invalid_argument(refusal.message, refusal.hint, std::move(args));
}

}  // namespace

// Returns at the first broken rule, and later tests lean on earlier ones: the degree and pole
// limits bound the sums, the count tests make the indexing valid, and two knots must exist before
// the first and last multiplicities are read. Moving a test can therefore change more than which
// message is given.
SketchError check_spline(std::uint64_t poles, const std::vector<double>& weights, const std::vector<double>& knots,
                         const std::vector<std::uint32_t>& multiplicities, std::uint32_t degree, bool closed) {
  // Widened to 64 bits so that p + 1 cannot wrap to 0 for the largest 32-bit degree.
  const std::uint64_t p = degree;
  if (p < 1) return refuse_spline(kDegreeBelowOne, {{"degree", p}});
  if (p > static_cast<std::uint64_t>(kMaxSplineDegree)) {
    return refuse_spline(kDegreeAboveLimit, {{"degree", p}, {"limit", static_cast<std::uint64_t>(kMaxSplineDegree)}});
  }
  // A cubic needs 4 poles. From here on poles is at least 2, so an empty weight list fails the
  // count test below.
  if (poles < p + 1) return refuse_spline(kTooFewPoles, {{"degree", p}, {"needed", p + 1}, {"poles", poles}});
  // With this bound and the degree's, poles + p + 1 in the open sum test stays at or below 100026.
  if (poles > kMaxSplinePoles) return refuse_spline(kTooManyPoles, {{"limit", kMaxSplinePoles}, {"poles", poles}});
  if (weights.size() != poles) {
    return refuse_spline(kWeightCount, {{"poles", poles}, {"weights", static_cast<std::uint64_t>(weights.size())}});
  }
  for (const double weight : weights) {
    // Both halves are needed: infinity is greater than zero, and a negative weight is finite.
    if (!std::isfinite(weight) || !(weight > 0.0)) return refuse_spline(kWeightValue);
  }
  const std::uint64_t k = knots.size();
  // The loops below run i over the knots but read multiplicities[i], so the two lengths must agree
  // first.
  if (multiplicities.size() != k) {
    return refuse_spline(kMultiplicityCount,
                         {{"knots", k}, {"multiplicities", static_cast<std::uint64_t>(multiplicities.size())}});
  }
  if (k < 2) return refuse_spline(kTooFewKnots, {{"knots", k}});
  for (std::uint64_t i = 0; i < k; ++i) {
    // Tested before the comparison below, so by the time two knots are compared both are known to
    // be finite.
    if (!std::isfinite(knots[i])) return refuse_spline(kKnotNotFinite);
    if (i >= 1 && !(knots[i] > knots[i - 1])) {
      return refuse_spline(kKnotNotAscending, {{"knot", i}, {"previous", i - 1}});
    }
  }

  // Sums in 64 bits: every multiplicity is bounded by the degree before it is added.
  if (closed) {
    for (std::uint64_t i = 0; i < k; ++i) {
      const std::uint64_t m = multiplicities[i];
      // The limit is the degree at the end knots too, unlike an open spline, whose ends carry one
      // more.
      if (m < 1 || m > p) {
        return refuse_spline(kClosedMultiplicity, {{"degree", p}, {"knot", i}, {"multiplicity", m}});
      }
    }
    const std::uint64_t first = multiplicities.front();
    const std::uint64_t last = multiplicities.back();
    if (first != last) return refuse_spline(kClosedEnds, {{"first", first}, {"last", last}});
    std::uint64_t sum = 0;
    // Leaves out the last knot, which is the first one a period later. A closed cubic with 6 poles
    // and knots 0 to 6, each of multiplicity 1, has seven knots, and the first six sum to 6.
    for (std::uint64_t i = 0; i + 1 < k; ++i) sum += multiplicities[i];
    if (sum != poles) return refuse_spline(kClosedSum, {{"poles", poles}, {"sum", sum}});
    return SketchError::accepted();
  }

  for (std::uint64_t i = 0; i < k; ++i) {
    // With just two knots both are ends, and no interior knot exists.
    const bool end = i == 0 || i + 1 == k;
    const std::uint64_t limit = end ? p + 1 : p;
    const std::uint64_t m = multiplicities[i];
    if (m < 1 || m > limit) {
      return refuse_spline(kOpenMultiplicity, {{"knot", i}, {"limit", limit}, {"multiplicity", m}});
    }
    // Reached by an end knot with a multiplicity from 1 to p. For a cubic, an end of 3 is refused
    // here as not clamped, while an end of 5 was already refused above as over the limit of 4.
    if (end && m != p + 1) {
      return refuse_spline(kOpenNotClamped, {{"clamped", p + 1}, {"degree", p}, {"knot", i}, {"multiplicity", m}});
    }
  }
  std::uint64_t sum = 0;
  for (const std::uint32_t m : multiplicities) sum += m;
  // A cubic with 5 poles and multiplicities {4, 1, 4} passes: 5 + 3 + 1 = 9. This equality is what
  // lets spline_evaluate match an open spline's flat knots to its poles; without it the evaluation
  // gives zeros.
  if (sum != poles + p + 1) return refuse_spline(kOpenSum, {{"needed", poles + p + 1}, {"sum", sum}});
  return SketchError::accepted();
}

}  // namespace kelvo::sketch
