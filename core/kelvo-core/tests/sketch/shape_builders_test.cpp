/*
 * Checks the builders that turn a user's input for an arc, circle, rectangle, polygon, slot,
 * conic, ellipse or spline into a BuiltShape, along with the geometry helpers beneath them. A
 * builder returns a SketchError whose empty code means success, and fills the shape with curves,
 * constraints and the existing curves it refers to. Constraints name curves by number: new ones
 * count from 0 in the order of s.curves, and the entries of s.referenced carry on from there. The
 * shape is reset with s = {} before a build whose contents are checked again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kelvo/messages.hpp"
#include "sketch/shape.hpp"
#include "tangent_circle.hpp"

namespace kelvo::sketch {
namespace {

constexpr double kPiTest = 3.141592653589793;
using P = PointSelector;

// A brace left in either text would mean that a template placeholder was not filled in, so both
// are searched for one.
void expect_refused(const SketchError& e, const std::string& id) {
  EXPECT_EQ(e.code, "INVALID_ARGUMENT") << id;
  EXPECT_EQ(std::string(e.messageId), id);
  EXPECT_EQ(std::string(e.hintId), id + ".hint");
  EXPECT_EQ(e.message.find('{'), std::string::npos) << e.message;
  EXPECT_EQ(e.hint.find('{'), std::string::npos) << e.hint;
}

// ASSERT_EQ leaves only this helper when the sizes differ, which keeps the loop in range; the
// calling test carries on.
void expect_params(const ShapeCurve& c, std::vector<double> expected, double tol = 1e-12) {
  ASSERT_EQ(c.params.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(c.params[i], expected[i], tol) << "param " << i;
}

ShapeConstraint two_points(ConstraintKind k, std::uint64_t a, P pa, std::uint64_t b, P pb) {
  return {k, {{a, pa}, {b, pb}}, {}, 0.0, true};
}

// ---- shared rules ----

TEST(ShapeRules, WrapAngleKeepsDirectionInOneTurnWithoutNegativeZero) {
  EXPECT_NEAR(wrap_angle(-kPiTest / 2), 3 * kPiTest / 2, 1e-15);
  EXPECT_EQ(wrap_angle(2 * kPiTest), 0.0);
  EXPECT_FALSE(std::signbit(wrap_angle(-0.0)));
  // Adding a full turn to so small a negative number rounds to exactly 2 pi, which lies outside
  // the half-open range, so plain addition is not enough.
  const double just_below = -std::numeric_limits<double>::denorm_min();
  EXPECT_LT(wrap_angle(just_below), 2 * kPiTest);
}

TEST(ShapeRules, CircumcircleFindsTheCircleAndRefusesDegenerateOrHugeOnes) {
  const auto c = circumcircle({0, 0}, {1, 0}, {0, 1});
  ASSERT_TRUE(c);
  EXPECT_NEAR(c->centre.x, 0.5, 1e-15);
  EXPECT_NEAR(c->centre.y, 0.5, 1e-15);
  EXPECT_NEAR(c->radius, std::sqrt(0.5), 1e-15);
  EXPECT_FALSE(circumcircle({0, 0}, {1, 0}, {3, 0}));
  // The radius would be about 0.25 / (2 * 4e-7) = 312500, well inside the limit, so it is the
  // flatness that refuses this one.
  EXPECT_FALSE(circumcircle({0, 0}, {1, 0}, {0.5, 4e-7}));  // too flat
  // A height of 1 over a base of 2e7 gives a radius of about 5e13.
  EXPECT_FALSE(circumcircle({0, 0}, {2e7, 0}, {1e7, 1}));   // radius past the modelling limit
  EXPECT_FALSE(circumcircle({0, 0}, {0, 0}, {0, 0}));
  EXPECT_FALSE(circumcircle({0, 0}, {1, 0}, {std::nan(""), 1}));
}

TEST(ShapeRules, CloseLoopJoinsEachEndToTheNextStart) {
  BuiltShape s;
  // The joints depend only on the count, so the shape needs no curves yet. Side 3 wraps round to
  // side 0.
  close_loop(s, 4);
  ASSERT_EQ(s.constraints.size(), 4U);
  for (std::uint64_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s.constraints[i], two_points(ConstraintKind::coincident, i, P::end, (i + 1) % 4, P::start));
  }
}

// ---- arcs ----

TEST(Arcs, CentrePointRunsAnticlockwiseFromStartTowardsEnd) {
  ArcInput in;
  in.mode = ArcMode::center_point;
  in.start = {5, 0};
  // The start alone sets the radius, 5. The end lies 3 from the centre and gives just a direction,
  // so it need not be on the arc.
  in.end = {0, 3};
  BuiltShape s;
  ASSERT_TRUE(build_arc(in, s).code.empty());
  expect_params(s.curves.at(0), {0, 0, 5, 0, kPiTest / 2});
  // The sweep stays anticlockwise and takes three quarters of a turn, not the shorter quarter the
  // other way.
  in.end = {0, -3};
  s = {};
  ASSERT_TRUE(build_arc(in, s).code.empty());
  expect_params(s.curves.at(0), {0, 0, 5, 0, 3 * kPiTest / 2});
  // Same direction from the centre as the start, so there would be no sweep.
  in.end = {7, 0};
  s = {};
  expect_refused(build_arc(in, s), "sketch.shape.centre_point_arc_start_end_lie");
  in.start = {0, 0};
  expect_refused(build_arc(in, s), "sketch.shape.centre_point_arc_start_top_centre");
}

TEST(Arcs, ThreePointStoresAClockwiseArcFromItsEnd) {
  ArcInput in;
  in.mode = ArcMode::three_point;
  in.start = {1, 0};
  in.third = {0, 1};
  in.end = {-1, 0};
  BuiltShape s;
  ASSERT_TRUE(build_arc(in, s).code.empty());
  expect_params(s.curves.at(0), {0, 0, 1, 0, kPiTest});
  // Going from (1, 0) through (0, -1) to (-1, 0) is clockwise. Stored arcs run anticlockwise, so
  // this one begins at the given end, at pi, and finishes at 2 pi, which is not wrapped to 0
  // because the end angle must stay above the start.
  in.third = {0, -1};
  s = {};
  ASSERT_TRUE(build_arc(in, s).code.empty());
  expect_params(s.curves.at(0), {0, 0, 1, kPiTest, 2 * kPiTest});
  in.third = in.start;
  const SketchError e = build_arc(in, s);
  expect_refused(e, "sketch.shape.no_arc_passes_through_three_points");
  EXPECT_NE(e.hint.find("0.000001 mm"), std::string::npos);
}

TEST(Arcs, TangentContinuesTheCurveAndHoldsTheJoint) {
  ArcInput in;
  in.mode = ArcMode::tangent;
  in.fromPoint = {10, 0};
  in.leaving = {1, 0};  // out of a line (0,0)-(10,0) through its end
  in.fromCurve = 7;
  // Comes out as P::end of the referenced curve in the constraints below.
  in.fromWhich = 1;
  in.end = {20, 10};
  in.construction = true;
  BuiltShape s;
  ASSERT_TRUE(build_arc(in, s).code.empty());
  // The centre lies straight above the joint at (10, c), equally far from both ends: 100 + (10 -
  // c)^2 = c^2 gives c = 10.
  expect_params(s.curves.at(0), {10, 10, 10, 3 * kPiTest / 2, 2 * kPiTest});
  EXPECT_TRUE(s.curves[0].construction);
  EXPECT_EQ(s.referenced, std::vector<std::uint64_t>{7});
  // The shape has one curve of its own, numbered 0, so number 1 means the first referenced curve,
  // which is curve 7.
  EXPECT_EQ(s.constraints, (std::vector<ShapeConstraint>{two_points(ConstraintKind::coincident, 0, P::start, 1, P::end),
                                                         two_points(ConstraintKind::tangent, 0, P::start, 1, P::end)}));

  in.end = {20, -10};  // turns right, so stored from the far end
  s = {};
  ASSERT_TRUE(build_arc(in, s).code.empty());
  expect_params(s.curves.at(0), {10, -10, 10, 0, kPiTest / 2});
  // The joint (10, 0) is at pi / 2 about the centre (10, -10), which is now the arc's end, so the
  // constraint has to name that end.
  EXPECT_EQ(s.constraints.at(0).points.at(0), (ShapePoint{0, P::end}));

  in.end = {0, 10};  // behind: the long way round
  s = {};
  ASSERT_TRUE(build_arc(in, s).code.empty());
  // About the centre (10, 10) the arc runs from 3 pi / 2 past 2 pi to 3 pi, where it meets (0,
  // 10).
  EXPECT_NEAR(s.curves[0].params[4] - s.curves[0].params[3], 3 * kPiTest / 2, 1e-12);

  // In turn: an end straight ahead, which only a line reaches; an end on the starting point; and a
  // leaving direction of zero length.
  for (const auto& [end, leaving] : {std::pair<Vec2, Vec2>{{30, 0}, {1, 0}}, {{10, 0}, {1, 0}}, {{20, 10}, {0, 0}}}) {
    in.end = end;
    in.leaving = leaving;
    s = {};
    expect_refused(build_arc(in, s), "sketch.shape.no_arc_leaves_point_direction_reaches");
  }
}

TEST(Arcs, CentreAnglesAreKeptAsGiven) {
  ArcInput in;
  in.radius = 2;
  in.startAngle = 350 / 57.29577951308232;
  in.endAngle = 370 / 57.29577951308232;
  BuiltShape s;
  ASSERT_TRUE(build_arc(in, s).code.empty());
  // The tolerance is 0 because the angles must come through untouched. Wrapping 370 degrees to 10
  // would put the end before the start.
  expect_params(s.curves.at(0), {0, 0, 2, in.startAngle, in.endAngle}, 0);
}

// ---- circles and tangent circles ----

TangentCurve line(Vec2 a, Vec2 b, std::uint64_t curve = 0) { return {true, a, b, 0, curve}; }
// Both helpers fill the fields by position: true marks a line through two points, false a circle
// with a centre and radius. The curve number is what ends up in s.referenced.
TangentCurve ring(Vec2 c, double r, std::uint64_t curve = 0) { return {false, c, {}, r, curve}; }

TEST(Circles, ByDiameterAndThroughThreePoints) {
  CircleInput in;
  in.mode = CircleMode::two_point;
  in.end = {10, 0};
  BuiltShape s;
  ASSERT_TRUE(build_circle(in, s).code.empty());
  expect_params(s.curves.at(0), {5, 0, 5});
  // No diameter is left, so neither a centre nor a size can be worked out.
  in.end = in.start;
  expect_refused(build_circle(in, s), "sketch.shape.two_point_circle_needs_diameter_two");

  in.mode = CircleMode::three_point;
  in.start = {0, 0};
  in.end = {2, 0};
  in.third = {1, 1};
  s = {};
  ASSERT_TRUE(build_circle(in, s).code.empty());
  expect_params(s.curves.at(0), {1, 0, 1});
  in.third = {5, 0};
  expect_refused(build_circle(in, s), "sketch.shape.no_circle_passes_through_three_points");
}

TEST(Circles, TwoTangentPicksTheCornerNearestTheHint) {
  CircleInput in;
  in.mode = CircleMode::two_tangent;
  in.radius = 2;
  // A radius of 2 against both axes allows four centres, (2, 2), (-2, 2), (-2, -2) and (2, -2);
  // the near point picks among them.
  in.tangents = {line({0, 0}, {1, 0}, 4), line({0, 0}, {0, 1}, 9)};
  in.near = {10, 10};
  BuiltShape s;
  ASSERT_TRUE(build_circle(in, s).code.empty());
  expect_params(s.curves.at(0), {2, 2, 2});
  EXPECT_EQ(s.referenced, (std::vector<std::uint64_t>{4, 9}));
  EXPECT_EQ(s.constraints, (std::vector<ShapeConstraint>{{ConstraintKind::tangent, {}, {0, 1}, 0.0, true},
                                                         {ConstraintKind::tangent, {}, {0, 2}, 0.0, true}}));
  in.near = {-10, 10};
  s = {};
  ASSERT_TRUE(build_circle(in, s).code.empty());
  expect_params(s.curves.at(0), {-2, 2, 2});

  // Centres would have to lie at y = 2 or -2 for one line and at y = 8 or 12 for the other, which
  // never agree.
  in.tangents = {line({0, 0}, {1, 0}), line({0, 10}, {1, 10})};
  expect_refused(build_circle(in, s), "sketch.shape.no_circle_radius_touches_both_curves");
  in.tangents = {line({0, 0}, {0, 0}), line({0, 10}, {1, 10})};
  expect_refused(build_circle(in, s), "sketch.shape.curves_two_tangent_circle_touch_too");
  // The curve left over is the zero-length line, so this refusal also shows that the count is
  // tested before the curves' sizes.
  in.tangents.pop_back();
  expect_refused(build_circle(in, s), "sketch.shape.two_tangent_circle_touches_exactly_two");
}

TEST(Circles, ThreeTangentFindsTheIncircleOrRefuses) {
  CircleInput in;
  in.mode = CircleMode::three_tangent;
  // A 3-4-5 right triangle: the inscribed radius is (3 + 4 - 5) / 2 = 1. The circles touching the
  // sides from outside have radii 2, 3 and 6, so the smallest solution is the wanted one.
  in.tangents = {line({0, 0}, {4, 0}, 1), line({4, 0}, {0, 3}, 2), line({0, 3}, {0, 0}, 3)};
  BuiltShape s;
  ASSERT_TRUE(build_circle(in, s).code.empty());
  expect_params(s.curves.at(0), {1, 1, 1}, 1e-9);
  EXPECT_EQ(s.constraints.size(), 3U);
  EXPECT_EQ(s.constraints[2].curves, (std::vector<std::uint64_t>{0, 3}));

  // Touching the outer two lines forces a radius of 1 with the centre on the middle line, which
  // the circle then cuts instead of touching.
  in.tangents = {line({0, 0}, {1, 0}), line({0, 1}, {1, 1}), line({0, 2}, {1, 2})};
  expect_refused(build_circle(in, s), "sketch.shape.no_circle_touches_all_three_curves");
  // Just a circle of radius 0 at the shared point would touch all three.
  in.tangents = {line({0, 0}, {1, 0}), line({0, 0}, {0, 1}), line({0, 0}, {1, 1})};  // concurrent
  expect_refused(build_circle(in, s), "sketch.shape.no_circle_touches_all_three_curves");
  in.tangents = {line({0, 0}, {1, 0}), ring({0, 0}, 0), line({0, 0}, {1, 1})};
  expect_refused(build_circle(in, s), "sketch.shape.curves_three_tangent_circle_touch_too");
  in.tangents.pop_back();
  expect_refused(build_circle(in, s), "sketch.shape.three_tangent_circle_touches_exactly_three");
}

TEST(TangentCircles, LociAndTheirCrossings) {
  // Centres of circles of radius 5 that touch the ring lie at 5 + 5 = 10 from its centre. The
  // inner distance, 5 - 5 = 0, is no circle and is left out.
  auto loci = centre_loci(ring({0, 0}, 5), 5);
  ASSERT_TRUE(loci);
  ASSERT_EQ(loci->size(), 1U);
  EXPECT_EQ((*loci)[0].value, 10);
  // Touching from outside gives 5 + 2 = 7, from inside 5 - 2 = 3, in that order.
  loci = centre_loci(ring({0, 0}, 5), 2);
  ASSERT_EQ(loci->size(), 2U);
  EXPECT_EQ((*loci)[0].value, 7);
  EXPECT_EQ((*loci)[1].value, 3);

  std::vector<Vec2> out;
  // The first locus is the line y = 2, given by its normal (0, 1) and offset; the second is a
  // circle of radius 2 about the origin. They meet at (0, 2).
  intersect_loci({true, {0, 1}, 2}, {false, {0, 0}, 2}, out);  // touching: the same point twice
  ASSERT_EQ(out.size(), 2U);
  EXPECT_EQ(out[0], out[1]);
  out.clear();
  intersect_loci({false, {1, 1}, 2}, {false, {1, 1}, 3}, out);  // concentric
  EXPECT_TRUE(out.empty());

  // Equally near: the earlier wins; non-finite candidates are passed over.
  const auto chosen = nearest_candidate({{std::nan(""), 0}, {1, 0}, {-1, 0}}, {0, 0});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->x, 1);
}

TEST(TangentCircles, ThreeTangentSolveCases) {
  // Three mutually touching unit circles: the smallest circle touching all three sits in the gap.
  const double h = std::sqrt(3.0);
  // The centres form a triangle of side 2, so its middle is 2 / sqrt(3) from each. Less the radius
  // of 1, that leaves about 0.155 for the gap; the circle round the outside, about 2.155, touches
  // all three as well but is larger.
  const TangentCurve kissing[3] = {ring({0, 0}, 1), ring({2, 0}, 1), ring({1, h}, 1)};
  const auto gap = three_tangent_circle(kissing, std::nullopt);
  ASSERT_TRUE(gap);
  EXPECT_NEAR(gap->radius, 2 / std::sqrt(3.0) - 1, 1e-9);
  EXPECT_NEAR(gap->centre.x, 1, 1e-9);
  EXPECT_NEAR(gap->centre.y, h / 3, 1e-9);

  // Two lines and a circle: with a hint the nearest centre wins, whatever its size.
  const TangentCurve mixed[3] = {line({0, 0}, {1, 0}), line({0, 0}, {0, 1}), ring({10, 10}, 2)};
  // Centres lie on the diagonal at (r, r). The smallest solution meets sqrt(2) * (10 - r) = r + 2,
  // so r is about 5.03.
  const auto small = three_tangent_circle(mixed, std::nullopt);
  // Beyond the ring, sqrt(2) * (r - 10) = r - 2 gives r of about 29.3, whose centre is the one
  // nearest to (30, 30).
  const auto near_far = three_tangent_circle(mixed, Vec2{30, 30});
  ASSERT_TRUE(small && near_far);
  EXPECT_GT(near_far->radius, small->radius);
  for (const TangentCurve& c : mixed) {
    EXPECT_LT(tangency_residual(c, near_far->centre, near_far->radius), 1e-6);
    EXPECT_LT(tangency_residual(c, small->centre, small->radius), 1e-6);
  }
}

// ---- rectangles, polygons, slots ----

TEST(Rectangles, CornerCentreAndThreePoint) {
  RectangleInput in;
  in.end = {4, 3};
  BuiltShape s;
  ASSERT_TRUE(build_rectangle(in, s).code.empty());
  ASSERT_EQ(s.curves.size(), 4U);
  expect_params(s.curves[0], {0, 0, 4, 0});
  expect_params(s.curves[1], {4, 0, 4, 3});
  expect_params(s.curves[2], {4, 3, 0, 3});
  expect_params(s.curves[3], {0, 3, 0, 0});
  // Four joints come first, then one horizontal or vertical constraint for each side, so entry 4 +
  // i belongs to side i.
  ASSERT_EQ(s.constraints.size(), 8U);
  EXPECT_EQ(s.constraints[4].kind, ConstraintKind::horizontal);
  EXPECT_EQ(s.constraints[5].kind, ConstraintKind::vertical);
  EXPECT_EQ(s.constraints[7].curves, std::vector<std::uint64_t>{3});

  in.mode = RectangleMode::center;
  in.center = {0, 0};
  // Now a corner measured from the centre; the opposite corner is its mirror image, (-2, -1).
  in.end = {2, 1};
  s = {};
  ASSERT_TRUE(build_rectangle(in, s).code.empty());
  ASSERT_EQ(s.curves.size(), 5U);
  expect_params(s.curves[0], {-2, -1, 2, -1});
  EXPECT_EQ(s.curves[4].kind, CurveKind::point);
  EXPECT_TRUE(s.curves[4].construction);
  // Sides 0 and 2 start at opposite corners, so keeping those two symmetric about the construction
  // point keeps it in the middle.
  EXPECT_EQ(s.constraints.back(),
            (ShapeConstraint{ConstraintKind::symmetric, {{0, P::start}, {2, P::start}, {4, P::start}}, {}, 0, true}));
  in.end = {0, 5};
  expect_refused(build_rectangle(in, s), "sketch.shape.rectangle_needs_width_corners_share_x");
  in.end = {5, 0};
  expect_refused(build_rectangle(in, s), "sketch.shape.rectangle_needs_height_corners_share_y");

  in.mode = RectangleMode::three_point;
  in.start = {0, 0};
  in.end = {4, 0};
  // Only the distance from the first side counts: the far side lies at y = -2 whatever the x of
  // this point, and the corners stay square.
  in.third = {1, -2};
  s = {};
  ASSERT_TRUE(build_rectangle(in, s).code.empty());
  expect_params(s.curves[2], {4, -2, 0, -2});
  // Four joints and three right angles; the fourth angle follows from the others, and stating it
  // would be redundant.
  ASSERT_EQ(s.constraints.size(), 7U);
  EXPECT_EQ(s.constraints[6], (ShapeConstraint{ConstraintKind::perpendicular, {}, {2, 3}, 0, true}));
  // On the line through the first side, so the rectangle would have no depth.
  in.third = {7, 0};
  expect_refused(build_rectangle(in, s), "sketch.shape.three_point_rectangle_third_point_lies");
  in.end = in.start;
  expect_refused(build_rectangle(in, s), "sketch.shape.three_point_rectangle_first_two_points");
}

TEST(Polygons, InscribedAndCircumscribedHexagons) {
  PolygonInput in;
  in.reference = {10, 0};
  in.sides = 6;
  BuiltShape s;
  ASSERT_TRUE(build_polygon(in, s).code.empty());
  ASSERT_EQ(s.curves.size(), 7U);
  EXPECT_NEAR(s.curves[0].params[0], 10, 1e-12);
  EXPECT_NEAR(s.curves[0].params[1], 0, 1e-12);
  expect_params(s.curves[6], {0, 0, 10});
  EXPECT_TRUE(s.curves[6].construction);
  // Six joints, then six corners held on the construction circle, then five equal lengths. Five
  // are enough, as each ties a side to the next.
  ASSERT_EQ(s.constraints.size(), 17U);
  EXPECT_EQ(s.constraints[6], (ShapeConstraint{ConstraintKind::point_on_circle, {{0, P::start}}, {6}, 0, true}));
  EXPECT_EQ(s.constraints[16], (ShapeConstraint{ConstraintKind::equal_length, {}, {4, 5}, 0, true}));

  in.mode = PolygonMode::circumscribed;
  s = {};
  ASSERT_TRUE(build_polygon(in, s).code.empty());
  // The reference is now the middle of side 0, not a corner. The construction circle still goes
  // through the corners, so its radius grows to 10 / cos(30 degrees), about 11.547.
  EXPECT_NEAR(s.curves[6].params[2], 10 / std::cos(kPiTest / 6), 1e-12);
  const auto& side0 = s.curves[0].params;
  EXPECT_NEAR((side0[0] + side0[2]) / 2, 10, 1e-12);
  EXPECT_NEAR((side0[1] + side0[3]) / 2, 0, 1e-12);

  // The nearest counts outside the accepted range of 3 to 128.
  for (int sides : {2, 129}) {
    in.sides = sides;
    const SketchError e = build_polygon(in, s);
    expect_refused(e, "sketch.shape.polygon_between_3_sides");
    EXPECT_EQ(message_arguments_json(e.messageArgs), (json{{"maximum", 128}, {"sides", sides}}));
    EXPECT_NE(e.message.find(std::to_string(sides)), std::string::npos);
  }
  in.sides = 3;
  in.reference = {0, 0};
  expect_refused(build_polygon(in, s), "sketch.shape.polygon_reference_point_centre_no_size");
  // The reference point is itself within the 1e7 limit, but the mode is still circumscribed: a
  // triangle's corners are 9e6 / cos(60 degrees) = 1.8e7 away.
  in.reference = {9e6, 0};
  const SketchError far = build_polygon(in, s);
  expect_refused(far, "sketch.shape.polygon_size_outside_modelling_volume");
  EXPECT_EQ(message_arguments_json(far.messageArgs)["maximum"], "10000000.000000");
}

TEST(Slots, StraightSlotsByCentresTipsAndMiddle) {
  SlotInput in;
  in.end = {10, 0};
  in.width = 4;
  BuiltShape s;
  ASSERT_TRUE(build_slot(in, s).code.empty());
  ASSERT_EQ(s.curves.size(), 4U);
  // The four curves form one anticlockwise loop: along y = -2, round the right end, back along y =
  // 2 and round the left end.
  expect_params(s.curves[0], {0, -2, 10, -2});
  expect_params(s.curves[1], {10, 0, 2, -kPiTest / 2, kPiTest / 2});
  expect_params(s.curves[2], {10, 2, 0, 2});
  expect_params(s.curves[3], {0, 0, 2, kPiTest / 2, 3 * kPiTest / 2});
  // Four joints, four tangencies and one equal radius. Entry 7 closes the loop, from the last arc
  // back to the first side.
  ASSERT_EQ(s.constraints.size(), 9U);
  EXPECT_EQ(s.constraints[7], two_points(ConstraintKind::tangent, 3, P::end, 0, P::start));
  EXPECT_EQ(s.constraints[8], (ShapeConstraint{ConstraintKind::equal_radius, {}, {1, 3}, 0, true}));
  const BuiltShape centre_to_centre = s;

  in.mode = SlotMode::center_point;
  // in.end is still (10, 0), so the other arc centre is mirrored to (0, 0) and the outline must
  // match the one before, with one extra point for the middle.
  in.center = {5, 0};
  s = {};
  ASSERT_TRUE(build_slot(in, s).code.empty());
  ASSERT_EQ(s.curves.size(), 5U);
  for (int i = 0; i < 4; ++i) expect_params(s.curves[i], centre_to_centre.curves[i].params);
  EXPECT_EQ(s.constraints.back(),
            (ShapeConstraint{ConstraintKind::symmetric, {{3, P::center}, {1, P::center}, {4, P::start}}, {}, 0, true}));

  // The points are now the slot's tips, so each arc centre moves in by half the width: 0 + 2 and
  // 10 - 2.
  in.mode = SlotMode::overall;
  in.start = {0, 0};
  s = {};
  ASSERT_TRUE(build_slot(in, s).code.empty());
  EXPECT_NEAR(s.curves[3].params[0], 2, 1e-12);
  EXPECT_NEAR(s.curves[1].params[0], 8, 1e-12);
  // With the width equal to the length, both arc centres would fall on (5, 0) and no straight
  // sides would remain.
  in.width = 10;
  expect_refused(build_slot(in, s), "sketch.shape.slot_overall_length_longer_width_circle");

  in.width = 0;
  const SketchError thin = build_slot(in, s);
  expect_refused(thin, "sketch.shape.slot_needs_width_mm");
  EXPECT_NE(thin.message.find("0.000000 mm"), std::string::npos);
  in.width = 2e7;
  expect_refused(build_slot(in, s), "sketch.shape.slot_wide_outside_modelling_volume");
  in.mode = SlotMode::center_to_center;
  in.width = 1;
  in.end = in.start;
  expect_refused(build_slot(in, s), "sketch.shape.slot_two_end_arcs_same_place");
}

TEST(Slots, ArcSlot) {
  SlotInput in;
  in.mode = SlotMode::arc;
  in.radius = 10;
  in.width = 4;
  in.endAngle = kPiTest / 2;
  BuiltShape s;
  ASSERT_TRUE(build_slot(in, s).code.empty());
  // The centre line has radius 10 and half the width is 2, so the outer arc has radius 12 and the
  // inner one 8.
  expect_params(s.curves.at(0), {0, 0, 12, 0, kPiTest / 2});
  expect_params(s.curves[1], {0, 10, 2, kPiTest / 2, 3 * kPiTest / 2});
  expect_params(s.curves[2], {0, 0, 8, 0, kPiTest / 2});
  expect_params(s.curves[3], {10, 0, 2, kPiTest, 2 * kPiTest});
  ASSERT_EQ(s.constraints.size(), 9U);
  // Besides the joints, the two long arcs must share a centre, or the slot's width could vary
  // along its length.
  EXPECT_EQ(s.constraints[4], two_points(ConstraintKind::coincident, 0, P::center, 2, P::center));
  // The inner arc is stored anticlockwise though the loop passes it the other way, so the cap's
  // end meets its end at (0, 8), not its start.
  EXPECT_EQ(s.constraints[6], two_points(ConstraintKind::tangent, 1, P::end, 2, P::end));

  in.startAngle = 350 / 57.29577951308232;
  // An end of 10 degrees is not read as 370; the caller has to pass an end angle larger than the
  // start, as the next accepted case does.
  in.endAngle = 10 / 57.29577951308232;
  expect_refused(build_slot(in, s), "sketch.shape.arc_slot_endangle_after_startangle_sweep");
  in.endAngle = 370 / 57.29577951308232;
  s = {};
  EXPECT_TRUE(build_slot(in, s).code.empty());
  // Half the width is 2 as well, which leaves the inner arc with radius 0.
  in.radius = 2;
  expect_refused(build_slot(in, s), "sketch.shape.slot_wider_arc_follows_no_inner");
  in.radius = 1e7;
  expect_refused(build_slot(in, s), "sketch.shape.arc_slot_size_outside_modelling_volume");
}

// ---- conics and ellipses ----

TEST(Conics, RationalQuadraticThroughTheEndsPulledByTheApex) {
  ConicInput in;
  in.end = {10, 0};
  in.apex = {5, 5};
  BuiltShape s;
  ASSERT_TRUE(build_conic(in, s).code.empty());
  const ShapeCurve& c = s.curves.at(0);
  EXPECT_EQ(c.kind, CurveKind::spline);
  // Three poles as x, y pairs, then three weights, then the two knots.
  EXPECT_EQ(c.params, (std::vector<double>{0, 0, 5, 5, 10, 0, 1, 1, 1, 0, 1}));
  ASSERT_TRUE(c.spline);
  EXPECT_EQ(c.spline->degree, 2);
  EXPECT_EQ(c.spline->multiplicities, (std::vector<std::int32_t>{3, 3}));
  EXPECT_TRUE(s.constraints.empty());
  // The apex weight is rho / (1 - rho): 0.75 / 0.25 = 3 and 0.25 / 0.75 = 1/3. It sits at index 7,
  // after six coordinates and the first end's weight.
  for (const auto& [rho, weight] : {std::pair{0.75, 3.0}, {0.25, 1.0 / 3}}) {
    in.rho = rho;
    s = {};
    ASSERT_TRUE(build_conic(in, s).code.empty());
    EXPECT_NEAR(s.curves[0].params[7], weight, 1e-15);
  }
  // Both limits are excluded: 1 would divide by zero, and 0 would give the apex no pull at all.
  for (const auto& [rho, text] : {std::pair{1.0, "1.000000"}, {0.0, "0.000000"}}) {
    in.rho = rho;
    const SketchError e = build_conic(in, s);
    expect_refused(e, "sketch.shape.conic_rho_must_greater_0_less");
    EXPECT_EQ(message_arguments_json(e.messageArgs)["rho"], text);
    EXPECT_EQ(e.hint.rfind("0.5 is a parabola", 0), 0U);
  }
  // Comparisons with NaN are false, so a check for values at or beyond the limits would let it
  // through; the rule has to ask whether rho is inside.
  in.rho = std::nan("");
  expect_refused(build_conic(in, s), "sketch.shape.conic_rho_must_greater_0_less");
  in.rho = 0.5;
  in.apex = {20, 0};
  expect_refused(build_conic(in, s), "sketch.shape.conic_apex_straight_line_between_two");
  in.end = {0, 0};
  expect_refused(build_conic(in, s), "sketch.shape.conic_two_ends_same_place");
}

TEST(Ellipses, LargerSemiAxisIsStoredAsMajor) {
  // Stored as centre, focus and minor radius.
  EllipseInput in;
  in.axisPoint = {10, 0};
  in.minorRadius = 20;
  BuiltShape s;
  ASSERT_TRUE(build_ellipse(in, s).code.empty());
  const double focal = std::sqrt(400.0 - 100.0);
  // The given axis is 10 long and the other 20, so the roles swap: the focus moves onto the y axis
  // at sqrt(400 - 100), and 10 becomes the minor radius.
  expect_params(s.curves.at(0), {0, 0, 0, focal, 10}, 1e-12);
  in.minorRadius = 5;
  s = {};
  ASSERT_TRUE(build_ellipse(in, s).code.empty());
  expect_params(s.curves.at(0), {0, 0, std::sqrt(75.0), 0, 5});
  in.minorRadius = 0;
  expect_refused(build_ellipse(in, s), "sketch.shape.ellipse_other_semi_axis_below_smallest_feature");

  in.mode = EllipseMode::three_point;
  // At x = 6 on a semi-axis of 10, y is sqrt(1 - 0.36) = 0.8 of the other semi-axis, so 4 / 0.8 =
  // 5.
  in.third = {6, 4};
  s = {};
  ASSERT_TRUE(build_ellipse(in, s).code.empty());
  expect_params(s.curves.at(0), {0, 0, std::sqrt(75.0), 0, 5}, 1e-12);
  // At or past the end of the first axis, 1 - (x / 10)^2 is zero or negative, so no second
  // semi-axis can be solved for.
  for (Vec2 third : {Vec2{10, 3}, Vec2{12, 0}}) {
    in.third = third;
    expect_refused(build_ellipse(in, s), "sketch.shape.three_point_ellipse_third_point_level");
  }
  // Between the axis ends but with no height, which would make the other semi-axis 0.
  in.third = {5, 0};
  expect_refused(build_ellipse(in, s), "sketch.shape.three_point_ellipse_third_point_lies_first_axis");
  in.axisPoint = {0, 0};
  expect_refused(build_ellipse(in, s), "sketch.shape.ellipse_axis_point_top_centre");
}

// ---- control-point splines ----

TEST(ControlPointSplines, UniformKnotsOpenAndClosed) {
  struct Case {
    std::size_t poles;
    bool closed;
    std::vector<double> knots;
    std::vector<std::int32_t> multiplicities;
  };
  // For degree 3, an open spline's multiplicities add up to poles + 4, so 4 + 4 = 8 and 4 + 1 + 4
  // = 9. A closed one has a span for each pole, hence five single knots for four poles.
  const Case cases[] = {{4, false, {0, 1}, {4, 4}},
                        {5, false, {0, 0.5, 1}, {4, 1, 4}},
                        {4, true, {0, 0.25, 0.5, 0.75, 1}, {1, 1, 1, 1, 1}}};
  for (const Case& c : cases) {
    ControlSplineInput input;
    for (std::size_t i = 0; i < c.poles; ++i) input.controlPoints.push_back({double(i), double(i * i % 3)});
    input.closed = c.closed;
    BuiltShape s;
    ASSERT_TRUE(control_point_spline(input, s).code.empty()) << c.poles;
    const ShapeCurve& curve = s.curves.at(0);
    EXPECT_EQ(curve.spline->multiplicities, c.multiplicities);
    EXPECT_EQ(curve.spline->periodic, c.closed);
    EXPECT_TRUE(curve.spline->fit_points.empty());
    // What follows the x, y pairs is the weights, all 1 when none are given, and then the knots.
    const std::vector<double> tail(curve.params.begin() + 2 * c.poles, curve.params.end());
    std::vector<double> expected(c.poles, 1.0);
    expected.insert(expected.end(), c.knots.begin(), c.knots.end());
    EXPECT_EQ(tail, expected);
  }
}

TEST(ControlPointSplines, RefusalsComeFromTheRulesOrTheControlPolygon) {
  ControlSplineInput input;
  input.controlPoints = {{0, 0}, {1, 0}, {2, 1}};
  BuiltShape s;
  SketchError e = control_point_spline(input, s);
  EXPECT_EQ(std::string(e.messageId), "sketch.spline.degree_spline_needs_least_control_points");
  EXPECT_EQ(message_arguments_json(e.messageArgs)["needed"], 4);
  EXPECT_TRUE(s.curves.empty());
  input.degree = 0;
  EXPECT_EQ(std::string(control_point_spline(input, s).messageId), "sketch.spline.spline_degree_must_least_1");

  input.degree = 3;
  // Enough poles to pass the count rule, so the refusal comes from the control polygon having no
  // length.
  input.controlPoints.assign(4, Vec2{3, 3});
  for (bool closed : {false, true}) {
    input.closed = closed;
    e = control_point_spline(input, s);
    expect_refused(e, "sketch.shape.spline_control_points_all_same_place");
    EXPECT_EQ(message_arguments_json(e.messageArgs)["minimum"], "0.000001 mm");
  }
  EXPECT_TRUE(s.curves.empty());

  input.closed = false;
  input.controlPoints = {{0, 0}, {1, 1}, {1, 1}, {2, 0}};  // a repeated pole draws a sharper corner
  input.weights = {1, 2, 2, 1};
  ASSERT_TRUE(control_point_spline(input, s).code.empty());
  // Eight coordinates come first, so index 9 is the weight of the second pole.
  EXPECT_EQ(s.curves.at(0).params[9], 2);
  input.weights = {1, 2};
  EXPECT_EQ(control_point_spline(input, s).code, "INVALID_ARGUMENT");
}

}  // namespace
}  // namespace kelvo::sketch
