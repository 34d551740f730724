// The solve report: the sentences a person reads, and the measurements of driven dimensions.
#include <gtest/gtest.h>

#include <numbers>

#include "solve_fixture.hpp"
#include "sketch/solve_report.hpp"

namespace kelvo::sketch {
namespace {

using namespace test;
// Radians in one degree: the angle cases are written in degrees, while measure answers in radians.
constexpr double kDegree = std::numbers::pi / 180;

// Fills a SolveReport from each row and compares the sentence word for word. None of the
// constraint numbers in the rows is added to the sketch, so describe_solve has to name them from
// the numbers alone.
TEST(SolveReport, SentencesSayHowTheSolveEnded) {
  const Sketch sketch(1, "Sentences", {});
  struct Case {
    // The codes are those status_name spells out below: 0 success, 1 converged, 2 failed, 3
    // noSolver.
    int status;
    // Shapes the sentence only in rows of status 0: the converged row with -1 says just "Solved.",
    // and the failed row with 4 does not mention its freedom.
    int dof;
    std::vector<std::uint64_t> redundant;
    std::vector<std::uint64_t> conflicting;
    // A recent constraint need not be part of the conflict: with {2, 3, 4} conflicting and 7
    // recent, the sentence says the sketch already held it.
    std::vector<std::uint64_t> recent;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {0, 0, {}, {}, {}, "Solved and fully constrained."},
      {0, 3, {}, {}, {}, "Solved, with 3 degree(s) of freedom left. The sketch is not yet fully constrained."},
      {1, -1, {}, {}, {}, "Solved."},
      {0, 2, {4}, {}, {}, "Solved, with 2 degree(s) of freedom left; cn:1.4 adds nothing and can be removed."},
      {0, 0, {2, 4, 7}, {}, {},
       "Solved and fully constrained; cn:1.2, cn:1.4 and cn:1.7 add nothing and can be removed."},
      {2, -1, {}, {5, 3}, {5},
       "The constraints conflict and cannot all be satisfied. The one just added or changed (cn:1.5) conflicts with 1 "
       "it is linked to; remove it, or make a dimension among them driven (a reference readout)."},
      {2, -1, {}, {2, 3, 4}, {7},
       "The constraints conflict and cannot all be satisfied. The one just added or changed (cn:1.7) is not part of "
       "it; the sketch already held this conflict: 3 of them are linked in one contradiction; remove one of those "
       "listed, or make a dimension among them driven (a reference readout)."},
      {2, -1, {}, {6}, {6},
       "The constraints conflict and cannot all be satisfied. The one just added or changed (cn:1.6) cannot be "
       "satisfied by the geometry as it stands; remove it, or make a dimension among them driven (a reference "
       "readout)."},
      {2, -1, {}, {6, 8, 2}, {6, 8},
       "The constraints conflict and cannot all be satisfied. The ones just added or changed (cn:1.6 and cn:1.8) "
       "conflict with 1 it is linked to; remove one of them, or make a dimension among them driven (a reference "
       "readout)."},
      {2, -1, {}, {3}, {},
       "The constraints conflict and cannot all be satisfied. cn:1.3 cannot be satisfied by the geometry as it "
       "stands; remove it, or make a dimension among them driven (a reference readout)."},
      {2, 4, {}, {}, {5},
       "The solver could not satisfy these constraints. Try removing the most recent one, or drag the geometry "
       "closer to the shape you want before solving again."},
  };
  for (const Case& c : cases) {
    SolveReport report;
    report.status = c.status;
    report.dof = c.dof;
    report.redundant = c.redundant;
    report.conflicting = c.conflicting;
    std::vector<std::uint64_t> in_conflict;
    // Picks the recent ones out of the conflict, in the conflict's order. {6, 8, 2} with recent
    // {6, 8} gives {6, 8}, which leaves one other, hence "conflict with 1".
    for (std::uint64_t n : c.conflicting) {
      if (std::find(c.recent.begin(), c.recent.end(), n) != c.recent.end()) in_conflict.push_back(n);
    }
    // Both lists are needed because an empty in_conflict has two readings: with 7 recent the
    // sentence clears cn:1.7, with nothing recent it names the conflict directly.
    EXPECT_EQ(describe_solve(sketch, report, in_conflict, c.recent), c.sentence);
  }
  EXPECT_EQ(constraint_list_text(sketch, {}), "");
  EXPECT_EQ(status_name(0), "success");
  EXPECT_EQ(status_name(1), "converged");
  EXPECT_EQ(status_name(3), "noSolver");
  EXPECT_EQ(status_name(2), "failed");
  // A code with no name of its own reads as failed too.
  EXPECT_EQ(status_name(7), "failed");
}

// The cases refer to geometry by the numbers in the trailing comments, which follow the order of
// adding. Put new geometry last, or every later reference shifts.
TEST(SolveReport, DimensionsMeasureTheGeometryAsItStands) {
  Sketch sketch(1, "Readings", {});
  // This line and the next lie either side of the half turn. From 170 to -170 degrees is -340 as a
  // plain difference, but the expected reading is the short way round, +20, and -20 with the lines
  // swapped.
  sketch.add_line(0, 0, std::cos(170 * kDegree), std::sin(170 * kDegree), false);    // 0
  sketch.add_line(0, 0, std::cos(-170 * kDegree), std::sin(-170 * kDegree), false);  // 1
  sketch.add_circle(0, 0, 10, false);                                                // 2
  sketch.add_circle(0, 0, 7, false);                                                 // 3
  sketch.add_line(0, 0, 10, 0, false);                                               // 4
  sketch.add_line(2, -3, 8, -3, false);                                              // 5: right of 4
  sketch.add_point(3, 4, false);                                                     // 6
  // With no direction to measure across, an offset from this line reads 0, and a diameter about it
  // falls back to the distance from its one spot: (3, 4) to (5, 5), doubled.
  sketch.add_line(5, 5, 5, 5, false);                                                // 7: no length
  // The major radius is not given but derived: hypot(4, 3) = 5.
  sketch.add_ellipse(0, 0, 4, 0, 3, false);                                          // 8
  sketch.add_arc(0, 0, 2.5, 0, 1, false);                                            // 9
  struct Case {
    SketchConstraint constraint;
    double value;
  };
  const std::vector<Case> cases = {
      {make_constraint(ConstraintKind::angle, {}, {0, 1}), 20 * kDegree},
      {make_constraint(ConstraintKind::angle, {}, {1, 0}), -20 * kDegree},
      {make_constraint(ConstraintKind::angle, {}, {0}), 170 * kDegree},
      {make_constraint(ConstraintKind::angle, {}, {4, 4}), 0.0},
      {make_constraint(ConstraintKind::offset, {}, {2, 3}), 3},
      {make_constraint(ConstraintKind::offset, {}, {4, 5}), -3},
      {make_constraint(ConstraintKind::offset, {}, {7, 5}), 0},
      {make_constraint(ConstraintKind::distance, {start_of(6), end_of(4)}, {}), std::hypot(7, 4)},
      {make_constraint(ConstraintKind::radius, {}, {9}), 2.5},
      {make_constraint(ConstraintKind::radius, {}, {4}), 0},
      {make_constraint(ConstraintKind::diameter, {}, {3}), 14},
      {make_constraint(ConstraintKind::diameter, {start_of(6)}, {4}), 8},
      {make_constraint(ConstraintKind::diameter, {start_of(6)}, {7}), 2 * std::hypot(2, 1)},
      {make_constraint(ConstraintKind::minor_radius, {}, {8}), 3},
      {make_constraint(ConstraintKind::major_radius, {}, {8}), 5},
      {make_constraint(ConstraintKind::lock_x, {start_of(6)}, {}), 3},
      {make_constraint(ConstraintKind::lock_y, {end_of(5)}, {}), -3},
  };
  for (const Case& c : cases) {
    const std::optional<double> value = measure(sketch, c.constraint);
    ASSERT_TRUE(value.has_value()) << constraint_kind_name(c.constraint.kind);
    EXPECT_NEAR(*value, c.value, 1e-12) << constraint_kind_name(c.constraint.kind);
    // -0.0 compares equal to 0.0 and passes the check above, so the sign bit is tested on its own.
    if (c.value == 0.0) {
      EXPECT_FALSE(std::signbit(*value)) << constraint_kind_name(c.constraint.kind);
    }
  }
  EXPECT_FALSE(measure(sketch, make_constraint(ConstraintKind::horizontal, {}, {4})).has_value());
  EXPECT_FALSE(measure(sketch, make_constraint(ConstraintKind::radius, {}, {42})).has_value());
  EXPECT_FALSE(measure(sketch, make_constraint(ConstraintKind::distance, {start_of(6), end_of(42)}, {})).has_value());
}

TEST(SolveReport, OnlyDrivenDimensionsTakeAMeasuredValue) {
  Sketch sketch(1, "Stored", {});
  sketch.add_line(0, 0, 10, 0, false);
  const std::uint64_t driving = constrain(sketch, ConstraintKind::distance, {start_of(0), end_of(0)}, {}, 10);
  // Same points and same starting value as the driving one, so only the driving flag can explain
  // the different outcome below.
  const std::uint64_t driven = constrain(sketch, ConstraintKind::distance, {start_of(0), end_of(0)}, {}, 10, false);
  const std::uint64_t level = constrain(sketch, ConstraintKind::horizontal, {}, {0});
  // Puts a solve on record, so the last check can show that storing a reading does not discard it.
  sketch.record_solve(1, {});
  EXPECT_FALSE(sketch.set_measured_value(driving, 4));
  EXPECT_FALSE(sketch.set_measured_value(level, 4));
  EXPECT_FALSE(sketch.set_measured_value(99, 4));
  // The line is 10 long, yet 4 is taken: the value is stored as given, not checked against the
  // geometry.
  EXPECT_TRUE(sketch.set_measured_value(driven, 4));
  EXPECT_EQ(sketch.constraints[0].value, 10);
  EXPECT_EQ(sketch.constraints[1].value, 4);
  EXPECT_TRUE(sketch.solve_record.has_value());
}

}  // namespace
}  // namespace kelvo::sketch
