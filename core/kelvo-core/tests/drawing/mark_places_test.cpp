// Marks put on a view without a place, in process, on a real 100 x 50 x 20 block seen from the
// front at 1:1: dimensions stand the first line's distance off the picture on the side nearer
// what they measure and stack outward, notes, frames and datums stand outside the picture at the
// end of their leaders, balloons at their standoff where it is clear and elsewhere where it is not,
// and the drafted sheet then holds no two items over one another and none past the page. A
// dimension whose lines would cross notes' leaders on one side stands on the other. With no room
// left a mark takes the first of the places that print over least and says what it covers, and
// what its view's caption, pushed down, lands on, as does a balloon at the standoff sent; a child
// view's letters on its parent stand there by design. Sixteen rings ballooned together each find
// room clear of the rings and of one another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dimension_fixture.hpp"
#include "document/component_steps.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/annotations.hpp"
#include "drawing/dimension_edits.hpp"
#include "drawing/gdt_edits.hpp"
#include "drawing/mark_places.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing/view_edits.hpp"
#include "drawing/view_settings.hpp"
#include "kernel/primitives.hpp"

namespace kelvo::drawing {
namespace {

using testing::options;
using K = doc::DimensionKind;

class MarkPlaces : public testing::DimensionDrawing {
protected:
  void SetUp() override {
    DimensionDrawing::SetUp();
    add_body(testing::dimension_block(false));
    place();  // vw:1, front, at (100, 100): the picture spans x 100..200, y 100..120
  }

  Placed<doc::DimensionNumber> dimension(K kind, std::vector<std::string> entities) {
    DimensionFields fields;
    fields.kind = kind;
    fields.entities = std::move(entities);
    const auto answer = add_dimension(document, {doc::ViewNumber{1}, fields}, options(), {});
    EXPECT_FALSE(answer.refusal) << answer.refusal->message.id;
    return answer.result;
  }
  Vec2 at(const doc::DrawingDimension& stored) const { return {stored.x, stored.y}; }

