/*
 * Checks where a sketch curve is cut when it is trimmed or broken, and how far it reaches when
 * extended to another curve. The tests build small sketches, keep the ids the adders return, and
 * compare the plan for one curve with values worked out by hand. Planning only fills the plan
 * object and leaves the sketch as it was, so one sketch serves several picks in a row. A pick need
 * not lie on the curve: it is taken to the nearest place on it, and refused when that falls beyond
 * the curve's ends.
 */
#include "sketch/break_trim.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "curve_tools_fixture.hpp"
#include "sketch/extend.hpp"

namespace kelvo::sketch {
namespace {

using test::degrees;
using test::kHalfTurn;

CurvePiece line_between(double x0, double y0, double x1, double y1) { return {CurveKind::line, {x0, y0, x1, y1}}; }

// A radial segment from the origin out to radius 10 at the given angle.
std::uint64_t add_spoke(Sketch& sketch, double angle) {
  // A spoke meets a circle or arc about the origin with a radius below 10 exactly once, at its own
  // angle, so a test knows each cut's parameter beforehand.
  return sketch.add_line(0, 0, 10 * std::cos(angle), 10 * std::sin(angle), false);
}

TEST(Trim, LinesKeepThePiecesOutsideTheCrossingsAroundThePick) {
  Sketch sketch(1, "Trim", Support{});
  const std::uint64_t cut = sketch.add_line(0, 0, 10, 0, false);
  sketch.add_line(3, -1, 3, 1, false);
  sketch.add_line(7, -1, 7, 1, false);
  sketch.add_ellipse(5, 5, 6, 5, 1, false);
  TrimPlan plan;
  // The pick (5, 0.5) drops to (5, 0), between the crossings at x = 3 and x = 7, so that stretch
  // goes and both outer ones stay. The ellipse, fourth curve added and holding id 3, is reported
  // as ignored instead of cutting.
  ASSERT_TRUE(sketch.plan_trim(cut, {5, 0.5}, plan));
  EXPECT_EQ(plan.removed, line_between(3, 0, 7, 0));
  EXPECT_EQ(plan.kept, (std::vector<CurvePiece>{line_between(0, 0, 3, 0), line_between(7, 0, 10, 0)}));
  EXPECT_EQ(plan.at, (Vec2{5, 0}));
  EXPECT_EQ(plan.ignored, std::vector<std::uint64_t>{3});

  // Right of the last crossing the piece runs to the line's own end, and what is kept stays one
  // piece from 0 to 7, not split at x = 3.
  ASSERT_TRUE(sketch.plan_trim(cut, {8, 0}, plan));
  EXPECT_EQ(plan.removed, line_between(7, 0, 10, 0));
  EXPECT_EQ(plan.kept, std::vector<CurvePiece>{line_between(0, 0, 7, 0)});
  // A pick exactly on a crossing lies after it.
  ASSERT_TRUE(sketch.plan_trim(cut, {3, 0}, plan));
  EXPECT_EQ(plan.removed, line_between(3, 0, 7, 0));

  const TrimPlan before = plan;
  EXPECT_FALSE(sketch.plan_trim(cut, {10.5, 0}, plan));
  EXPECT_EQ(plan.removed, before.removed);  // a refused plan leaves the plan as it was
  EXPECT_FALSE(sketch.plan_trim(99, {5, 0}, plan));
}

TEST(Trim, CirclesAndArcs) {
  Sketch sketch(1, "Round", Support{});
  const std::uint64_t circle = sketch.add_circle(0, 0, 5, false);
  sketch.add_line(3, -10, 3, 10, false);
  TrimPlan plan;
  // The line x = 3 meets the circle at (3, 4) and (3, -4), so a is about 0.927. The removed piece
  // holds angle 0, and its end is written past a full turn (about 5.356 to 7.210) to keep the end
  // angle above the start angle.
  ASSERT_TRUE(sketch.plan_trim(circle, {6, 0}, plan));
  const double a = std::atan2(4.0, 3.0);
  ASSERT_EQ(plan.removed.params.size(), 5u);
  EXPECT_NEAR(plan.removed.params[3], 2 * kHalfTurn - a, 1e-12);
  EXPECT_NEAR(plan.removed.params[4], 2 * kHalfTurn + a, 1e-12);
  ASSERT_EQ(plan.kept.size(), 1u);
  EXPECT_NEAR(plan.kept[0].params[3], a, 1e-12);
  EXPECT_NEAR(plan.kept[0].params[4], 2 * kHalfTurn - a, 1e-12);
  EXPECT_FALSE(sketch.plan_trim(circle, {0, 0}, plan));  // the centre lies alongside nothing

  // One crossing cannot divide a closed curve: it goes whole.
  Sketch once(1, "Once", Support{});
  const std::uint64_t lone = once.add_circle(0, 0, 5, false);
  // Starting at the centre, this line leaves the circle only once, at (5, 0).
  once.add_line(0, 0, 10, 0, false);
  ASSERT_TRUE(once.plan_trim(lone, {0, 5}, plan));
  EXPECT_EQ(plan.removed, (CurvePiece{CurveKind::circle, {0, 0, 5}}));
  EXPECT_TRUE(plan.kept.empty());

  Sketch arcs(1, "Arc", Support{});
  const std::uint64_t arc = arcs.add_arc(0, 0, 5, 0, kHalfTurn, false);
  add_spoke(arcs, kHalfTurn / 2);
  // The pick (-3, 3) is at 135 degrees, past the spoke at 90, so the second half of the arc is
  // removed.
  ASSERT_TRUE(arcs.plan_trim(arc, {-3, 3}, plan));
  EXPECT_EQ(plan.removed, (CurvePiece{CurveKind::arc, {0, 0, 5, kHalfTurn / 2, kHalfTurn}}));
  EXPECT_EQ(plan.kept, (std::vector<CurvePiece>{{CurveKind::arc, {0, 0, 5, 0, kHalfTurn / 2}}}));
  EXPECT_FALSE(arcs.plan_trim(arc, {0, -5}, plan));  // outside the sweep

  // Uncrossed, an arc goes whole, as a piece the arc adder takes (its stored ends left out).
  Sketch bare(1, "Bare arc", Support{});
  const std::uint64_t alone = bare.add_arc(1, 1, 2, 0.5, 2, false);
  // The pick is straight above the centre (1, 1), at about 1.571 radians, which is inside the
  // sweep from 0.5 to 2.
  ASSERT_TRUE(bare.plan_trim(alone, {1, 3}, plan));
  EXPECT_EQ(plan.removed, (CurvePiece{CurveKind::arc, {1, 1, 2, 0.5, 2}}));
  EXPECT_TRUE(plan.kept.empty());
}

TEST(CutPoints, EndsClustersAndTheSeamOfACircle) {
  Sketch sketch(1, "Cuts", Support{});
  const std::uint64_t cut = sketch.add_line(0, 0, 10, 0, false);
  sketch.add_line(10, -1, 10, 1, false);  // at the cut line's end: divides nothing
  sketch.add_line(4 + 5e-7, -1, 4 + 5e-7, 1, false);
  const std::uint64_t stands = sketch.add_line(4, -1, 4, 1, false);  // 5e-7 mm earlier along the cut line
  sketch.add_line(3, -1, 5, 1, false);                               // through (4, 0) as well
  std::vector<std::uint64_t> ignored;
  const std::vector<CutPoint> cuts = cut_points(sketch, *sketch.find_curve(cut), 0, 1, ignored);
  // Crossings at 4, 4 and 4.0000005 along the line collapse into one cut, as a piece between them
  // would be next to nothing. The cut takes the earliest place, 4 / 10 = 0.4, and of the two
  // curves through it names the one added first.
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].crossing, stands);
  EXPECT_EQ(cuts[0].param, 0.4);

