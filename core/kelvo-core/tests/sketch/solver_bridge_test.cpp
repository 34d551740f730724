// The bridge: which solver constraints each sketch constraint becomes, which numbers may move, and
// what the translated system does when solved.
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "solve_attempt.hpp"
#include "solve_fixture.hpp"
#include "solver.hpp"

namespace kelvo::sketch {
namespace {

using namespace test;
constexpr double kPi = std::numbers::pi;

// The system points into the model's numbers. Members are destroyed in reverse order, so declaring
// the model first lets it outlive the system.
struct BuiltSystem {
  SolverModel model;
  gcs::System system;
};

// The model lives on the heap so that the system's pointers into it stay put.
std::unique_ptr<BuiltSystem> built(const Sketch& sketch, const CurveNumbers& frozen = {}) {
  // The model must reach its final place before setup_system runs, because the constraints added
  // there take addresses inside it.
  auto out = std::make_unique<BuiltSystem>(BuiltSystem{build_solver_model(sketch), gcs::System()});
  setup_system(out->system, out->model, sketch, {}, frozen, std::nullopt);
  return out;
}

// Compares addresses, not values: two numbers that happen to be equal still count as different.
bool reads(const gcs::Constraint& constraint, const double* number) {
  return std::find(constraint.params().begin(), constraint.params().end(), number) != constraint.params().end();
}

// Solves the whole sketch and writes the answer into it.
void solve_in_place(Sketch& sketch) {
  const SolveAttempt attempt = solve_attempt(sketch, {}, curve_sizes(sketch), {}, std::nullopt);
  // A failed ASSERT leaves only this helper. The caller carries on with the sketch unchanged, so
  // its own checks are then likely to fail as well.
  ASSERT_TRUE(attempt.clean) << attempt.status;
  ParamBlock block(attempt.solution.size());
  for (double value : attempt.solution) block.add(value);
  sketch.write_back(block);
}

TEST(SolverBridge, ModelMirrorsEveryCurveOnTheBlockInCurveOrder) {
  Sketch sketch = sketch_of_every_kind();
  // This constraint needs a spline parameter that no curve stores, which is where the single
  // auxiliary entry checked below comes from.
  constrain(sketch, ConstraintKind::point_on_spline, {start_of(kPoint)}, {kCubic});
  const SolverModel model = build_solver_model(sketch);
  ASSERT_EQ(model.params.size(), sketch.parameter_count());
  ASSERT_EQ(model.curve_ends.size(), sketch.curves.size());
  for (std::size_t i = 0; i < sketch.curves.size(); ++i) {
    // The range is half open and indexes the block, so it can be used directly as a pair of
    // iterator offsets.
    const auto [begin, end] = model.curve_range(i);
    const std::vector<double> mirrored(model.params.values().begin() + begin, model.params.values().begin() + end);
    EXPECT_EQ(mirrored, sketch.curves[i].params) << "curve " << i;
  }
  const gcs::Arc& arc = model.arc_of(kArc);
  // An arc stores its centre x and y and then its radius, hence the 2. Comparing addresses shows
  // that the view refers to the block itself and not to a copy.
  EXPECT_EQ(arc.rad, model.params.base() + model.curve_range(kArc).first + 2);
  EXPECT_EQ(model.point_of(end_of(kLine)).x, model.line_of(kLine).p2.x);
  // A selector the curve has no point for still resolves: a line's centre gives its second point,
  // a spline's centre its start, and an ellipse's end its centre.
  EXPECT_EQ(model.point_of(center_of(kLine)).x, model.line_of(kLine).p2.x);
  EXPECT_EQ(model.point_of(center_of(kCubic)).x, model.spline_of(kCubic).start.x);
  EXPECT_EQ(model.point_of(end_of(kEllipse)).x, model.ellipse_of(kEllipse).center.x);
  EXPECT_EQ(model.spline_of(kCubic).poles.size(), 4u);
  EXPECT_TRUE(model.spline_of(kClosedSpline).periodic);
  ASSERT_EQ(model.auxiliary.size(), 1u);
  EXPECT_EQ(*model.auxiliary[0].param, 0.5);  // the middle of knots 0 .. 1
  EXPECT_THROW(model.line_of(99), std::out_of_range);
  // A closed curve has no end at which to take a direction, so asking for one yields an empty
  // result instead of a throw.
  EXPECT_FALSE(model.curve_of(start_of(kEllipse)).has_value());
  EXPECT_FALSE(model.curve_of(start_of(kClosedSpline)).has_value());
}

TEST(SolverBridge, ConstraintsCarryTheirNumberPlusOneAndNonDrivingOnesAddNothing) {
  Sketch sketch(1, "Tags", {});
  sketch.add_line(0, 0, 10, 1, false);
  sketch.add_circle(20, 0, 4, false);
  // The non-driving radius comes first and takes number 0. The horizontal is then number 1 and
  // must carry tag 2 although it is the system's first constraint, so a tag taken from the
  // position in the system would fail here.
  constrain(sketch, ConstraintKind::radius, {}, {1}, 4, false);
  const std::uint64_t horizontal = constrain(sketch, ConstraintKind::horizontal, {}, {0});
  auto setup = built(sketch);
  ASSERT_EQ(setup->system.constraint_count(), 1u);
  EXPECT_EQ(setup->system.constraint(0).tag(), horizontal + 1);
  setup->system.diagnose();
  EXPECT_EQ(setup->system.dof(), 3 + 3);  // the line's four numbers less one, and the circle's three
}

TEST(SolverBridge, HeldCurvesNeverMoveWhateverNamesThem) {
  Sketch sketch(1, "Held", {});
  sketch.add_line(0, 0, 10, 1, false);
  sketch.add_line(3, 3, 8, 9, false);
  sketch.add_line(20, 0, 30, 5, false);
  sketch.set_projected_from(0, "ed:1.2");
  constrain(sketch, ConstraintKind::coincident, {end_of(0), start_of(1)}, {});
  constrain(sketch, ConstraintKind::horizontal, {}, {0});
  constrain(sketch, ConstraintKind::parallel, {}, {2, 1});
  const Sketch before = sketch;
  const SolveAttempt attempt = solve_attempt(sketch, {}, curve_sizes(sketch), {2}, std::nullopt);
  // The projected line is not horizontal and cannot be made so; the frozen line holds the other.
  EXPECT_FALSE(attempt.solved);
  // Numbers count from 0 in the order added, so 1 is the horizontal on the projected line.
  EXPECT_EQ(attempt.conflicting, std::vector<std::uint64_t>{1});
  // No constraint pins these two down. They count as fully constrained because none of their
  // numbers may move.
  EXPECT_EQ(attempt.fully_constrained, (std::vector<std::uint64_t>{0, 2}));
  sketch.constraints.erase(sketch.constraints.begin() + 1);
  const SolveAttempt solved = solve_attempt(sketch, {}, curve_sizes(sketch), {2}, std::nullopt);
  ASSERT_TRUE(solved.clean);
  const auto [begin, end] = build_solver_model(sketch).curve_range(0);
  // Compared exactly, since a held number must come back untouched and not merely close.
  EXPECT_EQ(std::vector<double>(solved.solution.begin() + begin, solved.solution.begin() + end),
            before.curves[0].params);
  EXPECT_EQ(std::vector<double>(solved.solution.begin() + 8, solved.solution.begin() + 12), before.curves[2].params);
}

TEST(SolverBridge, RadiusAndDiameterHoldTheSameRadiusNumber) {
  Sketch sketch(1, "Round", {});
  sketch.add_circle(0, 0, 3, false);
  sketch.add_arc(10, 0, 2, 0, kPi / 2, false);
  constrain(sketch, ConstraintKind::diameter, {}, {0}, 20);
  constrain(sketch, ConstraintKind::radius, {}, {1}, 7);
  auto setup = built(sketch);
  // Counted from the end because the arc brings constraints of its own into the system ahead of
  // these two.
  const std::size_t first = setup->system.constraint_count() - 2;
  const gcs::Constraint& diameter = setup->system.constraint(first);
  EXPECT_EQ(diameter.params()[0], setup->model.circle_of(0).rad);
  // The diameter 20 is halved on the way in, so the solver only ever compares radii.
  EXPECT_EQ(*diameter.params()[1], 10.0);
  EXPECT_EQ(setup->system.constraint(first + 1).params()[0], setup->model.arc_of(1).rad);
  solve_in_place(sketch);
  EXPECT_NEAR(sketch.curves[0].params[2], 10.0, 1e-9);
  EXPECT_NEAR(sketch.curves[1].params[2], 7.0, 1e-9);
}

// Each case solves a small sketch from an unsatisfied start and checks the geometry it asked for.
TEST(SolverBridge, TranslatedConstraintsHoldOnceSolved) {
  {  // a diameter across a centerline: the point sits half the value from the axis
    Sketch sketch(1, "Across", {});
    sketch.add_line(0, 0, 10, 0, false);
    sketch.set_centerline(0, true);
    // With the axis held, the point has to do the moving. It may settle on either side, hence the
    // absolute value below.
    sketch.set_projected_from(0, "ed:1.1");
    sketch.add_point(4, 3, false);
    constrain(sketch, ConstraintKind::diameter, {start_of(1)}, {0}, 20);
    solve_in_place(sketch);
    EXPECT_NEAR(std::abs(sketch.curves[1].params[1] - sketch.curves[0].params[1]), 10.0, 1e-9);
  }
  {  // symmetric about a point, about a line, and a midpoint
    Sketch sketch(1, "Mirror", {});
    sketch.add_point(1, 2, false);
    sketch.add_point(5, 1, false);
    sketch.add_point(2, 7, false);
    sketch.add_line(0, 10, 4, 14, false);
    sketch.add_point(11, 12, false);
    sketch.add_point(13, 9, false);
    sketch.add_point(3, 20, false);
    constrain(sketch, ConstraintKind::symmetric, {start_of(0), start_of(1), start_of(2)}, {});
    constrain(sketch, ConstraintKind::symmetric, {start_of(4), start_of(5)}, {3});
    constrain(sketch, ConstraintKind::midpoint, {start_of(6)}, {3});
    solve_in_place(sketch);
    const auto at = [&](std::uint64_t c) { return curve_end_point(curve_of(sketch, c), PointSelector::start); };
    EXPECT_NEAR((at(0).x + at(1).x) / 2, at(2).x, 1e-9);
    EXPECT_NEAR((at(0).y + at(1).y) / 2, at(2).y, 1e-9);
    const SketchCurve& line = curve_of(sketch, 3);
    const Vec2 a{line.params[0], line.params[1]};
    const Vec2 b{line.params[2], line.params[3]};
    const Vec2 d{b.x - a.x, b.y - a.y};
    const Vec2 m{(at(4).x + at(5).x) / 2, (at(4).y + at(5).y) / 2};
    // The cross product of the midpoint's offset with the line's direction is zero when the
    // midpoint lies on the line.
    EXPECT_NEAR((m.x - a.x) * d.y - (m.y - a.y) * d.x, 0.0, 1e-8);
    // The dot product is zero when the segment joining the points is perpendicular to the line.
    // Both conditions together make a mirror image; either alone would let the points slide or
    // tilt.
    EXPECT_NEAR((at(5).x - at(4).x) * d.x + (at(5).y - at(4).y) * d.y, 0.0, 1e-8);
    EXPECT_NEAR(at(6).x, (a.x + b.x) / 2, 1e-9);
    EXPECT_NEAR(at(6).y, (a.y + b.y) / 2, 1e-9);
  }
  {  // a line offset by -3 holds the copy 3 away; a circle offset by -3 makes the copy 3 larger
    Sketch sketch(1, "Offsets", {});
    sketch.add_line(0, 0, 10, 0, false);
    sketch.add_line(1, 2, 9, 4, false);
    sketch.add_circle(20, 0, 5, false);
    sketch.add_circle(21, 1, 6, false);
    // For circles the value is the source radius less the copy's, so -3 asks for a copy larger by
    // 3. Both circles are free, so the checks compare them with each other and not with their
    // starting sizes.
    constrain(sketch, ConstraintKind::offset, {}, {0, 1}, -3);
    constrain(sketch, ConstraintKind::offset, {}, {2, 3}, -3);
    solve_in_place(sketch);
    const SketchCurve& copy = curve_of(sketch, 1);
    const SketchCurve& source = curve_of(sketch, 0);
    // Start is matched with start and end with end, so this also rules out a copy that has slid
    // along its own direction.
    EXPECT_NEAR(distance_between({source.params[0], source.params[1]}, {copy.params[0], copy.params[1]}), 3, 1e-9);
    EXPECT_NEAR(distance_between({source.params[2], source.params[3]}, {copy.params[2], copy.params[3]}), 3, 1e-9);
    EXPECT_NEAR(copy.params[1] - source.params[1], copy.params[3] - source.params[3], 1e-9);  // parallel
    EXPECT_NEAR(curve_of(sketch, 3).params[2] - curve_of(sketch, 2).params[2], 3.0, 1e-9);
    EXPECT_NEAR(curve_of(sketch, 3).params[0], curve_of(sketch, 2).params[0], 1e-9);
  }
}

TEST(SolverBridge, ArcOffsetWithAFreeEndTiesOnlyTheStartAngles) {
  Sketch sketch(1, "Arcs", {});
  sketch.add_arc(0, 0, 10, 0.1, 1.5, false);
  sketch.add_arc(0.5, 0.2, 7, 0.3, 1.2, false);
  // Naming the copy's end in the points is what releases it; the radius and the start angle stay
  // tied.
  constrain(sketch, ConstraintKind::offset, {end_of(1)}, {0, 1}, 3);
  solve_in_place(sketch);
  const SketchCurve& source = curve_of(sketch, 0);
  const SketchCurve& copy = curve_of(sketch, 1);
  // An arc's numbers run centre x, centre y, radius, start angle, end angle, then the start and
  // end points; 3 and 4 are the angles.
  EXPECT_NEAR(copy.params[3], source.params[3], 1e-9);
  // The end angles begin 0.3 apart, at 1.5 and 1.2, and nothing should pull them together.
  EXPECT_GT(std::abs(copy.params[4] - source.params[4]), 0.1);
  EXPECT_NEAR(source.params[2] - copy.params[2], 3.0, 1e-9);
}

TEST(SolverBridge, TangentAtAJointTurnsTheDirectionsThereInsteadOfTouchingTheCircle) {
  // A line ending where an arc starts (within 1e-7, no coincident), not yet smooth.
  Sketch sketch(1, "Joint", {});
  // From the centre (12, 4), the step (-2, -4) has length sqrt(20) and lands on (10, 0), the
  // line's end.
  const double a0 = std::atan2(-4.0, -2.0);
  sketch.add_line(0, 0, 10, 0, false);
  sketch.add_arc(12, 4, std::sqrt(20.0), a0, a0 + 2, false);
  // Entries 5 and 6 are the arc's start point. Writing them directly leaves a gap of 5e-8, small
  // enough to count as a joint.
  sketch.curves[1].params[5] = 10 + 5e-8;
  sketch.curves[1].params[6] = 0;
  const std::uint64_t joined = constrain(sketch, ConstraintKind::tangent, {}, {0, 1});
  auto at_joint = built(sketch);
  // The tangent is the only constraint in the sketch, and it comes last in the system, after the
  // arc's own rules.
  const gcs::Constraint& turn = at_joint->system.constraint(at_joint->system.constraint_count() - 1);
  EXPECT_EQ(turn.tag(), joined + 1);
  EXPECT_FALSE(reads(turn, at_joint->model.arc_of(1).rad));  // a turn at a point, not a touching
  EXPECT_FALSE(reads(turn, at_joint->model.arc_of(1).start.x));  // at the first operand's end, not the arc's

  // Moved apart, the same constraint makes the line touch the circle.
  sketch.curves[1].params[5] = 10.001;
  // The choice between a turn and a touching is made while translating, so the changed sketch
  // needs a new system. The gap is now 1e-3.
  auto apart = built(sketch);
  EXPECT_TRUE(reads(apart->system.constraint(apart->system.constraint_count() - 1), apart->model.arc_of(1).rad));

  // Where the arc comes first, the vertex is the arc's end.
  Sketch reversed(1, "Reversed", {});
  reversed.add_arc(12, 4, std::sqrt(20.0), a0, a0 + 2, false);
  reversed.add_line(0, 0, 10, 0, false);
  // Here the joint is declared by a coincident, so it does not depend on how close the ends are.
  constrain(reversed, ConstraintKind::coincident, {start_of(0), end_of(1)}, {});
  constrain(reversed, ConstraintKind::tangent, {}, {0, 1});
  auto arc_first = built(reversed);
  EXPECT_TRUE(reads(arc_first->system.constraint(arc_first->system.constraint_count() - 1),
                    arc_first->model.arc_of(0).start.x));
}

TEST(SolverBridge, ASplineEndIsTheVertexInEitherOperandOrder) {
  for (bool spline_first : {false, true}) {
    Sketch sketch(1, "Smooth", {});
    sketch.add_line(-10, 0, 0, 0, false);
    sketch.add_spline({{0, 0}, {3, 2}, {6, 1}, {9, 3}}, {1, 1, 1, 1}, {0, 1}, {4, 4}, 3, false, false, {}, {}, {});
    const std::vector<PointRef> points =
        spline_first ? std::vector<PointRef>{start_of(1), end_of(0)} : std::vector<PointRef>{end_of(0), start_of(1)};
    constrain(sketch, ConstraintKind::tangent, points, {});
    auto setup = built(sketch);
    const gcs::Constraint& turn = setup->system.constraint(setup->system.constraint_count() - 1);
    // The start point is read in both orders, so a spline takes precedence over the rule that the
    // vertex belongs to the first operand.
    EXPECT_TRUE(reads(turn, setup->model.spline_of(1).start.x)) << spline_first;
    Sketch solved = sketch;
    solve_in_place(solved);
    const SketchCurve& spline = curve_of(solved, 1);
    const SketchCurve& line = curve_of(solved, 0);
    // A clamped spline leaves its first pole towards its second, so the difference of the two
    // gives its direction at the start.
    const Vec2 d1{spline.params[2] - spline.params[0], spline.params[3] - spline.params[1]};
    const Vec2 d0{line.params[2] - line.params[0], line.params[3] - line.params[1]};
    EXPECT_NEAR(d0.x * d1.y - d0.y * d1.x, 0.0, 1e-8) << spline_first;
    // A zero cross product also allows opposite directions. The dot product starts at 10 * 3 + 0 *
    // 2 = 30 and must stay positive.
    EXPECT_GT(d0.x * d1.x + d0.y * d1.y, 0.0) << spline_first;  // alike, as they nearly were
  }
}

TEST(SolverBridge, SplineWeightsKnotsAndClosedEndsStayPut) {
  Sketch sketch(1, "Splines", {});
  sketch.add_spline({{0, 0}, {3, 2}, {6, 1}, {9, 3}}, {1, 2, 0.5, 1}, {0, 1}, {4, 4}, 3, false, false, {}, {}, {});
  // No constraint names the closed spline, so all of its numbers are expected back exactly as they
  // were.
  sketch.add_spline({{0, 0}, {4, 0}, {5, 3}, {2, 5}, {-1, 3}}, {1, 1, 1, 1, 1}, {0, 1, 2, 3, 4, 5},
                    {1, 1, 1, 1, 1, 1}, 3, true, false, {}, {}, {});
  sketch.add_point(5, 5, false);
  sketch.set_projected_from(2, "ed:1.1");  // so that the spline has to come to the point
  constrain(sketch, ConstraintKind::point_on_spline, {start_of(2)}, {0});
  const Sketch before = sketch;
  solve_in_place(sketch);
  const SketchCurve& open = curve_of(sketch, 0);
  // Guards the checks that follow: had the spline not moved at all, unchanged weights and knots
  // would prove nothing.
  EXPECT_NE(open.params, before.curves[0].params);
  // Four poles fill 0 to 7, the weights 8 to 11 and the knots 12 and 13; the start and end points
  // come after them.
  EXPECT_EQ(std::vector<double>(open.params.begin() + 8, open.params.begin() + 14),
            std::vector<double>(before.curves[0].params.begin() + 8, before.curves[0].params.begin() + 14));
  EXPECT_EQ(curve_of(sketch, 1).params, before.curves[1].params);
  EXPECT_NEAR(open.params[6], open.params[open.params.size() - 2], 1e-9);  // the end follows the last pole
}

TEST(SolverBridge, PointOnSplineWithoutAReservedParameterIsAProgrammingError) {
  Sketch sketch(1, "Aux", {});
  sketch.add_spline({{0, 0}, {3, 2}, {6, 1}, {9, 3}}, {1, 1, 1, 1}, {0, 1}, {4, 4}, 3, false, false, {}, {}, {});
  sketch.add_point(1, 1, false);
  constrain(sketch, ConstraintKind::point_on_spline, {start_of(1)}, {0});
  SolverModel model = build_solver_model(sketch);
  // Building the model reserves the parameter, so the entry is removed by hand to reach the error
  // path.
  model.auxiliary.clear();
  gcs::System system;
  // Searching backwards from position 0 can match only at the very beginning, so a result of 0
  // means the message starts with this text.
  EXPECT_EQ(thrown_by<std::logic_error>([&] { solve(system, model, sketch, sketch.constraints[0]); })
                .rfind("kelvo::sketch::solve: a pointOnSpline constraint reached the bridge", 0),
            0u);
}

TEST(SolverBridge, TangentJointPrefersTheFirstCoincidentThenTheNearestEnds) {
  Sketch sketch(1, "Joints", {});
  sketch.add_line(0, 0, 10, 0, false);
  sketch.add_line(10, 0, 10, 10, false);
  sketch.add_circle(0, 0, 1, false);
  EXPECT_EQ(find_tangent_joint(sketch, 0, 1), std::pair(end_of(0), start_of(1)));
  // The pair follows the order of the arguments: the first end belongs to the first curve asked
  // for.
  EXPECT_EQ(find_tangent_joint(sketch, 1, 0), std::pair(start_of(1), end_of(0)));
  EXPECT_EQ(find_tangent_joint(sketch, 0, 2), std::nullopt);  // a circle has no ends
  constrain(sketch, ConstraintKind::coincident, {end_of(1), start_of(0)}, {}, 0, true);
  EXPECT_EQ(find_tangent_joint(sketch, 0, 1), std::pair(start_of(0), end_of(1)));
}

}  // namespace
}  // namespace kelvo::sketch
