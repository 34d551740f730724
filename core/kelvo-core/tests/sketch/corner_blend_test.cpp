/*
 * Plans fillets and chamfers on small sketches and checks the answers against hand-worked
 * geometry. Planning writes its result into a plan struct, and the tests compare that plan with
 * the curves still in the sketch. Fillet plans also go through one shared check that measures end
 * points and tangency independently of the planner. The last test carries a plan through to the
 * end: it sets the trimmed parameters, adds the arc, then has the corner's constraints replaced,
 * in that order, because the replacement needs the arc's number and the plan's flags.
 */
#include "sketch/corner_blend.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "constraint_fixture.hpp"
#include "curve_intersections.hpp"
#include "curve_tools_fixture.hpp"
#include "sketch/sketch_error.hpp"

namespace kelvo::sketch {
namespace {

using test::degrees;
using test::kHalfTurn;

// Angles are in radians about the fillet's own centre.
Vec2 arc_point(const FilletPlan& plan, double angle) {
  return {plan.centre.x + plan.radius * std::cos(angle), plan.centre.y + plan.radius * std::sin(angle)};
}

// What every fillet must be, whatever the operands: an arc of the radius, tangent to both
// operands at their new ends, running counter-clockwise between them in the order it says.
void expect_sound_fillet(const Sketch& sketch, std::uint64_t first, std::uint64_t second, const FilletPlan& plan,
                         const std::string& what) {
  const Vec2 start = arc_point(plan, plan.start_angle), end = arc_point(plan, plan.end_angle);
  EXPECT_GT(plan.end_angle, plan.start_angle) << what;
  // The arc runs counter-clockwise whichever curve was picked first, so the operand order cannot
  // tell where it begins. starts_at_first carries that, and both ends are matched to their
  // operands through it.
  const Vec2 at_first = plan.starts_at_first ? start : end;
  const Vec2 at_second = plan.starts_at_first ? end : start;
  EXPECT_LT(test::distance(at_first, plan.first_new_end), 1e-9) << what;
  EXPECT_LT(test::distance(at_second, plan.second_new_end), 1e-9) << what;
  const struct {
    std::uint64_t curve;
    const std::vector<double>& params;
    bool at_end;
    Vec2 tangent;
  } operands[] = {{first, plan.first_params, plan.first_at_end, plan.first_new_end},
                  {second, plan.second_params, plan.second_at_end, plan.second_new_end}};
  for (const auto& o : operands) {
    // A copy takes the planned parameters, so the sketch keeps its untrimmed curve. The curve
    // number must exist, because the result of find_curve is dereferenced unchecked.
    SketchCurve trimmed = *sketch.find_curve(o.curve);
    trimmed.params = o.params;
    // Lines hold x and y of the start, then of the end. Arcs hold centre, radius and two angles
    // first, so their start point sits at 5 and 6 and their end point at 7 and 8. Testing the
    // stored points catches a plan that moved an angle without its point.
    const Vec2 moved = trimmed.kind == CurveKind::line ? Vec2{o.params[o.at_end ? 2 : 0], o.params[o.at_end ? 3 : 1]}
                                                       : Vec2{o.params[o.at_end ? 7 : 5], o.params[o.at_end ? 8 : 6]};
    EXPECT_LT(test::distance(moved, o.tangent), 1e-9) << what;
    // Tangent: the centre lies one radius from the curve's carrier, along its normal at the point.
    if (trimmed.kind == CurveKind::line) {
      const double dx = o.params[2] - o.params[0], dy = o.params[3] - o.params[1];
      // The cross product divided by the line's length is the distance from the centre to the
      // infinite line. For the L below, the trimmed bottom runs from (2, 0) to (10, 0) with the
      // centre at (2, 2), giving |8 * 2 - 0| / 8 = 2, the radius.
      const double across =
          std::fabs(dx * (plan.centre.y - o.params[1]) - dy * (plan.centre.x - o.params[0])) / std::hypot(dx, dy);
      EXPECT_NEAR(across, plan.radius, 1e-9) << what;
    } else {
      // Two tangent circles have centres R + r apart when they touch from outside and R - r when
      // one lies inside the other. The absolute difference from R accepts both.
      const double between = test::distance(plan.centre, {o.params[0], o.params[1]});
      EXPECT_NEAR(std::fabs(between - o.params[2]), plan.radius, 1e-9) << what;
    }
  }
}

TEST(Fillet, RoundsTheCornerThePicksChoose) {
  Sketch ell(1, "L", Support{});
  const std::uint64_t bottom = ell.add_line(0, 0, 10, 0, false);
  const std::uint64_t side = ell.add_line(0, 0, 0, 10, false);
  FilletPlan plan;
  // Both legs start at the origin, so a radius of 2 puts the centre 2 from each leg at (2, 2) and
  // pulls both starts back by 2, leaving the far ends alone.
  ASSERT_EQ(plan_fillet(ell, bottom, side, {5, 0}, {0, 5}, 2, plan), CornerStatus::planned);
  expect_sound_fillet(ell, bottom, side, plan, "L");
  EXPECT_EQ(plan.centre, (Vec2{2, 2}));
  EXPECT_EQ(plan.first_params, (std::vector<double>{2, 0, 10, 0}));
  EXPECT_EQ(plan.second_params, (std::vector<double>{0, 2, 0, 10}));
  EXPECT_FALSE(plan.first_at_end);
  EXPECT_NEAR(plan.end_angle - plan.start_angle, kHalfTurn / 2, 1e-12);  // the quarter towards the corner
  // Seen from (2, 2), the side's new end (0, 2) is at 180 degrees and the bottom's (2, 0) at 270.
  // Counter-clockwise therefore begins on the side, the second operand.
  EXPECT_FALSE(plan.starts_at_first);

  // Crossing lines: each pick chooses a quadrant, and the far side of the crossing goes.
  Sketch cross(1, "X", Support{});
  const std::uint64_t across = cross.add_line(-10, 0, 10, 0, false);
  const std::uint64_t up = cross.add_line(0, -10, 0, 10, false);
  const struct {
    Vec2 first_pick, second_pick, centre;
  } quadrants[] = {
      {{5, 0}, {0, 5}, {1, 1}}, {{-5, 0}, {0, 5}, {-1, 1}}, {{-5, 0}, {0, -5}, {-1, -1}}, {{5, 0}, {0, -5}, {1, -1}}};
  for (const auto& q : quadrants) {
    ASSERT_EQ(plan_fillet(cross, across, up, q.first_pick, q.second_pick, 1, plan), CornerStatus::planned);
    EXPECT_EQ(plan.centre, q.centre);
    expect_sound_fillet(cross, across, up, plan, "X");
    // The half holding the pick survives. A pick at x = 5 moves the line's start to 1, while one
    // at x = -5 moves its end to -1, so the index to read depends on first_at_end.
    const double kept_x = q.first_pick.x > 0 ? 1 : -1;
    EXPECT_EQ(plan.first_at_end ? plan.first_params[2] : plan.first_params[0], kept_x);
  }

  // A line into an arc, both kept on the side the picks hold.
  Sketch mixed(1, "Mixed", Support{});
  const std::uint64_t arc = mixed.add_arc(0, 0, 5, 0, kHalfTurn, false);
  // The post meets the arc at (2, 4.58), about 66 degrees round, so picks at 20 and 120 degrees
  // fall on opposite sides of the crossing. The post is kept below it, which puts the fillet
  // inside the arc with its centre 5 - 1 = 4 from the origin.
  const std::uint64_t post = mixed.add_line(2, -10, 2, 10, false);
  for (const Vec2 arc_pick : {Vec2{5 * std::cos(degrees(20)), 5 * std::sin(degrees(20))},
                              Vec2{5 * std::cos(degrees(120)), 5 * std::sin(degrees(120))}}) {
    ASSERT_EQ(plan_fillet(mixed, arc, post, arc_pick, {2, 0}, 1, plan), CornerStatus::planned);
    expect_sound_fillet(mixed, arc, post, plan, "arc and line");
  }
}

TEST(Fillet, RefusalsNameWhatIsWrong) {
  Sketch sketch(1, "Refusals", Support{});
  const std::uint64_t bottom = sketch.add_line(0, 0, 3, 0, false);
  const std::uint64_t side = sketch.add_line(0, 0, 0, 3, false);
  const std::uint64_t parallel = sketch.add_line(0, 5, 3, 5, false);
  // A circle of radius 250 centred midway would touch both of these lines, so this pair shows that
  // parallel lines are refused for having no corner, even when a tangent circle exists.
  const std::uint64_t far_parallel = sketch.add_line(0, 500, 3, 500, false);
  const std::uint64_t ellipse = sketch.add_ellipse(0, 0, 1, 0, 1, false);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The refused column is the operand at fault, 0 for the first and 1 for the second. It is also 0
  // where the radius or the pair is the trouble, so it has meaning only beside off_curve. The
  // picks past an end still lie on the line's extension, such as (4, 0) for a line that stops at x
  // = 3.
  const struct {
    std::string what;
    std::uint64_t first, second;
    Vec2 first_pick, second_pick;
    double radius;
    CornerStatus status;
    std::uint32_t refused;
  } cases[] = {
      {"radius bigger than the legs", bottom, side, {2, 0}, {0, 2}, 5, CornerStatus::does_not_fit, 0},
      {"parallel lines", bottom, parallel, {2, 0}, {2, 5}, 1, CornerStatus::nothing_to_meet, 0},
      {"parallel lines far apart", bottom, far_parallel, {2, 0}, {2, 500}, 250, CornerStatus::nothing_to_meet, 0},
      {"first pick past its end", bottom, side, {4, 0}, {0, 2}, 1, CornerStatus::off_curve, 0},
      {"second pick past its end", bottom, side, {2, 0}, {0, -1}, 1, CornerStatus::off_curve, 1},
      {"an ellipse", bottom, ellipse, {2, 0}, {1, 0}, 1, CornerStatus::off_curve, 1},
      {"no such curve", 99, side, {2, 0}, {0, 2}, 1, CornerStatus::off_curve, 0},
      {"NaN pick", bottom, side, {nan, 0}, {0, 2}, 1, CornerStatus::off_curve, 0},
      {"NaN radius", bottom, side, {2, 0}, {0, 2}, nan, CornerStatus::does_not_fit, 0},
      {"zero radius", bottom, side, {2, 0}, {0, 2}, 0, CornerStatus::does_not_fit, 0},
  };
  for (const auto& c : cases) {
    // A new plan for each case keeps one case's refused_operand from showing up in the next.
    FilletPlan plan;
    EXPECT_EQ(plan_fillet(sketch, c.first, c.second, c.first_pick, c.second_pick, c.radius, plan), c.status) << c.what;
    EXPECT_EQ(plan.refused_operand, c.refused) << c.what;
  }
}

TEST(Chamfer, SetbacksAlongEachCurve) {
  Sketch ell(1, "L", Support{});
  // Drawn towards the corner, unlike the side, so the plan has to trim this line at its end and
  // the other at its start.
  const std::uint64_t bottom = ell.add_line(10, 0, 0, 0, false);
  const std::uint64_t side = ell.add_line(0, 0, 0, 10, false);
  ChamferPlan plan;
  ASSERT_EQ(plan_chamfer(ell, bottom, side, {5, 0}, {0, 5}, 1, 2, plan), CornerStatus::planned);
  EXPECT_EQ(plan.first_new_end, (Vec2{1, 0}));
  EXPECT_EQ(plan.second_new_end, (Vec2{0, 2}));
  EXPECT_TRUE(plan.first_at_end);
  EXPECT_FALSE(plan.second_at_end);
  EXPECT_EQ(plan.first_params, (std::vector<double>{10, 0, 1, 0}));
  EXPECT_EQ(plan.corner, (Vec2{0, 0}));

  // On an arc the setback is an arc length.
  Sketch round(1, "Arc", Support{});
  const std::uint64_t arc = round.add_arc(0, 0, 4, 0, kHalfTurn / 2, false);
  // The line leaves (0, 4) in the direction the arc arrives, so the two join smoothly, and a
  // chamfer is still planned there.
  const std::uint64_t line = round.add_line(0, 4, -10, 4, false);
  ASSERT_EQ(plan_chamfer(round, arc, line, {4, 0}, {-5, 4}, 2, 1, plan), CornerStatus::planned);
  // An arc length of 2 on a radius of 4 is an angle of 2 / 4 = 0.5, taken off the end angle
  // because the corner is at the arc's end.
  EXPECT_NEAR(round.find_curve(arc)->params[4] - plan.first_params[4], 0.5, 1e-12);  // 2 mm at radius 4
  EXPECT_NEAR(plan.first_new_end.x, 4 * std::cos(kHalfTurn / 2 - 0.5), 1e-12);
  EXPECT_EQ(plan.second_new_end, (Vec2{-1, 4}));

  EXPECT_EQ(plan_chamfer(ell, bottom, side, {0, 0}, {0, 5}, 1, 2, plan), CornerStatus::does_not_fit);  // on the corner
  EXPECT_EQ(plan_chamfer(ell, bottom, side, {5, 0}, {0, 5}, 11, 2, plan), CornerStatus::does_not_fit);
  EXPECT_EQ(plan_chamfer(ell, bottom, side, {5, 0}, {0, 5}, std::nan(""), 2, plan), CornerStatus::does_not_fit);
  const std::uint64_t parallel = ell.add_line(0, 5, 10, 5, false);
  EXPECT_EQ(plan_chamfer(ell, bottom, parallel, {5, 0}, {5, 5}, 1, 1, plan), CornerStatus::nothing_to_meet);
}

TEST(RejoinCorner, RetiresTheOldCornerAndTiesTheNewCurve) {
  Sketch sketch(1, "Rectangle corner", Support{});
  const std::uint64_t bottom = sketch.add_line(0, 0, 10, 0, false);
  const std::uint64_t side = sketch.add_line(0, 0, 0, 10, false);
  const std::uint64_t top = sketch.add_line(0, 10, 10, 10, false);
  std::uint64_t number = 0;
  // The check is an EXPECT because GoogleTest's ASSERT macros cannot be used in a lambda that
  // returns a value.
  const auto add = [&](SketchConstraint constraint) {
    EXPECT_EQ(sketch.add_constraint(std::move(constraint), number).code, "");
    return number;
  };
  // This constraint holds together the two ends the fillet moves apart, to (2, 0) and (0, 2), so
  // it cannot survive.
  const std::uint64_t corner =
      add(test::make_constraint(ConstraintKind::coincident, {test::start_of(bottom), test::start_of(side)}, {}));
  // Measured from the bottom's start, which the fillet moves: the trimmed line is 8 long, no
  // longer 10.
  const std::uint64_t length =
      add(test::make_constraint(ConstraintKind::distance, {test::start_of(bottom), test::end_of(bottom)}, {}, 10));
  // Ties the side's far end, which trimming leaves in place, so it must outlive the corner.
  const std::uint64_t kept =
      add(test::make_constraint(ConstraintKind::coincident, {test::end_of(side), test::start_of(top)}, {}));
  const std::uint64_t horizontal = add(test::make_constraint(ConstraintKind::horizontal, {}, {bottom}));

  FilletPlan plan;
  ASSERT_EQ(plan_fillet(sketch, bottom, side, {5, 0}, {0, 5}, 2, plan), CornerStatus::planned);
  ASSERT_TRUE(sketch.set_curve_params(bottom, plan.first_params));
  ASSERT_TRUE(sketch.set_curve_params(side, plan.second_params));
  const std::uint64_t arc =
      sketch.add_arc(plan.centre.x, plan.centre.y, plan.radius, plan.start_angle, plan.end_angle, false);
  // Names the end that was trimmed. The selectors must come from the same plan as the new
  // parameters, or the arc would be tied to a far end.
  const PointRef first_end{bottom, plan.first_at_end ? PointSelector::end : PointSelector::start};
  const PointRef second_end{side, plan.second_at_end ? PointSelector::end : PointSelector::start};
  const RejoinedConstraints rejoined =
      rejoin_corner_constraints(sketch, first_end, second_end, arc, plan.starts_at_first, true);
  EXPECT_EQ(rejoined.removed, (std::vector<std::uint64_t>{corner, length}));
  // Four constraints less two removed plus four added makes the six below. These are ASSERTs
  // because the following lines index into the list.
  ASSERT_EQ(rejoined.added.size(), 4u);
  ASSERT_EQ(sketch.constraints.size(), 6u);
  EXPECT_EQ(sketch.constraints[0].number, kept);
  EXPECT_EQ(sketch.constraints[1].number, horizontal);
  const SketchConstraint& near = sketch.constraints[2];
  EXPECT_EQ(near.kind, ConstraintKind::coincident);
  EXPECT_EQ(near.points, (std::vector<PointRef>{first_end, {arc, PointSelector::end}}));  // the arc ends on the bottom
  // The arc begins on the side, so its start pairs with second_end. The comparison also fixes the
  // order of the points within the constraint.
  EXPECT_EQ(sketch.constraints[3].points, (std::vector<PointRef>{{arc, PointSelector::start}, second_end}));
  EXPECT_EQ(sketch.constraints[4].kind, ConstraintKind::tangent);
  EXPECT_EQ(sketch.constraints[5].kind, ConstraintKind::tangent);

  // A chamfer line joins with coincidents only; a constraint the sketch refuses is left out.
  std::vector<std::uint64_t> added;
  // Tangency at an arc's centre is refused, and the refusal shows as no number being appended to
  // the list.
  add_rejoin_constraint(sketch, ConstraintKind::tangent, {arc, PointSelector::center}, {bottom, PointSelector::end},
                        added);
  EXPECT_TRUE(added.empty());
}

}  // namespace
}  // namespace kelvo::sketch
