// Tangent handles on fit-point splines: the check, the natural speed a handle's length is a
// multiple of, and the open spline solved with a derivative row per handle.
#include <algorithm>
#include <cmath>

#include "fit_spline.hpp"
#include "shape_records.hpp"
#include "spline_rules.hpp"

namespace kelvo::sketch {

using namespace shape_detail;

namespace {

// Each refusal pairs a message with a hint. Names in braces are filled from arguments of the same
// name at the call, so renaming a placeholder here means renaming it in check_fit_tangents too.
constexpr MessageTemplate kHandleOnClosed{"sketch.shape.closed_spline_cannot_take_tangent_handles",
                                          "A closed spline cannot take tangent handles yet."};
constexpr MessageTemplate kHandleOnClosedHint{
    "sketch.shape.closed_spline_cannot_take_tangent_handles.hint",
    "Draw the spline open to set a tangent at a fit point, or leave `fitTangents` out and the closed curve runs "
    "smoothly through every point by itself."};
constexpr MessageTemplate kHandleOnPolyline{"sketch.shape.degree_1_spline_cannot_take_tangent",
                                            "A degree-1 spline cannot take tangent handles."};
constexpr MessageTemplate kHandleOnPolylineHint{
    "sketch.shape.degree_1_spline_cannot_take_tangent.hint",
    "Degree 1 is a polyline, which turns a corner at every fit point rather than passing through it in a direction. "
    "Use degree 2 or more."};
constexpr MessageTemplate kHandleIndex{"sketch.shape.tangent_names_fit_point_spline_fit",
                                       "A tangent names fit point {index}, but the spline has {count} fit points."};
constexpr MessageTemplate kHandleIndexHint{
    "sketch.shape.tangent_names_fit_point_spline_fit.hint",
    "`index` counts the fit points from 0, in the order they were given, so the last one is {last}."};
constexpr MessageTemplate kHandleTwice{"sketch.shape.two_tangents_name_fit_point", "Two tangents name fit point {index}."};
constexpr MessageTemplate kHandleTwiceHint{
    "sketch.shape.two_tangents_name_fit_point.hint",
    "A curve passes through a point in one direction. Give each fit point at most one tangent."};
constexpr MessageTemplate kHandleZero{"sketch.shape.tangent_fit_point_no_length",
                                      "The tangent at fit point {index} has no length."};
constexpr MessageTemplate kHandleZeroHint{
    "sketch.shape.tangent_fit_point_no_length.hint",
    "A tangent handle is a direction, and a zero vector has none. Leave the point out of `fitTangents` to let the "
    "curve choose its own."};
constexpr MessageTemplate kCurvatureDegree{"sketch.shape.degree_spline_cannot_take_curvature_fit",
                                           "A degree-{degree} spline cannot take a curvature at fit point {index}."};
constexpr MessageTemplate kCurvatureDegreeHint{
    "sketch.shape.degree_spline_cannot_take_curvature_fit.hint",
    "A quadratic's curvature jumps at every knot, so a value set at a point would hold only there. Use degree 3 or "
    "more, or leave `curvature` out of that handle."};
constexpr MessageTemplate kCurvatureTight{"sketch.shape.curvature_fit_point_bends_tighter_radius",
                                          "The curvature at fit point {index} bends tighter than a radius of "
                                          "{minimum}."};
constexpr MessageTemplate kCurvatureTightHint{
    "sketch.shape.curvature_fit_point_bends_tighter_radius.hint",
    "Curvature is 1 divided by the radius in millimetres: {tenMm} is a 10 mm radius, {hundredMm} a 100 mm one. Send "
    "a smaller number."};
constexpr MessageTemplate kHandleSolve{"sketch.shape.fit_points_interpolated_tangents",
                                       "The fit points could not be interpolated with these tangents."};
constexpr MessageTemplate kHandleSolveHint{
    "sketch.shape.fit_points_interpolated_tangents.hint",
    "Try a tangent closer to the way the curve already runs through that point, fewer tangents, or points spread "
    "more evenly along the curve."};
constexpr MessageTemplate kHandleTooFar{"sketch.shape.tangents_throw_curve_too_far_sketch",
                                        "These tangents throw the curve too far from the sketch."};
constexpr MessageTemplate kHandleTooFarHint{
    "sketch.shape.tangents_throw_curve_too_far_sketch.hint",
    "A handle's length is the curve's speed through its point as a multiple of the natural one; 1 is about what the "
    "curve would do anyway. Try a shorter one."};

// Shared by the two numerical failures in interpolate_with_tangents, a system the solver gives up
// on and a solution that misses its targets, so both read the same to the user.
SketchError tangent_interpolation_refusal() { return shape_refusal(kHandleSolve, kHandleSolveHint, {}); }

// Decides which basis values fill a row: the basis functions themselves, or their first or second
// derivative.
enum class ConditionKind { position, first_derivative, second_derivative };

// One row of the handle system.
struct FitCondition {
  double parameter = 0.0;
  ConditionKind kind = ConditionKind::position;
  std::size_t index = 0;
  // A point for a position row. For the other kinds it is a derivative with respect to the curve
  // parameter, so it scales with how `u` was spaced.
  Vec2 target;
};

// Position, then a handle's first and second derivative, per fit point; the last point's rows
// reversed so that the system starts and ends on a position row.
std::vector<FitCondition> handle_conditions(const FitSplineInput& input, std::span<const double> u,
                                            const std::vector<FitTangent>& sorted) {
  // natural_speed takes flat x, y pairs rather than Vec2, so the points are laid out once for all
  // handles.
  std::vector<double> interleaved;
  interleaved.reserve(2 * input.fitPoints.size());
  for (const Vec2& q : input.fitPoints) {
    interleaved.push_back(q.x);
    interleaved.push_back(q.y);
  }
  const std::size_t n = input.fitPoints.size();
  std::vector<FitCondition> rows;
  // An upper bound: a handle adds one row, or two when it carries a curvature.
  rows.reserve(n + 2 * sorted.size());
  // Advances in step with j, so the handles must be sorted by index, unique and in range, as
  // check_fit_tangents leaves them. A handle out of order would never match, and it and those
  // after it would be dropped silently.
  auto handle = sorted.begin();
  for (std::size_t j = 0; j < n; ++j) {
    std::vector<FitCondition> own{{u[j], ConditionKind::position, j, input.fitPoints[j]}};
    if (handle != sorted.end() && handle->index == j) {
      // The tangent is not normalised: its length multiplies the natural speed. With a tangent of
      // (2, 0) and a natural speed of 10 the curve must pass at (20, 0).
      const Vec2 d1 = scale2(handle->tangent, natural_speed(interleaved, u, j));
      own.push_back({u[j], ConditionKind::first_derivative, j, d1});
      if (handle->curvature) {
        // Curvature is cross(d1, d2) / |d1|^3, so a d2 perpendicular to d1 with length curvature *
        // |d1|^2 gives exactly the value asked for. With d1 = (20, 0) and curvature 0.1, bend is 2
        // and d2 is (0, 40): 20 * 40 / 8000 = 0.1. A positive curvature turns from +x towards +y.
        const double bend = *handle->curvature * length2(d1);
        own.push_back({u[j], ConditionKind::second_derivative, j, {-d1.y * bend, d1.x * bend}});
      }
      ++handle;
    }
    // Position, first, second becomes second, first, position. The solver loop below relies on the
    // very last row being a position.
    if (j + 1 == n) std::reverse(own.begin(), own.end());
    rows.insert(rows.end(), own.begin(), own.end());
  }
  return rows;
}

}  // namespace

// Fills `sorted` with the handles in fit-point order, the form interpolate_with_tangents needs. It
// is written even when the answer is a refusal, so use it only after acceptance. No handles at all
// is accepted before the closed and degree rules apply.
SketchError check_fit_tangents(const FitSplineInput& input, std::vector<FitTangent>& sorted) {
  sorted = input.fitTangents;
  if (sorted.empty()) return SketchError::accepted();
  if (input.closed) return shape_refusal(kHandleOnClosed, kHandleOnClosedHint, {});
  if (input.degree <= 1) return shape_refusal(kHandleOnPolyline, kHandleOnPolylineHint, {});
  // Sorting puts handles for the same fit point next to each other, which is why comparing with
  // the previous one is enough to find duplicates below.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const FitTangent& a, const FitTangent& b) { return a.index < b.index; });
  const std::uint64_t n = input.fitPoints.size();
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const FitTangent& handle = sorted[i];
    const std::uint64_t index = handle.index;
    // Indices count from 0: with 5 fit points, 4 is accepted and 5 is refused. `last` is computed
    // signed so that an empty point list gives -1 rather than a huge number.
    if (index >= n) {
      return shape_refusal(kHandleIndex, kHandleIndexHint,
                           {{"index", index}, {"count", n}, {"last", static_cast<std::int64_t>(n) - 1}});
    }
    if (i > 0 && index == sorted[i - 1].index) return shape_refusal(kHandleTwice, kHandleTwiceHint, {{"index", index}});
    // Only an exact zero is refused here. A very short handle is a valid direction with a low
    // speed and goes on to the solver.
    if (handle.tangent.x == 0.0 && handle.tangent.y == 0.0) {
      return shape_refusal(kHandleZero, kHandleZeroHint, {{"index", index}});
    }
    if (!handle.curvature) continue;
    if (input.degree < 3) {
      return shape_refusal(kCurvatureDegree, kCurvatureDegreeHint,
                           {{"degree", std::uint64_t{input.degree}}, {"index", index}});
    }
    // The same as asking for a radius of at least kSmallest, but multiplied out so that a
    // curvature of 0, a straight run, needs no division. The negated comparison also refuses NaN,
    // which `> 1.0` would let through.
    if (!(std::abs(*handle.curvature) * kSmallest <= 1.0)) {
      MessageArguments args = minimum_args();
      args.set("index", index);
      args.set("tenMm", "0.1");
      args.set("hundredMm", "0.01");
      return shape_refusal(kCurvatureTight, kCurvatureTightHint, std::move(args));
    }
  }
  return SketchError::accepted();
}

