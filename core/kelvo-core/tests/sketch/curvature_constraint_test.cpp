// The curvature constraint: its error is the sum of the two ends' signed curvatures, each walked
// away from the joint, and its gradient is that sum's exact derivative.
#include <gtest/gtest.h>

#include <numbers>

#include "curvature_constraint.hpp"
#include "sketch_fixture.hpp"
#include "solve_attempt.hpp"
#include "solve_fixture.hpp"
#include "solver.hpp"

namespace kelvo::sketch {
namespace {

using namespace test;

// A sketch of one spline (curve 0), an arc of radius 5 (curve 1) and a line (curve 2).
Sketch joint_sketch(const SketchCurve& spline) {
  Sketch sketch(1, "G2", {});
  sketch.add_curve(spline.kind, spline.params, false, spline.spline);
  sketch.add_arc(0, 0, 5, 0, std::numbers::pi / 2, false);
  sketch.add_line(-10, 0, 0, 0, false);
  return sketch;
}

std::unique_ptr<ConstraintG2Curvature> made(const Sketch& sketch, const SolverModel& model, PointRef first,
                                            PointRef second) {
  std::vector<double*> params;
  const std::optional<CurvatureEnd> a = curvature_end(sketch, model, first, params);
  const std::optional<CurvatureEnd> b = curvature_end(sketch, model, second, params);
  EXPECT_TRUE(a && b);
  return std::make_unique<ConstraintG2Curvature>(*a, *b, std::move(params), 1);
}

TEST(CurvatureConstraint, SplineEndsMatchTheModelsOwnEvaluationWalkedAwayFromTheJoint) {
  const SketchCurve quadratic = make_spline({{0, 0}, {1, 1}, {2, 0}}, {1, 1, 1}, {0, 1}, {3, 3}, 2, false);
  for (const SketchCurve& spline : {rational_open_cubic(), quadratic}) {
    const Sketch sketch = joint_sketch(spline);
    const SolverModel model = build_solver_model(sketch);
    for (PointSelector at : {PointSelector::start, PointSelector::end}) {
      // Against a line, which contributes nothing.
      EXPECT_NEAR(made(sketch, model, {0, at}, end_of(2))->error(), spline_end_curvature(spline, at), 1e-12);
      EXPECT_NEAR(made(sketch, model, end_of(2), {0, at})->error(), spline_end_curvature(spline, at), 1e-12);
    }
  }
  // The same bend gives opposite signs at the two ends of a symmetric curve.
  const Sketch sketch = joint_sketch(quadratic);
  const SolverModel model = build_solver_model(sketch);
  EXPECT_LT(made(sketch, model, start_of(0), end_of(2))->error(), 0.0);
  EXPECT_NEAR(made(sketch, model, start_of(0), end_of(0))->error(), 0.0, 1e-12);
  // An arc walked from its end turns the other way.
  EXPECT_NEAR(made(sketch, model, end_of(1), end_of(2))->error(), -0.2, 1e-15);
  EXPECT_NEAR(made(sketch, model, start_of(1), end_of(2))->error(), 0.2, 1e-15);
}

TEST(CurvatureConstraint, GradientIsTheErrorsDerivativeByEachNumber) {
  for (PointSelector at : {PointSelector::start, PointSelector::end}) {
    Sketch sketch = joint_sketch(rational_open_cubic());
    SolverModel model = build_solver_model(sketch);
    const auto constraint = made(sketch, model, end_of(1), {0, at});
    ASSERT_EQ(constraint->params().size(), 7u);
    for (double* number : constraint->params()) {
      const double h = 1e-6 * std::max(1.0, std::abs(*number));
      const double kept = *number;
      *number = kept + h;
      const double up = constraint->error();
      *number = kept - h;
      const double down = constraint->error();
      *number = kept;
      EXPECT_NEAR(constraint->grad(number), (up - down) / (2 * h), 1e-6);
    }
    double elsewhere = 3.0;
    EXPECT_EQ(constraint->grad(&elsewhere), 0.0);
  }
}

TEST(CurvatureConstraint, DegenerateEndsGiveZeroRatherThanNonFiniteNumbers) {
  // The first leg has no length: the curve has no tangent at its start.
  const SketchCurve spline = make_spline({{0, 0}, {0, 0}, {2, 1}, {3, 0}}, {1, 1, 1, 1}, {0, 1}, {4, 4}, 3, false);
  Sketch sketch = joint_sketch(spline);
  sketch.curves[1].params[2] = 0.0;  // and an arc of no radius
  const SolverModel model = build_solver_model(sketch);
  for (PointRef degenerate : {start_of(0), end_of(1)}) {
    const auto constraint = made(sketch, model, degenerate, end_of(2));
    EXPECT_EQ(constraint->error(), 0.0);
    for (double* number : constraint->params()) EXPECT_EQ(constraint->grad(number), 0.0);
  }
}

TEST(CurvatureConstraint, SolvingBendsTheSplineToCancelTheOtherEnd) {
  const SketchCurve spline = make_spline({{5, 0}, {7, 1}, {9, 1}, {12, 3}}, {1, 1, 1, 1}, {0, 1}, {4, 4}, 3, false);
  struct Case {
    PointRef other;
    PointSelector spline_end;
    double expected;
  };
  // An arc of radius 5 at its end leaves the spline +1/5; a line leaves it straight.
  for (const Case& c : {Case{end_of(1), PointSelector::start, 0.2}, Case{end_of(2), PointSelector::end, 0.0}}) {
    Sketch sketch = joint_sketch(spline);
    sketch.set_projected_from(1, "ed:1.1");
    constrain(sketch, ConstraintKind::curvature, {c.other, {0, c.spline_end}}, {});
    const SolveAttempt attempt = solve_attempt(sketch, {}, curve_sizes(sketch), {}, std::nullopt);
    ASSERT_TRUE(attempt.clean);
    ParamBlock block(attempt.solution.size());
    for (double value : attempt.solution) block.add(value);
    sketch.write_back(block);
    EXPECT_NEAR(spline_end_curvature(curve_of(sketch, 0), c.spline_end), c.expected, 1e-9);
  }
}

}  // namespace
}  // namespace kelvo::sketch
