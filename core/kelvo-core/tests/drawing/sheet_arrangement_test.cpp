// Default placement as a drafter lays a sheet out, in process, on real bodies: a 100 x 40 x 20
// block drawn on an ISO A3 sheet in first angle. A projection moves the view it is folded off, and
// the views already folded off that, to room that holds them all, but never an item someone
// placed; the title block takes the lower-right corner whatever came first and the parts list
// stands directly above it, or beside it where the sheet has no room above; a view its group cannot
// hold evenly spaced goes on along its line past what stands there, and where no place is clear it
// stands where it prints over least, never where its rule first put it; what the sheet cannot hold
// at its scale is said, with the largest standard scale that would hold it. Every move is part of
// the one step that needed it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/drawing_steps.hpp"
#include "drawing/annotations.hpp"
#include "drawing/sheet_arrangement.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing/table_edits.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_edits.hpp"
#include "drawing/view_room.hpp"
#include "kernel/primitives.hpp"
#include "sheet_fixture.hpp"

namespace kelvo::drawing {
namespace {

using testing::options;
using Side = doc::ProjectionSide;

class SheetArrangement : public testing::SheetOfBodies {
protected:
  SheetArrangement() : SheetOfBodies(doc::DraftingStandard::iso, doc::ProjectionAngle::first, "block") {}
  void SetUp() override {
    SheetOfBodies::SetUp();
    kernel::KernelError error;
    add_body(kernel::make_box({0, 0, 0}, 100, 40, 20, error));
  }

