// Solve attempts: the diagnosis they carry, and the judgement that refuses a solution in which a
// curve collapsed or a point slid off its spline.
#include <gtest/gtest.h>

#include <limits>
#include <numbers>

#include "solve_attempt.hpp"
#include "solve_fixture.hpp"

namespace kelvo::sketch {
namespace {

using namespace test;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(SolveAttempt, CurveSizeIsWhatACollapseShrinks) {
  struct Case {
    CurveKind kind;
    std::vector<double> params;
    double size;
  };
  // The line is 3 across and 4 up, so its size is 5. An arc takes the smaller of its radius and
  // its length: 5 * 1e-7 = 5e-7 in the first case, while the second has length 0.5 * 3 = 1.5 and
  // so reports its radius, 0.5. Negative radii count by magnitude.
  const std::vector<Case> cases = {
      {CurveKind::line, {1, 1, 4, 5}, 5},
      {CurveKind::circle, {0, 0, -2}, 2},
      {CurveKind::arc, {0, 0, 5, 1, 1 + 1e-7, 0, 0, 0, 0}, 5e-7},  // a long radius, no sweep left
      {CurveKind::arc, {0, 0, -0.5, 0, 3, 0, 0, 0, 0}, 0.5},
      {CurveKind::ellipse, {0, 0, 3, 0, -1.5}, 1.5},
      {CurveKind::point, {1, 2}, kInfinity},
      {CurveKind::spline, {0, 0, 1, 1}, kInfinity},
  };
  for (const Case& c : cases) {
    const double size = curve_size(c.kind, c.params);
    // Infinity marks a curve that cannot collapse. It needs an exact comparison, because infinity
    // minus infinity is not a number and a tolerance check would fail.
    if (std::isinf(c.size)) {
      EXPECT_EQ(size, c.size) << curve_kind_name(c.kind);
    } else {
      EXPECT_NEAR(size, c.size, 1e-15) << curve_kind_name(c.kind);
    }
  }
}

TEST(SolveAttempt, ACollapsedCurveIsSolvedButNotClean) {
  Sketch sketch(1, "Collapse", {});
  sketch.add_line(0, 0, 10, 0, false);
  sketch.add_circle(20, 0, 1e-7, false);  // tiny already: never blamed
  sketch.add_point(20, 1, false);
  // Joining a line's two ends can be satisfied, but only by shrinking the line to a point. The
  // solve therefore succeeds and the size check has to catch it.
  const std::uint64_t shut = constrain(sketch, ConstraintKind::coincident, {start_of(0), end_of(0)}, {});
  constrain(sketch, ConstraintKind::distance, {center_of(1), start_of(2)}, {}, 3);
  // The third argument carries the sizes from before the solve, against which a collapse is
  // judged.
  const SolveAttempt attempt = solve_attempt(sketch, {}, curve_sizes(sketch), {}, std::nullopt);
  EXPECT_TRUE(attempt.solved);
  EXPECT_FALSE(attempt.clean);
  EXPECT_EQ(attempt.degenerate, std::vector<std::uint64_t>{0});
  EXPECT_EQ(attempt.solution.size(), sketch.parameter_count());

  // The second argument lists constraints to leave out. Without the joint just the distance
  // remains, and the line keeps its length.
  const SolveAttempt without = solve_attempt(sketch, {shut}, curve_sizes(sketch), {}, std::nullopt);
  EXPECT_TRUE(without.clean);
  EXPECT_EQ(without.status, 0);
}

TEST(SolveAttempt, APointLeavingItsSplinesKnotRangeMakesTheSplineDegenerate) {
  Sketch sketch(1, "Range", {});
  sketch.add_spline({{0, 0}, {3, 2}, {6, 1}, {9, 3}}, {1, 1, 1, 1}, {0, 1}, {4, 4}, 3, false, false, {}, {}, {});
  sketch.add_point(4, 1, false);
  const std::uint64_t on = constrain(sketch, ConstraintKind::point_on_spline, {start_of(1)}, {0});
  // A point on a spline needs an extra unknown, the parameter at which it sits. The model holds it
  // as the first auxiliary entry, and the test writes to it directly instead of solving.
  SolverModel model = build_solver_model(sketch);
  struct Case {
    double u;
    bool off;
  };
  // The knots run from 0 to 1 with a small tolerance: 1e-8 past either end is off the curve, while
  // 1e-10 past the end still counts as on it.
  for (const Case& c : {Case{1 + 1e-8, true}, Case{1 + 1e-10, false}, Case{-1e-8, true}, Case{0.3, false}}) {
    *model.auxiliary[0].param = c.u;
    EXPECT_EQ(splines_off_range(sketch, model, {}, std::nullopt).size(), c.off ? 1u : 0u) << c.u;
  }
  *model.auxiliary[0].param = 2;
  // The parameter is now far outside the range, yet nothing is reported when the constraint is
  // left out, or when the check is limited to curve 1, since the spline is curve 0.
  EXPECT_TRUE(splines_off_range(sketch, model, {on}, std::nullopt).empty());
  EXPECT_TRUE(splines_off_range(sketch, model, {}, CurveNumbers{1}).empty());
}

TEST(SolveAttempt, DiagnosisListsCurvesThatCannotMoveAndConstraintsByNumber) {
  Sketch sketch(1, "Diagnosis", {});
  sketch.add_line(0, 0, 10, 0.5, false);
  sketch.add_line(0, 5, 10, 5, false);
  sketch.add_point(3, 3, false);
  constrain(sketch, ConstraintKind::lock_x, {start_of(0)}, {}, 0);
  constrain(sketch, ConstraintKind::lock_y, {start_of(0)}, {}, 0);
  constrain(sketch, ConstraintKind::lock_x, {end_of(0)}, {}, 10);
  constrain(sketch, ConstraintKind::horizontal, {}, {0});
  const std::uint64_t again = constrain(sketch, ConstraintKind::horizontal, {}, {0});
  const SolveAttempt attempt = solve_attempt(sketch, {}, curve_sizes(sketch), {}, std::nullopt);
  EXPECT_EQ(attempt.dof, 4 + 2 + 0);
  EXPECT_EQ(attempt.fully_constrained, std::vector<std::uint64_t>{0});
  EXPECT_EQ(attempt.redundant, std::vector<std::uint64_t>{again});
  EXPECT_TRUE(attempt.conflicting.empty());

  // Every curve held: all fully constrained, nothing left to move.
  for (std::uint64_t curve : {0u, 1u, 2u}) sketch.set_projected_from(curve, "ed:1.1");
  // With the constraints gone, being projected is what holds the curves still.
  sketch.constraints.clear();
  const SolveAttempt held = solve_attempt(sketch, {}, curve_sizes(sketch), {}, std::nullopt);
  EXPECT_EQ(held.dof, 0);
  EXPECT_EQ(held.fully_constrained, (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_TRUE(held.clean);
}

TEST(SolveAttempt, RedundancyClosureNamesEveryRepeatInAscendingOrder) {
  Sketch sketch(1, "Repeats", {});
  sketch.add_line(0, 0, 10, 0.5, false);
  const std::uint64_t a = constrain(sketch, ConstraintKind::horizontal, {}, {0});
  const std::uint64_t b = constrain(sketch, ConstraintKind::horizontal, {}, {0});
  const std::uint64_t c = constrain(sketch, ConstraintKind::horizontal, {}, {0});
  // Starts from the last repeat alone. The closure adds b, which could be removed just as well,
  // but not a, the lowest-numbered of the three, which stays as the one doing the work.
  std::vector<std::uint64_t> redundant{c};
  close_redundancy(sketch, redundant);
  EXPECT_EQ(redundant, (std::vector<std::uint64_t>{b, c}));
  (void)a;

  std::vector<std::uint64_t> none;
  close_redundancy(sketch, none);
  EXPECT_TRUE(none.empty());
  Sketch bare(1, "Bare", {});
  std::vector<std::uint64_t> unsorted{5, 2};
  // This sketch has no constraints to compare, so the list keeps its numbers and is merely sorted.
  close_redundancy(bare, unsorted);
  EXPECT_EQ(unsorted, (std::vector<std::uint64_t>{2, 5}));
}

}  // namespace
}  // namespace kelvo::sketch
