// Fit-point splines, judged by the sketch's own evaluator: every curve made here is stored in a
// sketch through its checked adder and must pass through its fit points there, with the handles'
// derivatives and curvatures where they were asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fit_spline.hpp"
#include "kelvo/messages.hpp"
#include "sketch/spline.hpp"

namespace kelvo::sketch {
namespace {

constexpr double kFitNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kFitInf = std::numeric_limits<double>::infinity();

// A curve's `params` holds n poles as x, y pairs, then n weights, then the distinct knots, so its
// size is 3n plus the knot count. There is one multiplicity per distinct knot, which gives that
// count: a single cubic segment has 8 + 4 + 2 = 14 numbers, and (14 - 2) / 3 = 4 poles.
std::vector<Vec2> poles_of(const ShapeCurve& c) {
  const std::size_t n = (c.params.size() - c.spline->multiplicities.size()) / 3;
  std::vector<Vec2> poles;
  for (std::size_t i = 0; i < n; ++i) poles.push_back({c.params[2 * i], c.params[2 * i + 1]});
  return poles;
}

// The distinct knots are the tail of `params`, one for each multiplicity. Repeats are not
// expanded, so a clamped end appears here once.
std::vector<double> knots_of(const ShapeCurve& c) {
  return {c.params.end() - static_cast<std::ptrdiff_t>(c.spline->multiplicities.size()), c.params.end()};
}

// The curve as a sketch holds it: the adder checks the fit data against the poles' counts.
SketchCurve as_stored(const ShapeCurve& c) {
  const std::vector<Vec2> poles = poles_of(c);
  // The weights lie between the pole coordinates and the knots, from 2n up to 3n.
  const std::vector<double> weights(c.params.begin() + 2 * static_cast<std::ptrdiff_t>(poles.size()),
                                    c.params.begin() + 3 * static_cast<std::ptrdiff_t>(poles.size()));
  // A new sketch for each call, so the last curve in it is the one just added.
  Sketch sketch(1, "Fit", Support{});
  const SplineData& d = *c.spline;
  sketch.add_spline(poles, weights, knots_of(c), d.multiplicities, d.degree, d.periodic, c.construction, d.fit_points,
                    d.fit_parameters, d.fit_tangents);
  return sketch.curves.back();
}

// Within `tolerance` times the larger of 1 and the point's size.
void expect_on(Vec2 actual, Vec2 expected, double tolerance, const std::string& what) {
  // Both coordinates share one slack. Around (1e6, 1e6) a tolerance of 1e-12 allows 1e-6, while
  // for points inside the unit square it is the plain tolerance.
  const double slack = tolerance * std::max({1.0, std::abs(expected.x), std::abs(expected.y)});
  EXPECT_NEAR(actual.x, expected.x, slack) << what;
  EXPECT_NEAR(actual.y, expected.y, slack) << what;
}

// gtest's ASSERT macros need a void function, so a failure here is only recorded and a default
// curve is returned. Callers therefore assert `curve.spline` before they read through it.
ShapeCurve interpolated(const FitSplineInput& input) {
  BuiltShape shape;
  const SketchError e = interpolate_spline(input, shape);
  EXPECT_TRUE(e.code.empty()) << e.message;
  if (shape.curves.size() != 1) {
    ADD_FAILURE() << "expected one curve, got " << shape.curves.size();
    return {};
  }
  return shape.curves.front();
}

// Evaluates the stored curve at each fit parameter and compares with the point of the same index.
// The size check comes first because the loop indexes the input by the curve's own parameters. An
// ASSERT here leaves only this helper, and the calling test goes on.
void expect_through_fit_points(const ShapeCurve& c, const FitSplineInput& input, double tolerance) {
  const SketchCurve curve = as_stored(c);
  const std::vector<double>& u = c.spline->fit_parameters;
  ASSERT_EQ(u.size(), input.fitPoints.size());
  for (std::size_t i = 0; i < u.size(); ++i) {
    expect_on(spline_evaluate(curve, u[i]).point, input.fitPoints[i], tolerance, "fit point " + std::to_string(i));
  }
}

// `what` is the trace label printed with a failure; the open and the closed tests each run a table
// of these.
struct PointsCase {
  const char* what;
  std::vector<Vec2> points;
  std::uint32_t degree;
};

// ---- the basis -----------------------------------------------------------------------------

TEST(FitSplineBasis, SpansBasisValuesDerivativesAndKnotCompression) {
  // A knot vector for n poles of degree p has n + p + 1 entries: 4 + 3 + 1 = 8 for the cubics and
  // 4 + 2 + 1 = 7 for the quadratic. The curve's domain runs from t[p] to t[n], which for
  // `unclamped` is only 3 to 4.
  const std::vector<double> clamped{0, 0, 0, 0, 1, 1, 1, 1};
  const std::vector<double> quadratic{0, 0, 0, 0.5, 1, 1, 1};
  const std::vector<double> unclamped{0, 1, 2, 3, 4, 5, 6, 7};
  struct Span {
    const std::vector<double>* t;
    std::uint32_t p;
    std::size_t n;
    double u;
    std::size_t expected;
  };
  // The span is the index i with t[i] <= u < t[i+1], held within p to n - 1. For the quadratic,
  // 0.5 is t[3] and so opens span 3, while 0.25 falls in span 2. The domain's end belongs to the
  // last span instead of starting an empty one, and values below the domain are raised to span p:
  // 0.5 on `unclamped` gives 3, not 0.
  const Span spans[] = {
      {&clamped, 3, 4, 0.0, 3},    {&clamped, 3, 4, 1.0, 3},    {&clamped, 3, 4, 0.5, 3},
      {&quadratic, 2, 4, 0.5, 3},  {&quadratic, 2, 4, 0.25, 2}, {&quadratic, 2, 4, 1.0, 3},
      {&clamped, 3, 4, -1.0, 3},   {&unclamped, 3, 4, 0.5, 3},  {&unclamped, 3, 4, 3.5, 3},
  };
  for (const Span& s : spans) EXPECT_EQ(find_span(s.u, s.p, s.n, *s.t), s.expected) << "u " << s.u;

  // Ten knots at degree 3 leave six poles, hence the 6 passed to find_span below, with the spans
  // 3, 4 and 5.
  const std::vector<double> t{0, 0, 0, 0, 0.3, 0.7, 1, 1, 1, 1};
  // At a clamped start only the first basis function is non-zero, which is what makes the curve
  // begin at its first pole.
  EXPECT_EQ(basis_functions(0.0, 3, 3, t), (std::vector<double>{1, 0, 0, 0}));
  EXPECT_EQ(basis_functions(0.4, 4, 0, t), std::vector<double>{1});
  // The basis functions must add up to 1 across the domain, at the inner knots and both ends as
  // well as between them.
  for (const double u : {0.0, 0.1, 0.3, 0.45, 0.7, 0.99, 1.0}) {
    double sum = 0.0;
    for (const double v : basis_functions(u, find_span(u, 3, 6, t), 3, t)) sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-15) << u;
  }
  // Derivatives against central differences of the values, inside a span.
  for (const double u : {0.1, 0.45, 0.85}) {
    // The span is found once and reused for u - h and u + h, so the differences stay on one
    // polynomial piece.
    const std::size_t s = find_span(u, 3, 6, t);
    const double h = 1e-6;
    // basis_derivative takes the values of one degree and returns the derivatives of the degree
    // above, named by its last argument. A first derivative of the cubic starts from degree 2; a
    // second one starts from degree 1 and goes through the step twice.
    const std::vector<double> d1 = basis_derivative(basis_functions(u, s, 2, t), s, t, 3);
    const std::vector<double> d2 = basis_derivative(basis_derivative(basis_functions(u, s, 1, t), s, t, 2), s, t, 3);
    const std::vector<double> below = basis_functions(u - h, s, 3, t);
    const std::vector<double> above = basis_functions(u + h, s, 3, t);
    const std::vector<double> d1_below = basis_derivative(basis_functions(u - h, s, 2, t), s, t, 3);
    const std::vector<double> d1_above = basis_derivative(basis_functions(u + h, s, 2, t), s, t, 3);
    for (std::size_t k = 0; k <= 3; ++k) {
      EXPECT_NEAR(d1[k], (above[k] - below[k]) / (2 * h), 1e-7) << u << " pole " << k;
      // Second derivatives are checked against differences of first derivatives. Differencing the
      // values twice would divide their rounding error by h squared, 1e-12, and drown the result.
      EXPECT_NEAR(d2[k], (d1_above[k] - d1_below[k]) / (2 * h), 1e-6) << u << " pole " << k;
    }
  }