// Chord length over parameter step: one chord at an end, both neighbouring chords over their joint
// step inside. For points (0, 0), (3, 4), (3, 10) at 0, 0.5, 1 the speeds are 5 / 0.5 = 10, (5 +
// 6) / 1 = 11 and 6 / 0.5 = 12. Parameters must strictly increase, since their differences divide.
// Mismatched sizes or a j out of range give 0.
double natural_speed(std::span<const double> points, std::span<const double> u, std::size_t j) {
  const std::size_t n = u.size();
  if (n < 2 || points.size() != 2 * n || j >= n) return 0.0;
  const auto at = [&](std::size_t i) { return Vec2{points[2 * i], points[2 * i + 1]}; };
  if (j == 0) return length2(sub2(at(1), at(0))) / (u[1] - u[0]);
  if (j == n - 1) return length2(sub2(at(n - 1), at(n - 2))) / (u[n - 1] - u[n - 2]);
  return (length2(sub2(at(j), at(j - 1))) + length2(sub2(at(j + 1), at(j)))) / (u[j + 1] - u[j - 1]);
}

// Solves for one pole per condition: 4 fit points and one handle with a curvature make 6 rows and
// 6 poles. `sorted` must come from an accepted check_fit_tangents, and `u` holds one parameter per
// fit point.
SketchError interpolate_with_tangents(const FitSplineInput& input, std::span<const double> u,
                                      const std::vector<FitTangent>& sorted, BuiltShape& shape) {
  const std::vector<FitCondition> rows = handle_conditions(input, u, sorted);
  const std::size_t r_count = rows.size();
  const std::uint32_t p = input.degree;
  // A handle's rows repeat their point's parameter, so the knots are averaged over all rows and
  // not just over the fit points.
  std::vector<double> row_parameters;
  row_parameters.reserve(r_count);
  for (const FitCondition& row : rows) row_parameters.push_back(row.parameter);
  const std::vector<double> t = averaged_knots(row_parameters, p);
  const CompressedKnots knots = compress_knots(t);
  // All weights are 1, so the spline is not rational. An empty code means accepted; this runs
  // before the knots are used to build any row.
  SketchError refusal =
      check_spline(r_count, std::vector<double>(r_count, 1.0), knots.knots, knots.multiplicities, p, false);
  if (!refusal.code.empty()) return refusal;

  // Rows come in parameter order, so each row's values start no earlier than the row before's:
  // the system is a band, held and solved as one.
  std::vector<BandRow> system(r_count);
  std::vector<Vec2> targets(r_count);
  for (std::size_t m = 0; m < r_count; ++m) {
    const FitCondition& row = rows[m];
    targets[m] = row.target;
    // The curve starts on its first pole and ends on its last, so these rows are a single 1 and
    // the end points are met directly.
    if (row.kind == ConditionKind::position && (m == 0 || m + 1 == r_count)) {
      system[m] = {m, {1.0}};
      continue;
    }
    const std::size_t s = find_span(row.parameter, p, r_count, t);
    std::vector<double> values;
    switch (row.kind) {
      case ConditionKind::position:
        values = basis_functions(row.parameter, s, p, t);
        break;
      case ConditionKind::first_derivative:
        // Starts one degree lower and raises the result to degree p by differentiating. The second
        // derivative does the same from p - 2 in two steps, so every kind ends up on the same
        // poles, starting at s - p.
        values = basis_derivative(basis_functions(row.parameter, s, p - 1, t), s, t, p);
        break;
      case ConditionKind::second_derivative:
        values = basis_derivative(basis_derivative(basis_functions(row.parameter, s, p - 2, t), s, t, p - 1), s, t, p);
        break;
    }
    system[m] = {s - p, std::move(values)};
  }
  // The solver works on `system` in place, so the rows are kept here to test its answer against.
  // `poles` goes in as the targets and comes out as the solution.
  const std::vector<BandRow> built = system;
  std::vector<Vec2> poles = targets;
  if (!solve_without_pivoting(system, poles)) return tangent_interpolation_refusal();

  double largest = 1.0;
  for (const Vec2& target : targets) largest = std::max({largest, std::abs(target.x), std::abs(target.y)});
  // Relative to the largest target, derivatives included, and never under 1e-7: a largest value of
  // 500 allows a miss of 5e-5.
  const double slack = largest * 1e-7;
  for (std::size_t m = 0; m < r_count; ++m) {
    Vec2 reached;
    const BandRow& row = built[m];
    for (std::size_t c = 0; c < row.values.size(); ++c) reached = add2(reached, scale2(poles[row.first + c], row.values[c]));
    // Without pivoting a solve can finish and still be inaccurate, so each row is multiplied out
    // again. The negated comparison refuses NaN as well.
    if (!(length2(sub2(reached, targets[m])) <= slack)) return tangent_interpolation_refusal();
  }
  // A B-spline stays inside the convex hull of its poles, so poles within kLimit keep the whole
  // curve within it.
  for (const Vec2& pole : poles) {
    if (std::abs(pole.x) > kLimit || std::abs(pole.y) > kLimit) {
      return shape_refusal(kHandleTooFar, kHandleTooFarHint, {});
    }
  }
  // The shape is touched only here, after every refusal has had its chance, so a refused spline
  // leaves it as it was.
  push_fit_spline(shape, input, poles, knots, std::vector<double>(u.begin(), u.end()), sorted);
  return SketchError::accepted();
}

}  // namespace kelvo::sketch
