// What prints over what, read from the ink as a person reads the print: words that touch, a line
// through a word, a picture on a picture, a word or a line on a table; never two boxes that only
// share blank paper. A child view's marks on its parent are not its own ink past the page. A hole
// chart's tags are the chart's words, so its reply names the marks they land on.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "dimension_fixture.hpp"
#include "drawing/annotations.hpp"
#include "drawing/hole_tables.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing/sheet_ink.hpp"

namespace kelvo::drawing {
namespace {

using Kind = InkOwner::Kind;
using testing::options;

InkWord word(double x, double y, const std::string& text, double angle = 0.0) {
  return InkWord::of(plot::PlotText{plot::TextStyle::annotation, 0, x, y, 0, 0, text, angle});
}

std::vector<Stroke> outline(const PaperBox& b) {
  return {{{b.min_x, b.min_y}, {b.max_x, b.min_y}},
          {{b.max_x, b.min_y}, {b.max_x, b.max_y}},
          {{b.max_x, b.max_y}, {b.min_x, b.max_y}},
          {{b.min_x, b.max_y}, {b.min_x, b.min_y}}};
}

InkItem picture(std::uint64_t view, const PaperBox& frame) {
  InkItem item{{{doc::EntityKind::drawing_view, view}, "View" + std::to_string(view)}, Kind::view};
  item.frame = frame;
  item.edges = outline(frame);
  return item;
}

InkItem table(const PaperBox& frame) {
  InkItem item{{{doc::EntityKind::bom_table, 1}, "parts list"}, Kind::table};
  item.frame = frame;
  item.edges = outline(frame);
  return item;
}

InkItem mark(std::vector<InkWord> words, std::vector<Stroke> strokes = {}) {
  InkItem item{{{doc::EntityKind::annotation, 1}, "note"}, Kind::annotation};
  item.words = std::move(words);
  item.strokes = std::move(strokes);
  return item;
}

// A leader from `from` to `to`, pointing at `at` (where it ends, unless said).
InkItem leader(Vec2 from, Vec2 to, std::optional<Vec2> at = std::nullopt) {
  InkItem item = mark({}, {{from, to}});
  item.lands = {at.value_or(to)};
  return item;
}

InkItem dimension_lines(std::vector<Stroke> strokes) {
  InkItem item{{{doc::EntityKind::dimension, 1}, "dimension"}, Kind::dimension};
  item.strokes = std::move(strokes);
  return item;
}

// A dimension whose lines are `strokes`, measured along the first of them (an arc's pieces, when
// `arc`), and measured from `centre` when it is a radius or a diameter.
InkItem measured(std::vector<Stroke> strokes, bool arc = false, std::optional<Vec2> centre = std::nullopt) {
  InkItem item = dimension_lines(strokes);
  item.measure_lines = arc ? strokes : std::vector<Stroke>{strokes.front()};
  item.along_arc = arc;
  if (centre) item.lands = {*centre};
  return item;
}

// An arc round `centre` from `from` to `to` degrees, in short strokes.
std::vector<Stroke> arc(Vec2 centre, double radius, double from, double to) {
  std::vector<Stroke> strokes;
  constexpr int kPieces = 16;
  const auto at = [&](int i) {
    const double a = (from + (to - from) * i / kPieces) * std::numbers::pi / 180.0;
    return Vec2{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
  };
  for (int i = 0; i < kPieces; ++i) strokes.push_back({at(i), at(i + 1)});
  return strokes;
}

// A view whose part is the box `frame`, its lines the part's.
InkItem part(std::uint64_t view, const PaperBox& frame) {
  InkItem item = picture(view, frame);
  item.outline = item.edges;
  return item;
}

// A section view elsewhere whose cutting line runs down its parent at x 20 from y -5 to 25, an
// arrow at each end.
InkItem cut_across() {
  InkItem item = picture(2, {100, 0, 130, 20});
  item.parent = 0;
  item.strokes = {{{20, -5}, {20, 25}}, {{20, 25}, {26, 25}}, {{26, 25}, {24, 26}}, {{26, 25}, {24, 24}}};
  return item;
}

TEST(SheetInk, WhatPrintsOverWhatIsReadFromTheInk) {
  const InkWord at_ten = word(10, 10, "TEN");
  const double wide = at_ten.box.max_x - at_ten.box.min_x;
  const PaperBox block{0, 0, 40, 20};
  struct Case {
    const char* what;
    InkItem a;
    InkItem b;
    bool meet;
  };
  const Case cases[] = {
      {"two words apart", mark({at_ten}), mark({word(10 + wide + 0.5, 10, "TEN")}), false},
      {"two words over one another", mark({at_ten}), mark({word(10 + wide - 0.5, 10, "TEN")}), true},
      {"a line through a word", mark({at_ten}), mark({}, {{{0, 11}, {50, 11}}}), true},
      {"a line grazing a word's box", mark({at_ten}), mark({}, {{{0, at_ten.box.max_y - 0.02}, {50, at_ten.box.max_y - 0.02}}}),
       false},
      {"a word inside an outline, no line through it", mark({at_ten}), picture(1, block), false},
      {"a word across an outline", mark({word(35, 10, "TEN")}), picture(1, block), true},
      {"two pictures on one another", picture(1, block), picture(2, {30, 10, 70, 30}), true},
      {"two pictures whose frames only touch", picture(1, block), picture(2, {40, 0, 80, 20}), false},
      {"a word on a table", mark({word(5, 5, "TEN")}), table(block), true},
      {"a line into a table", mark({}, {{{-10, 10}, {5, 10}}}), table(block), true},
      {"a line up to a table's edge", mark({}, {{{-10, 10}, {0, 10}}}), table(block), false},
      {"a picture on a table", picture(1, {30, 10, 70, 30}), table(block), true},
      {"a leader past a balloon's box, outside its circle", mark({InkWord::disc({10, 10}, 3)}),
       mark({}, {{{12.5, 13.2}, {20, 20}}}), false},
      {"a leader through a balloon", mark({InkWord::disc({10, 10}, 3)}), mark({}, {{{10, 10}, {20, 20}}}), true},
      {"a line across a turned word's square box but not the word", mark({word(10, 10, "LONG WORD", std::numbers::pi / 4)}),
       mark({}, {{{10.5, 17}, {11.5, 17}}}), false},
      // A reader follows a leader: crossing another leader or a dimension's line, it can be
      // followed to the wrong place.
      {"two leaders across one another", leader({0, 0}, {20, 20}), leader({0, 20}, {20, 0}), true},
      {"two leaders meeting end to end", leader({0, 0}, {20, 20}), leader({20, 20}, {40, 0}), false},
      {"two leaders across one another to one hole's rim", leader({0, 0}, {20, 20}, Vec2{22, 20}),
       leader({0, 22}, {21, 18}, Vec2{22, 20}), false},
      {"a leader across a dimension line", leader({0, 0}, {20, 20}), dimension_lines({{{0, 10}, {30, 10}}}), true},
      // Dimensions stacked on one feature share an extension line, or end on one.
      {"two dimensions sharing an extension line's run", dimension_lines({{{0, 0}, {0, 20}}}),
       dimension_lines({{{0, 5}, {0, 25}}}), false},
      {"a dimension line ending on another's extension line", dimension_lines({{{0, 0}, {0, 20}}}),
       dimension_lines({{{0, 10}, {30, 10}}}), false},
      {"an extension line across another dimension's line", dimension_lines({{{0, 0}, {0, 20}}}),
       measured({{{-5, 10}, {5, 10}}}), true},
      {"two extension lines across one another, marking a rounded corner", dimension_lines({{{0, 5}, {0, -12}}}),
       dimension_lines({{{5, 0}, {-12, 0}}}), false},
      {"two diameters across one another at the centre they share",
       measured({{{-10, 0}, {10, 0}}}, false, Vec2{0, 0}), measured({{{0, -10}, {0, 10}}}, false, Vec2{0, 0}), false},
      // A child view's marks on its parent are lines a reader follows too.
      {"a leader across a cutting line", leader({0, 10}, {40, 12}), cut_across(), true},
      {"a leader across a cutting line's arrow", leader({25, 35}, {25, 20}), cut_across(), true},
      {"a leader short of a cutting line", leader({0, 10}, {15, 12}), cut_across(), false},
      {"a dimension's extension line across a cutting line", dimension_lines({{{10, 22}, {30, 22}}}), cut_across(), true},
      // What a dimension measures along reads as the part's own line laid on one, or an arc across one.
      {"an angle's arc across the part's outline", measured(arc({40, 20}, 25, 180, 270), true), part(1, block),
       true},
      {"an angle's arc inside the part's corner", measured(arc({40, 20}, 8, 180, 270), true), part(1, block), false},
      {"an angle's arc outside the part", measured(arc({40, 20}, 8, 0, 90), true), part(1, block), false},
      {"a diameter's line along the part's outline", measured({{{40, 2}, {40, 18}}}, false, Vec2{40, 10}),
       part(1, block), true},
      {"a dimension line a gap off the part's outline", measured({{{0, 30}, {40, 30}}}), part(1, block), false},
      {"a dimension line across the part", measured({{{20, -5}, {20, 25}}}), part(1, block), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(inks_meet(c.a, c.b), c.meet);
    EXPECT_EQ(inks_meet(c.b, c.a), c.meet);
  }
}

TEST(SheetInk, AChildViewPastThePageIsItsPictureNotItsMarksOnItsParent) {
  // A section whose cutting line and letters on its parent reach past the page's left edge.
  InkItem section = picture(2, {50, 50, 80, 70});
  section.strokes = {{{-5, 10}, {30, 10}}};
  section.on_parent = {word(-8, 10, "A").box};
  section.parent_words = {word(-8, 10, "A")};
  InkItem leader = mark({word(20, 20, "NOTE")}, {{{20, 20}, {-3, 25}}});
  const std::vector<InkItem> items{section, leader};
  const SheetFindings found = sheet_findings(items, 297, 210);
  ASSERT_EQ(found.off_sheet.size(), 1u);
  EXPECT_EQ(found.off_sheet.front().item.id(), "nt:1");
  EXPECT_NEAR(found.off_sheet.front().past.left, 3, 1e-9);
}

class ChartTags : public testing::DimensionDrawing {
protected:
  void SetUp() override {
    DimensionDrawing::SetUp();
    add_body(testing::dimension_block(true));
    place(doc::ViewDirection::top);  // vw:1 at (100, 100): the 10 mm hole's centre at (150, 125)
  }
};

TEST_F(ChartTags, AHoleChartsReplyNamesTheMarksItsTagsLandOn) {
  // A note someone wrote on another view, far off it, up and to the right of the hole, where the
  // chart's tag goes: a tag keeps off what its own view and the views before it print, and the
  // reply names what it cannot know of.
  ASSERT_NE(doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::front,
                                                            300, 100},
                            options()),
            nullptr);
  AnnotationFields note;
  note.text = "DEBURR";
  note.x = 52.0 - 200.0;
  note.y = 27.5;
  ASSERT_FALSE(add_annotation(document, {doc::ViewNumber{2}, note}, options(), {}, {}).refusal);
  const auto chart = insert_hole_table(document, {.view = doc::ViewNumber{1}, .origin = corner({0, 0, 20})}, options());
  ASSERT_FALSE(chart.refusal) << chart.refusal->message.id;
  ASSERT_EQ(chart.result.overlaps.size(), 1u);
  EXPECT_EQ(chart.result.overlaps.front(), (SheetItem{{doc::EntityKind::annotation, 1}, "note"}));
}

}  // namespace
}  // namespace kelvo::drawing