  // Crossings just above and just below angle 0 are one place.
  Sketch round(1, "Seam", Support{});
  const std::uint64_t circle = round.add_circle(0, 0, 5, false);
  const std::uint64_t above = round.add_line(0, 0, 10, 1e-9, false);
  round.add_line(0, 0, 10, -1e-9, false);
  round.add_line(0, 0, -10, 0, false);
  // The lower line crosses just short of a full turn and the upper just past 0, at opposite ends
  // of the parameter range though side by side on the circle. Three crossings therefore give two
  // cuts.
  const std::vector<CutPoint> seam = cut_points(round, *round.find_curve(circle), 0, 2 * kHalfTurn, ignored);
  ASSERT_EQ(seam.size(), 2u);
  EXPECT_EQ(seam[0].crossing, above);
  EXPECT_NEAR(seam[1].param, kHalfTurn, 1e-12);
}

TEST(Break, ModesPiecesAndRefusals) {
  Sketch sketch(1, "Break", Support{});
  const std::uint64_t arc = sketch.add_arc(0, 0, 5, 0, kHalfTurn, false);
  // The spokes are added out of order on purpose: the crossed ids must come back in order along
  // the arc, not in order of creation.
  const std::uint64_t late = add_spoke(sketch, degrees(150));
  const std::uint64_t early = add_spoke(sketch, degrees(30));
  const std::uint64_t middle = add_spoke(sketch, degrees(90));
  BreakPlan plan;
  // With BreakWhere::all no pick is needed, and three crossings inside the sweep give four pieces,
  // each starting where the one before it ends.
  ASSERT_EQ(sketch.plan_break(arc, std::nullopt, BreakWhere::all, plan), BreakStatus::planned);
  ASSERT_EQ(plan.pieces.size(), 4u);
  EXPECT_EQ(plan.met, (std::vector<std::uint64_t>{early, middle, late}));
  const double bounds[] = {0, degrees(30), degrees(90), degrees(150), kHalfTurn};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(plan.pieces[i].kind, CurveKind::arc);
    EXPECT_NEAR(plan.pieces[i].params[3], bounds[i], 1e-12) << i;
    EXPECT_NEAR(plan.pieces[i].params[4], bounds[i + 1], 1e-12) << i;
  }

  Sketch lines(1, "Lines", Support{});
  const std::uint64_t line = lines.add_line(0, 0, 10, 0, false);
  EXPECT_EQ(lines.plan_break(line, Vec2{5, 0}, BreakWhere::crossing, plan), BreakStatus::nothing_crosses);
  lines.add_line(6, -1, 6, 1, false);
  const std::uint64_t four = lines.add_line(4, -1, 4, 1, false);
  // Equally near in parameter: the earlier along the curve.
  ASSERT_EQ(lines.plan_break(line, Vec2{5, 3}, BreakWhere::crossing, plan), BreakStatus::planned);
  EXPECT_EQ(plan.met, std::vector<std::uint64_t>{four});
  EXPECT_EQ(plan.pieces, (std::vector<CurvePiece>{line_between(0, 0, 4, 0), line_between(4, 0, 10, 0)}));
  EXPECT_EQ(plan.at, (Vec2{5, 0}));

  // Breaking at a point needs no crossing, so nothing is listed as met. A piece 0.001 long is
  // accepted, while one of 5e-7 is refused at either end.
  ASSERT_EQ(lines.plan_break(line, Vec2{0.001, 0}, BreakWhere::point, plan), BreakStatus::planned);
  EXPECT_EQ(plan.pieces.size(), 2u);
  EXPECT_TRUE(plan.met.empty());
  EXPECT_EQ(lines.plan_break(line, Vec2{5e-7, 0}, BreakWhere::point, plan), BreakStatus::too_close_to_end);
  EXPECT_EQ(lines.plan_break(line, Vec2{10 - 5e-7, 0}, BreakWhere::point, plan), BreakStatus::too_close_to_end);
  EXPECT_EQ(lines.plan_break(line, std::nullopt, BreakWhere::point, plan), BreakStatus::off_curve);
  EXPECT_EQ(lines.plan_break(line, Vec2{-1, 0}, BreakWhere::crossing, plan), BreakStatus::off_curve);
  // The pick (7, 0) lies on this circle of radius 2 about (5, 0), yet a break at a point is
  // answered with off_curve.
  const std::uint64_t circle = lines.add_circle(5, 0, 2, false);
  EXPECT_EQ(lines.plan_break(circle, Vec2{7, 0}, BreakWhere::point, plan), BreakStatus::off_curve);
}