  // A new document holding only a block of this size on the sheet.
  void fresh(double width, double depth, double height) {
    document = doc::Document{"Part", "mm"};
    SheetOfBodies::SetUp();
    kernel::KernelError error;
    add_body(kernel::make_box({0, 0, 0}, width, depth, height, error));
  }
  const doc::Sheet& sheet() { return document.drawings()[0].sheets[0]; }
  Vec2 at(std::uint64_t view) {
    return view_page_position(sheet(), *sheet().find_view(doc::ViewNumber{view}), doc::ProjectionAngle::first);
  }
  ViewAnswer base(std::optional<double> x = std::nullopt, std::optional<double> y = std::nullopt) {
    return place_view(document, {.sheet = doc::SheetNumber{1}, .x = x, .y = y}, options());
  }
  ViewAnswer fold(std::uint64_t parent, Side side) {
    return project_view(document, {{.parent = doc::ViewNumber{parent}}, side}, options());
  }
  // What the drafted sheet shows: no two items over one another, none past the page.
  void expect_clear() {
    const SheetFindings found = sheet_draft_findings(document, sheet(), {});
    EXPECT_TRUE(found.overlaps.empty()) << found.overlaps.front()[0].id() << " over " << found.overlaps.front()[1].id();
    EXPECT_TRUE(found.off_sheet.empty()) << found.off_sheet.front().item.id();
  }
};

TEST_F(SheetArrangement, AProjectionMovesItsGroupToRoomThatHoldsItButNothingSomeonePlaced) {
  // A revision table someone put where the side view would stand, right of the front view.
  ASSERT_FALSE(insert_revision_table(document, {.sheet = doc::SheetNumber{1}, .place = {250.0, 150.0}}, options()).refusal);
  ASSERT_FALSE(base().refused());
  const Vec2 was = at(1);
  const ViewAnswer side = fold(1, Side::right);
  ASSERT_FALSE(side.refused());
  EXPECT_EQ(side.moved, (std::vector<SheetItem>{{{doc::EntityKind::drawing_view, 1}, "View1"}}));
  EXPECT_NE(at(1), was);
  const doc::View& made = *sheet().find_view(side.view);
  // First angle: the view seen from the left, its 40 mm picture 24 mm clear of the front view's.
  EXPECT_DOUBLE_EQ(made.offset, 100 + 2 * view_dimension_room + 40) << "evenly spaced off its parent";
  EXPECT_TRUE(made.placedByDefault);
  EXPECT_EQ(sheet().revisionTables[0].x, 250.0);
  EXPECT_EQ(sheet().revisionTables[0].y, 150.0);
  EXPECT_TRUE(side.overlaps.empty());
  expect_clear();
  // One step: undone, the front view stands where it stood.
  ASSERT_NE(document.undo_step(), nullptr);
  EXPECT_EQ(at(1), was);
  ASSERT_NE(document.redo_step(), nullptr);

  // Another projection keeps the group where it is when, as it stands, it has room.
  const Vec2 before = at(1);
  const ViewAnswer plan = fold(1, Side::above);
  EXPECT_TRUE(plan.moved.empty());
  EXPECT_EQ(at(1), before);
  expect_clear();
}

TEST_F(SheetArrangement, AViewSomeonePlacedStaysAndItsProjectionMovesOnAlongItsLine) {
  // The front view placed on purpose; a table someone put where its side view would stand.
  ASSERT_FALSE(base(60.0, 150.0).refused());
  EXPECT_FALSE(sheet().views[0].placedByDefault);
  ASSERT_FALSE(insert_revision_table(document, {.sheet = doc::SheetNumber{1}, .place = {180.0, 155.0}}, options()).refusal);
  const ViewAnswer side = fold(1, Side::right);
  EXPECT_EQ(at(1), (Vec2{60, 150}));
  EXPECT_TRUE(side.moved.empty());
  EXPECT_GT(sheet().find_view(side.view)->offset, 330 + view_dimension_room - 60) << "past the table";
  EXPECT_TRUE(side.overlaps.empty());
  expect_clear();
  // A place sent later is a place someone gave: a later projection moves it no more.
  ASSERT_FALSE(set_view(document, {.view = side.view, .offset = 130.0}, options(), {}).refused());
  EXPECT_FALSE(sheet().find_view(side.view)->placedByDefault);
}

TEST_F(SheetArrangement, TheTitleBlockTakesItsCornerWhateverCameFirstAndThePartsListStandsAboveIt) {
  const PaperBox corner{420 - 10 - 180, 10, 420 - 10, 52};
  const auto on_sheet = [&](const std::function<void()>& before) {
    before();
    const auto block = insert_title_block(document, {.sheet = doc::SheetNumber{1}}, options());
    ASSERT_FALSE(block.refusal);
    EXPECT_TRUE(block.result.overlaps.empty());
    ASSERT_TRUE(sheet().titleBlock);
    EXPECT_EQ((PaperBox{sheet().titleBlock->x, sheet().titleBlock->y, sheet().titleBlock->x + 180,
                        sheet().titleBlock->y + 42}),
              corner);
    if (sheet().boms.empty()) {
      ASSERT_FALSE(insert_bom(document, {.sheet = doc::SheetNumber{1}}, options()).refusal);
    }
    const doc::BomTable& list = sheet().boms[0];
    EXPECT_EQ(list.y, corner.max_y) << "directly above the block";
    EXPECT_DOUBLE_EQ(list.x + 184, corner.max_x) << "its right edge on the block's";
    expect_clear();
    fresh(100, 40, 20);
  };
  {
    SCOPED_TRACE("on an empty sheet");
    on_sheet([] {});
  }
  {
    SCOPED_TRACE("after the parts list");
    on_sheet([&] { ASSERT_FALSE(insert_bom(document, {.sheet = doc::SheetNumber{1}}, options()).refusal); });
  }
  {
    SCOPED_TRACE("after a view and its projections");
    on_sheet([&] {
      ASSERT_FALSE(base().refused());
      ASSERT_FALSE(fold(1, Side::below).refused());
      ASSERT_FALSE(fold(1, Side::right).refused());
    });
  }
}

TEST_F(SheetArrangement, APartsListPlacedLastMovesTheViewsStandingAboveTheTitleBlock) {
  // A larger block whose three views, placed by default, fill the sheet's middle down to the
  // block's top.
  fresh(150, 80, 60);
  ASSERT_FALSE(insert_title_block(document, {.sheet = doc::SheetNumber{1}}, options()).refusal);
  ASSERT_FALSE(base().refused());
  ASSERT_FALSE(fold(1, Side::below).refused());
  ASSERT_FALSE(fold(1, Side::right).refused());
  const Vec2 was = at(1);
  const auto list = insert_bom(document, {.sheet = doc::SheetNumber{1}}, options());
  ASSERT_FALSE(list.refusal);
  EXPECT_EQ(list.result.moved, (std::vector<SheetItem>{{{doc::EntityKind::drawing_view, 1}, "View1"}}));
  EXPECT_NE(at(1), was);
  EXPECT_EQ(sheet().boms[0].y, 52.0);
  EXPECT_TRUE(list.result.overlaps.empty());
  expect_clear();
}

TEST_F(SheetArrangement, TheTitleBlockKeepsClearOfANoteSomeonePutInItsCorner) {
  ASSERT_FALSE(base(60.0, 200.0).refused());
  // View millimetres: the note's words stand at (320, 30) on the sheet.
  AnnotationFields note;
  note.text = "HEAT TREAT";
  note.x = 260.0;
  note.y = -170.0;
  ASSERT_FALSE(add_annotation(document, {doc::ViewNumber{1}, note}, options(), {}, {}).refusal);
  const auto block = insert_title_block(document, {.sheet = doc::SheetNumber{1}}, options());
  ASSERT_FALSE(block.refusal);
  EXPECT_TRUE(block.result.overlaps.empty());
  EXPECT_NE((Vec2{sheet().titleBlock->x, sheet().titleBlock->y}), (Vec2{230, 10}));
  expect_clear();
}

// A block tall enough that its front view and a side view beside it fill most of the sheet's
// height, between two 10 mm cubes someone drew as views of their own, level with its middle: one
// 41 mm left of its room, one 2 mm right of it, where the side view would stand evenly spaced.
class GroupHemmedIn : public SheetArrangement {
protected:
  void SetUp() override {
    SheetArrangement::SetUp();
    fresh(190, 40, 150);
    kernel::KernelError error;
    add_body(kernel::make_box({0, 0, 0}, 10, 10, 10, error));
    for (const double x : {40.0, 331.0}) {
      ASSERT_FALSE(place_view(document, {.sheet = doc::SheetNumber{1}, .bodies = {doc::BodyNumber{2}}, .x = x, .y = 140.0},
                              options())
                       .refused());
    }
    ASSERT_FALSE(place_view(document, {.sheet = doc::SheetNumber{1}, .bodies = {doc::BodyNumber{1}}}, options()).refused());
    ASSERT_TRUE(sheet().views[2].placedByDefault);
    even = 190 + 2 * view_dimension_room + 40;
  }
  double even = 0.0;
};

TEST_F(GroupHemmedIn, AViewItsGroupCannotHoldEvenlySpacedGoesOnAlongItsLinePastWhatStandsThere) {
  // Neither way along the sheet nor up or down can the group take the side view at its even
  // spacing: it stays, and the side view goes on past the cube, clear, on the page.
  const Vec2 was = at(3);
  const ViewAnswer side = fold(3, Side::right);
  ASSERT_FALSE(side.refused());
  EXPECT_TRUE(side.moved.empty());
  EXPECT_EQ(at(3), was);
  const doc::View& made = *sheet().find_view(side.view);
  EXPECT_GT(made.offset, even) << "further along its line than its even spacing";
  EXPECT_TRUE(made.placedByDefault);
  EXPECT_TRUE(side.overlaps.empty()) << side.overlaps.front().id();
  EXPECT_TRUE(side.off_sheet.empty());
  expect_clear();
}

TEST_F(GroupHemmedIn, WhereNoPlaceIsClearAViewStandsWhereItPrintsOverLeast) {
  // A third cube a little past the second: no place along the side view's line is clear, and
  // nowhere does the group's room hold the side view evenly spaced. Evenly spaced it would stand on
  // the second cube's picture; instead it stands where no picture is on another, the group moved
  // with it over the first cube's room alone, and nothing prints over anything.
  ASSERT_FALSE(place_view(document, {.sheet = doc::SheetNumber{1}, .bodies = {doc::BodyNumber{2}}, .x = 390.0, .y = 140.0},
                          options())
                   .refused());
  const Vec2 was = at(3);
  const ViewAnswer side = fold(3, Side::right);
  ASSERT_FALSE(side.refused());
  EXPECT_NE(at(3), was);
  EXPECT_TRUE(side.overlaps.empty()) << side.overlaps.front().id();
  EXPECT_TRUE(side.off_sheet.empty());
  const doc::View& made = *sheet().find_view(side.view);
  const PaperBox picture = view_picture_box(document, sheet(), made, doc::ProjectionAngle::first);
  for (const std::uint64_t cube : {1u, 2u, 4u}) {
    const PaperBox theirs =
        view_picture_box(document, sheet(), *sheet().find_view(doc::ViewNumber{cube}), doc::ProjectionAngle::first);
    EXPECT_FALSE(picture.overlaps(theirs)) << "on the picture of vw:" << cube;
  }
  expect_clear();
}

TEST_F(SheetArrangement, WhereNothingFitsTheReplySaysSoAndNamesTheScaleThatWould) {
  // A 400 mm block on an A3 sheet at full size: a front view and a plan under it cannot both stand.
  fresh(400, 150, 40);
  ASSERT_FALSE(base().refused());
  const ViewAnswer plan = fold(1, Side::below);
  ASSERT_FALSE(plan.refused());
  EXPECT_FALSE(plan.overlaps.empty() && plan.off_sheet.empty());
  EXPECT_EQ(plan.fits_at_scale, 0.5);
  EXPECT_EQ(sheet().scale, 1.0) << "a hint, not a change";
  EXPECT_EQ(fitting_scale(document, sheet(), {}), 0.5);
  // At that scale the layout would hold them: once the sheet takes it, nothing is over anything.
  ASSERT_TRUE(doc::set_sheet(document, doc::SheetNumber{1}, {.scale = 0.5}, options()));
  EXPECT_EQ(fitting_scale(document, sheet(), {}), std::nullopt);
}

}  // namespace
}  // namespace kelvo::drawing
