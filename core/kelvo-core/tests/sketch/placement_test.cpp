/*
 * Checks what happens to a sketch when some of its curves are moved by a translation, rotation or
 * uniform scale. Each curve is first transformed on its own, and afterwards
 * rewrite_moved_constraints adapts the constraints that the move would contradict and returns the
 * numbers of those it changed. The first tests cover this rewriting, the later ones the transform
 * of single curves and Sketch::move_curve, including what they refuse. Angles are held in radians
 * throughout.
 */
#include "sketch/placement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "constraint_fixture.hpp"
#include "curve_tools_fixture.hpp"
#include "sketch/sketch_error.hpp"
#include "sketch/spline.hpp"

namespace kelvo::sketch {
namespace {

using test::degrees;
using test::end_of;
using test::kHalfTurn;
using test::make_constraint;
using test::start_of;

// Adds a constraint that the test needs to be accepted; an empty error code means it was. The
// returned number is what rewrite_moved_constraints reports later, so the tests compare against
// it.
std::uint64_t add_checked(Sketch& sketch, SketchConstraint constraint) {
  std::uint64_t number = 0;
  const SketchError refusal = sketch.add_constraint(std::move(constraint), number);
  EXPECT_EQ(refusal.code, "") << refusal.message;
  return number;
}

// Moves every named curve, then rewrites, as the move command does.
std::vector<std::uint64_t> move_all(Sketch& sketch, const std::vector<std::uint64_t>& curves,
                                    const Placement2d& placement) {
  // All curves must be moved before the single rewrite below: the constraints are judged against
  // the whole set of moved curves, and a rewrite per curve would apply a scale or turn more than
  // once.
  for (const std::uint64_t curve : curves) EXPECT_TRUE(sketch.move_curve(curve, placement)) << curve;
  return sketch.rewrite_moved_constraints(curves, placement);
}

TEST(MovedConstraints, HorizontalUnderTurnsBecomesVerticalStaysOrTurnsIntoTheLinesBearing) {
  // Each row turns a horizontal line and names the constraint that should remain. A line running
  // towards -x has a bearing of 180 degrees, so 30 more makes 210, kept as -150. The last two rows
  // bracket the tolerance: 5e-10 off a quarter turn still counts as vertical, 1e-8 off does not.
  const struct {
    std::string what;
    bool runs_backwards;
    double turn;
    ConstraintKind kind;
    double value;  // radians, for an angle
  } cases[] = {
      {"quarter turn", false, kHalfTurn / 2, ConstraintKind::vertical, 0},
      {"half turn", false, kHalfTurn, ConstraintKind::horizontal, 0},
      {"three quarters back", false, -1.5 * kHalfTurn, ConstraintKind::vertical, 0},
      {"30 degrees", false, degrees(30), ConstraintKind::angle, degrees(30)},
      {"30 degrees, line running -x", true, degrees(30), ConstraintKind::angle, degrees(-150)},
      {"quarter turn plus 5e-10", false, kHalfTurn / 2 + 5e-10, ConstraintKind::vertical, 0},
      {"quarter turn plus 1e-8", false, kHalfTurn / 2 + 1e-8, ConstraintKind::angle, kHalfTurn / 2 + 1e-8},
  };
  for (const auto& c : cases) {
    Sketch sketch(1, "Turn", Support{});
    const std::uint64_t line =
        c.runs_backwards ? sketch.add_line(10, 0, 0, 0, false) : sketch.add_line(0, 0, 10, 0, false);
    const std::uint64_t horizontal = add_checked(sketch, make_constraint(ConstraintKind::horizontal, {}, {line}));
    // The centre (2, 3) is off the line on purpose of the check: only the turn, not the shift it
    // causes, may affect the result.
    const std::vector<std::uint64_t> rewritten = move_all(sketch, {line}, rotation2d_about({2, 3}, c.turn));
    const SketchConstraint& after = sketch.constraints.front();
    EXPECT_EQ(after.kind, c.kind) << c.what;
    EXPECT_NEAR(after.value, c.value, 1e-12) << c.what;
    // A half turn leaves the line horizontal, so its constraint must not be reported as rewritten.
    EXPECT_EQ(rewritten, c.kind == ConstraintKind::horizontal ? std::vector<std::uint64_t>{}
                                                              : std::vector<std::uint64_t>{horizontal})
        << c.what;
  }
}

TEST(MovedConstraints, AnglesTurnOnlyAgainstTheAxisAndDimensionsScaleOnlyWhileDriving) {
  Sketch sketch(1, "Rewrite", Support{});
  const std::uint64_t a = sketch.add_line(0, 0, 10, 0, false);
  const std::uint64_t b = sketch.add_line(0, 0, 5, 5, false);
  const std::uint64_t still = sketch.add_line(20, 0, 20, 10, false);
  const std::uint64_t circle = sketch.add_circle(30, 0, 2, false);
  // An angle with one line is measured from the sketch axis and grows with the turn, 45 + 20 = 65.
  const std::uint64_t to_axis = add_checked(sketch, make_constraint(ConstraintKind::angle, {}, {b}, degrees(45)));
  // Both lines turn together, so the angle between them stays at 45.
  add_checked(sketch, make_constraint(ConstraintKind::angle, {}, {a, b}, degrees(45)));
  const std::uint64_t turned = add_checked(sketch, make_constraint(ConstraintKind::angle, {}, {b}, degrees(170)));
  add_checked(sketch, make_constraint(ConstraintKind::angle, {}, {a, still}, degrees(90)));  // to an unmoved line
  EXPECT_EQ(move_all(sketch, {a, b, circle}, rotation2d_about({0, 0}, degrees(20))),
            (std::vector<std::uint64_t>{to_axis, turned}));
  EXPECT_NEAR(sketch.constraints[0].value, degrees(65), 1e-12);
  EXPECT_NEAR(sketch.constraints[1].value, degrees(45), 1e-12);
  EXPECT_NEAR(sketch.constraints[2].value, degrees(-170), 1e-12);  // 190 brought into (-180, 180]
  EXPECT_NEAR(sketch.constraints[3].value, degrees(90), 1e-12);

  Sketch scaled(1, "Scale", Support{});
  const std::uint64_t line = scaled.add_line(0, 0, 10, 0, false);
  const std::uint64_t round = scaled.add_circle(5, 5, 2, false);
  const std::uint64_t driving =
      add_checked(scaled, make_constraint(ConstraintKind::distance, {start_of(line), end_of(line)}, {}, 10));
  // The final false makes this a reference dimension, which measures and does not drive.
  add_checked(scaled, make_constraint(ConstraintKind::distance, {start_of(line), end_of(line)}, {}, 10, false));
  const std::uint64_t radius = add_checked(scaled, make_constraint(ConstraintKind::radius, {}, {round}, 2));
  // A locked x is a position, not a length, so it follows both scaling and shifting: 10 * 2 = 20
  // here, then 20 + 3 = 23 after the translation below.
  const std::uint64_t lock = add_checked(scaled, make_constraint(ConstraintKind::lock_x, {end_of(line)}, {}, 10));
  // The order is that of the constraints in the sketch, with the reference dimension skipped.
  EXPECT_EQ(move_all(scaled, {line, round}, scale2d_about({0, 0}, 2)),
            (std::vector<std::uint64_t>{driving, radius, lock}));
  EXPECT_EQ(scaled.constraints[0].value, 20.0);
  EXPECT_EQ(scaled.constraints[1].value, 10.0);  // a reference dimension is re-measured by the solver
  EXPECT_EQ(scaled.constraints[2].value, 4.0);
  EXPECT_EQ(scaled.constraints[3].value, 20.0);

  // A translation touches no dimension but the locked position.
  EXPECT_EQ(move_all(scaled, {line}, translation2d(3, -1)), (std::vector<std::uint64_t>{lock}));
  EXPECT_EQ(scaled.constraints[3].value, 23.0);
}

TEST(CurveTransform, ArcsKeepTheirSweepAndRecomputeTheirEnds) {
  SketchCurve arc = test::arc_curve(1, 1, 2, degrees(350), degrees(370));
  ASSERT_TRUE(curve_transform(arc, rotation2d_about({1, 1}, degrees(20))));
  // The start goes from 350 to 370 degrees and is brought back to 10. The end must drop by the
  // same full turn, 390 to 30, or the sweep of 20 degrees would be lost.
  EXPECT_NEAR(arc.params[3], degrees(10), 1e-12);
  EXPECT_NEAR(arc.params[4], degrees(30), 1e-12);
  // Exact equality holds because the ends are worked out afresh from the stored centre, radius and
  // angles; rotating the old end points would leave rounding differences.
  EXPECT_EQ(arc.params[5], 1 + 2 * std::cos(arc.params[3]));
  EXPECT_EQ(arc.params[8], 1 + 2 * std::sin(arc.params[4]));

  SketchCurve scaled = test::arc_curve(0, 0, 2, 0, 1);
  ASSERT_TRUE(curve_transform(scaled, scale2d_about({1, 0}, 3)));
  // The centre moves away from the fixed point (1, 0): 1 + 3 * (0 - 1) = -2. The radius is simply
  // 2 * 3.
  EXPECT_EQ(scaled.params[0], -2.0);
  EXPECT_EQ(scaled.params[2], 6.0);

  // Ellipses turn with their focus.
  SketchCurve ellipse = test::ellipse_curve(0, 0, 3, 0, 1);
  ASSERT_TRUE(curve_transform(ellipse, rotation2d_about({0, 0}, kHalfTurn / 2)));
  EXPECT_NEAR(ellipse.params[2], 0, 1e-15);
  EXPECT_NEAR(ellipse.params[3], 3, 1e-15);
  // The minor radius is a length, so a turn leaves it alone.
  EXPECT_EQ(ellipse.params[4], 1.0);
}

TEST(CurveTransform, RefusesWhatItCannotMove) {
  const SketchCurve line = test::line_curve(0, 0, 1, 1);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Not finite, zero and negative are all refused, and the curve must come back unchanged, not
  // half moved.
  const Placement2d unusable[] = {translation2d(nan, 0),
                                  rotation2d_about({0, 0}, std::numeric_limits<double>::infinity()),
                                  scale2d_about({0, 0}, 0), scale2d_about({0, 0}, -2)};
  for (const Placement2d& placement : unusable) {
    SketchCurve moved = line;
    EXPECT_FALSE(curve_transform(moved, placement));
    EXPECT_EQ(moved, line);
  }
  SketchCurve short_list = line;
  // Relabelled as an ellipse, the line's four parameters are one short of the five an ellipse
  // needs.
  short_list.kind = CurveKind::ellipse;
  EXPECT_FALSE(curve_transform(short_list, translation2d(1, 1)));
  SketchCurve unknown = line;
  unknown.kind = static_cast<CurveKind>(7);
  EXPECT_FALSE(curve_transform(unknown, translation2d(1, 1)));
}

TEST(MoveCurve, SplinesCarryTheirFitDataAndProjectedCurvesStay) {
  Sketch sketch(1, "Splines", Support{});
  const std::uint64_t spline =
      sketch.add_spline({{0, 0}, {4, 0}, {5, 3}, {2, 5}, {-1, 3}}, {1, 2, 1, 1, 1}, {0, 1, 2, 3, 4, 5},
                        {1, 1, 1, 1, 1, 1}, 3, true, false, {1, 0, 3, 2}, {0.5, 2}, {{1, {1, 0}, 0.5}});
  ASSERT_TRUE(sketch.move_curve(spline, rotation2d_about({1, 1}, kHalfTurn / 2)));
  ASSERT_TRUE(sketch.move_curve(spline, scale2d_about({0, 0}, 2)));
  const SketchCurve& moved = *sketch.find_curve(spline);
  // The last four parameters cache the start and end points. On a closed spline both are the seam,
  // so they must agree with the curve evaluated at parameter 0.
  const Vec2 seam = spline_evaluate(moved, 0).point;
  const std::size_t ends = moved.params.size() - 4;
  EXPECT_NEAR(moved.params[ends], seam.x, 1e-12);
  EXPECT_NEAR(moved.params[ends + 1], seam.y, 1e-12);
  EXPECT_EQ(moved.params[ends], moved.params[ends + 2]);
  // The five poles take the first 10 values, so index 11 is the second weight.
  EXPECT_EQ(moved.params[10 + 1], 2.0);  // weights stay
  const SplineData& data = *moved.spline;
  // For the first point, (1, 0) turned about (1, 1) gives (2, 1), and doubling gives (4, 2). The
  // second goes from (3, 2) through (0, 3) to (0, 6).
  const double fit_points[] = {4, 2, 0, 6};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(data.fit_points[i], fit_points[i], 1e-14);
  EXPECT_EQ(data.fit_parameters, (std::vector<double>{0.5, 2}));
  EXPECT_NEAR(data.fit_tangents[0].tangent.x, 0, 1e-15);
  // The handle turns but does not double: it is relative to the chord speed, which scales along
  // with the curve.
  EXPECT_NEAR(data.fit_tangents[0].tangent.y, 1, 1e-15);
  // Curvature is one over a radius, so doubling the size halves 0.5 to 0.25.
  EXPECT_EQ(data.fit_tangents[0].curvature, 0.25);

  const std::uint64_t projected = sketch.add_line(0, 0, 1, 0, false);
  sketch.set_projected_from(projected, "ed:1.4");
  sketch.record_solve(2, {});
  EXPECT_FALSE(sketch.move_curve(projected, translation2d(1, 0)));
  // A refused move must leave the solve record in place. The accepted move below drops it, since
  // the recorded solve no longer describes the geometry.
  EXPECT_TRUE(sketch.solve_record.has_value());
  EXPECT_FALSE(sketch.move_curve(99, translation2d(1, 0)));
  EXPECT_TRUE(sketch.move_curve(spline, translation2d(1, 0)));
  EXPECT_FALSE(sketch.solve_record.has_value());
}

}  // namespace
}  // namespace kelvo::sketch