  SheetFindings findings() { return sheet_draft_findings(document, *doc::find_sheet(document, "sh:1"), {}); }
};

TEST_F(MarkPlaces, EachMarkReadsBesideWhatItPointsAtClearOfEveryOther) {
  const std::string low_left = corner({0, 0, 0}), low_right = corner({100, 0, 0});
  const std::string high_left = corner({0, 0, 20}), high_right = corner({100, 0, 20});
  // The lower edge, under the picture, then a second line 7 further out; the left edge to its left.
  struct Row {
    const char* what;
    K kind;
    std::vector<std::string> entities;
    Vec2 at;
  };
  const Row rows[] = {
      {"the lower edge, below it", K::horizontal, {low_left, low_right}, {50, -10}},
      {"the same length again, one line further out", K::aligned, {low_left, low_right}, {50, -17}},
      {"the left edge, left of it", K::vertical, {low_left, high_left}, {-10, 10}},
      {"the upper edge, above it", K::horizontal, {high_left, high_right}, {50, 30}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Placed<doc::DimensionNumber> placed = dimension(row.kind, row.entities);
    const doc::DrawingDimension& stored = *document.drawings().locate<doc::DrawingDimension>(placed.record.value).item;
    EXPECT_NEAR(at(stored).x, row.at.x, 1e-9);
    EXPECT_NEAR(at(stored).y, row.at.y, 1e-9);
    EXPECT_TRUE(placed.overlaps.empty());
    EXPECT_TRUE(placed.off_sheet.empty());
  }

  // A note and a frame at the ends of leaders, a datum on the lowest left corner: each outside the
  // picture, and nothing on the sheet prints over anything else.
  AnnotationFields note{.text = "BREAK SHARP EDGES", .entities = std::vector<std::string>{high_right}};
  const auto noted = add_annotation(document, {doc::ViewNumber{1}, note}, options(), {}, {});
  ASSERT_FALSE(noted.refusal);
  GdtFields datum;
  datum.kind = doc::GdtKind::datum;
  datum.label = "A";
  datum.entities = std::vector<std::string>{low_left};
  ASSERT_FALSE(add_gdt(document, {doc::ViewNumber{1}, datum}, options()).refusal);
  GdtFields frame;
  frame.characteristic = doc::GdtCharacteristic::parallelism;
  frame.tolerance = 0.05;
  frame.datums = std::vector<DatumSent>{{"A", std::nullopt}};
  frame.entities = std::vector<std::string>{high_right};
  ASSERT_FALSE(add_gdt(document, {doc::ViewNumber{1}, frame}, options()).refusal);
  const doc::View& front = view(1);
  for (const Vec2 p : {Vec2{front.annotations[0].x, front.annotations[0].y}, Vec2{front.gdt[0].x, front.gdt[0].y},
                       Vec2{front.gdt[1].x, front.gdt[1].y}}) {
    EXPECT_FALSE(p.x > 0 && p.x < 100 && p.y > 0 && p.y < 20) << p.x << ", " << p.y << " is on the picture";
  }
  const SheetFindings found = findings();
  EXPECT_TRUE(found.overlaps.empty()) << found.overlaps.front()[0].id() << " over " << found.overlaps.front()[1].id();
  EXPECT_TRUE(found.off_sheet.empty());

  // A sent coordinate stays: only the other is sought.
  DimensionFields fields;
  fields.kind = K::vertical;
  fields.entities = std::vector<std::string>{low_right, high_right};
  fields.y = 4.0;
  const auto kept = add_dimension(document, {doc::ViewNumber{1}, fields}, options(), {});
  ASSERT_FALSE(kept.refusal);
  const doc::DrawingDimension& sent = *document.drawings().locate<doc::DrawingDimension>(kept.result.record.value).item;
  EXPECT_EQ(sent.y, 4.0);
  // Right of the picture, where the edge it measures stands, it would cross the frame's leader
  // running in to its corner: it stands on the other side, crossing nothing.
  EXPECT_LT(sent.x, 0.0);
  EXPECT_TRUE(kept.result.overlaps.empty()) << kept.result.overlaps.front().id();
  DimensionFields right = fields;
  right.x = 110.0;
  const auto there = add_dimension(document, {doc::ViewNumber{1}, right}, options(), {});
  ASSERT_FALSE(there.refusal);
  EXPECT_EQ(there.result.overlaps, (std::vector<SheetItem>{{SheetRecord::of(doc::GdtNumber{2}), "frame"}}));
}

TEST_F(MarkPlaces, NotesLeaveTheLanesNearestTheViewToItsDimensions) {
  // A 10 mm cube against the block's right end: two of its corners stand on the picture's right
  // edge. Notes pointing at them, placed first, keep their words out of the band beside the picture
  // where its first two dimension lines go.
  kernel::KernelError error;
  add_body(kernel::make_box({90, -10, 5}, 10, 10, 10, error));
  for (const double z : {5.0, 15.0}) {
    AnnotationFields note{.text = "SEE NOTE", .entities = std::vector<std::string>{corner({100, -10, z}, "bd:2")}};
    ASSERT_FALSE(add_annotation(document, {doc::ViewNumber{1}, note}, options(), {}, {}).refusal);
  }
  const doc::View& front = view(1);
  for (const doc::Annotation& note : front.annotations) {
    EXPECT_FALSE(note.x > 100 && note.x < 121 && note.y > 0 && note.y < 20) << note.x << ", " << note.y << " is in the lanes";
  }
  // The notes' leaders leave the edge through every line that side could take: the height of that
  // edge stands on the free side instead, its extension lines across the picture, crossing neither.
  const Placed<doc::DimensionNumber> placed = dimension(K::vertical, {corner({100, 0, 0}), corner({100, 0, 20})});
  const doc::DrawingDimension& beside = *document.drawings().locate<doc::DrawingDimension>(placed.record.value).item;
  EXPECT_NEAR(beside.x, -10, 1e-9);
  EXPECT_TRUE(placed.overlaps.empty()) << placed.overlaps.front().id();
  EXPECT_TRUE(findings().overlaps.empty());
}

TEST_F(MarkPlaces, WithNoRoomLeftAMarkTakesTheFirstPlaceOnThePageAndSaysWhatItCovers) {
  // The page's edge close under the block, and a second view close over it, so that a line above
  // could only stand past that view, its extension lines crossing it.
  ASSERT_TRUE(doc::set_view(document, doc::ViewNumber{1}, {.y = 6.0}, options()));
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::front, 100, 38},
                  options());
  const Placed<doc::DimensionNumber> placed = dimension(K::horizontal, {corner({0, 0, 0}), corner({100, 0, 0})});
  const doc::DrawingDimension& stored = *document.drawings().locate<doc::DrawingDimension>(placed.record.value).item;
  // Below the block, its first place, it would print past the page's edge; above it, on the page,
  // it stands over the second view and says so.
  EXPECT_EQ(stored.y, 30.0) << "the first place on the page";
  EXPECT_TRUE(placed.off_sheet.empty());
  ASSERT_FALSE(placed.overlaps.empty());
  EXPECT_EQ(placed.overlaps.front().id(), "vw:2");
}

TEST_F(MarkPlaces, AMarkThatPushesItsViewsCaptionOntoAnotherItemSaysItMovedTheViewAndWhatItLandsOn) {
  // A second view close over the block and a third under its caption: a line above stands over the
  // second, and one below pushes the caption down onto the third.
  for (const double y : {132.0, 64.0}) {
    doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::front, 100, y},
                    options());
  }
  const Placed<doc::DimensionNumber> placed = dimension(K::horizontal, {corner({0, 0, 0}), corner({100, 0, 0})});
  const doc::DrawingDimension& stored = *document.drawings().locate<doc::DrawingDimension>(placed.record.value).item;
  EXPECT_EQ(stored.y, -10.0) << "the first place, below";
  // The line itself stands clear; the caption it pushed lands on the third view.
  const auto ids = [](const std::vector<SheetItem>& items) {
    std::vector<std::string> named;
    for (const SheetItem& item : items) named.push_back(item.id());
    return named;
  };
  EXPECT_EQ(ids(placed.moved), std::vector<std::string>{"vw:1"});
  EXPECT_EQ(ids(placed.overlaps), std::vector<std::string>{"vw:3"});
  EXPECT_TRUE(placed.off_sheet.empty());
}

