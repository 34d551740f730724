// Splines through fit points: the one entry every fit-point request goes through, its checks in
// order, and the open spline without handles, solved on its band.
#include <algorithm>
#include <cmath>

#include "fit_spline.hpp"
#include "shape_records.hpp"
#include "spline_rules.hpp"

namespace kelvo::sketch {

using namespace shape_detail;

namespace {

// Names in braces are slots filled from the arguments given with a refusal, so a renamed slot
// needs the same change where the refusal is raised: kFitTooFew, for instance, is given degree,
// needed and count by interpolate_spline.
constexpr MessageTemplate kFitDegreeZero{"sketch.shape.spline_degree_must_least_1",
                                         "A spline's degree must be at least 1, not {degree}."};
constexpr MessageTemplate kFitDegreeZeroHint{
    "sketch.shape.spline_degree_must_least_1.hint",
    "Degree 1 is a polyline, 2 is a quadratic and 3 is the default a spline tool draws."};
constexpr MessageTemplate kFitTooFew{"sketch.shape.degree_spline_needs_least_fit_points",
                                     "A degree-{degree} spline needs at least {needed} fit points, but was given "
                                     "{count}."};
constexpr MessageTemplate kFitTooFewHint{
    "sketch.shape.degree_spline_needs_least_fit_points.hint",
    "Add fit points, or lower the degree — a curve of degree d is a polynomial that d + 1 points determine."};
constexpr MessageTemplate kFitTooMany{"sketch.shape.spline_takes_most_fit_points",
                                      "A spline takes at most {maximum} fit points, but was given {count}."};
constexpr MessageTemplate kFitTooManyHint{
    "sketch.shape.spline_takes_most_fit_points.hint",
    "Every fit point adds a row to the system the curve is solved from. Split the curve into several splines, or "
    "pass it through fewer points."};
constexpr MessageTemplate kFitNotFinite{"sketch.shape.fit_point_not_finite_number",
                                        "Fit point {k} is not a finite number."};
constexpr MessageTemplate kFitNotFiniteHint{
    "sketch.shape.fit_point_not_finite_number.hint",
    "Each fit point needs two finite coordinates in millimetres; an infinity or a NaN places it nowhere."};
constexpr MessageTemplate kFitSamePlace{"sketch.shape.fit_points_same_place",
                                        "Fit points {previous} and {k} are in the same place."};
constexpr MessageTemplate kFitSamePlaceHint{
    "sketch.shape.fit_points_same_place.hint",
    "Move them at least {minimum} apart. Every fit point gets its own parameter along the curve, and two points at "
    "one place would need one parameter to be two. A point the curve returns to later is fine."};
constexpr MessageTemplate kFitLastIsFirst{"sketch.shape.last_fit_point_first_same_place",
                                          "The last fit point and the first are in the same place."};
constexpr MessageTemplate kFitLastIsFirstHint{
    "sketch.shape.last_fit_point_first_same_place.hint",
    "A closed spline comes back to its own first point, so it is not sent twice — give each point once and the curve "
    "closes itself."};
constexpr MessageTemplate kFitNotAscending{"sketch.shape.fit_points_given_ascending_parameters_along",
                                           "The fit points could not be given ascending parameters along the curve."};
constexpr MessageTemplate kFitNotAscendingHint{
    "sketch.shape.fit_points_given_ascending_parameters_along.hint",
    "This means two of them are very much closer together than the rest of the curve is long. Spread them out, or "
    "remove one."};
constexpr MessageTemplate kFitSingular{"sketch.shape.fit_points_interpolated", "The fit points could not be interpolated."};
constexpr MessageTemplate kFitSingularHint{
    "sketch.shape.fit_points_interpolated.hint",
    "Try fewer points, a lower degree, or points that are more evenly spread along the curve."};

// The open spline without handles: averaged knots keep every fit parameter's row inside a band
// p + 1 wide, and the system is held and solved as that band.
SketchError interpolate_open_spline(const FitSplineInput& input, const std::vector<double>& u, BuiltShape& shape) {
  const std::size_t n = input.fitPoints.size();
  const std::size_t p = input.degree;
  const std::vector<double> t = averaged_knots(u, p);
  // The solve uses the flattened knots t, while the check and the stored curve use this distinct
  // form. Four points at degree 3 give t = 0,0,0,0,1,1,1,1, which becomes knots 0, 1 with
  // multiplicities 4, 4.
  const CompressedKnots knots = compress_knots(t);
  SketchError refusal =
      check_spline(n, std::vector<double>(n, 1.0), knots.knots, knots.multiplicities, input.degree, false);
  if (!refusal.code.empty()) return refusal;

  std::vector<BandRow> rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The span lies in p .. n - 1, so s - p cannot wrap below zero and the row ends at column n -
    // 1 at the latest. Because u ascends, the spans do too, which gives the solver the
    // non-descending first columns it relies on.
    const std::size_t s = find_span(u[i], input.degree, n, t);
    rows[i] = {s - p, basis_functions(u[i], s, input.degree, t)};
  }
  // A copy, because the solver overwrites its right-hand side with the poles while push_fit_spline
  // still needs the original fit points.
  std::vector<Vec2> poles = input.fitPoints;
  if (!solve_without_pivoting(rows, poles)) return shape_refusal(kFitSingular, kFitSingularHint, {});
  push_fit_spline(shape, input, poles, knots, u, {});
  return SketchError::accepted();
}

}  // namespace

