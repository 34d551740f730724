// What a drawing writer is handed for a sketch's curves and for edges: the plain records of each
// kind read from its parameter list, the flags as the pen, a spline's knots spelled out in full;
// what draws nothing; and the sketch curve an edge record becomes on its way.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "sketch/geometry_adders.hpp"
#include "sketch/plot_curves.hpp"

namespace kelvo::sketch {
namespace {

constexpr double kPi = std::numbers::pi;

// Fills SketchCurve by position: number 0, the kind, both flags off, no projection source, then
// the numbers and the spline data. The two flags sit side by side and are both bool, so a change
// in their order would compile here unnoticed.
SketchCurve curve(CurveKind kind, std::vector<double> params, std::optional<SplineData> spline = std::nullopt) {
  return SketchCurve{0, kind, false, false, {}, std::move(params), std::move(spline)};
}

TEST(PlotCurves, EachKindKeepsItsNumbersAndItsFlagsBecomeThePen) {
  SketchCurve line = curve(CurveKind::line, {1, 2, 3, 4});
  line.number = 9;
  // The result is dereferenced unchecked, which holds because the record has all four numbers a
  // line needs; an incomplete one gives no curve, as the mixed list in the next test shows.
  const plot::Curve drawn_line = *plot_curve(line);
  EXPECT_EQ(drawn_line.kind, plot::CurveKind::line);
  EXPECT_EQ(drawn_line.number, 9u);
  EXPECT_EQ(drawn_line.start, (Vec2{1, 2}));
  EXPECT_EQ(drawn_line.end, (Vec2{3, 4}));
  EXPECT_EQ(drawn_line.pen, plot::Pen::outline);

  // An arc has nine numbers: centre, radius, two angles, then the start and end points. The points
  // are left at zero here because the expectations read only the first five.
  const plot::Curve arc = *plot_curve(curve(CurveKind::arc, {1, 2, 3, 0.5, 2.5, 0, 0, 0, 0}));
  EXPECT_EQ(arc.center, (Vec2{1, 2}));
  EXPECT_EQ(arc.radius, 3.0);
  EXPECT_EQ(arc.start_angle, 0.5);
  EXPECT_EQ(arc.end_angle, 2.5);

  // Centre, focus and minor radius: the focus gives the major axis's direction, and the focal
  // distance 4 with the minor radius 3 a major radius of 5.
  const plot::Curve ellipse = *plot_curve(curve(CurveKind::ellipse, {1, 1, 1, 5, 3}));
  EXPECT_EQ(ellipse.center, (Vec2{1, 1}));
  // The axis is focus minus centre, (1, 5) - (1, 1) = (0, 4). Its length is the focal distance,
  // not the major radius, which is sqrt(4 * 4 + 3 * 3) = 5 and stands in radius.
  EXPECT_EQ(ellipse.major_axis, (Vec2{0, 4}));
  EXPECT_EQ(ellipse.minor_radius, 3.0);
  EXPECT_EQ(ellipse.radius, 5.0);

  // All four flag pairs are listed. Centerline wins whenever it is set, with or without
  // construction.
  const struct {
    bool construction;
    bool centerline;
    plot::Pen pen;
  } pens[] = {{false, false, plot::Pen::outline},
              {true, false, plot::Pen::construction},
              {true, true, plot::Pen::centerline},
              {false, true, plot::Pen::centerline}};
  for (const auto& c : pens) {
    SketchCurve flagged = curve(CurveKind::point, {0, 0});
    flagged.construction = c.construction;
    flagged.centerline = c.centerline;
    EXPECT_EQ(plot_curve(flagged)->pen, c.pen) << c.construction << c.centerline;
  }
}

TEST(PlotCurves, SplinesSpellTheirKnotsOutAndWhatDrawsNothingIsLeftOut) {
  // Poles, weights, the distinct knots and the two ends.
  const std::vector<double> open{0, 0, 1, 2, 3, 2, 4, 0, 1, 2, 1, 1, 0, 1, 0, 0, 4, 0};
  // The 18 numbers are 4 poles of two, 4 weights, 2 distinct knots and 4 end coordinates. The
  // multiplicities travel apart from them, in SplineData.
  const plot::Curve cubic = *plot_curve(curve(CurveKind::spline, open, SplineData{.degree = 3, .multiplicities = {4, 4}}));
  ASSERT_TRUE(cubic.spline);
  EXPECT_EQ(cubic.spline->degree, 3);
  EXPECT_EQ(cubic.spline->poles, (std::vector<Vec2>{{0, 0}, {1, 2}, {3, 2}, {4, 0}}));
  EXPECT_EQ(cubic.spline->weights, (std::vector<double>{1, 2, 1, 1}));
  // Each distinct knot is repeated by its multiplicity, 0 four times and 1 four times. That makes
  // 8 knots, the 4 poles + degree 3 + 1 that a clamped spline needs.
  EXPECT_EQ(cubic.spline->knots, (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));

  // A closed spline's knots run a period further at each end.
  const std::vector<double> closed{0, 0, 2, 0, 2, 2, 0, 2, 1, 1, 1, 1, 0, 1, 2, 3, 4, 0, 0, 0, 0};
  // The period is 4, from knot 0 to knot 4, and degree 3 asks for three more knots on each side: 1
  // - 4 = -3 at the front and 3 + 4 = 7 at the back. The 5 knots given become 11.
  const plot::Curve loop = *plot_curve(
      curve(CurveKind::spline, closed, SplineData{.degree = 3, .periodic = true, .multiplicities = {1, 1, 1, 1, 1}}));
  EXPECT_TRUE(loop.spline->periodic);
  EXPECT_EQ(loop.spline->knots, (std::vector<double>{-3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7}));

  // A spline without SplineData is still handed on with its kind, only without the spline part, so
  // a reader has to test that part before using it.
  const plot::Curve no_data = *plot_curve(curve(CurveKind::spline, {0, 0, 1, 1}));
  EXPECT_EQ(no_data.kind, plot::CurveKind::spline);
  EXPECT_FALSE(no_data.spline);
  // A multiplicity of 0 empties the knots but leaves the spline part in place, so its presence
  // alone does not promise usable knots.
  const plot::Curve bad_multiplicity =
      *plot_curve(curve(CurveKind::spline, open, SplineData{.degree = 3, .multiplicities = {4, 0}}));
  EXPECT_TRUE(bad_multiplicity.spline->knots.empty());

  // The line is one number short, the arc has four of its nine and kind 7 is no known kind. These
  // three are dropped, and the point and the circle keep their order.
  const std::vector<SketchCurve> mixed{curve(CurveKind::line, {0, 0, 1}), curve(CurveKind::point, {5, 6}),
                                       curve(static_cast<CurveKind>(7), {0, 0, 1, 1}), curve(CurveKind::arc, {0, 0, 1, 0}),
                                       curve(CurveKind::circle, {0, 0, 1})};
  const std::vector<plot::Curve> drawn = plot_curves(mixed);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].kind, plot::CurveKind::point);
  EXPECT_EQ(drawn[1].kind, plot::CurveKind::circle);
}