TEST_F(MarkPlaces, BalloonsLeftWithoutAStandoffStandClearOfOneAnotherAndWithOneSayWhatTheyCover) {
  // Two posts taller than the block, 3 mm apart: balloons at their standoffs would print over one
  // another. Each body is a placement of a part of its own.
  for (const double x : {100.0, 103.0}) {
    kernel::KernelError error;
    add_body(kernel::make_box({x, 0, 0}, 10, 10, 25, error));
  }
  for (std::uint64_t body = 1; body <= 3; ++body) {
    doc::ComponentDraft draft;
    draft.bodies = {body};
    doc::create_component(document, std::move(draft));
  }
  const doc::Document before = document;
  const auto made = add_balloons(document, {doc::ViewNumber{1}, std::nullopt}, options(), {});
  ASSERT_FALSE(made.refusal);
  ASSERT_EQ(made.result.balloons.size(), 3u);
  for (const Placed<doc::AnnotationNumber>& balloon : made.result.balloons) {
    EXPECT_TRUE(balloon.overlaps.empty()) << doc::id_text(balloon.record) << " over " << balloon.overlaps.front().id();
    EXPECT_TRUE(balloon.off_sheet.empty());
  }
  const doc::Annotation& block = view(1).annotations[0];
  EXPECT_EQ(Vec2(block.x, block.y), (Vec2{110, 30})) << "10 up and to the right of the block's corner, clear there";
  EXPECT_TRUE(findings().overlaps.empty());

  // Sent, the standoff is where each stands, and the two that meet each name the other.
  document = before;
  const auto sent = add_balloons(document, {doc::ViewNumber{1}, 10.0}, options(), {});
  ASSERT_FALSE(sent.refusal);
  ASSERT_EQ(sent.result.balloons.size(), 3u);
  const doc::View& front = view(1);
  EXPECT_EQ(Vec2(front.annotations[1].x, front.annotations[1].y), (Vec2{120, 35}));
  EXPECT_EQ(Vec2(front.annotations[2].x, front.annotations[2].y), (Vec2{123, 35}));
  EXPECT_TRUE(sent.result.balloons[0].overlaps.empty());
  for (const auto& [mine, theirs] : {std::pair{1, 2}, std::pair{2, 1}}) {
    const std::vector<SheetItem>& covered = sent.result.balloons[mine].overlaps;
    ASSERT_EQ(covered.size(), 1u);
    EXPECT_EQ(covered.front(), (SheetItem{SheetRecord::of(sent.result.balloons[theirs].record), "balloon"}));
  }
}

