/*
 * Checks curve helpers against hand-worked geometry, with most expected values exact doubles.
 * Curves come from bare parameter lists, from the spline fixture or from a Sketch's adders, and
 * are then read through free functions or typed views. The parameter layout is the shared ground:
 * an arc, for instance, holds centre, radius, two angles and then both end points, so its ends are
 * stored as well as implied by the angles. Exact comparison suits stored or simply derived values,
 * while results that pass through sine or cosine may need a small tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "sketch/curve_evaluation.hpp"
#include "sketch/curve_views.hpp"
#include "sketch_fixture.hpp"

namespace kelvo::sketch {
namespace {

// Fills the curve directly instead of through an adder, so a case can hold a list too short for
// its kind or a kind value outside the named ones.
SketchCurve curve_of(CurveKind kind, std::vector<double> params) {
  return SketchCurve{0, kind, false, false, {}, std::move(params), std::nullopt};
}

constexpr double kPi = std::numbers::pi;

TEST(CurvePoints, EachKindAnswersEverySelector) {
  // End multiplicities of 3 on degree 2 clamp the spline, so it starts at its first pole and ends
  // at its last.
  const SketchCurve spline = test::make_spline({{1, 2}, {3, 4}, {5, 2}}, {1, 1, 1}, {0, 1}, {3, 3}, 2, false);
  const struct {
    SketchCurve curve;
    // Kinds without a distinct point for a selector still answer: a circle gives its centre for
    // all three, a line gives its end as center, and an unknown kind or empty list gives the
    // origin.
    Vec2 start, end, center;
  } cases[] = {
      {curve_of(CurveKind::point, {1, 2}), {1, 2}, {1, 2}, {1, 2}},
      {curve_of(CurveKind::line, {1, 2, 3, 4}), {1, 2}, {3, 4}, {3, 4}},
      {curve_of(CurveKind::circle, {1, 2, 5}), {1, 2}, {1, 2}, {1, 2}},
      {curve_of(CurveKind::arc, {1, 2, 5, 0, 1, 6, 2, 4, 6}), {6, 2}, {4, 6}, {1, 2}},
      {curve_of(CurveKind::ellipse, {1, 2, 4, 2, 3}), {1, 2}, {1, 2}, {1, 2}},
      {spline, {1, 2}, {5, 2}, {1, 2}},
      {curve_of(static_cast<CurveKind>(6), {1, 2}), {0, 0}, {0, 0}, {0, 0}},
      {curve_of(CurveKind::arc, {}), {0, 0}, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    const auto kind = curve_kind_name(c.curve.kind);
    EXPECT_EQ(curve_end_point(c.curve, PointSelector::start), c.start) << kind;
    EXPECT_EQ(curve_end_point(c.curve, PointSelector::end), c.end) << kind;
    EXPECT_EQ(curve_end_point(c.curve, PointSelector::center), c.center) << kind;
  }
  EXPECT_EQ(curve_radius(curve_of(CurveKind::arc, {1, 2, 5, 0, 1, 6, 2, 4, 6})), 5.0);
  // An ellipse has no single radius, so it answers 0 rather than its stored minor radius of 3.
  EXPECT_EQ(curve_radius(curve_of(CurveKind::ellipse, {1, 2, 4, 2, 3})), 0.0);

  // Points are counted in coordinate pairs. Index 2 is the third pole, while index 1 of this
  // three-number line would need a fourth number and so throws.
  EXPECT_EQ(curve_param_point(spline, 2), (Vec2{5, 2}));
  EXPECT_THROW(curve_param_point(curve_of(CurveKind::line, {1, 2, 3}), 1), std::out_of_range);
}

// A curve drawn on from another leaves it where it ends, heading away from it; the kinds with no
// end, or no direction at one, refuse to be continued.
TEST(CurveContinuation, LeavesEachEndHeadingAway) {
  // A quarter turn of radius 5 about (1, 2), running counter-clockwise from (6, 2) to (1, 7).
  const SketchCurve arc = curve_of(CurveKind::arc, {1, 2, 5, 0, kPi / 2, 6, 2, 1, 7});
  const SketchCurve spline = test::make_spline({{1, 2}, {3, 4}, {5, 2}}, {1, 1, 1}, {0, 1}, {3, 3}, 2, false);
  // The end pole repeated: the direction comes from the nearest pole that differs.
  const SketchCurve doubled =
      test::make_spline({{1, 2}, {3, 4}, {5, 2}, {5, 2}}, {1, 1, 1, 1}, {0, 1}, {4, 4}, 3, false);
  const SketchCurve collapsed = test::make_spline({{1, 2}, {1, 2}, {1, 2}}, {1, 1, 1}, {0, 1}, {3, 3}, 2, false);
  const struct {
    const char* what;
    SketchCurve curve;
    bool at_end;
    // Directions are not all unit length. The line gives end minus start, (3 - 1, 5 - 2) = (2, 3),
    // and the spline its last pole minus the one before, (2, -2), but the arc gives a unit
    // tangent. Empty means the curve cannot be continued.
    std::optional<CurveLeaving> expected;
  } cases[] = {
      {"a line's end", curve_of(CurveKind::line, {1, 2, 3, 5}), true, CurveLeaving{{3, 5}, {2, 3}}},
      {"a line's start", curve_of(CurveKind::line, {1, 2, 3, 5}), false, CurveLeaving{{1, 2}, {-2, -3}}},
      {"an arc's start, against its turn", arc, false, CurveLeaving{{6, 2}, {0, -1}}},
      {"a spline's end", spline, true, CurveLeaving{{5, 2}, {2, -2}}},
      {"a spline's start", spline, false, CurveLeaving{{1, 2}, {-2, -2}}},
      {"a spline whose end pole repeats", doubled, true, CurveLeaving{{5, 2}, {2, -2}}},
      {"a spline with one place for every pole", collapsed, true, std::nullopt},
      {"a point", curve_of(CurveKind::point, {1, 2}), true, std::nullopt},
      {"a circle", curve_of(CurveKind::circle, {1, 2, 5}), false, std::nullopt},
      {"an ellipse", curve_of(CurveKind::ellipse, {1, 2, 4, 2, 3}), true, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(continuation_from(c.curve, c.at_end), c.expected) << c.what;
  // Kept out of the table because cos(pi / 2) is not exactly 0 in doubles, so this end needs a
  // tolerance.
  const std::optional<CurveLeaving> arc_end = continuation_from(arc, true);
  ASSERT_TRUE(arc_end);
  EXPECT_NEAR(arc_end->location.x, 1, 1e-12);
  EXPECT_NEAR(arc_end->location.y, 7, 1e-12);
  EXPECT_NEAR(arc_end->direction.x, -1, 1e-12);
  EXPECT_NEAR(arc_end->direction.y, 0, 1e-12);
}

// The views must read back what the adders wrote, and a view made from a changeable curve must
// write the places it reads.
TEST(CurveViews, ReadWhatTheAddersWroteAndWriteWhereTheyRead) {
  // The order of the adds fixes the indices below: c[0] is the point and c[5] the spline.
  Sketch sketch(1, "Views", Support{});
  sketch.add_point(7, 8, false);
  sketch.add_line(1, 2, 4, 6, false);
  sketch.add_circle(1, 2, 5, false);
  sketch.add_arc(1, 2, 5, 0, kPi / 2, false);
  sketch.add_ellipse(1, 2, 4, 2, 3, false);
  sketch.add_spline({{1, 2}, {3, 4}, {5, 2}}, {1, 0.5, 1}, {0, 1}, {3, 3}, 2, false, false, {}, {}, {});
  const std::vector<SketchCurve>& c = sketch.curves;

  EXPECT_EQ(PointView{c[0]}.at(), (Vec2{7, 8}));
  EXPECT_EQ(LineView{c[1]}.start(), (Vec2{1, 2}));
  EXPECT_EQ(LineView{c[1]}.end(), (Vec2{4, 6}));
  EXPECT_EQ(LineView{c[1]}.direction(), (Vec2{3, 4}));
  EXPECT_EQ(CircleView{c[2]}.center(), (Vec2{1, 2}));
  EXPECT_EQ(CircleView{c[2]}.radius(), 5.0);
  const ArcView arc{c[3]};
  EXPECT_EQ(arc.center(), (Vec2{1, 2}));
  EXPECT_EQ(arc.radius(), 5.0);
  EXPECT_EQ(arc.angle(false), 0.0);
  EXPECT_EQ(arc.angle(true), kPi / 2);
  // The view and the selector function must agree exactly, as both answer with the arc's ends.
  EXPECT_EQ(arc.start(), curve_end_point(c[3], PointSelector::start));
  EXPECT_EQ(arc.end(), curve_end_point(c[3], PointSelector::end));
  EXPECT_EQ(CircleView{c[3]}.radius(), 5.0);  // an arc's list begins as its circle's
  EXPECT_EQ(EllipseView{c[4]}.center(), (Vec2{1, 2}));
  EXPECT_EQ(EllipseView{c[4]}.focus(), (Vec2{4, 2}));
  EXPECT_EQ(EllipseView{c[4]}.minor_radius(), 3.0);
  const SplineView spline{c[5]};
  // Counts are asserted first, so a wrong one stops the test before a pole or knot is read by
  // index.
  ASSERT_EQ(spline.pole_count(), 3u);
  ASSERT_EQ(spline.knot_count(), 2u);
  EXPECT_EQ(spline.pole(1), (Vec2{3, 4}));
  EXPECT_EQ(spline.weight(1), 0.5);
  EXPECT_EQ(spline.knot(1), 1.0);
  EXPECT_EQ(spline.start(), (Vec2{1, 2}));
  EXPECT_EQ(spline.end(), (Vec2{5, 2}));

  // Edits go to a copy, leaving the sketch's arc as it was. The view is const, yet writes through
  // to the parameters of the curve it was made from.
  SketchCurve moved = c[3];
  const ArcView edit{moved};
  edit.angle(true) = kPi;
  // Setting the angle leaves the stored end point alone, so both are written: angle pi at radius 5
  // about (1, 2) is (-4, 2).
  edit.set_point(true, {-4, 2});
  EXPECT_EQ(moved.params, (std::vector<double>{1, 2, 5, 0, kPi, 6, 2, -4, 2}));
  // A view can also be made straight from a parameter list, with no curve around it.
  std::vector<double> line = c[1].params;
  LineView{line}.set_point(false, {0, 0});
  EXPECT_EQ(line, (std::vector<double>{0, 0, 4, 6}));
}

TEST(CurveEllipses, AxesFromTheFocusAndBack) {
  const struct {
    double fx, fy;
    // Centre, major, minor, rotation. With the focus 3 from the centre and a minor radius of 4,
    // major is sqrt(9 + 16) = 5.
    EllipseParams expected;
  } cases[] = {
      {3, 0, {0, 0, 5, 4, 0}},
      {-3, 0, {0, 0, 5, 4, 0}},  // the axis has no direction: pi folds to 0
      {0, 0, {0, 0, 4, 4, 0}},
      {0, -3, {0, 0, 5, 4, kPi / 2}},
  };
  for (const auto& c : cases) {
    const EllipseParams e = ellipse_params(curve_of(CurveKind::ellipse, {0, 0, c.fx, c.fy, 4}));
    EXPECT_EQ(e, c.expected) << c.fx << ", " << c.fy;
    // -0.0 compares equal to 0.0, so the equality above cannot catch a negative zero.
    EXPECT_FALSE(std::signbit(e.rotation));
  }
  // With y as -0.0, atan2 gives -pi instead of pi, and that must fold to 0 as well.
  EXPECT_EQ(ellipse_params(curve_of(CurveKind::ellipse, {0, 0, -3, -0.0, 4})).rotation, 0.0);

  // The focus lies sqrt(25 - 16) = 3 from the centre along the axis: (1 + 3, 2).
  EXPECT_EQ(ellipse_params_from_axes({1, 2}, 5, 4, 0), (std::array<double, 5>{1, 2, 4, 2, 4}));
  const std::array<double, 5> round = ellipse_params_from_axes({0, 0}, 4, 5, kPi);
  EXPECT_EQ(round, (std::array<double, 5>{0, 0, 0, 0, 5})) << "b >= a puts the focus on the centre";
  // cos(pi) is -1, and a focal distance of 0 times -1 would leave -0.0 here.
  EXPECT_FALSE(std::signbit(round[2]));
}

TEST(CurveBounds, ArcsCoverTheAxisPointsInsideTheirSweep) {
  Bounds2 quarter;
  add_curve_bounds(curve_of(CurveKind::arc, {0, 0, 1, 0, kPi / 2, 1, 0, 0, 1}), quarter);
  EXPECT_TRUE(quarter.valid);
  EXPECT_NEAR(quarter.min_x, 0, 1e-15);
  EXPECT_EQ(quarter.min_y, 0);
  EXPECT_EQ(quarter.max_x, 1);
  EXPECT_EQ(quarter.max_y, 1);

  Bounds2 three_quarters;
  // Sweeps run counter-clockwise, so pi / 2 to 0 is 270 degrees, passing (-1, 0) and (0, -1); the
  // two ends supply the maxima.
  add_curve_bounds(curve_of(CurveKind::arc, {0, 0, 1, kPi / 2, 0, 0, 1, 1, 0}), three_quarters);
  EXPECT_EQ(three_quarters, (Bounds2{-1, -1, 1, 1, true}));

  // Equal angles are a full turn; the stored end points are not read.
  Bounds2 full;
  add_curve_bounds(curve_of(CurveKind::arc, {2, 0, 1, 1, 1, 99, 99, 99, 99}), full);
  EXPECT_EQ(full, (Bounds2{1, -1, 3, 1, true}));
}

TEST(CurveBounds, EveryKindWidensOneBox) {
  std::vector<SketchCurve> curves{
      curve_of(CurveKind::point, {-5, 1}),
      curve_of(CurveKind::circle, {0, 0, 2}),
      // Major radius 5 along y: half extents 4 and 5.
      curve_of(CurveKind::ellipse, {10, 0, 10, 3, 4}),
      test::make_spline({{0, 0}, {1, 9}, {2, 0}}, {1, 1, 1}, {0, 1}, {3, 3}, 2, false),
  };
  // Each limit has its own source: min_x the point, min_y and max_x the ellipse (0 - 5 and 10 +
  // 4), max_y the spline's middle pole, though that curve itself rises only to 4.5.
  const Bounds2 box = curves_bounds(curves);
  EXPECT_EQ(box.min_x, -5);
  EXPECT_EQ(box.min_y, -5);
  EXPECT_EQ(box.max_x, 14);
  EXPECT_EQ(box.max_y, 9) << "a spline adds its control polygon";
  EXPECT_EQ(curves_bounds({}), Bounds2{});
  // An empty list must stay distinguishable from a real box of zero size, which is what the flag
  // is for.
  EXPECT_FALSE(curves_bounds({}).valid);
}

}  // namespace
}  // namespace kelvo::sketch
