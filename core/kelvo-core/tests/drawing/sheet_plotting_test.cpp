// A composed sheet turned into ink: the border and counters, view edges and their hatching, the
// marks of child views, break lines, captions, dimensions, annotations in both standards, tables,
// title blocks and tolerance frames, each held to the positions its drawing rules give.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "drawing/section_hatching.hpp"
#include "drawing/sheet_plotting.hpp"
#include "drawing/table_layout.hpp"
#include "plot/pdf_writer.hpp"

namespace kelvo::drawing {
namespace sheet_plotting_test {

constexpr double kPi = std::numbers::pi;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using plot::Curve2d;
using plot::PlotCurve;
using plot::PlotText;
using plot::SheetPlot;

struct Segment {
  Vec2 a;
  Vec2 b;
};

Segment ends_of(const PlotCurve& curve) { return {curve.curve.start, curve.curve.end}; }

void expect_segment(const PlotCurve& curve, Vec2 a, Vec2 b, const char* what = "") {
  EXPECT_EQ(curve.curve.kind, CurveGeometryKind::line) << what;
  EXPECT_NEAR(curve.curve.start.x, a.x, 1e-9) << what;
  EXPECT_NEAR(curve.curve.start.y, a.y, 1e-9) << what;
  EXPECT_NEAR(curve.curve.end.x, b.x, 1e-9) << what;
  EXPECT_NEAR(curve.curve.end.y, b.y, 1e-9) << what;
}

std::vector<PlotCurve> with_pen(const SheetPlot& plot, std::uint8_t pen) {
  std::vector<PlotCurve> out;
  for (const PlotCurve& curve : plot.curves) {
    if (curve.pen == pen) out.push_back(curve);
  }
  return out;
}

// The plot's curves after the four border lines of a sheet plot, or all of a plotter's.
SheetPlot blank() { return SheetPlot{}; }

SceneView view_at(double x, double y, double scale = 1.0) {
  SceneView view;
  view.x = x;
  view.y = y;
  view.scale = scale;
  return view;
}

std::vector<Curve2d> square(double x0, double y0, double x1, double y1) {
  return {line_geometry({x0, y0}, {x1, y0}), line_geometry({x1, y0}, {x1, y1}), line_geometry({x1, y1}, {x0, y1}),
          line_geometry({x0, y1}, {x0, y0})};
}

TEST(SheetPlotting, AnEmptySheetIsItsBorderAndCountsNothing) {
  SheetScene scene;
  scene.width = 297.0;
  scene.height = 210.0;
  const SheetPlot plot = plot_sheet(scene);
  EXPECT_EQ(plot.width, 297.0);
  EXPECT_EQ(plot.height, 210.0);
  ASSERT_EQ(plot.curves.size(), 4u);
  const Vec2 corners[5] = {{0, 0}, {297, 0}, {297, 210}, {0, 210}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(plot.curves[i].pen, 0);
    EXPECT_EQ(plot.curves[i].highlight, 0);
    expect_segment(plot.curves[i], corners[i], corners[i + 1]);
  }
  EXPECT_TRUE(plot.texts.empty());
  EXPECT_EQ(plot.counters, plot::PlotCounters{});
}

TEST(SheetPlotting, OnlyTheExactWordAsmePlotsTheAsmeWay) {
  for (const auto& [standard, asme] : std::vector<std::pair<std::string, bool>>{
           {"asme", true}, {"ASME", false}, {"asme ", false}, {"iso", false}}) {
    SheetScene scene;
    scene.width = 100;
    scene.height = 100;
    scene.standard = standard;
    SceneView view = view_at(50, 50);
    view.annotations.push_back(SceneAnnotation{"surface_finish", "Ra 1.6", 0, 0, {}, false});
    scene.views.push_back(view);
    const SheetPlot plot = plot_sheet(scene);
    // The ISO form has the bar over the long leg: one more stroke.
    EXPECT_EQ(with_pen(plot, plot::pens::annotation).size(), asme ? 2u : 3u) << standard;
    ASSERT_EQ(plot.texts.size(), 1u);
    EXPECT_EQ(plot.texts[0].align, asme ? 2 : 0) << standard;
  }
}

TEST(SheetPlotting, ViewEdgesGoOnTheirPensAndCountOnlyWhatIsDrawn) {
  SceneView view = view_at(100, 50, 2.0);
  view.visible = {line_geometry({0, 0}, {10, 0})};
  view.hidden = {line_geometry({0, 0}, {0, 40})};
  view.tangent = {line_geometry({1, 1}, {2, 2})};
  view.breakout_boundary = {line_geometry({0, 0}, {1, 0})};
  view.bend_lines = {line_geometry({0, 5}, {10, 5})};
  view.section_marks = {SceneSectionMark{"below", 5.0, "sideways"}};
  SheetPlot plot = blank();
  plot_view_edges(plot, view);
  ASSERT_EQ(plot.curves.size(), 3u);
  EXPECT_EQ(plot.curves[0].pen, plot::pens::visible);
  expect_segment(plot.curves[0], {100, 50}, {120, 50});
  EXPECT_EQ(plot.curves[1].pen, plot::pens::annotation);
  EXPECT_EQ(plot.curves[2].pen, plot::pens::centre);
  EXPECT_EQ(plot.counters.curves, 3u);
  // The hidden edge is not drawn, but the cutting line still clears it: 40 high, so 4.8 beyond.
  plot_section_lines(plot, view, true);
  ASSERT_EQ(plot.curves.size(), 4u);  // an arrow word that is none of the four draws no arrows
  EXPECT_EQ(plot.curves[3].pen, plot::pens::section);
  expect_segment(plot.curves[3], {100 + 2 * -2.0, 60}, {100 + 2 * 12.0, 60});
  view.hidden_lines = true;
  view.tangent_edges = true;
  SheetPlot shown = blank();
  plot_view_edges(shown, view);
  EXPECT_EQ(shown.counters.curves, 5u);
  EXPECT_EQ(with_pen(shown, plot::pens::hidden).size(), 1u);
  EXPECT_EQ(with_pen(shown, plot::pens::tangent).size(), 1u);
}

TEST(SheetPlotting, CutsAreHatchedUnderTheirOutlineAndOpenCutsAreCounted) {
  SceneView view = view_at(0, 0);
  view.cut = square(0, 0, 10, 10);
  SheetPlot plot = blank();
  plot_view_edges(plot, view);
  ASSERT_EQ(plot.curves.size(), 9u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(plot.curves[i].pen, plot::pens::hatch) << i;
  for (int i = 5; i < 9; ++i) EXPECT_EQ(plot.curves[i].pen, plot::pens::cut) << i;
  expect_segment(plot.curves[2], {0, 0}, {10, 10}, "the diagonal at s = 0");
  EXPECT_EQ(plot.counters.curves, 4u);
  EXPECT_EQ(plot.counters.unhatched, 0u);

  SceneView open = view_at(0, 0, 0.0);
  open.cut = {line_geometry({0, 0}, {10, 0}), line_geometry({10, 0}, {10, 10}), line_geometry({0, 10}, {0, 0})};
  Curve2d unknown;
  unknown.kind = static_cast<CurveGeometryKind>(7);
  open.cut.push_back(unknown);
  SheetPlot left = blank();
  plot_view_edges(left, open);
  EXPECT_EQ(left.counters.unhatched, 4u);
  EXPECT_EQ(with_pen(left, plot::pens::hatch).size(), 0u);
  ASSERT_EQ(with_pen(left, plot::pens::cut).size(), 4u);
  // A scale of 0 collapses the view onto its origin.
  expect_segment(left.curves[0], {0, 0}, {0, 0});
}

TEST(SheetPlotting, JoinsCutCurvesIntoLoopsWhateverTheirOrderAndDirection) {
  const std::vector<Curve2d> shuffled = {line_geometry({10, 10}, {10, 0}), line_geometry({0, 0}, {0, 10}),
                                         line_geometry({0, 0}, {10, 0}), line_geometry({10, 10}, {0, 10})};
  const LoopSet loops = chain_closed_loops(shuffled, 0.05);
  ASSERT_EQ(loops.loops.size(), 1u);
  EXPECT_EQ(loops.left_out, 0u);
  EXPECT_EQ(loops.loops[0].size(), 5u);
  EXPECT_EQ(loops.loops[0].front(), loops.loops[0].back());

  Curve2d circle;
  circle.kind = CurveGeometryKind::circle;
  circle.radius = 3.0;
  Curve2d bare_spline;
  bare_spline.kind = CurveGeometryKind::spline;
  const LoopSet mixed = chain_closed_loops({line_geometry({0, 0}, {1, 0}), circle, bare_spline}, 0.05);
  ASSERT_EQ(mixed.loops.size(), 1u);
  EXPECT_GT(mixed.loops[0].size(), 8u);
  EXPECT_EQ(mixed.left_out, 2u);
}

TEST(SheetPlotting, HatchesByTheEvenOddRuleAtWholeMultiplesOfTheSpacing) {
  const Polyline outer = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  const std::vector<HatchSegment> lines = hatch_loops({outer}, 2.4);
  ASSERT_EQ(lines.size(), 5u);
  const double k = std::sqrt(0.5);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double s = k * lines[i].x1 - k * lines[i].y1;
    EXPECT_NEAR(s, -4.8 + 2.4 * static_cast<double>(i), 1e-9);
    EXPECT_NEAR(k * lines[i].x2 - k * lines[i].y2, s, 1e-9);
  }
  EXPECT_NEAR(lines[2].x1, 0.0, 1e-9);
  EXPECT_NEAR(lines[2].y1, 0.0, 1e-9);
  EXPECT_NEAR(lines[2].x2, 10.0, 1e-9);
  EXPECT_NEAR(lines[2].y2, 10.0, 1e-9);
  // A square hole in the middle splits the lines that cross it and leaves it clear.
  const Polyline hole = {{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}};
  for (const HatchSegment& segment : hatch_loops({outer, hole}, 2.4)) {
    const Vec2 mid{(segment.x1 + segment.x2) / 2, (segment.y1 + segment.y2) / 2};
    EXPECT_FALSE(mid.x > 3 && mid.x < 7 && mid.y > 3 && mid.y < 7) << mid.x << "," << mid.y;
  }
  EXPECT_EQ(hatch_loops({outer, hole}, 2.4).size(), 8u);  // the three lines across the hole are split
  for (const double spacing : {0.0, -2.4, kNaN, std::numeric_limits<double>::infinity()}) {
    EXPECT_TRUE(hatch_loops({outer}, spacing).empty()) << spacing;
  }
  // A vertex on a hatch line lies on its side of smaller s: a boundary through it crosses once.
  const Polyline diamond = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  const std::vector<HatchSegment> through = hatch_loops({diamond}, std::sqrt(0.5));
  ASSERT_EQ(through.size(), 2u);
}

TEST(SheetPlotting, MarksOfChildViewsStandClearOfTheView) {
  SceneView view = view_at(100, 100);
  view.visible = square(0, 0, 20, 10);
  view.section_marks = {SceneSectionMark{"right", 5.0, "left", "A"}, SceneSectionMark{"above", kNaN, "up", "B"}};
  SheetPlot plot = blank();
  plot_section_lines(plot, view, true);
  // Vertical for a side of right, 4 mm beyond the picture, then shaft and arrowhead at each end.
  ASSERT_EQ(plot.curves.size(), 7u);
  expect_segment(plot.curves[0], {105, 96}, {105, 114});
  expect_segment(plot.curves[1], {105, 96}, {100, 96});
  expect_segment(plot.curves[2], {100, 96}, {100 + std::sqrt(3.0), 97});
  expect_segment(plot.curves[4], {105, 114}, {100, 114});
  // The letter past each arrowhead, ending there; with no arrow, past each end of the line.
  ASSERT_EQ(plot.texts.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(plot.texts[i].text, "A");
    EXPECT_EQ(plot.texts[i].align, 2);
    EXPECT_EQ(plot.texts[i].middle, 1);
    EXPECT_NEAR(plot.texts[i].x, 97.5, 1e-9);
    EXPECT_NEAR(plot.texts[i].y, i == 0 ? 96 : 114, 1e-9);
  }
  view.section_marks = {SceneSectionMark{"below", 5.0, "", "C"}};
  SheetPlot bare = blank();
  plot_section_lines(bare, view, true);
  ASSERT_EQ(bare.curves.size(), 1u);
  ASSERT_EQ(bare.texts.size(), 2u);
  EXPECT_EQ(bare.texts[0].align, 2);
  EXPECT_NEAR(bare.texts[0].x, 96 - 2.5, 1e-9);
  EXPECT_EQ(bare.texts[1].align, 0);
  EXPECT_NEAR(bare.texts[1].x, 124 + 2.5, 1e-9);
  EXPECT_NEAR(bare.texts[1].y, 105, 1e-9);

  view.detail_circles = {SceneDetailCircle{10, 5, 4, "A"}, SceneDetailCircle{0, 0, 0, "B"},
                         SceneDetailCircle{0, 0, kNaN, "C"}, SceneDetailCircle{kNaN, 0, 1, "D"}};
  SheetPlot details = blank();
  plot_detail_circles(details, view);
  ASSERT_EQ(details.curves.size(), 1u);
  EXPECT_EQ(details.curves[0].curve.kind, CurveGeometryKind::circle);
  EXPECT_EQ(details.curves[0].curve.radius, 4.0);
  ASSERT_EQ(details.texts.size(), 1u);
  // Up and to the right of the circle, on its diagonal, stepped off the picture's top edge.
  EXPECT_NEAR(details.texts[0].x - 110, details.texts[0].y - 105, 1e-9);
  EXPECT_GT(details.texts[0].x, 110 + 4 * std::sqrt(0.5) + 2.5);
  EXPECT_GT(text_box(details.texts[0]).y0, 110.0);
  EXPECT_LT(text_box(details.texts[0]).y0, 110.0 + 0.25);

  view.auxiliary_arrows = {SceneAuxiliaryArrow{0, 1, "B"}, SceneAuxiliaryArrow{-1, 0, "C"},
                           SceneAuxiliaryArrow{kNaN, 0, "D"}};
  SheetPlot arrows = blank();
  plot_view_arrows(arrows, view);
  ASSERT_EQ(arrows.curves.size(), 6u);
  ASSERT_EQ(arrows.texts.size(), 2u);
  // Up: the box reaches 5 above its centre, plus the 4 mm margin, then 5 mm of shaft.
  expect_segment(arrows.curves[0], {110, 119}, {110, 114});
  EXPECT_EQ(arrows.texts[0].align, 1);
  EXPECT_NEAR(arrows.texts[0].y, 119 + 2.5, 1e-9);
  EXPECT_EQ(arrows.texts[1].align, 2);
}

TEST(SheetPlotting, AnIsoCuttingLineIsThinWithThickEnds) {
  SceneView view = view_at(100, 100);
  view.visible = square(0, 0, 20, 10);
  struct Case {
    const char* what;
    SceneSectionMark mark;
    Vec2 first, second;  // the line's ends on the sheet
  };
  const Case cases[] = {
      {"vertical, 18 long", {"right", 5.0, "left", "A"}, {105, 96}, {105, 114}},
      {"horizontal, 28 long", {"below", 5.0, "up", "B"}, {96, 105}, {124, 105}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view.section_marks = {c.mark};
    SheetPlot plot = blank();
    plot_section_lines(plot, view, false);
    // A thick end, the thin run between, the other thick end: 5 mm each, on the section's layer.
    ASSERT_GE(plot.curves.size(), 3u);
    const double span = std::hypot(c.second.x - c.first.x, c.second.y - c.first.y);
    const Vec2 along{(c.second.x - c.first.x) / span, (c.second.y - c.first.y) / span};
    const Vec2 inner[2] = {{c.first.x + 5 * along.x, c.first.y + 5 * along.y},
                           {c.second.x - 5 * along.x, c.second.y - 5 * along.y}};
    EXPECT_EQ(plot.curves[0].pen, plot::pens::section);
    expect_segment(plot.curves[0], c.first, inner[0], "first end");
    EXPECT_EQ(plot.curves[1].pen, plot::pens::thin_section);
    expect_segment(plot.curves[1], inner[0], inner[1], "thin run");
    EXPECT_EQ(plot.curves[2].pen, plot::pens::section);
    expect_segment(plot.curves[2], inner[1], c.second, "second end");
    EXPECT_EQ(plot::pen_style(plot::pens::thin_section).layer, plot::pen_style(plot::pens::section).layer);
    EXPECT_LT(plot::pen_style(plot::pens::thin_section).line_weight, plot::pen_style(plot::pens::section).line_weight);
    // A thick end is shorter than the chain's first dash, so it prints solid.
    EXPECT_LT(5.0, plot::pen_style(plot::pens::section).dashes.at(0));
  }
  // A line shorter than two thick ends is thick all along, its halves meeting in the middle.
  SceneView narrow = view_at(0, 0);
  narrow.visible = square(0, 0, 4, 1);
  narrow.section_marks = {SceneSectionMark{"right", 1.0, "", ""}};
  narrow.scale = 2.0;
  SheetPlot plot = blank();
  plot_section_lines(plot, narrow, false);
  ASSERT_EQ(plot.curves.size(), 2u);
  expect_segment(plot.curves[0], {2, -4}, {2, 1});
  expect_segment(plot.curves[1], {2, 1}, {2, 6});
}

TEST(SheetPlotting, TextsClearOneAnotherWhereTheyCanMove) {
  // Text boxes: a quarter of the height below the baseline, four fifths above, turned squarely.
  const PlotText flat{plot::TextStyle::caption, 0, 10, 20, 1, 0, "AB"};
  const double w = plot::pdf_text_width("AB", 3.0);
  EXPECT_EQ(text_box(flat), (TextBox{10 - w / 2, 20 - 0.75, 10 + w / 2, 20 + 2.4}));
  PlotText upright{plot::TextStyle::caption, 0, 10, 20, 0, 1, "AB", kPi / 2};
  const TextBox turned = text_box(upright);
  EXPECT_NEAR(turned.x0, 10 - (0.8 - 0.36) * 3.0, 1e-9);
  EXPECT_NEAR(turned.y1, 20 + w, 1e-9);
  // A box moves along the way it is given until it clears each box in its way by the gap.
  const std::vector<TextBox> taken{{0, 0, 10, 4}, {0, -6, 10, -2}, {20, 0, 30, 4}};
  EXPECT_EQ(clearing_shift({12, 0, 15, 3}, {0, -1}, taken), 0.0);
  EXPECT_NEAR(clearing_shift({5, 1, 8, 3}, {0, -1}, taken), 3 + 6 + kTextGap, 1e-6);
  EXPECT_NEAR(clearing_shift({5, 1, 8, 3}, {1, 0}, taken), 10 + kTextGap - 5, 1e-6);
  EXPECT_EQ(clearing_shift({5, 1, 8, 3}, {0, 0}, taken), 0.0);

  // A section to the right of a short, wide view: the caption stands under the cutting line's
  // lower end and its letter, so neither moves and the line runs whole.
  SheetScene scene;
  scene.width = 297;
  scene.height = 210;
  scene.standard = "asme";
  SceneView front = view_at(100, 100);
  front.caption = "View1 \u2014 Front 1:1";
  front.visible = square(0, 0, 120, 20);
  front.section_marks = {SceneSectionMark{"right", 55.0, "left", "View3"}};
  scene.views = {front};
  const auto no_two_meet = [](const SheetPlot& plot) {
    for (std::size_t i = 0; i < plot.texts.size(); ++i) {
      for (std::size_t j = i + 1; j < plot.texts.size(); ++j) {
        EXPECT_FALSE(text_box(plot.texts[i]).meets(text_box(plot.texts[j]), kTextGap - 1e-6))
            << plot.texts[i].text << " meets " << plot.texts[j].text;
      }
    }
  };
  const SheetPlot plot = plot_sheet(scene);
  ASSERT_EQ(plot.texts.size(), 3u);  // two labels, the caption
  no_two_meet(plot);
  const PlotText& caption = plot.texts[2];
  const double letter = plot::text_height(plot::TextStyle::annotation);
  EXPECT_NEAR(caption.y, 100 - 4 - letter / 2 - 6, 1e-9) << "6 mm under the lower letter's middle less half its height";
  EXPECT_NEAR(plot.texts[0].y, 96, 1e-9);
  EXPECT_NEAR(plot.texts[1].y, 124, 1e-9);
  const std::vector<PlotCurve> section = with_pen(plot, plot::pens::section);
  ASSERT_EQ(section.size(), 7u);
  expect_segment(section[0], {155, 96}, {155, 124}, "whole");

  // A detail's letter and an auxiliary view's letter under a note the user put there move out a
  // little on their own ways; the note stays. One the note covers further than a letter may move
  // stays beside its circle.
  SceneView marked = view_at(100, 100);
  marked.visible = square(0, 0, 20, 20);
  marked.detail_circles = {SceneDetailCircle{10, 3, 2, "D"}};
  marked.auxiliary_arrows = {SceneAuxiliaryArrow{0, -1, "E"}};
  const double off = 2 * std::sqrt(0.5) + 2.5;
  marked.annotations = {SceneAnnotation{"note", "SEE", 12, 4.5, {}, false},
                        SceneAnnotation{"note", "HERE", 8, -4 - 5 - 2.5 - 1, {}, false}};
  scene.views = {marked};
  const SheetPlot lettered = plot_sheet(scene);
  ASSERT_EQ(lettered.texts.size(), 4u);
  no_two_meet(lettered);
  EXPECT_EQ(lettered.texts[0].text, "D");
  EXPECT_GT(lettered.texts[0].x, 110 + off);
  EXPECT_LT(lettered.texts[0].x, 110 + off + kLetterReach);
  EXPECT_NEAR(lettered.texts[0].x - 110, lettered.texts[0].y - 103, 1e-9);  // on the diagonal
  EXPECT_EQ(lettered.texts[1].text, "E");
  EXPECT_EQ(lettered.texts[1].x, 110);
  EXPECT_LT(lettered.texts[1].y, 100 - 4 - 5 - 2.5);
  EXPECT_GT(lettered.texts[1].y, 100 - 4 - 5 - 2.5 - kLetterReach);
  // The arrow's tail reaches to its letter.
  const std::vector<PlotCurve> tails = with_pen(lettered, plot::pens::section);
  ASSERT_EQ(tails.size(), 3u);
  EXPECT_NEAR(tails[0].curve.start.y, lettered.texts[1].y + 2.5, 1e-9);
  EXPECT_NEAR(tails[0].curve.end.y, 100 - 4, 1e-9);
  EXPECT_EQ(lettered.texts[2].y, 104.5);
  marked.annotations = {SceneAnnotation{"note", "SEE THE NOTE UNDER THE TITLE", 10 + off - 2, 3 + off, {}, false},
                        SceneAnnotation{"note", "AND THE ONE ABOVE IT", 10 + off - 2, 3 + off + 4, {}, false}};
  scene.views = {marked};
  const SheetPlot covered = plot_sheet(scene);
  EXPECT_EQ(covered.texts[0].text, "D");
  EXPECT_NEAR(covered.texts[0].x, 110 + off, 1e-9) << "beside its circle";

  // A parts list the user put under a view: the caption drops a little, not past the list, and
  // never into its grid: it stays where it always stood, and the list stays where it was put.
  SceneView plain = view_at(100, 100);
  plain.caption = "View1 \u2014 Front 1:1";
  plain.visible = square(0, 0, 120, 20);
  scene.views = {plain};
  SceneTable list;
  list.x = 140;
  list.y = 88;
  list.grows_up = false;
  list.columns = {SceneTableColumn{"name", "PART", 40}};
  list.rows = {SceneTableRow{{"Plate"}, 0}};
  scene.tables = {list};
  const SheetPlot listed = plot_sheet(scene);
  ASSERT_EQ(listed.texts.size(), 3u);
  EXPECT_EQ(listed.texts[0].text, plain.caption);
  EXPECT_EQ(listed.texts[0].y, 94.0);
  EXPECT_EQ(listed.texts[1].y, 88 + 0.35 * 8);
  // Another view's word just in its way, it drops under it.
  scene.tables.clear();
  SceneView other = view_at(0, 0);
  other.annotations = {SceneAnnotation{"note", "X", 160, 96.7, {}, false}};
  scene.views = {plain, other};
  const SheetPlot dropped = plot_sheet(scene);
  ASSERT_EQ(dropped.texts.size(), 2u);
  no_two_meet(dropped);
  EXPECT_EQ(dropped.texts[0].text, plain.caption);
  EXPECT_LT(dropped.texts[0].y, 94.0);
  EXPECT_GT(dropped.texts[0].y, 94.0 - kCaptionDrop - 1e-9);

  // Where clearing would carry a caption off the sheet (below a title block on its lower edge), it
  // stays where it always stood.
  plain.y = 48;
  scene.views = {plain};
  scene.tables.clear();
  scene.title_blocks = {SceneTitleBlock{}};
  const SheetPlot edge = plot_sheet(scene);
  ASSERT_FALSE(edge.texts.empty());
  EXPECT_EQ(edge.texts[0].text, plain.caption);
  EXPECT_EQ(edge.texts[0].y, 48 - 6.0);
}

TEST(SheetPlotting, BreakLinesZigZagInTheMiddleWhicheverWayTheirEndsCome) {
  SceneView view = view_at(0, 0);
  view.break_lines = {SceneBreakLine{false, 50, 0, 20}, SceneBreakLine{false, 50, 20, 0},
                      SceneBreakLine{true, 5, 0, 10}, SceneBreakLine{false, kNaN, 0, 1}};
  SheetPlot plot = blank();
  plot_break_lines(plot, view);
  ASSERT_EQ(plot.curves.size(), 15u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(plot.curves[i].curve.start, plot.curves[i + 5].curve.start);
    EXPECT_EQ(plot.curves[i].curve.end, plot.curves[i + 5].curve.end);
  }
  expect_segment(plot.curves[0], {50, -2}, {50, 8.5});
  expect_segment(plot.curves[2], {51.5, 9.25}, {48.5, 10.75});
  expect_segment(plot.curves[10], {-2, 5}, {3.5, 5});
}

TEST(SheetPlotting, CaptionsSitSixMillimetresBelowWhatTheViewShows) {
  SceneView empty = view_at(40, 30);
  empty.caption = "View1 \u2014 Front 1:1";
  SheetPlot plot = blank();
  plot_view_caption(plot, empty);
  ASSERT_EQ(plot.texts.size(), 1u);
  EXPECT_EQ(plot.texts[0], (PlotText{plot::TextStyle::caption, 0, 40, 24, 1, 0, "View1 \u2014 Front 1:1"}));

  SceneView view = view_at(100, 100, 0.5);
  view.caption = "c";
  view.visible = square(0, 0, 40, 20);
  view.hidden = {line_geometry({0, -100}, {0, -90})};  // not shown, so not counted
  view.annotations = {SceneAnnotation{"note", "n", 100, -10, {}, false}};
  SheetPlot below = blank();
  plot_view_caption(below, view);
  // Centred under the picture, which the note to its right does not pull aside; under the
  // note's letters, not only its baseline.
  EXPECT_NEAR(below.texts[0].x, 110, 1e-9);
  EXPECT_NEAR(below.texts[0].y, 100 - 5 - 0.25 * 3.2 - 6, 1e-9);
  // A two-line note whose leader lands on the picture keeps the caption under its second line,
  // however far below the picture it stands.
  view.annotations = {SceneAnnotation{"note", "n\nm", 10, -200, {{10, 10}}, false}};
  SheetPlot far = blank();
  plot_view_caption(far, view);
  EXPECT_NEAR(far.texts[0].y, 100 - 100 - 1.4 * 3.2 - 0.25 * 3.2 - 6, 1e-9);
  view.caption.clear();
  SheetPlot none = blank();
  plot_view_caption(none, view);
  EXPECT_TRUE(none.texts.empty());
}

SceneDimension dimension(std::string kind, Vec2 at, std::vector<Vec2> points, std::optional<double> value) {
  SceneDimension d;
  d.kind = std::move(kind);
  d.x = at.x;
  d.y = at.y;
  d.points = std::move(points);
  d.value = value;
  return d;
}

TEST(SheetPlotting, DimensionsDrawExtensionLinesArrowsAndACentredLabel) {
  SceneView view = view_at(100, 50);
  view.dimensions = {dimension("horizontal", {15, 20}, {{0, 0}, {30, 10}}, 30.0)};
  SheetPlot plot = blank();
  plot_dimensions(plot, view, false);
  ASSERT_EQ(plot.curves.size(), 7u);
  expect_segment(plot.curves[0], {100, 50}, {100, 70});
  expect_segment(plot.curves[1], {130, 60}, {130, 70});
  expect_segment(plot.curves[2], {100, 70}, {130, 70});
  const double back = 2.5 * std::cos(kPi / 12), side = 2.5 * std::sin(kPi / 12);
  expect_segment(plot.curves[3], {130, 70}, {130 - back, 70 - side});
  expect_segment(plot.curves[4], {130, 70}, {130 - back, 70 + side});
  expect_segment(plot.curves[5], {100, 70}, {100 + back, 70 + side});
  for (const PlotCurve& curve : plot.curves) {
    EXPECT_EQ(curve.pen, plot::pens::dimension);
    EXPECT_EQ(curve.highlight, 0);
  }
  ASSERT_EQ(plot.texts.size(), 1u);
  // Its lowest ink keeps 0.4 mm off its own line.
  EXPECT_EQ(plot.texts[0], (PlotText{plot::TextStyle::dimension, 0, 115, 70 + 0.4 + 0.25 * 3.4, 1, 0, "30"}));
  EXPECT_NEAR(text_box(plot.texts[0]).y0, 70.4, 1e-9);
  EXPECT_EQ(plot.counters.dimensions, 1u);

  SceneView short_lines = view_at(0, 0);
  short_lines.dimensions = {dimension("aligned", {2.5, 1}, {{0, 0}, {5, 0}}, 5.0),
                            dimension("aligned", {2.5, 1}, {{0, 0}, {5.01, 0}}, 5.01),
                            dimension("radial", {5, 0}, {{0, 0}, {2.5, 0}}, 2.5),
                            dimension("diameter", {5, 0}, {{0, 0}, {5, 0}}, 5.0),
                            dimension("aligned", {kNaN, 0}, {{0, 0}, {1, 0}}, 1.0)};
  SheetPlot counted = blank();
  plot_dimensions(counted, short_lines, false);
  // 3 lines, 3 lines and 4 strokes, 2 lines, 1 line (the text stands on the rim, so no leader
  // of no length prints a dot there), and nothing without a placement.
  EXPECT_EQ(counted.curves.size(), 13u);
  EXPECT_EQ(counted.texts.size(), 4u);
  EXPECT_EQ(counted.counters.dimensions, 5u);
}

TEST(SheetPlotting, ADanglingDimensionSaysSoInAmber) {
  SceneView view = view_at(0, 0);
  SceneDimension angle = dimension("angular", {10, 10}, {{0, 0}, {20, 0}, {0, 20}}, 90.0);
  angle.dangling = true;
  SceneDimension radius = dimension("radial", {10, 0}, {{0, 0}, {5, 0}}, std::nullopt);
  view.dimensions = {angle, radius};
  SheetPlot plot = blank();
  plot_dimensions(plot, view, false);
  ASSERT_EQ(plot.texts.size(), 2u);
  EXPECT_EQ(plot.texts[0].text, "?\u00b0");
  EXPECT_EQ(plot.texts[0].highlight, 1);
  EXPECT_EQ(plot.texts[1].text, "R?");
  EXPECT_EQ(plot.texts[1].highlight, 1);
  // The radius only: its two lines, the shoulder under its words and one arrowhead.
  EXPECT_EQ(plot.curves.size(), 3u + 2u);
  for (const PlotCurve& curve : plot.curves) EXPECT_EQ(curve.highlight, 0);

  const AngularLayout across = angular_layout(dimension("angular", {1, 1}, {{0, 0}, {20, 0}, {0, 20}}, 90.0));
  ASSERT_TRUE(across.valid);
  EXPECT_NEAR(across.end_angle - across.start_angle, kPi / 2, 1e-12);
  EXPECT_TRUE(across.extensions.empty());
  const AngularLayout opposite = angular_layout(dimension("angular", {0, 5}, {{0, 0}, {2, 0}, {-2, 0}}, 180.0));
  ASSERT_TRUE(opposite.valid);
  EXPECT_NEAR(opposite.start_angle, kPi, 1e-12);  // from the second leg
  EXPECT_NEAR(opposite.end_angle, 2 * kPi, 1e-12);
  EXPECT_EQ(opposite.extensions.size(), 2u);
}

// A chart's tag never stands on the outline of what it names: inside a hole wide enough to hold it
// clear of its rim, else just past the hole's outline and its thread's three quarters, whatever
// other holes stand near, and inside the part's outline round it (a flange round its bore); the
// same hole at half size no longer holds it; and off a callout's leader that comes in along the
// diagonal it would take.
TEST(SheetPlotting, AHoleTagStandsJustOutsideItsHoleAndThread) {
  const auto round = [](Vec2 centre, double radius, double from = 0.0, double to = 2 * kPi) {
    Curve2d c;
    c.kind = to - from < 2 * kPi ? CurveGeometryKind::arc : CurveGeometryKind::circle;
    c.center = centre;
    c.radius = radius;
    c.start_angle = from;
    c.end_angle = to;
    return c;
  };
  for (const auto& [scale, drill, major, inside] : {std::tuple{1.0, 0.8, 1.0, false}, std::tuple{1.0, 10.5, 12.0, true},
                                                    std::tuple{0.5, 10.5, 12.0, false}}) {
    SceneView view = view_at(100, 100, scale);
    // Holes of the same kind on a 36 by 34 grid round the one tagged, each with its thread.
    for (const double x : {-36.0, 0.0, 36.0}) {
      for (const double y : {-34.0, 0.0, 34.0}) {
        view.visible.push_back(round({x, y}, drill));
        view.threads.push_back({round({x, y}, major, kPi / 2, 2 * kPi), false, false, false});
      }
    }
    view.visible.push_back(round({0, 0}, 4 * major + 20));
    view.tags = {SceneTag{"A1", 0, 0}};
    for (const bool leader : {false, true}) {
      SheetPlot plot = blank();
      plot_view_edges(plot, view);
      const double rim = scale * drill;
      if (leader) plot.curves.push_back(plot::plot_line(plot::pens::leader, {100 + 40, 100 + 40}, {100 + rim * 0.7, 100 + rim * 0.7}, 0));
      plot_tags_and_origins(plot, view);
      ASSERT_EQ(plot.texts.size(), 1u);
      const TextBox box = text_box(plot.texts[0]);
      const double nearest_x = std::max({box.x0 - 100, 0.0, 100 - box.x1}), nearest_y = std::max({box.y0 - 100, 0.0, 100 - box.y1});
      const double farthest = std::hypot(std::max(box.x1 - 100, 100 - box.x0), std::max(box.y1 - 100, 100 - box.y0));
      const double off = std::hypot(nearest_x, nearest_y);
      if (inside) {
        EXPECT_LT(farthest, scale * drill) << scale << " " << major;
      } else {
        EXPECT_GT(off, scale * major) << scale << " " << major;
        EXPECT_LT(off, scale * major + 2 * 2.5) << scale << " " << major;
      }
      // Where the box spans the diagonal, that span lies off the leader's run.
      const double from = std::max(box.x0, box.y0) - 100, to = std::min(box.x1, box.y1) - 100;
      if (leader) EXPECT_FALSE(from < to && to > rim * 0.7 && from < 40) << "on the leader";
    }
  }
}

SceneAnnotation note(std::string kind, std::string text, Vec2 at, std::vector<Vec2> points = {}, bool dangling = false) {
  return SceneAnnotation{std::move(kind), std::move(text), at.x, at.y, std::move(points), dangling};
}

TEST(SheetPlotting, AnnotationsDrawTheirSymbolsLeadersAndWords) {
  SceneView view = view_at(0, 0);
  view.annotations = {note("balloon", "", {0, 0}, {{10, 0}})};
  SheetPlot balloon = blank();
  plot_annotations(balloon, view, false);
  ASSERT_EQ(balloon.curves.size(), 2u);
  EXPECT_EQ(balloon.curves[0].curve.kind, CurveGeometryKind::circle);
  EXPECT_EQ(balloon.curves[0].curve.radius, 3.2);
  EXPECT_EQ(balloon.curves[0].highlight, 1);
  expect_segment(balloon.curves[1], {3.2, 0}, {10, 0});
  EXPECT_EQ(balloon.curves[1].highlight, 0);
  EXPECT_EQ(balloon.texts[0], (PlotText{plot::TextStyle::annotation, 1, 0, 0, 1, 1, "?"}));

  view.annotations = {note("note", "", {0, 0}, {{1, 0}, {0, 10}}),
                      note("callout", "M6", {0, 0}, {{20, 0}, {0, -5}, {kNaN, 0}}),
                      note("centre_mark", "", {5, 5}, {{50, 50}}, true), note("centreline", "", {0, 0}, {{1, 1}, {1, 1}}),
                      note("centreline", "", {0, 0}, {{0, 0}, {10, 0}}), note("bend_callout", "UP 90", {0, 0}),
                      note("note", "lost", {kNaN, 0})};
  SheetPlot notes = blank();
  plot_annotations(notes, view, false);
  EXPECT_EQ(notes.counters.annotations, 7u);
  ASSERT_EQ(notes.texts.size(), 3u);
  EXPECT_EQ(notes.texts[0].text, "(no words)");
  EXPECT_EQ(notes.texts[1].text, "M6");
  EXPECT_EQ(notes.texts[2].text, "UP 90") << "a bend callout with no fold to point at still prints";
  ASSERT_EQ(notes.curves.size(), 7u);
  expect_segment(notes.curves[0], {0, 3}, {0, 10}, "a note leader to its far point only");
  expect_segment(notes.curves[1], {0, -3}, {0, -5}, "a callout leader to its nearest point only");
  EXPECT_EQ(notes.curves[2].curve.start, (Vec2{0, -5})) << "its arrowhead on the point";
  expect_segment(notes.curves[4], {2.8, 5}, {7.2, 5}, "a dangling centre mark at its anchor");
  EXPECT_EQ(notes.curves[4].highlight, 1);
  expect_segment(notes.curves[6], {-3, 0}, {13, 0}, "a centreline overshooting by 3 mm");
  EXPECT_EQ(notes.curves[6].highlight, 0);

  // A callout's leader ends on the circle drawn round its point, its arrowhead touching it and
  // pointing at the centre; a bend callout's on the middle of its fold line.
  SceneAnnotation bore = note("callout", "D40", {0, 0}, {{20, 0}});
  bore.rims = {5};
  view.annotations = {bore, note("bend_callout", "UP 90\u00b0 R1", {0, 0}, {{0, 12}})};
  SheetPlot arrows = blank();
  plot_annotations(arrows, view, false);
  ASSERT_EQ(arrows.curves.size(), 6u);
  for (const auto& [first, tip, way] : {std::tuple{0u, Vec2{15, 0}, Vec2{1, 0}}, std::tuple{3u, Vec2{0, 12}, Vec2{0, 1}}}) {
    SCOPED_TRACE(first);
    EXPECT_EQ(arrows.curves[first].curve.end, tip);
    for (const std::size_t barb : {first + 1, first + 2}) {
      const PlotCurve& c = arrows.curves[barb];
      EXPECT_EQ(c.curve.start, tip);
      const Vec2 back{c.curve.end.x - tip.x, c.curve.end.y - tip.y};
      EXPECT_NEAR(std::hypot(back.x, back.y), 2.0, 1e-12);
      EXPECT_NEAR((back.x * way.x + back.y * way.y) / 2.0, -std::cos(kPi / 6), 1e-12) << "it points along the leader";
    }
  }

  // A point right of the words is reached from their right end, never back under them.
  view.annotations = {note("note", "DEBURR", {0, 0}, {{40, 0}}), note("callout", "M6", {50, 0}, {{20, 0}})};
  SheetPlot ends = blank();
  plot_annotations(ends, view, false);
  const double deburr = plot::pdf_text_width("DEBURR", plot::text_height(plot::TextStyle::annotation));
  ASSERT_EQ(ends.curves.size(), 4u);
  expect_segment(ends.curves[0], {deburr + 3, 0}, {40, 0}, "from the end of the words");
  expect_segment(ends.curves[1], {47, 0}, {20, 0}, "a point to the left: from where the words begin");
}

TEST(SheetPlotting, IsoAndAsmeDifferOnlyInFinishBarsWeldLinesAndTheirWords) {
  SceneView view = view_at(0, 0);
  view.annotations = {note("weld", "6", {0, 0}, {{4, -10}}), note("weld", "6", {0, 0}, {{6, -10}})};
  SheetPlot iso = blank(), asme = blank();
  plot_annotations(iso, view, false);
  plot_annotations(asme, view, true);
  ASSERT_EQ(iso.curves.size(), 2u * (1 + 1 + 1 + 2));
  ASSERT_EQ(asme.curves.size(), 2u * (1 + 1 + 2));
  EXPECT_EQ(iso.curves[1].pen, plot::pens::annotation_dashed);
  expect_segment(iso.curves[2], {0, 0}, {4, -10}, "left of the middle: from the anchor");
  expect_segment(iso.curves[7], {10, 0}, {6, -10}, "right of the middle: from the far end");
  EXPECT_NEAR(iso.texts[0].y, 0.8, 1e-12);
  EXPECT_NEAR(asme.texts[0].y, -4.0, 1e-12);
}

TEST(SheetPlotting, TablesAreRuledGridsWithTheirHeadingOnTopOrBelow) {
  SceneTable table;
  table.x = 10;
  table.y = 100;
  table.grows_up = false;
  table.row_height = 0;  // 8 mm rows
  table.columns = {SceneTableColumn{"item", "ITEM", 15}, SceneTableColumn{"name", "NAME", 40}};
  table.rows = {SceneTableRow{{"1", "Frame"}, 0}, SceneTableRow{{"2", "Bolt"}, 2}};
  SheetPlot plot = blank();
  plot_table(plot, table);
  ASSERT_EQ(plot.curves.size(), 4u + 2u + 1u);
  expect_segment(plot.curves[0], {10, 84}, {65, 84});
  expect_segment(plot.curves[1], {65, 84}, {65, 108});
  EXPECT_EQ(plot.curves[4].pen, plot::pens::thick_table);
  expect_segment(plot.curves[4], {10, 100}, {65, 100});
  EXPECT_EQ(plot.curves[5].pen, plot::pens::thin_table);
  expect_segment(plot.curves[5], {10, 92}, {65, 92});
  expect_segment(plot.curves[6], {25, 84}, {25, 108});
  ASSERT_EQ(plot.texts.size(), 6u);
  EXPECT_EQ(plot.texts[0], (PlotText{plot::TextStyle::heading, 0, 11.5, 102.8, 0, 0, "ITEM"}));
  EXPECT_EQ(plot.texts[5], (PlotText{plot::TextStyle::cell, 0, 25 + 1.5 + 6, 84 + 2.8, 0, 0, "Bolt"}));
  EXPECT_EQ(plot.counters.tables, 1u);

  table.grows_up = true;
  table.dangling = true;
  SheetPlot up = blank();
  plot_table(up, table);
  expect_segment(up.curves[0], {10, 100}, {65, 100});
  expect_segment(up.curves[4], {10, 108}, {65, 108});
  EXPECT_NEAR(up.texts[1].y, 108 + 2.8, 1e-12);
  for (const PlotCurve& curve : up.curves) EXPECT_EQ(curve.highlight, 1);

  SceneTitleBlock block;
  block.x = 0;
  block.y = 0;
  block.cells = {SceneTitleCell{"TITLE", "Bracket", 0, 0, 50, 10}, SceneTitleCell{"", "", 50, 0, 50, 10}};
  SheetPlot title = blank();
  plot_title_block(title, block);
  EXPECT_EQ(title.curves.size(), 4u + 8u);
  ASSERT_EQ(title.texts.size(), 3u);
  EXPECT_NEAR(title.texts[0].y, 6.4, 1e-12);
  EXPECT_NEAR(title.texts[1].y, 2.0, 1e-12);
  EXPECT_EQ(title.texts[2].text, "");
  EXPECT_EQ(title.counters.title_blocks, 1u);
}

TEST(SheetPlotting, ACellsWordsWrapWithinItsColumnAndAFixedCellsAreSetSmallOrCut) {
  const auto wide = [](const std::string& words) {
    return plot::pdf_text_width(words, plot::text_height(plot::TextStyle::cell));
  };
  struct Case {
    const char* what;
    std::string words;
    double width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"short words stay on one line", "Bolt M6", 40, {"Bolt M6"}},
      {"long words break at spaces", "Machined flange with a hub", wide("Machined flange") + 0.1,
       {"Machined flange", "with a hub"}},
      {"a word wider than the column breaks between its characters", "ABCDEFGH", wide("ABC") + 0.01, {"ABC", "DEF", "GH"}},
      {"a line feed starts a line", "a\nb c", 40, {"a", "b c"}},
      {"no words, no line", "", 40, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> lines = wrap_words(c.words, c.width, plot::TextStyle::cell);
    EXPECT_EQ(lines, c.lines);
    for (const std::string& line : lines) EXPECT_LE(wide(line), c.width + 1e-9);
  }

  // A row grows by a line's pitch for each line its fullest cell holds past the first.
  SceneTable table;
  table.x = 10;
  table.y = 100;
  table.grows_up = false;
  table.columns = {SceneTableColumn{"item", "ITEM", 15}, SceneTableColumn{"description", "DESCRIPTION", 30}};
  table.rows = {SceneTableRow{{"1", "A long description of the part that runs on"}, 0}, SceneTableRow{{"2", "Pin"}, 0}};
  const TableLayout layout = table_layout(table);
  const std::size_t lines = layout.cells[0][1].size();
  ASSERT_GE(lines, 2u);
  EXPECT_EQ(layout.heights, (std::vector<double>{8, 8 + 3.6 * static_cast<double>(lines - 1), 8}));
  SheetPlot plot = blank();
  plot_table(plot, table);
  const double bottom = 100 + 8 - layout.height();
  expect_segment(plot.curves[0], {10, bottom}, {55, bottom}, "the frame holds every line");
  for (const PlotText& text : plot.texts) {
    const TextBox box = text_box(text);
    EXPECT_GE(box.y0, bottom) << text.text;
    if (text.text == "Pin" || text.text == "2") EXPECT_NEAR(text.y, bottom + 0.35 * 8, 1e-9) << "the last row under the grown one";
    if (text.x > 25) EXPECT_LE(box.x1, 55 - 1.5 + 1e-9) << text.text << " keeps inside its column";
  }

  // A title block's cell cannot grow: its words are set small where that is enough, else cut.
  const double room = 20 - 3;
  EXPECT_EQ(fit_cell_words("A3", room, plot::TextStyle::cell).style, plot::TextStyle::cell);
  const FittedWords smaller = fit_cell_words("FIRST ANGLE", room, plot::TextStyle::cell);
  EXPECT_EQ(smaller.text, "FIRST ANGLE");
  EXPECT_EQ(smaller.style, plot::TextStyle::small_cell);
  EXPECT_FALSE(smaller.cut);
  const FittedWords cut = fit_cell_words("Machined flange with a hub", room, plot::TextStyle::cell);
  EXPECT_TRUE(cut.cut);
  EXPECT_TRUE(cut.text.ends_with("\u2026")) << cut.text;
  EXPECT_LE(wide(cut.text), room + 1e-9);
}

SceneGdt position_frame() {
  SceneGdt frame;
  frame.characteristic = "position";
  frame.tolerance = 0.05;
  frame.diameter = true;
  frame.modifier = "mmc";
  frame.datums = {SceneDatumRef{"A", "none", false}, SceneDatumRef{"B", "mmc", true}};
  frame.x = 10;
  frame.y = 20;
  return frame;
}

TEST(SheetPlotting, ToleranceFramesAreBoxesWithDrawnSymbolsAndCircledModifiers) {
  EXPECT_EQ(gdt_cell_widths(gdt_cells(position_frame())), (std::vector<double>{6.4, 1.984 * 6 + 2, 6.4, 6.4}));
  SceneView view = view_at(0, 0);
  SceneGdt frame = position_frame();
  frame.points = {{50, 23.2}, {kNaN, 0}, {26.552, 0}};
  SceneGdt lost = position_frame();
  lost.x = kNaN;
  view.gdt = {frame, lost};
  SheetPlot plot = blank();
  plot_gdt_symbols(plot, view);
  EXPECT_EQ(plot.counters.gdt, 1u);
  expect_segment(plot.curves[0], {10, 20}, {10 + 33.104, 20}, "the outline");
  // The position sign: a circle and two lines inside the 4.48 mm square.
  EXPECT_EQ(plot.curves[4].curve.kind, CurveGeometryKind::circle);
  EXPECT_NEAR(plot.curves[4].curve.center.x, 10 + 0.96 + 2.24, 1e-12);
  ASSERT_GE(plot.texts.size(), 4u);
  EXPECT_NEAR(plot.texts[0].x, 16.4 + 0.008, 1e-9);
  EXPECT_EQ(plot.texts[0].text, "\u23000.05");
  EXPECT_EQ(plot.texts[1], (PlotText{plot::TextStyle::small, 0, 16.4 + 11.912, 23.2, 1, 1, "M"}));
  EXPECT_EQ(plot.texts[2].highlight, 0);
  EXPECT_EQ(plot.texts[3].text, "B");
  EXPECT_EQ(plot.texts[3].highlight, 1);  // no datum symbol carries B: amber in its own box
  // Leaders: the first from the right edge, the last (under the middle) from the right too.
  const std::size_t n = plot.curves.size();
  expect_segment(plot.curves[n - 6], {43.104, 23.2}, {50, 23.2});
  expect_segment(plot.curves[n - 3], {43.104, 23.2}, {26.552, 0});

  SceneGdt datum;
  datum.kind = "datum";
  datum.label = "A";
  datum.x = 0;
  datum.y = 0;
  datum.points = {{3.2, -10}, {3.2, 0}};
  view.gdt = {datum};
  SheetPlot symbol = blank();
  plot_gdt_symbols(symbol, view);
  ASSERT_EQ(symbol.curves.size(), 4u + 4u);  // the box, then one leader and its triangle
  expect_segment(symbol.curves[4], {3.2, 0}, {3.2, -7.3});
  expect_segment(symbol.curves[5], {4.7, -10}, {1.7, -10});
  ASSERT_EQ(symbol.fills.size(), 1u);  // the triangle is solid too
  EXPECT_EQ(symbol.fills[0].pen, plot::pens::annotation);
  const std::vector<Vec2> corners{{4.7, -10}, {1.7, -10}, {3.2, -7.3}};
  ASSERT_EQ(symbol.fills[0].points.size(), corners.size());
  for (std::size_t i = 0; i < corners.size(); ++i) {
    EXPECT_NEAR(symbol.fills[0].points[i].x, corners[i].x, 1e-9) << i;
    EXPECT_NEAR(symbol.fills[0].points[i].y, corners[i].y, 1e-9) << i;
  }
  EXPECT_EQ(symbol.texts[0].text, "A");

  // Wherever the feature lies, the leader runs from the box's outline to the triangle and never
  // inside the box: the box spans (0, 0) to (6.4, 6.4).
  struct Placed {
    const char* where;
    Vec2 feature;
    Vec2 start;  // where the leader leaves the box
  };
  const Placed placements[] = {
      {"below", {3.2, -10}, {3.2, 0}},
      {"below and to the left", {-20, -10}, {3.2, 0}},
      {"above and to the right, as placed at (-15, -10) from it", {15 + 3.2, 10 + 0.0}, {6.4, 3.2 * 10 / 15}},
      {"straight above", {3.2, 20}, {3.2, 6.4}},
      {"to the left, level with the box", {-20, 3.2}, {0, 3.2 * 3.2 / 23.2}},
  };
  for (const Placed& p : placements) {
    SCOPED_TRACE(p.where);
    datum.points = {p.feature};
    view.gdt = {datum};
    SheetPlot placed = blank();
    plot_gdt_symbols(placed, view);
    ASSERT_EQ(placed.curves.size(), 4u + 4u);
    const PlotCurve& leader = placed.curves[4];
    EXPECT_EQ(leader.pen, plot::pens::leader);
    EXPECT_NEAR(leader.curve.start.x, p.start.x, 1e-9);
    EXPECT_NEAR(leader.curve.start.y, p.start.y, 1e-9);
    // It ends at the triangle's apex, 2.7 short of the feature, on the way from the box's bottom middle.
    const Vec2 from{3.2, 0};
    const double span = std::hypot(p.feature.x - from.x, p.feature.y - from.y);
    EXPECT_NEAR(leader.curve.end.x, p.feature.x - 2.7 * (p.feature.x - from.x) / span, 1e-9);
    EXPECT_NEAR(leader.curve.end.y, p.feature.y - 2.7 * (p.feature.y - from.y) / span, 1e-9);
  }
  // A feature inside the box leaves no leader at all, only the triangle.
  datum.points = {{3.2, 6.0}};
  view.gdt = {datum};
  SheetPlot inside = blank();
  plot_gdt_symbols(inside, view);
  EXPECT_EQ(inside.curves.size(), 4u + 3u);
}

TEST(SheetPlotting, AnUnknownCharacteristicKeepsItsBoxEmpty) {
  EXPECT_TRUE(draw_characteristic("wobble", {0, 0}, 4.48, false).empty());
  const std::vector<PlotCurve> runout = draw_characteristic("total_runout", {0, 0}, 4.48, true);
  ASSERT_EQ(runout.size(), 1u + 3u + 3u);
  for (const PlotCurve& curve : runout) EXPECT_EQ(curve.highlight, 1);
  const std::vector<PlotCurve> profile = draw_characteristic("profile_surface", {0, 0}, 1.0, false);
  ASSERT_EQ(profile.size(), 2u);
  EXPECT_EQ(profile[0].curve.kind, CurveGeometryKind::arc);
  EXPECT_EQ(profile[0].curve.end_angle, kPi);
}

}  // namespace sheet_plotting_test
}  // namespace kelvo::drawing