  const CompressedKnots c = compress_knots(t);
  EXPECT_EQ(c.knots, (std::vector<double>{0, 0.3, 0.7, 1}));
  EXPECT_EQ(c.multiplicities, (std::vector<std::uint32_t>{4, 1, 1, 4}));
  // Knots are merged only when exactly equal: two that differ by the smallest possible step stay
  // separate, so all four remain.
  EXPECT_EQ(compress_knots(std::vector<double>{0, 0.5, std::nextafter(0.5, 1.0), 1}).knots.size(), 4u);
}

TEST(FitSplineBasis, BandSolverWidensRowsAsTheyFillInAndStopsAtAZeroPivot) {
  // Row 0 reaches the last column, so eliminating it fills in every row below.
  std::vector<BandRow> rows{{0, {2, 0, 0, 1}}, {0, {1, 1}}, {1, {1, 1}}, {2, {1, 1}}};
  // The right-hand sides are built from the answer x = 1, 2, 3, 4 with y twice that; row 0, for
  // example, gives 2 * 1 + 4 = 6. Taking half of row 0 from row 1 leaves -0.5 in the last column,
  // which row 1's two stored values do not reach, so the row has to grow.
  std::vector<Vec2> rhs{{6, 12}, {3, 6}, {5, 10}, {7, 14}};
  // The solver works in place, and on success `rhs` holds the solution.
  ASSERT_TRUE(solve_without_pivoting(rows, rhs));
  for (std::size_t i = 0; i < 4; ++i) expect_on(rhs[i], {i + 1.0, 2.0 * (i + 1)}, 1e-15, "x" + std::to_string(i));

  // This system has a solution once its rows are exchanged, but the solver does not exchange rows,
  // so the zero on the first diagonal must be reported.
  std::vector<BandRow> swapped{{0, {0, 1}}, {0, {1, 0}}};
  rhs = {{1, 1}, {2, 2}};
  EXPECT_FALSE(solve_without_pivoting(swapped, rhs));
  // The second row stores only column 0 and never reaches its own diagonal in column 1. That has
  // to count as a zero pivot, not be read past the row's end.
  std::vector<BandRow> short_of_diagonal{{0, {1}}, {0, {1}}};
  EXPECT_FALSE(solve_without_pivoting(short_of_diagonal, rhs));
}

// The sparse solver does the full sweep's arithmetic on what it stores, so a closed spline's
// poles keep their bits: cyclic bands of every width a fit degree makes, solved both ways, agree
// exactly, not to a tolerance.
TEST(FitSplineBasis, SparseSolverGivesTheFullSweepsBitsOnCyclicBands) {
  struct Band {
    std::size_t n;
    std::size_t half_width;
    std::uint32_t seed;
  };
  // In each case 2 * half_width + 1 is at most n, so a row's wrapped columns never land on each
  // other. The 3-row and 5-row cases meet that limit exactly, and their bands fill the whole
  // matrix.
  for (const Band band : {Band{3, 1, 1}, Band{5, 2, 2}, Band{8, 1, 3}, Band{13, 2, 4}, Band{40, 2, 5},
                          Band{257, 1, 6}, Band{300, 2, 7}}) {
    SCOPED_TRACE(::testing::Message() << band.n << " rows, half width " << band.half_width);
    std::uint32_t state = band.seed;
    // A small generator with a fixed seed, so each run solves the same systems. Unsigned overflow
    // wraps by definition, and the upper 24 bits divided by 2^24 give a value from 0 up to but not
    // including 1.
    const auto next = [&state] {
      state = state * 1664525u + 1013904223u;
      return double(state >> 8) / double(1u << 24);
    };
    std::vector<BandRow> full(band.n, BandRow{0, std::vector<double>(band.n, 0.0)});
    std::vector<SparseRow> sparse(band.n);
    std::vector<Vec2> rhs(band.n);
    for (std::size_t r = 0; r < band.n; ++r) {
      for (std::size_t d = 0; d <= 2 * band.half_width; ++d) {
        // The band wraps round the matrix as a closed spline's does: with 8 rows and half width 1,
        // row 0 uses columns 7, 0 and 1. Adding n before subtracting keeps the unsigned arithmetic
        // from going below zero.
        const std::size_t c = (r + band.n - band.half_width + d) % band.n;
        // Heavier on the diagonal, as a spline's basis at its own parameter is.
        full[r].values[c] = d == band.half_width ? 2.0 + next() : next() * 0.5;
      }
      // Entries are appended by rising column and zeros are left out, so the sparse rows describe
      // exactly the same matrix.
      for (std::size_t c = 0; c < band.n; ++c) {
        if (full[r].values[c] != 0.0) sparse[r].entries.emplace_back(c, full[r].values[c]);
      }
      rhs[r] = {next() * 100 - 50, next() * 100 - 50};
    }
    // Each solver overwrites its right-hand side, so both start from their own copy.
    std::vector<Vec2> by_full = rhs;
    std::vector<Vec2> by_sparse = rhs;
    ASSERT_TRUE(solve_without_pivoting(full, by_full));
    ASSERT_TRUE(solve_sparse_without_pivoting(sparse, by_sparse));
    for (std::size_t i = 0; i < band.n; ++i) {
      // ASSERT_EQ compares the doubles exactly, as the agreement here is to the bit; a near
      // comparison would hide a change in the order of operations.
      ASSERT_EQ(by_sparse[i].x, by_full[i].x) << i;
      ASSERT_EQ(by_sparse[i].y, by_full[i].y) << i;
    }
  }
  // The same exchanged system as in the dense test, but with its zeros stored as entries: a pivot
  // that is present yet zero must be refused too.
  std::vector<SparseRow> singular{{{{0, 0.0}, {1, 1.0}}}, {{{0, 1.0}, {1, 0.0}}}};
  std::vector<Vec2> rhs{{1, 1}, {2, 2}};
  EXPECT_FALSE(solve_sparse_without_pivoting(singular, rhs));
}

// ---- open splines --------------------------------------------------------------------------

TEST(FitSplines, OpenSplinesPassThroughEveryFitPointClampedAtTheEnds) {
  // The table includes the edges of what is accepted: a cubic with just four points, a gap of
  // exactly 1e-6, and a point that repeats an earlier one without being its neighbour. Only
  // neighbouring points have to be apart.
  const PointsCase cases[] = {
      {"zig-zag cubic", {{0, 0}, {1, 2}, {3, -1}, {4, 3}, {6, 0}, {7, 2}, {9, 1}}, 3},
      {"collinear cubic", {{0, 0}, {1, 0}, {2.5, 0}, {3, 0}, {7, 0}}, 3},
      {"single cubic segment", {{0, 0}, {1, 1}, {2, -1}, {3, 0}}, 3},
      {"polyline", {{0, 0}, {2, 1}, {3, -4}, {5, 0}}, 1},
      {"two points", {{-1, 2}, {4, 6}}, 1},
      {"quadratic coming back to its start", {{0, 0}, {2, 0}, {2, 2}, {0, 0}, {-1, 3}}, 2},
      {"neighbours exactly the smallest feature apart", {{0, 0}, {1, 0}, {1, 1e-6}, {2, 0}, {3, 1}}, 3},
      {"far from the origin", {{1e6, 1e6}, {1e6 + 10, 1e6 + 3}, {1e6 + 25, 1e6 - 4}, {1e6 + 30, 1e6}}, 2},
      {"degree 6 over many points",
       {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1}, {6, 0}, {7, 1}, {8, 0}, {9, 1}, {10, 0}},
       6},
  };
  for (const PointsCase& c : cases) {
    SCOPED_TRACE(c.what);
    FitSplineInput input{c.points, c.degree, false, true, {}};
    const ShapeCurve curve = interpolated(input);
    ASSERT_TRUE(curve.spline);
    const std::size_t n = c.points.size();
    const std::vector<Vec2> poles = poles_of(curve);
    // Without handles there is one equation per fit point, and so one pole per point.
    ASSERT_EQ(poles.size(), n);
    EXPECT_TRUE(curve.construction);
    EXPECT_EQ(curve.kind, CurveKind::spline);
    EXPECT_FALSE(curve.spline->periodic);
    EXPECT_TRUE(curve.spline->fit_tangents.empty());
    // Weights of exactly 1 make the curve non-rational.
    EXPECT_EQ(std::vector<double>(curve.params.begin() + 2 * n, curve.params.begin() + 3 * n),
              std::vector<double>(n, 1.0));
    // Clamped ends repeat p + 1 times and inner knots once. Seven points at degree 3 give 4, 1, 1,
    // 1, 4, which add up to 11 = 7 + 3 + 1.
    std::vector<std::int32_t> multiplicities(n - c.degree + 1, 1);
    multiplicities.front() = multiplicities.back() = static_cast<std::int32_t>(c.degree + 1);
    EXPECT_EQ(curve.spline->multiplicities, multiplicities);
    EXPECT_EQ(curve.spline->fit_parameters.front(), 0.0);
    EXPECT_EQ(curve.spline->fit_parameters.back(), 1.0);
    expect_on(poles.front(), c.points.front(), 1e-15, "first pole");
    expect_on(poles.back(), c.points.back(), 1e-15, "last pole");
    expect_through_fit_points(curve, input, 1e-12);
    if (c.degree == 1) {
      for (std::size_t i = 0; i < n; ++i) expect_on(poles[i], c.points[i], 1e-15, "polyline pole");
    }
    // With all y at zero the right-hand side is zero in y, so the poles must have y exactly 0,
    // with no rounding allowed.
    if (std::string(c.what) == "collinear cubic") {
      for (const Vec2& pole : poles) EXPECT_EQ(pole.y, 0.0);
    }
  }
}