// Adds up the square roots of the chords and divides by their total. Open points at x = 0, 1 and 5
// have chords 1 and 4, roots 1 and 2, total 3, so u becomes 0, 1/3, 1.
SketchError centripetal_parameters(std::span<const Vec2> points, bool closed, std::vector<double>& u) {
  const std::size_t n = points.size();
  const std::size_t steps = closed ? n : n - 1;
  std::vector<double> root_chords(steps + 1, 0.0);
  double total = 0.0;
  for (std::size_t m = 1; m <= steps; ++m) {
    // The modulo matters only for the closing step of a closed spline, where m == n wraps to the
    // first point; an open one stops at m = n - 1.
    const double chord = length2(sub2(points[m % n], points[m - 1]));
    if (chord < kSmallest) {
      // The closing step gets its own refusal because the cure differs: the repeated first point
      // is dropped, not moved away.
      if (closed && m == n) return shape_refusal(kFitLastIsFirst, kFitLastIsFirstHint, {});
      MessageArguments args = minimum_args();
      args.set("previous", m - 1);
      args.set("k", m);
      return shape_refusal(kFitSamePlace, kFitSamePlaceHint, std::move(args));
    }
    root_chords[m] = std::sqrt(chord);
    total += root_chords[m];
  }
  u.assign(steps + 1, 0.0);
  for (std::size_t m = 1; m < steps; ++m) u[m] = u[m - 1] + root_chords[m] / total;
  // Set outright instead of summed, so rounding cannot leave the last parameter beside 1, the
  // value of the end knots in averaged_knots.
  u[steps] = 1.0;
  for (std::size_t m = 1; m <= steps; ++m) {
    // Written as a negated comparison so that a NaN is refused as well. Equal neighbours arise
    // when a step is too small to change the running sum, or when the total overflows to infinity
    // and finite steps divide to 0.
    if (!(u[m] > u[m - 1])) return shape_refusal(kFitNotAscending, kFitNotAscendingHint, {});
  }
  return SketchError::accepted();
}

// With parameters 0, 0.25, 0.5, 0.75, 1 and p = 3 there are nine knots: four zeros, the one mean
// (0.25 + 0.5 + 0.75) / 3 = 0.5, and four ones. The division needs p to be at least 1, which
// interpolate_spline checks first.
std::vector<double> averaged_knots(std::span<const double> parameters, std::size_t p) {
  const std::size_t n = parameters.size();
  std::vector<double> t(n + p + 1, 0.0);
  std::fill(t.begin() + static_cast<std::ptrdiff_t>(n), t.end(), 1.0);
  // The test adds p to j instead of subtracting it from n, since n - p would wrap for unsigned
  // values if p were larger. With n = p + 1 the loop does not run and there are no inner knots.
  for (std::size_t j = 1; j + p < n; ++j) {
    double sum = 0.0;
    for (std::size_t i = j; i < j + p; ++i) sum += parameters[i];
    t[j + p] = sum / static_cast<double>(p);
  }
  return t;
}

