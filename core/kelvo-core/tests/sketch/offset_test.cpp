/*
 * Checks parallel copies of sketch curves made at a signed distance: whole chains through
 * chain_offset, the search for the largest usable distance, and single curves. A positive distance
 * goes to the left of a curve's direction, so it shrinks a counter-clockwise loop or arc and a
 * negative one grows it. Joins and corners name curves by their position in the chain, with end 0
 * for the start and 1 for the end. The tests build small sketches, offset them and compare the raw
 * parameters of the copies.
 */
#include "sketch/offset.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "curve_intersections.hpp"
#include "curve_tools_fixture.hpp"

namespace kelvo::sketch {
namespace {

using test::kHalfTurn;

// A 10 by 10 square drawn counter-clockwise, so its interior lies to the left of each side.
// Members are initialised in declaration order and sides adds its lines to sketch, so sketch must
// stay declared first.
struct Square {
  Sketch sketch{1, "Square", Support{}};
  std::vector<std::uint64_t> sides{sketch.add_line(0, 0, 10, 0, false), sketch.add_line(10, 0, 10, 10, false),
                                   sketch.add_line(10, 10, 0, 10, false), sketch.add_line(0, 10, 0, 0, false)};
};

// Finds the point at one end of a copy. A line stores its ends as two x, y pairs, so end 1 begins
// at params[2]; an arc stores its end angles at params[3] and params[4], which have to be
// evaluated to a point.
Vec2 copy_end(const ChainOffset& chain, std::uint64_t curve, std::uint8_t end) {
  const SketchCurve& copy = chain.copies[curve];
  if (copy.kind == CurveKind::line) return {copy.params[end == 0 ? 0 : 2], copy.params[end == 0 ? 1 : 3]};
  return point_at_param(copy, copy.params[end == 0 ? 3 : 4]);
}

TEST(ChainOffset, SharpCornersTrimInsideAndExtendOutside) {
  Square square;
  const ChainOffset inside = chain_offset(square.sketch, square.sides, 1, false);
  EXPECT_FALSE(inside.collapsed);
  EXPECT_EQ(inside.joins.size(), 4u);
  EXPECT_TRUE(inside.corners.empty());
  EXPECT_EQ(inside.start_moved, std::vector<bool>(4, true));
  EXPECT_EQ(inside.end_moved, std::vector<bool>(4, true));
  // The bottom side moves up to y = 1 and is cut where its neighbours' copies, x = 1 and x = 9,
  // cross it.
  EXPECT_EQ(inside.copies[0].params, (std::vector<double>{1, 1, 9, 1}));
  EXPECT_EQ(inside.copies[2].params, (std::vector<double>{9, 9, 1, 9}));
  EXPECT_EQ(inside.joins.front(), (OffsetJoin{0, 0, 3, 1}));

  const ChainOffset outside = chain_offset(square.sketch, square.sides, -1, false);
  EXPECT_EQ(outside.joins.size(), 4u);
  // The right side moves out to x = 11 and grows by 1 at both ends to reach the copies at y = -1
  // and y = 11.
  EXPECT_EQ(outside.copies[1].params, (std::vector<double>{11, -1, 11, 11}));
}

TEST(ChainOffset, RoundCornersCloseOutsideCornersWithArcsAboutTheSourceCorner) {
  Square square;
  const ChainOffset round = chain_offset(square.sketch, square.sides, -1, true);
  EXPECT_TRUE(round.joins.empty());
  EXPECT_EQ(round.start_moved, std::vector<bool>(4, false));
  // With round corners the copy keeps the full 0 to 10 of its source; the arcs fill the gaps
  // instead of longer sides.
  EXPECT_EQ(round.copies[0].params, (std::vector<double>{0, -1, 10, -1}));
  ASSERT_EQ(round.corners.size(), 4u);
  for (const OffsetCorner& corner : round.corners) {
    EXPECT_EQ(corner.radius, 1.0);
    EXPECT_NEAR(corner.end_angle - corner.start_angle, kHalfTurn / 2, 1e-12);
    EXPECT_GE(corner.start_angle, 0.0);
    // Only the start is held within one turn. At corner (10, 0) the arc runs from 1.5 to 2 half
    // turns, so its end reaches a full turn and must not be wrapped to 0.
    EXPECT_LT(corner.start_angle, 2 * kHalfTurn);
    // The arc runs from the first copy's joined end to the second's.
    const Vec2 from = copy_end(round, corner.first_curve, corner.first_end);
    const Vec2 to = copy_end(round, corner.second_curve, corner.second_end);
    // The cosine and sine need no factor because the radius was just checked to be 1.
    EXPECT_NEAR(corner.centre_x + std::cos(corner.start_angle), from.x, 1e-12);
    EXPECT_NEAR(corner.centre_y + std::sin(corner.start_angle), from.y, 1e-12);
    EXPECT_NEAR(corner.centre_x + std::cos(corner.end_angle), to.x, 1e-12);
    EXPECT_NEAR(corner.centre_y + std::sin(corner.end_angle), to.y, 1e-12);
  }
  // The corner at the origin, met first, runs from the last side's end round to the first's start.
  EXPECT_EQ(round.corners[0], (OffsetCorner{0, 0, 1, kHalfTurn, 1.5 * kHalfTurn, 3, 1, 0, 0}));

  // Inside corners need no arc: round or sharp, they are trimmed alike.
  EXPECT_EQ(chain_offset(square.sketch, square.sides, 1, true).copies,
            chain_offset(square.sketch, square.sides, 1, false).copies);
}

TEST(ChainOffset, TangentJoinsBranchesAndCircles) {
  Sketch sketch(1, "Chain", Support{});
  const std::uint64_t line = sketch.add_line(0, 0, 10, 0, false);
  // The arc leaves (10, 0) heading along +x, tangent to the line. Offset by 1, the line ends at
  // (10, 1) and the arc, now of radius 4, starts there too, so nothing needs joining.
  const std::uint64_t arc = sketch.add_arc(10, 5, 5, 1.5 * kHalfTurn, 2 * kHalfTurn, false);
  const std::uint64_t circle = sketch.add_circle(30, 0, 3, false);
  const ChainOffset smooth = chain_offset(sketch, {line, arc, circle}, 1, false);
  EXPECT_TRUE(smooth.joins.empty());
  EXPECT_TRUE(smooth.corners.empty());
  EXPECT_EQ(smooth.end_moved, std::vector<bool>(3, false));
  EXPECT_EQ(smooth.copies[2].params, (std::vector<double>{30, 0, 2}));
  EXPECT_NEAR(smooth.copies[1].params[3], 1.5 * kHalfTurn, 1e-15);

  Sketch branch(1, "Branch", Support{});
  const std::vector<std::uint64_t> spokes{branch.add_line(0, 0, 10, 0, false), branch.add_line(0, 0, 0, 10, false),
                                          branch.add_line(0, 0, -10, -10, false)};
  // Three lines share the origin, which leaves no single pair to join, so the copies keep their
  // own ends.
  const ChainOffset star = chain_offset(branch, spokes, 1, false);
  EXPECT_TRUE(star.joins.empty());
  EXPECT_TRUE(star.corners.empty());
  EXPECT_EQ(star.copies[0].params, (std::vector<double>{0, 1, 10, 1}));
}

TEST(ChainOffset, CollapseAndTheLargestDistanceThatHolds) {
  Sketch sketch(1, "L", Support{});
  const std::vector<std::uint64_t> legs{sketch.add_line(0, 10, 0, 0, false), sketch.add_line(0, 0, 10, 0, false)};
  const ChainOffset too_far = chain_offset(sketch, legs, 12, false);
  EXPECT_TRUE(too_far.collapsed);
  EXPECT_EQ(too_far.collapsed_index, 0u);
  // The first leg runs down x = 0, and its copy at x = 12 should stop at the other leg's copy, y =
  // 12. That lies above its start at y = 10, so the copy runs backwards, which counts as
  // collapsed; the copies are still returned.
  EXPECT_EQ(too_far.copies[0].params, (std::vector<double>{12, 10, 12, 12}));
  // At exactly 10 the leg would have no length, so the answer is the hundredth just below.
  EXPECT_EQ(largest_chain_offset(sketch, legs, 12, false), 9.99);
  EXPECT_FALSE(chain_offset(sketch, legs, 9.99, false).collapsed);
  EXPECT_EQ(largest_chain_offset(sketch, legs, 5, false), 5.0);

  // Outwards the legs only grow: nothing collapses, and the answer keeps the sign.
  EXPECT_EQ(largest_chain_offset(sketch, legs, -3.456, false), -3.45);

  // A slice of 20 degrees and radius 10: offset inwards by 2 the two sides meet beyond the
  // shrunk arc, whose copy is cut back past its own start.
  Sketch pie(1, "Slice", Support{});
  const std::uint64_t rim = pie.add_arc(0, 0, 10, test::degrees(80), test::degrees(100), false);
  const std::vector<double> p = pie.find_curve(rim)->params;
  const std::vector<std::uint64_t> slice{rim, pie.add_line(p[7], p[8], 0, 0, false),
                                         pie.add_line(0, 0, p[5], p[6], false)};
  EXPECT_FALSE(chain_offset(pie, slice, 1, false).collapsed);
  const ChainOffset shrunk = chain_offset(pie, slice, 2, false);
  EXPECT_TRUE(shrunk.collapsed);
  EXPECT_EQ(shrunk.collapsed_index, 0u);
  const double largest = largest_chain_offset(pie, slice, 2, false);
  // The sides' copies meet at d / sin(10 degrees) from the centre and the rim's copy has radius 10
  // - d. The two are equal at d of about 1.48, which is where the rim vanishes.
  EXPECT_GT(largest, 1.4);
  EXPECT_LT(largest, 1.5);

  const ChainOffset nonsense = chain_offset(sketch, legs, std::numeric_limits<double>::quiet_NaN(), false);
  EXPECT_TRUE(nonsense.collapsed);
  EXPECT_TRUE(nonsense.copies.empty());
  EXPECT_EQ(largest_chain_offset(sketch, legs, std::numeric_limits<double>::infinity(), false), 0.0);
}

TEST(OffsetCurve, SingleCopiesAndTheirChecks) {
  EXPECT_EQ(offset_copy(test::line_curve(0, 0, 10, 0), 2).params, (std::vector<double>{0, 2, 10, 2}));
  const SketchCurve arc = offset_copy(test::arc_curve(0, 0, 5, 0, kHalfTurn / 2), -1);
  // Going right of a counter-clockwise arc moves away from the centre, so the radius grows from 5
  // to 6 and both stored end points must follow.
  EXPECT_EQ(arc.params[2], 6.0);
  EXPECT_EQ(arc.params[5], 6.0);
  EXPECT_NEAR(arc.params[8], 6.0, 1e-15);
  EXPECT_EQ(remaining_radius(test::circle_curve(0, 0, 1), 1), 0.0);
  // A line this short has no dependable direction to offset across.
  EXPECT_FALSE(has_offset_direction(test::line_curve(0, 0, 1e-7, 0)));
  EXPECT_TRUE(has_offset_direction(test::circle_curve(0, 0, 1)));
  EXPECT_TRUE(can_offset_kind(CurveKind::arc));
  EXPECT_FALSE(can_offset_kind(CurveKind::ellipse));

  Sketch sketch(1, "Offsets", Support{});
  const std::uint64_t axis = sketch.add_line(0, 0, 0, 10, false);
  sketch.set_centerline(axis, true);
  const std::uint64_t ellipse = sketch.add_ellipse(0, 0, 2, 0, 1, false);
  const std::optional<std::uint64_t> copy = sketch.offset_curve(axis, 1);
  ASSERT_TRUE(copy);
  const SketchCurve& made = *sketch.find_curve(*copy);
  // The axis points up, so its left is -x.
  EXPECT_EQ(made.params, (std::vector<double>{-1, 0, -1, 10}));
  EXPECT_TRUE(made.centerline);
  EXPECT_FALSE(sketch.offset_curve(ellipse, 1));
  EXPECT_FALSE(sketch.offset_curve(axis, std::numeric_limits<double>::quiet_NaN()));
  // The axis, the ellipse and the one good copy: the refused calls added nothing.
  EXPECT_EQ(sketch.curves.size(), 3u);
}

}  // namespace
}  // namespace kelvo::sketch
