// The pen table and text heights every sheet writer draws by, and the small builders every plotter
// shares: arrowheads, placing a view curve, the bounds and the ends of a curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "plot/sheet_plot.hpp"

namespace kelvo::plot {
namespace sheet_plot_test {

// Pins the drawing rules behind every sheet to literal values: the style table by pen number, the
// text heights, and the geometry helpers that place, measure and close off curves. Each test
// builds small curves by hand, calls one helper and compares the result, mostly exactly and with a
// tolerance only where trigonometry rounds. Sheet coordinates follow one rule throughout, origin
// plus scale times view coordinate. The two small builders here feed the placing, bounds and ends
// tests, and no state is shared between tests.
constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Curve2d arc(Vec2 centre, double radius, double from, double to) { return arc_geometry(centre, radius, from, to, true); }

// Poles are one flat list of x and y in turn, so {0, 0, 1, 1, 2, 0} is three points. No knots or
// weights are filled in, which is enough for helpers that read poles only; a test that needs the
// rest sets it afterwards.
Curve2d spline(std::vector<double> poles, bool closed) {
  Curve2d curve;
  curve.kind = CurveGeometryKind::spline;
  curve.degree = 2;
  curve.periodic = closed;
  curve.poles = std::move(poles);
  return curve;
}

TEST(PenStyle, TableRowsAndTheDefaultRowPastIt) {
  struct Row {
    int pen;
    PenStyle style;
  };
  // Pens 17 and 255 have no row of their own and fall back to layer "0" at 0.25 wide. That is not
  // pen 0, which shares the layer but draws at 0.35, so the fallback can't be replaced by a lookup
  // of pen 0. Pens 7 and 14 share a layer and pattern and differ only in width.
  const std::vector<Row> rows{
      {0, {"0", 0.35, {}, "CONTINUOUS"}},
      {2, {"HIDDEN", 0.25, {4.0, 1.5}, "HIDDEN"}},
      {4, {"CUT", 0.7, {}, "CONTINUOUS"}},
      {5, {"HATCH", 0.18, {}, "CONTINUOUS"}},
      {6, {"CENTER", 0.25, {8.0, 1.5, 1.5, 1.5}, "CENTER"}},
      {7, {"SECTION", 0.5, {8.0, 1.5, 1.5, 1.5}, "CENTER"}},
      {11, {"ANNOTATIONS", 0.25, {2.0, 1.5}, "DASHED2"}},
      {13, {"TABLE", 0.5, {}, "CONTINUOUS"}},
      {14, {"SECTION", 0.25, {8.0, 1.5, 1.5, 1.5}, "CENTER"}},
      {15, {"THIN", 0.25, {}, "CONTINUOUS"}},
      {16, {"THIN", 0.25, {4.0, 1.5}, "HIDDEN"}},
      {17, {"0", 0.25, {}, "CONTINUOUS"}},
      {255, {"0", 0.25, {}, "CONTINUOUS"}},
  };
  // The pen is held as an int and narrowed only for the call, so a failure prints it as a number
  // and not as a character.
  for (const Row& row : rows) EXPECT_EQ(pen_style(static_cast<std::uint8_t>(row.pen)), row.style) << "pen " << row.pen;
  EXPECT_EQ(pen_style(pens::leader), pen_style(pens::annotation));
}

TEST(PenStyle, EveryPenLiesOnADeclaredLayer) {
  const std::vector<std::string> expected{"0",      "VISIBLE", "HIDDEN",     "TANGENT",     "CUT",   "HATCH",
                                          "CENTER", "SECTION", "DIMENSIONS", "ANNOTATIONS", "TABLE", "THIN"};
  // The comparison covers order as well as content, so adding or moving a layer must be matched
  // here.
  EXPECT_EQ(plot_layer_names(), expected);
  // Equal addresses show that both calls return a reference to one list, not a fresh copy.
  EXPECT_EQ(&plot_layer_names(), &plot_layer_names());
  // The counter has to be an int: a std::uint8_t wraps from 255 to 0 and the loop would never end.
  // Running through all 256 values also covers the pens that take the fallback row.
  for (int pen = 0; pen < 256; ++pen) {
    const std::string& layer = pen_style(static_cast<std::uint8_t>(pen)).layer;
    EXPECT_NE(std::find(expected.begin(), expected.end(), layer), expected.end()) << "pen " << pen;
  }
}

TEST(TextHeight, EachStyleAndCodesOutsideTheTable) {
  // Codes 7 and 255 lie past the last style and get 3.0, the same height as style 0.
  const std::vector<std::pair<int, double>> heights{{0, 3.0}, {1, 3.4}, {2, 2.4}, {3, 3.2},
                                                    {4, 2.8}, {5, 2.8}, {6, 2.4}, {7, 3.0}, {255, 3.0}};
  for (const auto& [code, height] : heights)
    EXPECT_EQ(text_height(static_cast<TextStyle>(code)), height) << "style " << code;
}

TEST(PlotBuilders, LinesAndCirclesCarryTheirPenHighlightAndFlag) {
  // Origin (100, 50) and scale 0.5 put (10, 20) at 100 + 5 = 105 and 50 + 10 = 60, and (-4, 0) at
  // (98, 50). Both ends are moved and scaled, and the comparison is exact because these values
  // have exact binary forms.
  const PlotCurve line = plot_view_line({100.0, 50.0}, 0.5, pens::centre, {10.0, 20.0}, {-4.0, 0.0}, 1);
  EXPECT_EQ(line.pen, pens::centre);
  EXPECT_EQ(line.highlight, 1);
  EXPECT_EQ(line.curve, line_geometry({105.0, 60.0}, {98.0, 50.0}));
  EXPECT_TRUE(line.curve.forward);

  const PlotCurve circle = plot_circle(pens::annotation, {3.0, 4.0}, 2.5, 0);
  Curve2d expected;
  expected.kind = CurveGeometryKind::circle;
  expected.center = {3.0, 4.0};
  expected.radius = 2.5;
  // Comparing the whole struct also checks the fields not set above, which must keep their
  // defaults. The circle gets no origin or scale, so its centre and radius come through unchanged.
  EXPECT_EQ(circle, (PlotCurve{pens::annotation, 0, expected}));
}

TEST(PlotBuilders, ArrowheadIsTwoOpenStrokesFromTheTip) {
  // One curve is already in the list, so the size of 3 below shows that the arrowhead is appended
  // and leaves earlier curves in place.
  std::vector<PlotCurve> curves{plot_line(pens::border, {0.0, 0.0}, {1.0, 0.0}, 0)};
  add_arrowhead(curves, pens::leader, {10.0, 0.0}, {1.0, 0.0}, 2.0, kPi / 6.0, 1);
  ASSERT_EQ(curves.size(), 3u);
  // Each stroke is 2 long and leans pi/6 off the shaft, so it reaches back 2 cos(pi/6) = sqrt(3)
  // from the tip at x = 10 and 2 sin(pi/6) = 1 to the side.
  const double back = 10.0 - std::sqrt(3.0);
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(curves[i].pen, pens::leader);
    EXPECT_EQ(curves[i].highlight, 1);
    EXPECT_EQ(curves[i].curve.kind, CurveGeometryKind::line);
    EXPECT_EQ(curves[i].curve.start, (Vec2{10.0, 0.0}));
    EXPECT_NEAR(curves[i].curve.end.x, back, 1e-12);
  }
  // The order is fixed too: for an arrow pointing along +x, the stroke on the negative y side
  // comes first.
  EXPECT_NEAR(curves[1].curve.end.y, -1.0, 1e-12);
  EXPECT_NEAR(curves[2].curve.end.y, 1.0, 1e-12);
}

TEST(PlaceCurve, MovesPointsAndScalesLengthsKeepingAngles) {
  Curve2d circle;
  circle.kind = CurveGeometryKind::circle;
  circle.center = {10.0, 10.0};
  circle.radius = 4.0;
  const Curve2d placed = place_curve(circle, {100.0, 50.0}, 0.5);
  EXPECT_EQ(placed.center, (Vec2{105.0, 55.0}));
  EXPECT_EQ(placed.radius, 2.0);

  // Starts as an arc so that both angles are filled in, then becomes an ellipse. Every field holds
  // a distinct value, so one that is scaled by mistake or dropped shows up.
  Curve2d ellipse = arc({2.0, -2.0}, 6.0, 0.25, 1.5);
  ellipse.kind = CurveGeometryKind::ellipse;
  ellipse.minor_radius = 3.0;
  ellipse.rotation = 0.7;
  ellipse.forward = false;
  const Curve2d moved = place_curve(ellipse, {0.0, 0.0}, 2.0);
  EXPECT_EQ(moved.center, (Vec2{4.0, -4.0}));
  EXPECT_EQ(moved.radius, 12.0);
  EXPECT_EQ(moved.minor_radius, 6.0);
  // Uniform scaling changes lengths but no angles: the radii double from 6 and 3 to 12 and 6,
  // while the rotation, both angles and the direction flag stay as they were.
  EXPECT_EQ(moved.rotation, 0.7);
  EXPECT_EQ(moved.start_angle, 0.25);
  EXPECT_EQ(moved.end_angle, 1.5);
  EXPECT_FALSE(moved.forward);

  // The x and y offsets alternate along the flat list: index 3 is a y, 20 + 2 * 2 = 24, and index
  // 4 an x, 10 + 2 * 3 = 16. The NaN has to survive placing, since the helper neither drops nor
  // repairs a pole.
  Curve2d curve = spline({0.0, 0.0, 1.0, 2.0, 3.0, kNaN}, false);
  curve.weights = {1.0, 2.0, 1.0};
  curve.knots = {0.0, 1.0};
  curve.multiplicities = {3, 3};
  const Curve2d placed_spline = place_curve(curve, {10.0, 20.0}, 2.0);
  EXPECT_EQ(placed_spline.poles[0], 10.0);
  EXPECT_EQ(placed_spline.poles[3], 24.0);
  EXPECT_EQ(placed_spline.poles[4], 16.0);
  EXPECT_TRUE(std::isnan(placed_spline.poles[5]));
  // Weights, knots and multiplicities describe the parameter and not the position, so scaling them
  // would change the curve's shape or domain.
  EXPECT_EQ(placed_spline.weights, curve.weights);
  EXPECT_EQ(placed_spline.knots, curve.knots);
  EXPECT_EQ(placed_spline.multiplicities, curve.multiplicities);
  EXPECT_EQ(placed_spline.degree, 2u);
}

TEST(PlotBounds, WholeCirclesControlPolygonsAndOnlyFinitePoints) {
  // The quarter arc itself only covers 0 to 1 on each axis, yet the box is that of its full
  // circle. The bounds may therefore be larger than the drawn curve.
  const std::vector<Curve2d> quarter{arc({0.0, 0.0}, 1.0, 0.0, kPi / 2.0)};
  EXPECT_EQ(plot_bounds(quarter), (PageBox{-1.0, -1.0, 1.0, 1.0, true}));

  // One NaN coordinate discards the whole point. Its finite y of 0 must not count, so the box
  // shrinks to the other end, (2, 3), and is still valid.
  const std::vector<Curve2d> half_nan{line_geometry({kNaN, 0.0}, {2.0, 3.0})};
  EXPECT_EQ(plot_bounds(half_nan), (PageBox{2.0, 3.0, 2.0, 3.0, true}));

  // With nothing to measure, valid is false, and callers have to look at it before they use the
  // numbers.
  EXPECT_FALSE(plot_bounds({}).valid);
  const std::vector<Curve2d> nothing_finite{line_geometry({kNaN, 0.0}, {0.0, std::numeric_limits<double>::infinity()})};
  EXPECT_FALSE(plot_bounds(nothing_finite).valid);

  // The ellipse counts as a circle of its larger radius, so its rotation doesn't matter: 5 + 3 = 8
  // gives the right edge. The other three edges come from the spline's poles, (-1, 7) and (0, -9).
  Curve2d ellipse = arc({5.0, 0.0}, 3.0, 0.0, 0.0);
  ellipse.kind = CurveGeometryKind::ellipse;
  ellipse.minor_radius = 1.0;
  ellipse.rotation = 1.0;
  const std::vector<Curve2d> mixed{ellipse, spline({-1.0, 7.0, 0.0, -9.0}, false)};
  EXPECT_EQ(plot_bounds(mixed), (PageBox{-1.0, -9.0, 8.0, 7.0, true}));
}

TEST(CurveEnds, EachKind) {
  struct Case {
    const char* name;
    Curve2d curve;
    CurveEnds ends;
  };
  Curve2d circle;
  circle.kind = CurveGeometryKind::circle;
  circle.center = {1.0, 2.0};
  circle.radius = 3.0;
  Curve2d ellipse = circle;
  ellipse.kind = CurveGeometryKind::ellipse;
  ellipse.rotation = 1.0;
  // A full circle starts and ends at angle zero, so centre x 1 plus radius 3 gives (4, 2) twice. A
  // closed spline reports its first pole for both ends and not its last, (2, 0). A single pole is
  // no curve: both ends stay at zero and it isn't closed, even with the periodic flag set.
  const std::vector<Case> cases{
      {"line", line_geometry({1.0, 2.0}, {3.0, 4.0}), {{1.0, 2.0}, {3.0, 4.0}, false}},
      {"circle", circle, {{4.0, 2.0}, {4.0, 2.0}, true}},
      {"ellipse", ellipse, {{4.0, 2.0}, {4.0, 2.0}, true}},
      {"closed spline", spline({0.0, 0.0, 1.0, 1.0, 2.0, 0.0}, true), {{0.0, 0.0}, {0.0, 0.0}, true}},
      {"open spline", spline({0.0, 0.0, 1.0, 1.0, 2.0, 0.0}, false), {{0.0, 0.0}, {2.0, 0.0}, false}},
      {"spline of one point", spline({5.0, 5.0}, true), {{0.0, 0.0}, {0.0, 0.0}, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(curve_ends(c.curve), c.ends) << c.name;
}

TEST(CurveEnds, ArcsBySweepWithNoSweepAWholeTurn) {
  // The sweep is exactly one turn, so the arc counts as closed. The two ends must be equal to the
  // last bit, although cosines taken at 1 and at 1 + 2 pi could round differently.
  const CurveEnds whole = curve_ends(arc({0.0, 0.0}, 2.0, 1.0, 1.0 + 2.0 * kPi));
  EXPECT_TRUE(whole.closed);
  EXPECT_EQ(whole.start, whole.end);
  EXPECT_NEAR(whole.start.x, 2.0 * std::cos(1.0), 1e-15);
  EXPECT_NEAR(whole.start.y, 2.0 * std::sin(1.0), 1e-15);

  // Stored clockwise-looking angles still run counter-clockwise: from 3pi/2 round to pi/2.
  const CurveEnds wrapped = curve_ends(arc({10.0, 0.0}, 1.0, 1.5 * kPi, 0.5 * kPi));
  // The raw difference of the angles is -pi, which becomes +pi once a full turn is added. That is
  // a half circle from (10, -1) to (10, 1), so it stays open.
  EXPECT_FALSE(wrapped.closed);
  EXPECT_NEAR(wrapped.start.x, 10.0, 1e-12);
  EXPECT_NEAR(wrapped.start.y, -1.0, 1e-12);
  EXPECT_NEAR(wrapped.end.x, 10.0, 1e-12);
  EXPECT_NEAR(wrapped.end.y, 1.0, 1e-12);
}

}  // namespace sheet_plot_test
}  // namespace kelvo::plot
