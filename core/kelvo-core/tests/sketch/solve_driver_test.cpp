// The solve driver as the sketch commands use it: a sketch takes an edit, solve_sketch solves it
// in place or leaves it alone and names the conflict, the newest constraints first.
#include <gtest/gtest.h>

#include <limits>

#include "solve_driver.hpp"
#include "solve_fixture.hpp"

namespace kelvo::sketch {
namespace {

using namespace test;

// Two unconnected lines.
Sketch two_lines() {
  // The lines are curves 0 and 1 with eight free parameters between them, the starting point for
  // the degree-of-freedom counts below. Neither is level, so a horizontal constraint has something
  // to move.
  Sketch sketch(1, "Lines", {});
  sketch.add_line(0, 0, 10, 1, false);
  sketch.add_line(20, 5, 30, 7, false);
  return sketch;
}

TEST(SolveDriver, AnEmptySketchHasNothingToSolve) {
  Sketch sketch(1, "Empty", {});
  // A stale conflict is recorded first to show that the empty solve replaces it. What remains is
  // an empty list, not an absent one.
  sketch.record_conflicts({4});
  const SolveReport report = solve_sketch(sketch, {});
  EXPECT_EQ(report.status, 0);
  EXPECT_EQ(report.dof, 0);
  EXPECT_EQ(report.message, "Nothing to solve — this sketch has no geometry yet.");
  ASSERT_TRUE(sketch.solve_record.has_value());
  EXPECT_EQ(sketch.solve_record->dof, 0);
  EXPECT_EQ(sketch.conflicting, std::vector<std::uint64_t>{});
}

TEST(SolveDriver, ANewConstraintMovesOnlyItsOwnGroup) {
  Sketch sketch = two_lines();
  const Sketch before = sketch;
  const std::uint64_t level = constrain(sketch, ConstraintKind::horizontal, {}, {0});
  const SolveReport report = solve_sketch(sketch, {level});
  EXPECT_EQ(report.status, 0);
  // The two lines have 8 freedoms and the horizontal constraint takes one.
  EXPECT_EQ(report.dof, 7);
  EXPECT_EQ(report.message, "Solved, with 7 degree(s) of freedom left. The sketch is not yet fully constrained.");
  // Compared exactly, not within a tolerance: the line outside the constraint's group must keep
  // its very numbers.
  EXPECT_EQ(sketch.curves[1].params, before.curves[1].params);
  EXPECT_NEAR(sketch.curves[0].params[1], sketch.curves[0].params[3], 1e-12);
  ASSERT_TRUE(sketch.solve_record.has_value());
  EXPECT_EQ(sketch.solve_record->dof, 7);

  // A distance between the lines: the first operand's line stays, the second's moves.
  const Sketch joined = sketch;
  const std::uint64_t apart = constrain(sketch, ConstraintKind::distance, {end_of(0), start_of(1)}, {}, 4);
  EXPECT_EQ(solve_sketch(sketch, {apart}).status, 0);
  EXPECT_EQ(sketch.curves[0].params, joined.curves[0].params);
  EXPECT_NEAR(distance_between(curve_end_point(sketch.curves[0], PointSelector::end),
                               curve_end_point(sketch.curves[1], PointSelector::start)),
              4, 1e-9);
}

TEST(SolveDriver, AContradictionLeavesTheGeometryAndNamesTheNewConstraintFirst) {
  Sketch sketch = two_lines();
  const std::uint64_t old = constrain(sketch, ConstraintKind::distance, {start_of(0), end_of(0)}, {}, 10);
  // The last argument makes this a driven dimension: it reports a length and does not take part in
  // the solve, so its value of 1 is no contradiction.
  const std::uint64_t reading = constrain(sketch, ConstraintKind::distance, {start_of(1), end_of(1)}, {}, 1, false);
  ASSERT_EQ(solve_sketch(sketch, {old}).status, 0);
  ASSERT_TRUE(sketch.solve_record.has_value());
  // Moves the line's end from x = 30 to 25 behind the solver's back, so the stored reading is out
  // of date. The true length is now that from (20, 5) to (25, 7), about 5.385.
  sketch.curves[1].params[2] = 25;  // a reading that no longer matches
  const Sketch before = sketch;
  // Asks for 12 between the same two points that are already held at 10, which cannot be satisfied
  // together.
  const std::uint64_t added = constrain(sketch, ConstraintKind::distance, {start_of(0), end_of(0)}, {}, 12);
  const Sketch edited = sketch;
  const SolveReport report = solve_sketch(sketch, {added});
  EXPECT_EQ(status_name(report.status), "failed");
  // The constraint passed as recent leads the list although its number is higher. The message
  // counts the others, here 1.
  EXPECT_EQ(report.conflicting, (std::vector<std::uint64_t>{added, old}));
  EXPECT_EQ(report.message,
            "The constraints conflict and cannot all be satisfied. The one just added or changed (cn:1.2) conflicts "
            "with 1 it is linked to; remove it, or make a dimension among them driven (a reference readout).");
  EXPECT_EQ(sketch.curves, edited.curves);
  EXPECT_EQ(sketch.curves, before.curves);
  // A failed solve leaves the sketch without a solve record but keeps the conflict, so the sketch
  // and the report name the same constraints.
  EXPECT_FALSE(sketch.solve_record.has_value());
  EXPECT_EQ(sketch.conflicting, report.conflicting);
  // The driven reading is measured from the unchanged geometry all the same.
  const double measured = distance_between({20, 5}, {25, 7});
  ASSERT_EQ(report.measurements.size(), 1u);
  EXPECT_EQ(report.measurements[0].constraint, reading);
  EXPECT_NEAR(report.measurements[0].value, measured, 1e-12);
  // The new value is also written back to the constraint itself, at index 1, even though the solve
  // failed.
  EXPECT_NEAR(sketch.constraints[1].value, measured, 1e-12);
}

TEST(SolveDriver, ACollapseIsNeverAcceptedAndTheConstraintCausingItIsBlamed) {
  Sketch sketch = two_lines();
  const Sketch before = sketch;
  const std::uint64_t shut = constrain(sketch, ConstraintKind::coincident, {start_of(0), end_of(0)}, {});
  // Runs once with the constraint named as recent and once without any hint, since the blame must
  // come out the same either way.
  for (const std::vector<std::uint64_t>& recent : {std::vector<std::uint64_t>{shut}, std::vector<std::uint64_t>{}}) {
    // Works on a copy because a failed solve still records its conflict on the sketch, which would
    // carry over into the second round.
    Sketch solving = sketch;
    const SolveReport report = solve_sketch(solving, recent);
    EXPECT_EQ(report.status, 2);
    EXPECT_EQ(report.conflicting, std::vector<std::uint64_t>{shut});
    EXPECT_EQ(solving.curves, before.curves);
  }
}

TEST(SolveDriver, AnOldConflictElsewhereIsNotBlamedOnTheNewConstraint) {
  Sketch sketch = two_lines();
  const std::uint64_t ten = constrain(sketch, ConstraintKind::distance, {start_of(0), end_of(0)}, {}, 10);
  const std::uint64_t twenty = constrain(sketch, ConstraintKind::distance, {start_of(0), end_of(0)}, {}, 20);
  const std::uint64_t level = constrain(sketch, ConstraintKind::horizontal, {}, {1});
  const SolveReport report = solve_sketch(sketch, {level});
  EXPECT_EQ(report.status, 2);
  EXPECT_EQ(report.conflicting, (std::vector<std::uint64_t>{ten, twenty}));
  EXPECT_EQ(report.message,
            "The constraints conflict and cannot all be satisfied. The one just added or changed (cn:1.2) is not part "
            "of it; the sketch already held this conflict: 2 of them are linked in one contradiction; remove one of "
            "those listed, or make a dimension among them driven (a reference readout).");
}

TEST(SolveDriver, ANewConflictIsToldApartFromAnOldOneElsewhere) {
  Sketch sketch = two_lines();
  constrain(sketch, ConstraintKind::distance, {start_of(0), end_of(0)}, {}, 10);
  constrain(sketch, ConstraintKind::distance, {start_of(0), end_of(0)}, {}, 20);
  const std::uint64_t upright = constrain(sketch, ConstraintKind::vertical, {}, {1});
  const std::uint64_t level = constrain(sketch, ConstraintKind::horizontal, {}, {1});
  const Sketch before = sketch;
  const SolveReport report = solve_sketch(sketch, {level});
  EXPECT_EQ(report.status, 2);
  EXPECT_EQ(report.conflicting, (std::vector<std::uint64_t>{level, upright}));
  EXPECT_EQ(sketch.curves, before.curves);
}

TEST(SolveDriver, RepeatedConstraintsAreReportedAsAddingNothing) {
  Sketch sketch = two_lines();
  constrain(sketch, ConstraintKind::horizontal, {}, {0});
  const std::uint64_t again = constrain(sketch, ConstraintKind::horizontal, {}, {0});
  // With no recent constraints given, the later of the two repeats is the one reported. The count
  // is 8 - 1 = 7, because the repeat takes away no freedom.
  const SolveReport report = solve_sketch(sketch, {});
  EXPECT_EQ(report.status, 0);
  EXPECT_EQ(report.redundant, std::vector<std::uint64_t>{again});
  EXPECT_EQ(report.message,
            "Solved, with 7 degree(s) of freedom left; cn:1.1 adds nothing and can be removed.");
}

TEST(SolveDriver, NumbersTheSolverCannotTakeFailWithoutTouchingTheSketch) {
  Sketch sketch = two_lines();
  constrain(sketch, ConstraintKind::horizontal, {}, {0});
  sketch.curves[1].params[0] = std::numeric_limits<double>::quiet_NaN();
  const SolveReport report = solve_sketch(sketch, {});
  EXPECT_EQ(report.status, 2);
  EXPECT_TRUE(report.conflicting.empty());
  EXPECT_EQ(sketch.curves[0].params[3], 1.0);
}

// A batch goes in whole when each of its constraints holds still what it would hold alone, and
// leaves the sketch as the same constraints added and solved one call at a time do; a batch in
// which one joint would move what another holds is brought back one constraint at a time.
TEST(SolveDriver, ABatchSolvesAsItsConstraintsDoOneByOne) {
  struct Entry {
    ConstraintKind kind;
    std::vector<PointRef> points;
    std::vector<std::uint64_t> curves;
    double value = 0.0;
  };
  struct Case {
    const char* name;
    std::vector<Entry> batch;
  };
  const std::vector<Case> cases = {
      {"dimensions of unconnected lines",
       {{ConstraintKind::distance, {start_of(0), end_of(0)}, {}, 12},
        {ConstraintKind::distance, {start_of(1), end_of(1)}, {}, 8},
        {ConstraintKind::horizontal, {}, {2}}}},
      {"a line joined at both ends to lines held still",
       {{ConstraintKind::coincident, {end_of(0), start_of(1)}, {}}, {ConstraintKind::coincident, {start_of(2), end_of(1)}, {}}}},
      {"a chain, each joint moving what the one before held",
       {{ConstraintKind::coincident, {end_of(0), start_of(1)}, {}}, {ConstraintKind::coincident, {end_of(1), start_of(2)}, {}}}},
  };
  for (const Case& c : cases) {
    Sketch together = two_lines();
    together.add_line(40, 0, 50, 3, false);
    // Copied before any constraint is added, so both sketches start from the same geometry and
    // hand out the same constraint numbers.
    Sketch one_by_one = together;
    std::vector<std::uint64_t> batch;
    SolveReport last;
    for (const Entry& e : c.batch) {
      batch.push_back(constrain(together, e.kind, e.points, e.curves, e.value));
      // Solves after each addition, so the report left at the end is the one for the complete set,
      // comparable with the single solve of the batch.
      last = solve_sketch(one_by_one, {constrain(one_by_one, e.kind, e.points, e.curves, e.value)});
    }
    const SolveReport report = solve_sketch(together, batch);
    EXPECT_EQ(report.status, last.status) << c.name;
    EXPECT_EQ(report.dof, last.dof) << c.name;
    EXPECT_EQ(report.fully_constrained, last.fully_constrained) << c.name;
    EXPECT_TRUE(report.conflicting.empty()) << c.name;
    for (std::size_t i = 0; i < together.curves.size(); ++i) {
      for (std::size_t k = 0; k < together.curves[i].params.size(); ++k) {
        // The two routes may round differently, so positions are compared within a tolerance,
        // while the status and counts above must match exactly.
        EXPECT_NEAR(together.curves[i].params[k], one_by_one.curves[i].params[k], 1e-9) << c.name << " curve " << i;
      }
    }
  }
}

TEST(SolveDriver, CoupledGroupsFollowDrivingConstraintsOnly) {
  Sketch sketch(1, "Groups", {});
  for (int i = 0; i < 4; ++i) sketch.add_line(i, 0, i, 1, false);
  constrain(sketch, ConstraintKind::parallel, {}, {0, 1});
  constrain(sketch, ConstraintKind::coincident, {end_of(2), start_of(1)}, {});
  constrain(sketch, ConstraintKind::angle, {}, {3, 0}, 0.5, false);
  const auto components = coupled_components(sketch);
  EXPECT_EQ(components.at(0), components.at(1));
  EXPECT_EQ(components.at(2), components.at(1));
  EXPECT_NE(components.at(3), components.at(0));
  const auto groups = components_by_root(components);
  EXPECT_EQ(groups.at(components.at(0)), (CurveNumbers{0, 1, 2}));
}

TEST(SolveDriver, FrozenOperandsHoldAllButTheMovingCurve) {
  struct Case {
    SketchConstraint constraint;
    std::vector<std::uint64_t> frozen;
  };
  // One curve is left free to move: the second point's curve in a distance or a symmetry, the
  // point in a point-on-line, the second line in a parallel. The last case has a single curve at
  // both operands; freezing it would leave nothing to move, so nothing is frozen.
  const std::vector<Case> cases = {
      {make_constraint(ConstraintKind::distance, {start_of(1), end_of(2)}, {}), {1}},
      {make_constraint(ConstraintKind::symmetric, {start_of(1), start_of(2), start_of(3)}, {}), {1, 3}},
      {make_constraint(ConstraintKind::symmetric, {start_of(1), start_of(2)}, {4}), {1, 4}},
      {make_constraint(ConstraintKind::point_on_line, {start_of(5)}, {6}), {6}},
      {make_constraint(ConstraintKind::parallel, {}, {7, 8}), {7}},
      {make_constraint(ConstraintKind::coincident, {start_of(2), end_of(2)}, {}), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(frozen_operands(c.constraint), c.frozen);
}

TEST(SolveDriver, NudgingGivesCollapsedCurvesSizeAgainByTheirSizeBefore) {
  Sketch sketch(1, "Nudge", {});
  sketch.add_line(1, 1, 1, 1, false);
  sketch.add_circle(0, 0, 0, false);
  sketch.add_arc(0, 0, 0, 0, 1, false);
  sketch.add_ellipse(0, 0, 1, 0, 0, false);
  sketch.add_point(2, 2, false);
  // The sizes are matched to the curves listed beside them. The new size is a thousandth of the
  // old one but at least 0.001, so the circle, once 0.5, gets 0.001 rather than 0.0005.
  const Sketch nudged = nudged_copy(sketch, {0, 1, 2, 3, 4}, {5000, 0.5, 2, 3, 0});
  EXPECT_EQ(nudged.curves[0].params, (std::vector<double>{1, 1, 6, 6}));  // 0.001 of 5000
  EXPECT_EQ(nudged.curves[1].params[2], 0.001);
  EXPECT_EQ(nudged.curves[2].params[2], 0.002);
  EXPECT_EQ(nudged.curves[3].params[4], 0.003);
  // A point has no size to restore and is left as it was, even though it is listed.
  EXPECT_EQ(nudged.curves[4].params, sketch.curves[4].params);
  EXPECT_EQ(nudged_copy(sketch, {}, {1, 1, 1, 1, 1}).curves, sketch.curves);
}

TEST(SolveDriver, ConflictsPutTheFirstNumbersThenDimensionsThenTheRest) {
  Sketch sketch = two_lines();
  const std::uint64_t level = constrain(sketch, ConstraintKind::horizontal, {}, {0});
  const std::uint64_t length = constrain(sketch, ConstraintKind::distance, {start_of(0), end_of(0)}, {}, 5);
  const std::uint64_t reading = constrain(sketch, ConstraintKind::distance, {start_of(1), end_of(1)}, {}, 5, false);
  const std::uint64_t upright = constrain(sketch, ConstraintKind::vertical, {}, {1});
  // The preferred number comes first, then the driving dimension, then the rest, so length goes
  // ahead of the lower-numbered level. Dropped on the way are 99, which is not in the conflict,
  // the second mention of upright, and the driven reading.
  EXPECT_EQ(order_conflict(sketch, {upright, 99}, {level, reading, length, upright, level}),
            (std::vector<std::uint64_t>{upright, length, level}));
}

}  // namespace
}  // namespace kelvo::sketch
