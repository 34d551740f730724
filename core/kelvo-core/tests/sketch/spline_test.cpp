/*
 * Checks how a spline is read from a curve's flat parameter list and evaluated for point, first
 * and second derivative. The list holds the poles as x, y pairs, then the weights, then the
 * distinct knots, while multiplicities, degree and the periodic flag sit in the curve's spline
 * data. Evaluation is compared with values worked out by hand, with central differences of itself,
 * and with the basis the solver uses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <stdexcept>

#include "sketch/spline.hpp"
#include "sketch_fixture.hpp"
#include "spline_basis.hpp"
#include "spline_rules.hpp"

namespace kelvo::sketch {
namespace {

using test::make_spline;

// The tolerance is relative to the length of the expected vector but never tighter than for length
// 1, so values near zero are compared absolutely. For {300, 400} and 1e-12 each coordinate may be
// off by 5e-10. A tolerance of 0 asks for equal numbers.
void expect_close(Vec2 actual, Vec2 expected, double tolerance, const std::string& what) {
  const double scale = std::max(1.0, std::hypot(expected.x, expected.y));
  EXPECT_NEAR(actual.x, expected.x, tolerance * scale) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance * scale) << what;
}

TEST(SplineLists, PartsOfTheParameterList) {
  const SketchCurve cubic = make_spline({{0, 0}, {1, 1}, {2, 1}, {3, 0}}, {1, 2, 3, 4}, {0, 1}, {4, 4}, 3, false);
  EXPECT_EQ(spline_pole_count(cubic), 4u);
  EXPECT_EQ(spline_knot_count(cubic), 2u);
  EXPECT_EQ(spline_weight(cubic, 1), 2.0);
  EXPECT_EQ(spline_knot(cubic, 1), 1.0);
  // Four poles take slots 0 to 7, weights 8 to 11 and knots 12 and 13, so weight 5 lands on slot
  // 13, the knot 1. Knot 6 would be slot 18, past the end, and throws.
  EXPECT_EQ(spline_weight(cubic, 4 + 1), 1.0) << "a weight past n reads the knots";
  EXPECT_THROW(spline_knot(cubic, 6), std::out_of_range);
  EXPECT_EQ(spline_flat_knots(cubic), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));

  // The clamped end: before the range is the first pole.
  const SplineEvaluation before = spline_evaluate(cubic, -1);
  EXPECT_EQ(before.point, (Vec2{0, 0}));
  EXPECT_EQ(spline_evaluate(cubic, 2).point, (Vec2{3, 0}));

  SketchCurve bare = cubic;
  bare.spline.reset();
  EXPECT_EQ(spline_pole_count(bare), 0u);
  EXPECT_EQ(spline_knot_count(bare), 0u);
  EXPECT_TRUE(spline_flat_knots(bare).empty());
  SketchCurve short_list = cubic;
  short_list.params.resize(5);
  EXPECT_EQ(spline_pole_count(short_list), 0u);
}

TEST(SplineLists, PeriodicKnotsBorrowOnePeriodOnEachSide) {
  const SketchCurve closed =
      make_spline({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {1, 1, 1, 1}, {0, 1, 2, 3, 4}, {1, 1, 1, 1, 1}, 3, true);
  // The period is 4. Each side borrows degree + 1 - multiplicity = 3 knots: 1, 2, 3 moved down by
  // 4 to -3, -2, -1, and up by 4 to 5, 6, 7. Eleven knots serve 11 - 3 - 1 = 7 control points.
  EXPECT_EQ(spline_flat_knots(closed), (std::vector<double>{-3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7}));
  // Seven control points wrap the four poles, so the curve closes on itself with matching slope.
  const SplineEvaluation start = spline_evaluate(closed, 0);
  const SplineEvaluation end = spline_evaluate(closed, 4);
  expect_close(end.point, start.point, 1e-15, "point");
  expect_close(end.first, start.first, 1e-14, "slope");
  expect_close(end.second, start.second, 1e-14, "bend");

  // A double first knot at degree 2 borrows one knot less.
  const SketchCurve doubled = make_spline({{0, 0}, {1, 0}, {1, 1}}, {1, 1, 1}, {0, 1, 2}, {2, 1, 2}, 2, true);
  // Here 2 + 1 - 2 = 1 knot is borrowed on each side: the middle knot 1, moved by the period 2 to
  // -1 and 3.
  EXPECT_EQ(spline_flat_knots(doubled), (std::vector<double>{-1, 0, 0, 1, 2, 2, 3}));
}

TEST(SplineLists, DataThatMakeNoSplineEvaluateToZeros) {
  const SplineEvaluation zeros{};
  // Zero weights make the denominator of the rational point 0; the answer must be zeros instead of
  // the NaN of 0 / 0.
  const SketchCurve weightless = make_spline({{1, 1}, {2, 3}, {3, 1}}, {0, 0, 0}, {0, 1}, {3, 3}, 2, false);
  EXPECT_EQ(spline_evaluate(weightless, 0.5).point, zeros.point);
  EXPECT_EQ(spline_evaluate(weightless, 0.5).first, zeros.first);
  EXPECT_EQ(spline_evaluate(weightless, 0.5).second, zeros.second);

  // The one-knot row has the right sum, 6 = 3 + 2 + 1, so the sum alone cannot reject it.
  // Multiplicities are signed here, so a curve can carry a negative one.
  const struct {
    const char* what;
    SketchCurve curve;
  } broken[] = {
      {"degree 0", make_spline({{1, 1}, {2, 3}}, {1, 1}, {0, 1}, {1, 1}, 0, false)},
      {"one knot", make_spline({{1, 1}, {2, 3}, {3, 1}}, {1, 1, 1}, {0}, {6}, 2, false)},
      {"too few poles", make_spline({{1, 1}, {2, 3}}, {1, 1}, {0, 1}, {3, 3}, 2, false)},
      {"sum off by one", make_spline({{1, 1}, {2, 3}, {3, 1}}, {1, 1, 1}, {0, 1}, {3, 2}, 2, false)},
      {"huge multiplicity", make_spline({{1, 1}, {2, 3}, {3, 1}}, {1, 1, 1}, {0, 1}, {2000000000, 3}, 2, false)},
      {"negative multiplicity", make_spline({{1, 1}, {2, 3}, {3, 1}}, {1, 1, 1}, {0, 1}, {-3, 3}, 2, false)},
  };
  for (const auto& b : broken) {
    const SplineEvaluation at = spline_evaluate(b.curve, 0.5);
    EXPECT_EQ(at.point, zeros.point) << b.what;
    EXPECT_EQ(at.first, zeros.first) << b.what;
  }
  // Row 4 is the huge multiplicity, so the order of the table matters. Expanding it would take two
  // billion knots.
  EXPECT_TRUE(spline_flat_knots(broken[4].curve).empty()) << "nothing reserved for a corrupt count";

  const std::vector<HomogeneousPoint> two{{0, 0, 1}, {1, 1, 1}};
  const std::vector<double> knots{0, 0, 1, 1};
  // Degree 2 needs three points and two are given; the next call has three knots where two points
  // of degree 1 need 2 + 1 + 1 = 4.
  EXPECT_THROW(de_boor(two, 2, 2, knots, 0.5), std::invalid_argument);
  EXPECT_THROW(de_boor(two, 2, 1, std::span<const double>(knots).first(3), 0.5), std::invalid_argument);
  // Linear between the points: 0.75 * {0, 0, 1} + 0.25 * {1, 1, 1} = {0.25, 0.25, 1}.
  const HomogeneousPoint middle = de_boor(two, 2, 1, knots, 0.25);
  EXPECT_EQ(middle.x, 0.25);
  EXPECT_EQ(middle.w, 1.0);
}

// The derivatives against central differences of the point and of the first derivative, inside
// spans where the curve is smooth.
TEST(SplineEvaluation, DerivativesMatchCentralDifferences) {
  const struct {
    const char* what;
    SketchCurve curve;
    std::vector<double> at;
  } cases[] = {
      {"rational open cubic", test::rational_open_cubic(), {0.2, 0.7, 1.4, 1.9, 2.1, 2.8}},
      {"periodic cubic", test::periodic_cubic(), {0.3, 1.5, 2.2, 4.9}},
      {"rational periodic quadratic", test::rational_periodic_quadratic(), {0.4, 1.7, 2.2, 2.9}},
  };
  // A central difference is off by the order of h * h = 1e-10 from the formula and about 1e-11
  // from rounding, well under the 1e-6 allowed.
  const double h = 1e-5;
  for (const auto& c : cases) {
    for (const double u : c.at) {
      const SplineEvaluation at = spline_evaluate(c.curve, u);
      const SplineEvaluation ahead = spline_evaluate(c.curve, u + h);
      const SplineEvaluation behind = spline_evaluate(c.curve, u - h);
      const std::string where = std::string(c.what) + " at " + std::to_string(u);
      expect_close(at.first, {(ahead.point.x - behind.point.x) / (2 * h), (ahead.point.y - behind.point.y) / (2 * h)},
                   1e-6, where + ", first");
      // Differences of the first derivative, not second differences of the point: those divide the
      // rounding by h * h and would lose about 1e-6, the whole tolerance.
      expect_close(at.second, {(ahead.first.x - behind.first.x) / (2 * h), (ahead.first.y - behind.first.y) / (2 * h)},
                   1e-6, where + ", second");
    }
  }
}

// The solver describes a spline through its own basis. Both must give the same curve wherever
// both are defined, and past the ends each does what it promises: the model clamps, the solver
// carries an open spline's end spans on and takes a periodic one round its period.
class SolverBasisView {
public:
  // The solver's spline holds pointers to its numbers, so each value is copied into storage_ and
  // its address stored. The basis is built last, from the filled spline.
  explicit SolverBasisView(const SketchCurve& curve) {
    const std::size_t n = spline_pole_count(curve);
    for (std::size_t i = 0; i < n; ++i) {
      spline_.poles.push_back({slot(curve.params[2 * i]), slot(curve.params[2 * i + 1])});
      spline_.weights.push_back(slot(spline_weight(curve, i)));
    }
    for (std::size_t i = 0; i < spline_knot_count(curve); ++i) spline_.knots.push_back(slot(spline_knot(curve, i)));
    spline_.mult.assign(curve.spline->multiplicities.begin(), curve.spline->multiplicities.end());
    spline_.degree = curve.spline->degree;
    spline_.periodic = curve.spline->periodic;
    basis_.emplace(spline_);
  }

  // The rational point and its first derivative from the basis and its slopes.
  SplineEvaluation at(double u) const {
    const std::size_t count = static_cast<std::size_t>(basis_->degree()) + 1;
    std::vector<double> values(count), slopes(count);
    const std::size_t first = basis_->evaluate(u, values.data(), slopes.data());
    double x = 0, y = 0, w = 0, dx = 0, dy = 0, dw = 0;
    for (std::size_t r = 0; r < count; ++r) {
      const gcs::Point pole = spline_.poles[basis_->pole_of(first + r)];
      const double weight = *spline_.weights[basis_->pole_of(first + r)];
      x += values[r] * weight * *pole.x;
      y += values[r] * weight * *pole.y;
      w += values[r] * weight;
      dx += slopes[r] * weight * *pole.x;
      dy += slopes[r] * weight * *pole.y;
      dw += slopes[r] * weight;
    }
    // Quotient rule for x / w and y / w. The second derivative is left at zero, so callers must
    // not compare it.
    return {{x / w, y / w}, {(dx * w - x * dw) / (w * w), (dy * w - y * dw) / (w * w)}, {}};
  }

private:
  // A deque keeps its elements in place when it grows at the end, so earlier pointers stay valid;
  // a vector could move them. A copied view would still point into the storage of the first.
  double* slot(double value) { return &storage_.emplace_back(value); }

  std::deque<double> storage_;
  gcs::BSpline spline_;
  std::optional<gcs::detail::SplineBasis> basis_;
};

TEST(SplineEvaluation, AgreesWithTheSolversBasis) {
  const struct {
    const char* what;
    SketchCurve curve;
    double low, high;
  } cases[] = {
      {"rational open cubic", test::rational_open_cubic(), 0, 3},
      {"periodic cubic", test::periodic_cubic(), 0, 5},
      {"rational periodic quadratic", test::rational_periodic_quadratic(), 0, 3},
  };
  for (const auto& c : cases) {
    const SplineData& data = *c.curve.spline;
    const std::vector<std::uint32_t> multiplicities(data.multiplicities.begin(), data.multiplicities.end());
    std::vector<double> weights, knots;
    for (std::size_t i = 0; i < spline_pole_count(c.curve); ++i) weights.push_back(spline_weight(c.curve, i));
    for (std::size_t i = 0; i < spline_knot_count(c.curve); ++i) knots.push_back(spline_knot(c.curve, i));
    // Stops the test if a fixture breaks the rules, since the comparison below is meant for
    // splines that are accepted.
    ASSERT_TRUE(check_spline(weights.size(), weights, knots, multiplicities, static_cast<std::uint32_t>(data.degree),
                             data.periodic)
                    .code.empty())
        << c.what;

    const SolverBasisView solver(c.curve);
    // The ranges 3 and 5 give steps of 0.075 and 0.125. The second lands on a whole number every
    // eighth step and on 2.5 at step 20.
    for (int step = 0; step <= 40; ++step) {
      const double u = c.low + (c.high - c.low) * step / 40.0;
      const SplineEvaluation model = spline_evaluate(c.curve, u);
      const SplineEvaluation other = solver.at(u);
      const std::string where = std::string(c.what) + " at " + std::to_string(u);
      expect_close(model.point, other.point, 1e-12, where);
      // At a knot the two may take the derivative from either side; away from knots they agree.
      if (std::abs(u - std::round(u)) > 1e-9 && std::abs(u - 2.5) > 1e-9) {
        expect_close(model.first, other.first, 1e-10, where + ", first");
      }
    }

    const double period = c.high - c.low;
    if (data.periodic) {
      expect_close(solver.at(0.7 + period).point, spline_evaluate(c.curve, 0.7).point, 1e-12, "wrapped");
      expect_close(spline_evaluate(c.curve, 0.7 + period).point, spline_evaluate(c.curve, c.high).point, 0,
                   "the model clamps");
    } else {
      expect_close(spline_evaluate(c.curve, c.low - 0.5).point, solver.at(c.low).point, 1e-12, "clamped start");
      expect_close(spline_evaluate(c.curve, c.high + 0.5).point, solver.at(c.high).point, 1e-12, "clamped end");
      // If the solver clamped too, the distance between these points would be 0; more than 0.1
      // shows that it goes on past the end.
      const Vec2 carried = solver.at(c.high + 0.5).point;
      const Vec2 end = solver.at(c.high).point;
      EXPECT_GT(std::hypot(carried.x - end.x, carried.y - end.y), 0.1) << "the solver carries the last span on";
    }
  }
}

}  // namespace
}  // namespace kelvo::sketch