TEST(FitSplines, ParametersFollowTheSquareRootsOfTheChords) {
  const ShapeCurve curve = interpolated({{{0, 0}, {1, 0}, {5, 0}}, 2, false, false, {}});
  ASSERT_TRUE(curve.spline);
  // The chords are 1 and 4, their roots 1 and 2, so the middle point gets 1/3. Plain chord lengths
  // would give 1/5, and even spacing 1/2.
  EXPECT_EQ(curve.spline->fit_parameters, (std::vector<double>{0, 1.0 / (1.0 + 2.0), 1}));
  // Three points at degree 2 make a single segment, which has no inner knots.
  EXPECT_EQ(knots_of(curve), (std::vector<double>{0, 1}));
}

// ---- refusals ------------------------------------------------------------------------------

TEST(FitSplines, RefusalsComeInOrderWithTheirArgumentsAndAppendNothing) {
  const std::vector<Vec2> five{{0, 0}, {1, 2}, {3, -1}, {4, 3}, {6, 0}};
  const auto handle = [](std::uint32_t index, Vec2 tangent, std::optional<double> curvature = std::nullopt) {
    return FitTangent{index, tangent, curvature};
  };
  // One point over the limit. The points zigzag so that neighbours are well apart and the count is
  // the only fault.
  std::vector<Vec2> too_many(kMaxFitPoints + 1);
  for (std::size_t i = 0; i < too_many.size(); ++i) too_many[i] = {double(i), double(i % 2)};
  const json minimum = "0.000001 mm";
  // `id` is the expected message id, and the hint's id is the same with ".hint" added. `args` are
  // the values the message is filled with.
  struct Case {
    const char* what;
    FitSplineInput input;
    std::string id;
    json args;
  };
  // In the case of the step that rounding swallows, the chord roots are 1e14, 1e-3 and 1e14.
  // Doubles near 1e14 are more than 0.01 apart, so adding 1e-3 changes nothing and two parameters
  // come out equal, although the points themselves pass the distance check.
  const Case cases[] = {
      {"degree 0", {five, 0, false, false, {}}, "sketch.shape.spline_degree_must_least_1", {{"degree", 0}}},
      {"no points", {{}, 3, false, false, {}}, "sketch.shape.degree_spline_needs_least_fit_points",
       {{"degree", 3}, {"needed", 4}, {"count", 0}}},
      {"two points for a cubic", {{{0, 0}, {1, 0}}, 3, false, false, {}},
       "sketch.shape.degree_spline_needs_least_fit_points", {{"degree", 3}, {"needed", 4}, {"count", 2}}},
      {"too many points", {too_many, 3, false, false, {}}, "sketch.shape.spline_takes_most_fit_points",
       {{"maximum", 1000}, {"count", 1001}}},
      {"an infinite point on a segment", {{{0, 0}, {kFitInf, 0}}, 1, false, false, {}},
       "sketch.shape.fit_point_not_finite_number", {{"k", 1}}},
      {"a NaN point", {{{0, 0}, {1, 0}, {2, kFitNaN}, {3, 0}}, 2, true, false, {}},
       "sketch.shape.fit_point_not_finite_number", {{"k", 2}}},
      {"neighbours just closer than the smallest feature", {{{0, 0}, {1, 0}, {1, 0.99e-6}, {2, 0}}, 2, false, false, {}},
       "sketch.shape.fit_points_same_place", {{"previous", 1}, {"k", 2}, {"minimum", minimum}}},
      {"a step rounding swallows", {{{0, 0}, {1e28, 0}, {1e28, 1e-6}, {2e28, 0}}, 2, false, false, {}},
       "sketch.shape.fit_points_given_ascending_parameters_along", json::object()},
      {"handles on a closed spline", {five, 3, true, false, {handle(1, {1, 0})}},
       "sketch.shape.closed_spline_cannot_take_tangent_handles", json::object()},
      {"handles on a polyline", {five, 1, false, false, {handle(1, {1, 0})}},
       "sketch.shape.degree_1_spline_cannot_take_tangent", json::object()},
      {"a handle past the last point", {five, 3, false, false, {handle(1, {1, 0}), handle(5, {1, 0})}},
       "sketch.shape.tangent_names_fit_point_spline_fit", {{"index", 5}, {"count", 5}, {"last", 4}}},
      {"two handles on one point, apart in the list, before a later fault",
       {five, 3, false, false, {handle(3, {0, 0}), handle(1, {1, 0}), handle(2, {0, 1}), handle(1, {0, 1})}},
       "sketch.shape.two_tangents_name_fit_point", {{"index", 1}}},
      {"a zero handle", {five, 3, false, false, {handle(2, {0, 0})}}, "sketch.shape.tangent_fit_point_no_length",
       {{"index", 2}}},
      {"a curvature on a quadratic, however tight", {five, 2, false, false, {handle(2, {1, 0}, 1e12)}},
       "sketch.shape.degree_spline_cannot_take_curvature_fit", {{"degree", 2}, {"index", 2}}},
      {"a curvature tighter than the smallest feature", {five, 3, false, false, {handle(2, {1, 0}, -1.000001e6)}},
       "sketch.shape.curvature_fit_point_bends_tighter_radius",
       {{"index", 2}, {"minimum", minimum}, {"tenMm", "0.1"}, {"hundredMm", "0.01"}}},
      {"a NaN curvature", {five, 3, false, false, {handle(0, {1, 0}, kFitNaN)}},
       "sketch.shape.curvature_fit_point_bends_tighter_radius",
       {{"index", 0}, {"minimum", minimum}, {"tenMm", "0.1"}, {"hundredMm", "0.01"}}},
      {"a NaN handle", {five, 3, false, false, {handle(2, {kFitNaN, 1})}}, "sketch.shape.fit_points_interpolated_tangents",
       json::object()},
      {"an infinite handle", {five, 3, false, false, {handle(2, {kFitInf, 1})}},
       "sketch.shape.fit_points_interpolated_tangents", json::object()},
      {"a handle that throws the curve out", {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 3, false, false, {handle(1, {0, 1e9})}},
       "sketch.shape.tangents_throw_curve_too_far_sketch", json::object()},
      {"a closed polyline of two points", {{{0, 0}, {1, 0}}, 1, true, false, {}},
       "sketch.shape.closed_spline_needs_least_3_fit", {{"count", 2}}},
      {"a closed cubic of three points", {{{0, 0}, {1, 0}, {0, 1}}, 3, true, false, {}},
       "sketch.shape.degree_spline_needs_least_fit_points", {{"degree", 3}, {"needed", 4}, {"count", 3}}},
      {"a closed spline given its first point again", {{{0, 0}, {4, 0}, {4, 3}, {0, 0}}, 2, true, false, {}},
       "sketch.shape.last_fit_point_first_same_place", json::object()},
      {"a closed spline with two neighbours in one place", {{{0, 0}, {4, 0}, {4, 0}, {0, 3}}, 2, true, false, {}},
       "sketch.shape.fit_points_same_place", {{"previous", 1}, {"k", 2}, {"minimum", minimum}}},
  };
  // Some inputs carry two faults to pin the order of the checks. The quadratic's curvature of 1e12
  // is also too tight, but the degree is named first; the repeated index 1 is named before the
  // zero handle on point 3, though that handle is first in the list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuiltShape shape;
    const SketchError e = interpolate_spline(c.input, shape);
    EXPECT_EQ(e.code, "INVALID_ARGUMENT");
    EXPECT_EQ(std::string(e.messageId), c.id);
    EXPECT_EQ(std::string(e.hintId), c.id + ".hint");
    EXPECT_EQ(message_arguments_json(e.messageArgs), c.args);
    // A brace left in the text would mean a placeholder that no argument filled.
    EXPECT_EQ(e.message.find('{'), std::string::npos) << e.message;
    EXPECT_EQ(e.hint.find('{'), std::string::npos) << e.hint;
    EXPECT_TRUE(shape.curves.empty());
  }
}

