// Closed fit-point splines: a periodic curve through every point that runs from the last back
// into the first as smoothly as anywhere else.
#include <algorithm>
#include <cmath>

#include "fit_spline.hpp"
#include "shape_records.hpp"
#include "spline_rules.hpp"

namespace kelvo::sketch {

using namespace shape_detail;

namespace {

constexpr MessageTemplate kClosedTooFew{"sketch.shape.closed_spline_needs_least_3_fit",
                                        "A closed spline needs at least 3 fit points, but was given {count}."};
constexpr MessageTemplate kClosedTooFewHint{
    "sketch.shape.closed_spline_needs_least_3_fit.hint",
    "Two points cannot enclose a shape — the curve would run out along them and back. Add a point, or draw the "
    "spline open."};
constexpr MessageTemplate kClosedSingular{"sketch.shape.fit_points_interpolated_closed_curve",
                                          "The fit points could not be interpolated into a closed curve."};
constexpr MessageTemplate kClosedSingularHint{
    "sketch.shape.fit_points_interpolated_closed_curve.hint",
    "Try fewer points, a lower degree, or points that are more evenly spread around the loop."};
constexpr MessageTemplate kClosedMisses{"sketch.shape.closed_curve_worked_out_fit_points",
                                        "The closed curve worked out from these fit points misses fit point {k}."};
constexpr MessageTemplate kClosedMissesHint{
    "sketch.shape.closed_curve_worked_out_fit_points.hint",
    "The points are spaced too unevenly around the loop for the interpolation to stay well conditioned. Spread them "
    "out, remove one, or draw the spline open."};

}  // namespace

SketchError closed_interpolation_refusal() {
  return shape_refusal(kClosedSingular, kClosedSingularHint, {});
}

SketchError interpolate_closed_spline(const FitSplineInput& input, BuiltShape& shape) {
  const std::size_t n = input.fitPoints.size();
  if (n < 3) return shape_refusal(kClosedTooFew, kClosedTooFewHint, {{"count", std::uint64_t{n}}});
  std::vector<double> u;
  SketchError refusal = centripetal_parameters(input.fitPoints, true, u);
  if (!refusal.code.empty()) return refusal;

  const std::size_t p = input.degree;
  CompressedKnots knots{u, std::vector<std::uint32_t>(n + 1, 1)};
  if (p % 2 == 0) {
    // Knots halfway between the parameters put every fit point inside its span, where an even
    // degree's basis is symmetric about it.
    for (std::size_t i = 1; i <= n; ++i) knots.knots[i] = (u[i - 1] + u[i]) * 0.5;
    knots.knots[0] = knots.knots[n] - 1.0;
    const double shift = knots.knots[0];
    for (double& k : knots.knots) k -= shift;
    for (double& v : u) v -= shift;
  }
  refusal = check_spline(n, std::vector<double>(n, 1.0), knots.knots, knots.multiplicities, input.degree, true);
  if (!refusal.code.empty()) return refusal;

  const std::vector<double>& k = knots.knots;
  std::vector<double> extended;
  extended.reserve(n + 2 * p + 1);
  for (std::size_t i = n - p; i < n; ++i) extended.push_back(k[i] - 1.0);
  extended.insert(extended.end(), k.begin(), k.end());
  for (std::size_t i = 1; i <= p; ++i) extended.push_back(k[i] + 1.0);

  // Row (i + h) mod n takes fit point i, so that the middle of its non-zero values lies on the
  // diagonal; elimination without row exchanges needs it there.
  const std::size_t h = p / 2;
  const std::size_t w = 2 * h + 1;
  std::vector<SparseRow> system(n);
  std::vector<Vec2> poles(n);
  // Fit point i's basis values, p + 1 of them, at rows[i * (p + 1)]: one buffer for all.
  std::vector<double> basis(n * (p + 1));
  const auto rows = [&basis, p](std::size_t i) { return basis.data() + i * (p + 1); };
  for (std::size_t i = 0; i < n; ++i) {
    basis_functions_into(u[i], p + i, input.degree, extended, rows(i));
    const std::size_t r = (i + h) % n;
    auto& entries = system[r].entries;
    // Room for the fill-in the wrap-around brings along the last columns.
    entries.reserve(w + p + 1);
    for (std::size_t c = 0; c < w; ++c) entries.emplace_back((i + c) % n, rows(i)[c]);
    // The rows that wrap round hold their last columns first.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    poles[r] = input.fitPoints[i];
  }
  // The wrap-around rows fill the matrix's corners, and their fill-in runs along its last columns
  // and rows only.
  if (!solve_sparse_without_pivoting(system, poles)) return closed_interpolation_refusal();

  double largest = 1.0;
  for (const Vec2& q : input.fitPoints) largest = std::max({largest, std::abs(q.x), std::abs(q.y)});
  for (std::size_t i = 0; i < n; ++i) {
    Vec2 reached;
    for (std::size_t c = 0; c < w; ++c) reached = add2(reached, scale2(poles[(i + c) % n], rows(i)[c]));
    if (!(length2(sub2(reached, input.fitPoints[i])) <= largest * 1e-7)) {
      return shape_refusal(kClosedMisses, kClosedMissesHint, {{"k", std::uint64_t{i}}});
    }
  }
  u.pop_back();
  push_fit_spline(shape, input, poles, knots, std::move(u), {});
  return SketchError::accepted();
}

}  // namespace kelvo::sketch