bool solve_without_pivoting(std::vector<BandRow>& rows, std::vector<Vec2>& rhs) {
  const auto at = [&](std::size_t j, std::size_t c) {
    const BandRow& row = rows[j];
    return c >= row.first && c - row.first < row.values.size() ? row.values[c - row.first] : 0.0;
  };
  const std::size_t n = rows.size();
  // The last row has nothing beneath it to eliminate, so its diagonal is first tested in the back
  // substitution.
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const double pivot = at(k, k);
    if (pivot == 0.0) return false;
    // This reference stays valid through the inner loop, because only rows below k are resized
    // there.
    const BandRow& lead = rows[k];
    const std::size_t end = lead.first + lead.values.size();
    for (std::size_t j = k + 1; j < n && rows[j].first <= k; ++j) {
      const double f = at(j, k) / pivot;
      if (f == 0.0) continue;
      BandRow& row = rows[j];
      // Fill-in can reach as far right as the pivot row does, so the row must be long enough
      // before the subtraction writes to it. A row holding columns 1 to 3 under a pivot row ending
      // at column 4 grows from three values to four.
      if (row.first + row.values.size() < end) row.values.resize(end - row.first, 0.0);
      for (std::size_t c = k; c < end; ++c) row.values[c - row.first] -= f * lead.values[c - lead.first];
      rhs[j].x -= f * rhs[k].x;
      rhs[j].y -= f * rhs[k].y;
    }
  }
  // The test reads c before lowering it, so the body sees n - 1 down to 0 without the unsigned
  // index wrapping, and an empty system is skipped.
  for (std::size_t c = n; c-- > 0;) {
    const double diagonal = at(c, c);
    if (diagonal == 0.0) return false;
    const BandRow& row = rows[c];
    Vec2 sum = rhs[c];
    for (std::size_t m = c + 1; m < row.first + row.values.size(); ++m) {
      sum.x -= row.values[m - row.first] * rhs[m].x;
      sum.y -= row.values[m - row.first] * rhs[m].y;
    }
    // Solved values replace the right-hand side from the bottom up, so the rhs[m] read above, with
    // m > c, are already poles.
    rhs[c] = {sum.x / diagonal, sum.y / diagonal};
  }
  return true;
}

namespace {

// The binary search depends on entries staying in rising column order, which the merge in
// solve_sparse_without_pivoting preserves.
double stored_value(const SparseRow& row, std::size_t column) {
  const auto at = std::lower_bound(row.entries.begin(), row.entries.end(), column,
                                   [](const auto& entry, std::size_t c) { return entry.first < c; });
  return at != row.entries.end() && at->first == column ? at->second : 0.0;
}

}  // namespace

bool solve_sparse_without_pivoting(std::vector<SparseRow>& rows, std::vector<Vec2>& rhs) {
  const std::size_t n = rows.size();
  // The rows below each column's diagonal that hold a value in it, joined as fill-in reaches them.
  std::vector<std::vector<std::size_t>> below(n);
  for (std::vector<std::size_t>& rows_below : below) rows_below.reserve(4);
  for (std::size_t j = 0; j < n; ++j) {
    for (const auto& [c, value] : rows[j].entries) {
      if (j > c) below[c].push_back(j);
    }
  }
  std::vector<std::pair<std::size_t, double>> merged;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const double pivot = stored_value(rows[k], k);
    if (pivot == 0.0) return false;
    const auto& lead = rows[k].entries;
    const auto right_of = [k](std::vector<std::pair<std::size_t, double>>& entries) {
      return std::upper_bound(entries.begin(), entries.end(), k,
                              [](std::size_t c, const auto& entry) { return c < entry.first; });
    };
    const auto lead_from = right_of(rows[k].entries);
    // Fill-in appends to the lists in `below` during this loop, but only for columns right of k,
    // so the list being walked here never changes.
    for (const std::size_t j : below[k]) {
      SparseRow& row = rows[j];
      const double f = stored_value(row, k) / pivot;
      if (f == 0.0) continue;
      merged.clear();
      // Columns up to the pivot's are never read again: no later pivot lies there and the back
      // substitution reads only columns right of the diagonal. Left behind, they would make a row
      // that wraps round the corner as long as the matrix is wide.
      auto mine = right_of(row.entries);
      // Merges two sorted rows into one. With f = 0.5, a pivot row holding 2 in column 1 and 4 in
      // column 3, and a row holding 5 in column 1 and 1 in column 2, the result is 4, 1 and -2 in
      // columns 1, 2 and 3.
      for (auto theirs = lead_from; theirs != lead.end(); ++theirs) {
        for (; mine != row.entries.end() && mine->first < theirs->first; ++mine) merged.push_back(*mine);
        if (mine != row.entries.end() && mine->first == theirs->first) {
          merged.emplace_back(theirs->first, mine->second - f * theirs->second);
          ++mine;
        } else {
          merged.emplace_back(theirs->first, 0.0 - f * theirs->second);
          // A new value below the diagonal must be listed so that its column's pivot eliminates it
          // later. The row held nothing in that column before, so it is listed there once.
          if (j > theirs->first) below[theirs->first].push_back(j);
        }
      }
      merged.insert(merged.end(), mine, row.entries.end());
      // The swap hands the row its new entries and leaves its old storage as scratch for the next
      // merge, which saves an allocation.
      row.entries.swap(merged);
      rhs[j].x -= f * rhs[k].x;
      rhs[j].y -= f * rhs[k].y;
    }
  }
  for (std::size_t c = n; c-- > 0;) {
    const double diagonal = stored_value(rows[c], c);
    if (diagonal == 0.0) return false;
    Vec2 sum = rhs[c];
    for (const auto& [m, value] : rows[c].entries) {
      // A row still holds its diagonal, and may hold entries left of it that no merge dropped;
      // neither belongs in the sum.
      if (m <= c) continue;
      sum.x -= value * rhs[m].x;
      sum.y -= value * rhs[m].y;
    }
    rhs[c] = {sum.x / diagonal, sum.y / diagonal};
  }
  return true;
}