// ---- tangent handles -----------------------------------------------------------------------

TEST(FitSplineHandles, NaturalSpeedUsesPlainChordsOneSidedAtTheEnds) {
  // Interleaved x, y for (0, 0), (3, 4) and (3, 10), with chords 5 and 6. Each covers half the
  // parameter range, so the ends have speeds 5 / 0.5 = 10 and 6 / 0.5 = 12, and the middle has (5
  // + 6) / 1 = 11.
  const std::vector<double> points{0, 0, 3, 4, 3, 10};
  const std::vector<double> u{0, 0.5, 1};
  EXPECT_EQ(natural_speed(points, u, 0), 10.0);
  EXPECT_EQ(natural_speed(points, u, 1), 11.0);
  EXPECT_EQ(natural_speed(points, u, 2), 12.0);
  // An index past the last point, a parameter list that does not match the points, and a single
  // point all give 0 instead of a division or a read out of range.
  EXPECT_EQ(natural_speed(points, u, 3), 0.0);
  EXPECT_EQ(natural_speed(points, std::vector<double>{0, 1}, 0), 0.0);
  EXPECT_EQ(natural_speed(std::vector<double>{0, 0}, std::vector<double>{0}, 0), 0.0);
}

TEST(FitSplineHandles, HandlesSetDirectionSpeedAndCurvatureWhereTheyAreGiven) {
  const std::vector<Vec2> points{{0, 0}, {2, 1}, {4, -1}, {6, 2}, {8, 0}};
  std::vector<double> interleaved;
  for (const Vec2& q : points) interleaved.insert(interleaved.end(), {q.x, q.y});
  struct Case {
    const char* what;
    std::vector<FitTangent> handles;
    // A tangent adds one equation, and so one pole, and a curvature adds another: three handles of
    // which two bend add five. A curvature of 0.0 is a request for no bend and counts as given.
    std::size_t extra_poles;
  };
  const Case cases[] = {
      {"one handle inside", {{2, {1, 0}, std::nullopt}}, 1},
      {"the same handle doubled", {{2, {2, 0}, std::nullopt}}, 1},
      {"handles at both ends, out of order, one bending",
       {{4, {1, -1}, -0.2}, {0, {0, 1}, std::nullopt}, {2, {1, 0.5}, 0.0}},
       5},
      {"a bend at the first point", {{0, {1, 1}, 0.25}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FitSplineInput input{points, 3, false, false, c.handles};
    const ShapeCurve curve = interpolated(input);
    ASSERT_TRUE(curve.spline);
    const std::vector<Vec2> poles = poles_of(curve);
    EXPECT_EQ(poles.size(), points.size() + c.extra_poles);
    // The ends are compared exactly, since a unit row copies the fit point into the pole without
    // arithmetic.
    EXPECT_EQ(poles.front(), points.front()) << "an end's row is a unit row";
    EXPECT_EQ(poles.back(), points.back());
    const std::vector<FitTangent>& kept = curve.spline->fit_tangents;
    ASSERT_EQ(kept.size(), c.handles.size());
    // The curve keeps its handles in rising order of fit point, whatever order they were given in.
    for (std::size_t i = 1; i < kept.size(); ++i) EXPECT_LT(kept[i - 1].index, kept[i].index);
    expect_through_fit_points(curve, input, 1e-9);

    const SketchCurve sketched = as_stored(curve);
    const std::vector<double>& u = curve.spline->fit_parameters;
    for (const FitTangent& h : kept) {
      const SplineEvaluation at = spline_evaluate(sketched, u[h.index]);
      // A handle is a multiple of the natural speed, not a bare direction: {2, 0} asks for twice
      // the derivative of {1, 0} at the same point.
      const double speed = natural_speed(interleaved, u, h.index);
      expect_on(at.first, {h.tangent.x * speed, h.tangent.y * speed}, 1e-9, "derivative at " + std::to_string(h.index));
      // This tests whether a curvature was given, not its value, so the 0.0 handle is still
      // checked below.
      if (!h.curvature) continue;
      const double d = std::hypot(at.first.x, at.first.y);
      // Signed curvature, positive where the curve turns left. Dividing by the cubed speed makes
      // it independent of how fast the parameter runs.
      const double bend = (at.first.x * at.second.y - at.first.y * at.second.x) / (d * d * d);
      EXPECT_NEAR(bend, *h.curvature, 1e-9) << "curvature at " << h.index;
    }
  }
}

TEST(FitSplineHandles, CheckAcceptsTheTightestCurvatureAndSortsACopy) {
  // Curvatures of 1e6 and -1e6 mean a radius of exactly the smallest feature, 1e-6, and both signs
  // are accepted.
  const FitSplineInput input{{{0, 0}, {1, 1}, {2, 0}, {3, 1}}, 3, false, false,
                           {{3, {1, 0}, 1e6}, {0, {0, 1}, -1e6}, {1, {1, 0}, std::nullopt}}};
  std::vector<FitTangent> sorted;
  EXPECT_TRUE(check_fit_tangents(input, sorted).code.empty());
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0].index, 0u);
  EXPECT_EQ(sorted[1].index, 1u);
  EXPECT_EQ(sorted[2].index, 3u);
  // The caller's list keeps its own order; only the output is sorted.
  EXPECT_EQ(input.fitTangents[0].index, 3u);
  const FitSplineInput closed{{{0, 0}, {1, 1}, {2, 0}}, 1, true, false, {}};
  EXPECT_TRUE(check_fit_tangents(closed, sorted).code.empty()) << "no handles pass on any spline";
  // `sorted` still held three handles from the call above, so an accepted input without handles
  // must also clear it.
  EXPECT_TRUE(sorted.empty());
}