TEST(Break, PiecesGoBackThroughTheAdders) {
  Sketch sketch(1, "Pieces", Support{});
  // A piece holds five arc values and the stored curve nine, the last four being the start and end
  // points. The two flags set construction and centerline, in that order.
  const std::uint64_t arc = *sketch.add_piece_curve({CurveKind::arc, {0, 0, 2, 0, kHalfTurn / 2}}, true, false);
  EXPECT_EQ(sketch.find_curve(arc)->params.size(), 9u);
  EXPECT_TRUE(sketch.find_curve(arc)->construction);
  const std::uint64_t axis = *sketch.add_piece_curve(line_between(0, 0, 0, 1), false, true);
  EXPECT_TRUE(sketch.find_curve(axis)->centerline);
  EXPECT_FALSE(sketch.add_piece_curve({CurveKind::ellipse, {0, 0, 1, 0, 1}}, false, false));
  EXPECT_FALSE(sketch.add_piece_curve({CurveKind::line, {0, 0}}, false, false));
  // The refused ellipse and the line with too few values added nothing.
  EXPECT_EQ(sketch.curves.size(), 2u);
}

TEST(Extend, LinesReachTheNearestCurveAcrossTheExtension) {
  Sketch sketch(1, "Extend", Support{});
  const std::uint64_t line = sketch.add_line(0, 0, 10, 0, false);
  sketch.add_line(10 + 5e-7, -5, 10 + 5e-7, 5, false);  // already met
  sketch.add_line(13, 1, 13, 5, false);                 // misses the extension
  const std::uint64_t first = sketch.add_line(15, -5, 15, 5, false);
  sketch.add_line(20, -5, 20, 5, false);
  sketch.add_line(-4, -5, -4, 5, false);
  ExtendPlan plan;
  // The pick at x = 9 is nearer the right end, so that end moves. It passes the curve 5e-7 away
  // and the one that starts above the line, then stops at 15 before reaching 20.
  ASSERT_EQ(sketch.plan_extend(line, {9, 1}, plan), ExtendStatus::planned);
  EXPECT_TRUE(plan.at_end);
  EXPECT_EQ(plan.params, (std::vector<double>{0, 0, 15, 0}));
  EXPECT_EQ(plan.to, (Vec2{15, 0}));
  EXPECT_EQ(plan.met, first);
  EXPECT_EQ(plan.at, (Vec2{9, 0}));

  ASSERT_EQ(sketch.plan_extend(line, {5, 0}, plan), ExtendStatus::planned);  // halfway moves the end
  EXPECT_TRUE(plan.at_end);
  ASSERT_EQ(sketch.plan_extend(line, {1, 0}, plan), ExtendStatus::planned);
  EXPECT_FALSE(plan.at_end);
  EXPECT_EQ(plan.params, (std::vector<double>{-4, 0, 10, 0}));

  EXPECT_EQ(sketch.plan_extend(line, {10.5, 0}, plan), ExtendStatus::off_curve);
  EXPECT_EQ(sketch.plan_extend(line, {std::nan(""), 0}, plan), ExtendStatus::off_curve);

  Sketch blocked(1, "Ellipse", Support{});
  const std::uint64_t alone = blocked.add_line(0, 0, 10, 0, false);
  const std::uint64_t ellipse = blocked.add_ellipse(20, 0, 21, 0, 2, false);
  // The ellipse lies straight ahead but is never a target. The plan still lists it as ignored, so
  // a caller can tell what was passed over.
  ASSERT_EQ(blocked.plan_extend(alone, {9, 0}, plan), ExtendStatus::nothing_to_meet);
  EXPECT_EQ(plan.ignored, std::vector<std::uint64_t>{ellipse});
}