TEST_F(MarkPlaces, SixteenRingsBalloonedByDefaultCrossNothingTheirRepliesDoNotName) {
  // Rings four by four, 15 mm apart and seen from above at 2:1 on a sheet with its title block and
  // parts list: at its standoff a ring's balloon lands on the next ring's lines, so each looks
  // further, weighed with the ones before it.
  document = doc::Document{"Part", "mm"};
  doc::add_drawing(document, "", doc::DraftingStandard::iso, doc::ProjectionAngle::first, options());
  doc::add_sheet(document, doc::DrawingNumber{1}, {"", 420, 297, 2}, options());
  for (int i = 0; i < 16; ++i) {
    kernel::KernelError error;
    add_body(kernel::make_torus({15.0 * (i % 4), 15.0 * (i / 4), 8.0 + 3 * (i % 5)}, 6, 2, error));
    doc::ComponentDraft draft;
    draft.bodies = {static_cast<std::uint64_t>(i + 1)};
    doc::create_component(document, std::move(draft));
  }
  doc::place_view(document, doc::SheetNumber{1},
                  {{"", {}, std::nullopt, false, false}, doc::ViewDirection::top, 120, 170}, options());
  const PaperBox corner = title_block_corner(*doc::find_sheet(document, "sh:1"));
  doc::insert_title_block(document, doc::SheetNumber{1}, corner.min_x, corner.min_y, "", "", "", "", "", options());
  doc::insert_bom_table(document, doc::SheetNumber{1}, corner.min_x, corner.max_y + 2, doc::BomMode::parts_only,
                        doc::TableGrowth::up, {"item", "quantity", "partNumber"}, options());

  const auto made = add_balloons(document, {doc::ViewNumber{1}, std::nullopt}, options(), {});
  ASSERT_FALSE(made.refusal);
  ASSERT_EQ(made.result.balloons.size(), 16u);
  // What each prints over, read off the sheet drawn with the rings' own lines.
  const doc::Sheet& sheet = *doc::find_sheet(document, "sh:1");
  const std::vector<InkItem> ink = drafted_ink(document, sheet, {}, doc::ViewNumber{1});
  std::size_t clear = 0;
  for (const Placed<doc::AnnotationNumber>& balloon : made.result.balloons) {
    const SheetRecord record = SheetRecord::of(balloon.record);
    const ItemFindings found = findings_for(ink, std::span(&record, 1), sheet.width, sheet.height);
    for (const SheetItem& covered : found.overlaps) {
      EXPECT_NE(std::find(balloon.overlaps.begin(), balloon.overlaps.end(), covered), balloon.overlaps.end())
          << doc::id_text(balloon.record) << " prints over " << covered.id() << " and its reply does not say so";
    }
    EXPECT_TRUE(found.off_sheet.empty()) << doc::id_text(balloon.record);
    if (found.overlaps.empty()) ++clear;
  }
  EXPECT_EQ(clear, 16u) << "there is room for every balloon clear of the rings and of one another";
}

TEST_F(MarkPlaces, AChildViewsLettersOnItsParentCoverNothing) {
  const ViewAnswer detail = detail_view(document, {.child = {.parent = doc::ViewNumber{1}}}, options());
  ASSERT_FALSE(detail.refused());
  EXPECT_TRUE(detail.overlaps.empty());
  const SheetFindings found = findings();
  EXPECT_TRUE(found.overlaps.empty());
  // Moved onto its parent's picture, the detail's own picture covers it.
  ViewAnswer moved = drawing::set_view(document, {.view = detail.view, .x = 100.0, .y = 100.0}, options(), {});
  ASSERT_FALSE(moved.refused());
  ASSERT_EQ(moved.overlaps.size(), 1u);
  EXPECT_EQ(moved.overlaps.front().id(), "vw:1");
}

}  // namespace
}  // namespace kelvo::drawing