// ---- closed splines ------------------------------------------------------------------------

std::vector<Vec2> on_circle(std::size_t n, Vec2 centre, double radius) {
  // Points run anticlockwise from angle 0, and the first is not repeated at the end, because a
  // closed spline refuses its first point given again.
  std::vector<Vec2> points;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = 2.0 * 3.141592653589793 * double(i) / double(n);
    points.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
  return points;
}

TEST(ClosedFitSplines, LoopsPassThroughEveryPointAndCloseSmoothly) {
  const PointsCase cases[] = {
      {"three points, quadratic", {{0, 0}, {4, 0}, {1, 3}}, 2},
      {"circle, cubic", on_circle(8, {3, -2}, 10), 3},
      {"circle, quadratic", on_circle(8, {3, -2}, 10), 2},
      {"uneven loop, quintic", {{0, 0}, {5, 0}, {6, 1}, {6, 4}, {2, 5}, {-1, 3}, {-1, 1}}, 5},
      {"uneven loop, degree 4", {{0, 0}, {5, 0}, {6, 1}, {6, 4}, {2, 5}, {-1, 3}, {-1, 1}}, 4},
      {"polygon", {{0, 0}, {4, 0}, {4, 3}, {0, 3}}, 1},
  };
  for (const PointsCase& c : cases) {
    SCOPED_TRACE(c.what);
    const FitSplineInput input{c.points, c.degree, true, false, {}};
    const ShapeCurve curve = interpolated(input);
    ASSERT_TRUE(curve.spline);
    const std::size_t n = c.points.size();
    EXPECT_TRUE(curve.spline->periodic);
    EXPECT_EQ(poles_of(curve).size(), n);
    // A closed spline of n points has n spans, and so n + 1 distinct knots. None is repeated,
    // since a repeated knot would cost smoothness.
    EXPECT_EQ(curve.spline->multiplicities, std::vector<std::int32_t>(n + 1, 1));
    const std::vector<double> knots = knots_of(curve);
    ASSERT_EQ(knots.size(), n + 1);
    EXPECT_EQ(knots.front(), 0.0);
    EXPECT_NEAR(knots.back(), 1.0, 1e-15);
    const std::vector<double>& u = curve.spline->fit_parameters;

    std::vector<double> before;
    // The `true` asks for closed parameters, where the chord from the last point back to the first
    // takes its share of the range; before[n - 1] is therefore below 1.
    ASSERT_TRUE(centripetal_parameters(c.points, true, before).code.empty());
    if (c.degree % 2 == 1) {
      std::vector<double> expected = u;
      expected.push_back(1.0);
      EXPECT_EQ(knots, expected) << "an odd degree's knots are its parameters";
    } else {
      // For an even degree the parameters are shifted by half the closing span. On the evenly
      // spaced circle before[7] is 7/8, so the first parameter is 1/16 instead of 0.
      EXPECT_NEAR(u.front(), (1.0 - before[n - 1]) / 2.0, 1e-15);
      EXPECT_GT(u.front(), 0.0);
    }
    if (c.degree == 1) {
      const std::vector<Vec2> poles = poles_of(curve);
      for (std::size_t i = 0; i < n; ++i) expect_on(poles[i], c.points[i], 1e-15, "polygon corner");
    }
    expect_through_fit_points(curve, input, 1e-12);

    // Across the seam the curve runs on as anywhere else.
    const SketchCurve loop = as_stored(curve);
    const SplineEvaluation start = spline_evaluate(loop, knots.front());
    const SplineEvaluation end = spline_evaluate(loop, knots.back());
    expect_on(start.point, end.point, 1e-12, "seam point");
    // With single knots a curve of degree p keeps p - 1 derivatives across a knot. Direction is
    // thus compared from degree 2 and bend from degree 3; the polygon only has to meet at the
    // seam.
    if (c.degree >= 2) expect_on(start.first, end.first, 1e-9, "seam direction");
    if (c.degree >= 3) expect_on(start.second, end.second, 1e-9, "seam bend");
  }
}

TEST(ClosedFitSplines, EvenlySpacedPointsGiveEqualSpans) {
  // One even and one odd degree, since they place their knots differently. Eight equal chords must
  // give spans of 1/8 either way.
  for (const std::uint32_t degree : {2u, 3u}) {
    const ShapeCurve curve = interpolated({on_circle(8, {3, -2}, 10), degree, true, false, {}});
    ASSERT_TRUE(curve.spline);
    const std::vector<double> knots = knots_of(curve);
    for (std::size_t i = 1; i < knots.size(); ++i) EXPECT_NEAR(knots[i] - knots[i - 1], 0.125, 1e-15) << degree;
  }
}

}  // namespace
}  // namespace kelvo::sketch