TEST(SketchCurveFromEdge, KindsByTable) {
  struct Case {
    const char* what;
    CurveGeometry edge;
    CurveKind kind;
    std::vector<double> params;
  };
  CurveGeometry full = arc_geometry({1, 2}, 3, 0, 2 * kPi, true);
  // The end angle lies below the start angle and forward is false, yet both angles are expected
  // back as given, with no turn added and no swap.
  CurveGeometry reversed = arc_geometry({0, 0}, 1, 3 * kPi / 2, kPi / 2, false);
  // Equal angles stand for a whole turn, so the end is expected at 1 + 2 pi and both end points
  // coincide.
  CurveGeometry equal = arc_geometry({0, 0}, 2, 1, 1, true);
  CurveGeometry ellipse;
  ellipse.kind = CurveGeometryKind::ellipse;
  ellipse.radius = 5;
  ellipse.minor_radius = 3;
  // With the minor radius 5 above the major radius 3 there is no real focal distance, since 9 - 25
  // is negative. The focus is expected on the centre and the minor radius cut to 3, which
  // describes a circle.
  CurveGeometry fat = ellipse;
  fat.radius = 3;
  fat.minor_radius = 5;
  CurveGeometry circle;
  circle.kind = CurveGeometryKind::circle;
  circle.center = {4, 5};
  circle.radius = 6;
  CurveGeometry unknown;
  unknown.kind = static_cast<CurveGeometryKind>(7);
  const Case cases[] = {
      {"line", line_geometry({1, 2}, {3, 4}), CurveKind::line, {1, 2, 3, 4}},
      {"circle", circle, CurveKind::circle, {4, 5, 6}},
      {"full arc", full, CurveKind::arc, {1, 2, 3, 0, 2 * kPi, 4, 2, 4, 2}},
      {"arc over the seam", reversed, CurveKind::arc, {0, 0, 1, 3 * kPi / 2, kPi / 2, 0, -1, 0, 1}},
      {"equal angles", equal, CurveKind::arc, {0, 0, 2, 1, 1 + 2 * kPi, 2 * std::cos(1.0), 2 * std::sin(1.0),
                                               2 * std::cos(1.0), 2 * std::sin(1.0)}},
      {"ellipse", ellipse, CurveKind::ellipse, {0, 0, 4, 0, 3}},
      {"minor above major", fat, CurveKind::ellipse, {0, 0, 0, 0, 3}},
      {"unknown kind", unknown, CurveKind::point, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SketchCurve made = sketch_curve_from_edge(c.edge);
    EXPECT_EQ(made.kind, c.kind);
    // The made curve belongs to no sketch yet, so it carries number 0, no flags and no link to a
    // source.
    EXPECT_EQ(made.number, 0u);
    EXPECT_FALSE(made.construction || made.centerline || !made.projected_from.empty() || made.spline);
    // This has to stop the case on a mismatch, because the loop below indexes both lists by the
    // expected size.
    ASSERT_EQ(made.params.size(), c.params.size());
    for (std::size_t i = 0; i < c.params.size(); ++i) EXPECT_NEAR(made.params[i], c.params[i], 1e-12) << i;
  }
}

TEST(SketchCurveFromEdge, SplinesFillTheirWeightsAndEnds) {
  CurveGeometry spline;
  spline.kind = CurveGeometryKind::spline;
  spline.degree = 3;
  spline.poles = {0, 0, 1, 2, 3, 2, 4, 0};
  spline.knots = {0, 1};
  spline.multiplicities = {4, 4};
  // The record sets no weights, so each of the 4 poles gets weight 1, and the ends are the first
  // and last poles, (0, 0) and (4, 0).
  const SketchCurve made = sketch_curve_from_edge(spline);
  EXPECT_EQ(made.kind, CurveKind::spline);
  EXPECT_EQ(made.params, (std::vector<double>{0, 0, 1, 2, 3, 2, 4, 0, 1, 1, 1, 1, 0, 1, 0, 0, 4, 0}));
  ASSERT_TRUE(made.spline);
  EXPECT_EQ(made.spline->degree, 3);
  EXPECT_EQ(made.spline->multiplicities, (std::vector<std::int32_t>{4, 4}));
  EXPECT_TRUE(made.spline->fit_points.empty());

  CurveGeometry empty;
  empty.kind = CurveGeometryKind::spline;
  // With no poles, weights or knots only the four end coordinates remain, all zero, and nothing is
  // read from the empty pole list.
  EXPECT_EQ(sketch_curve_from_edge(empty).params, (std::vector<double>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace kelvo::sketch
