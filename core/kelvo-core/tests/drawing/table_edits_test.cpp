// The table and title-block edits: each refusal is the first in its family's order and leaves the
// document's revision where it was; a removal tells where the record stood.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "document/drawing_steps.hpp"
#include "drawing/table_edits.hpp"
#include "step_options.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::drawing {
namespace {

using testing::options;

// GoogleTest builds a fresh fixture for each test, so the numbers are the same in all of them:
// sheet 1, a model view vw:1, a flat pattern vw:2 and a title block tb:1. The tests name these
// records by number, so the order of the calls in the constructor matters.
class TableEdits : public ::testing::Test {
protected:
  TableEdits() : document("Bracket", "mm") {
    doc::add_drawing(document, "", doc::DraftingStandard::iso, doc::ProjectionAngle::first, options());
    doc::add_sheet(document, doc::DrawingNumber{1}, {"", 297, 210, 1}, options());
    doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::front, 50, 50}, options());
    doc::flat_pattern_view(document, doc::SheetNumber{1}, {"", doc::BodyNumber{1}, 150, 50, std::nullopt}, options());
    // The block is 180 wide, so its left edge at 107 puts its right edge at 287, 10 short of the
    // edge of the 297 wide sheet.
    doc::insert_title_block(document, doc::SheetNumber{1}, 107, 10, "", "", "", "", "", options());
  }

  doc::Document document;
};

TEST_F(TableEdits, RefusalsComeInTheFamilysOrderAndLeaveTheDocumentAlone) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const doc::SheetNumber sheet{1};
  // The expected arguments are compared as JSON, so each case fixes the names and values a message
  // is filled with as well as its id.
  struct Case {
    const char* what;
    std::function<std::optional<DrawingRefusal>()> edit;
    const char* message;
    json message_args;
  };
  // The edits answer with different types. Taking just the refusal out of each lets one function
  // type hold them all.
  const auto refusal_of = [](const auto& answer) { return answer.refusal; };
  // The cases that say "before" carry two faults at once, and the message shows which check ran
  // first. The first one names a view that is no flat pattern and an infinite x, and the view
  // decides.
  const Case cases[] = {
      {"a view of the model, before its place",
       [&] { return refusal_of(insert_bend_table(document, {doc::ViewNumber{1}, {}, {inf, {}}}, options())); },
       "drawing_bend_table.view_flat_pattern_view", {{"id", "vw:1"}}},
      {"a place that is no number",
       [&] { return refusal_of(insert_bend_table(document, {doc::ViewNumber{2}, {}, {std::nan(""), {}}}, options())); },
       "drawing_bom.position_not_number", {{"key", "x"}}},
      {"an infinite y",
       [&] { return refusal_of(insert_bom(document, {.sheet = sheet, .place = {{}, inf}}, options())); },
       "drawing_bom.position_not_number", {{"key", "y"}}},
      {"a second block, before its words",
       [&] {
         // The company is one character over its limit of 120 and x is infinite, yet the block
         // already on the sheet is what gets refused.
         return refusal_of(
             insert_title_block(document, {sheet, {.company = std::string(121, 'c')}, {inf, {}}}, options()));
       },
       "title_block.already_present", {{"sheet", "Sheet1"}, {"id", "tb:1"}}},
      {"the block's words before its place",
       [&] {
         // The day and the month lack their leading zeros and x is infinite; the date is reported
         // because words are checked ahead of the place.
         return refusal_of(set_title_block(document, {doc::TitleBlockNumber{1}, {.date = "2026-9-5"}, {inf, {}}},
                                           options()));
       },
       "drawing_title_block.date_not_calendar", {{"date", "2026-9-5"}}},
      {"a block place that is no number",
       [&] { return refusal_of(set_title_block(document, {doc::TitleBlockNumber{1}, {}, {inf, {}}}, options())); },
       "drawing_title_block.position_not_number", {{"key", "x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one document, so the revision is read anew before each edit. An edit that
    // slipped through would also change what the later cases start from.
    const std::uint64_t revision = document.revision();
    const auto refusal = c.edit();
    // This has to be an ASSERT, since the lines below read through the refusal.
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message.id, c.message);
    EXPECT_EQ(message_arguments_json(refusal->args), c.message_args);
    EXPECT_EQ(document.revision(), revision);
  }
}

TEST_F(TableEdits, RemovalsTellWhereTheRecordStood) {
  // No place is given, so the chart lands at its default one.
  const auto chart = insert_bend_table(document, {doc::ViewNumber{2}, {}, {}}, options());
  ASSERT_FALSE(chart.refusal);
  const doc::BendTable* table = doc::find_bend_table(document, doc::id_text(chart.result.record));
  ASSERT_TRUE(table);
  // On a sheet 210 high, 192 lies 18 below the top edge.
  EXPECT_EQ(table->y, 192.0) << "a chart reads down from the upper-left corner";
  // The arguments are of doc types, so an unqualified call would also look for a function of this
  // name in doc; the qualifier settles on the one under test.
  const auto removed = drawing::remove_title_block(document, doc::TitleBlockNumber{1}, options());
  ASSERT_FALSE(removed.refusal);
  EXPECT_EQ(removed.result.sheet, doc::SheetNumber{1});
  EXPECT_EQ(removed.result.drawing, doc::DrawingNumber{1});
  // A title block belongs to a sheet and hangs on no view, so the view number stays at its
  // default.
  EXPECT_EQ(removed.result.view, doc::ViewNumber{});
  // The number of a removed block is not handed out again: with tb:1 gone, the next block is tb:2.
  EXPECT_EQ(insert_title_block(document, {.sheet = doc::SheetNumber{1}}, options()).result.record,
            doc::TitleBlockNumber{2});
  // A block stands on the sheet again by now, but the old number does not lead to it.
  EXPECT_TRUE(drawing::remove_title_block(document, doc::TitleBlockNumber{1}, options()).refusal) << "gone already";
}

}  // namespace
}  // namespace kelvo::drawing