// The parameters are laid out as all poles as x, y pairs, then one weight per pole, then the
// distinct knots. Four poles with knots 0 and 1 take 8 + 4 + 2 = 14 numbers. Multiplicities and
// fit data go in the spline record instead.
void push_fit_spline(BuiltShape& shape, const FitSplineInput& input, std::span<const Vec2> poles,
                     const CompressedKnots& knots, std::vector<double> fit_parameters,
                     std::vector<FitTangent> handles) {
  ShapeCurve curve{CurveKind::spline, {}, input.construction, SplineData{}};
  curve.params.reserve(3 * poles.size() + knots.knots.size());
  for (const Vec2& pole : poles) {
    curve.params.push_back(pole.x);
    curve.params.push_back(pole.y);
  }
  curve.params.insert(curve.params.end(), poles.size(), 1.0);
  curve.params.insert(curve.params.end(), knots.knots.begin(), knots.knots.end());
  SplineData& data = *curve.spline;
  data.degree = static_cast<std::int32_t>(input.degree);
  data.periodic = input.closed;
  data.multiplicities.assign(knots.multiplicities.begin(), knots.multiplicities.end());
  data.fit_points.reserve(2 * input.fitPoints.size());
  for (const Vec2& q : input.fitPoints) {
    data.fit_points.push_back(q.x);
    data.fit_points.push_back(q.y);
  }
  data.fit_parameters = std::move(fit_parameters);
  data.fit_tangents = std::move(handles);
  shape.curves.push_back(std::move(curve));
}

SketchError interpolate_spline(const FitSplineInput& input, BuiltShape& shape) {
  const std::uint64_t p = input.degree;
  const std::uint64_t n = input.fitPoints.size();
  if (p == 0) return shape_refusal(kFitDegreeZero, kFitDegreeZeroHint, {{"degree", p}});
  // With p at least 1 by now, this also guarantees two or more points, without which the n - 1
  // steps in centripetal_parameters could wrap or leave no chord to measure.
  if (n < p + 1) return shape_refusal(kFitTooFew, kFitTooFewHint, {{"degree", p}, {"needed", p + 1}, {"count", n}});
  if (n > kMaxFitPoints) return shape_refusal(kFitTooMany, kFitTooManyHint, {{"maximum", kMaxFitPoints}, {"count", n}});
  // A lone pair of points never gets a parameter worked out from its chord, so an infinite one
  // would otherwise pass straight into the poles.
  for (std::uint64_t k = 0; k < n; ++k) {
    const Vec2 q = input.fitPoints[k];
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return shape_refusal(kFitNotFinite, kFitNotFiniteHint, {{"k", k}});
  }
  std::vector<FitTangent> handles;
  // Handles are checked before the paths part, so a closed spline with bad handles is refused here
  // too.
  SketchError refusal = check_fit_tangents(input, handles);
  if (!refusal.code.empty()) return refusal;
  if (input.closed) return interpolate_closed_spline(input, shape);

  std::vector<double> u;
  refusal = centripetal_parameters(input.fitPoints, false, u);
  if (!refusal.code.empty()) return refusal;
  // Handles add rows to the system, so only a spline without them has exactly one row per fit
  // point and can take the plain band solve.
  if (!handles.empty()) return interpolate_with_tangents(input, u, handles, shape);
  return interpolate_open_spline(input, u, shape);
}

}  // namespace kelvo::sketch