TEST(Extend, ArcsLookOnlyIntoTheGapTheirSweepLeaves) {
  Sketch sketch(1, "Arc", Support{});
  const std::uint64_t arc = sketch.add_arc(0, 0, 5, 0, kHalfTurn / 2, false);
  add_spoke(sketch, degrees(45));  // inside the sweep: never met
  add_spoke(sketch, degrees(200));
  const std::uint64_t ahead = add_spoke(sketch, degrees(135));
  const std::uint64_t behind = add_spoke(sketch, degrees(315));
  ExtendPlan plan;
  // The pick is at 90 degrees, the arc's end. Going on from there the spoke at 135 comes before
  // those at 200 and 315.
  ASSERT_EQ(sketch.plan_extend(arc, {0, 6}, plan), ExtendStatus::planned);
  EXPECT_TRUE(plan.at_end);
  EXPECT_EQ(plan.met, ahead);
  EXPECT_NEAR(plan.params[4], degrees(135), 1e-12);
  EXPECT_EQ(plan.params[3], 0.0);
  EXPECT_EQ((Vec2{plan.params[7], plan.params[8]}), plan.to);
  EXPECT_NEAR(plan.to.x, -5 / std::sqrt(2.0), 1e-12);

  // Now the start moves backwards from 0 and meets the spoke at 315 first, stored as -45 so that
  // the start stays below the end at 90. Values 5 and 6 hold the new start point.
  ASSERT_EQ(sketch.plan_extend(arc, {6, 1}, plan), ExtendStatus::planned);
  EXPECT_FALSE(plan.at_end);
  EXPECT_EQ(plan.met, behind);
  EXPECT_NEAR(plan.params[3], degrees(-45), 1e-12);  // below the end angle, not wrapped round
  EXPECT_NEAR(plan.params[5], 5 / std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(plan.params[6], -5 / std::sqrt(2.0), 1e-12);

  EXPECT_EQ(sketch.plan_extend(arc, {0, -6}, plan), ExtendStatus::off_curve);
}

}  // namespace
}  // namespace kelvo::sketch
