// The table and title-block edits fed what only a replay sends past the schema: each refusal is
// the first in its family's order, and leaves the document's revision where it was.
#include <gtest/gtest.h>

#include <limits>

#include "document/drawing_steps.hpp"
#include "drawing/table_edits.hpp"
#include "step_options.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::drawing {
namespace {

using testing::options;

class TableEdits : public ::testing::Test {
protected:
  TableEdits() : document("Bracket", "mm") {
    doc::add_drawing(document, "", doc::DraftingStandard::iso, doc::ProjectionAngle::first, options());
    doc::add_sheet(document, 1, "", 297, 210, 1, options());
    doc::place_view(document, 1, "", {}, doc::ViewDirection::front, 50, 50, std::nullopt, false, false, options());
    doc::flat_pattern_view(document, 1, "", doc::BodyNumber{1}, 150, 50, std::nullopt, options());
    doc::insert_title_block(document, 1, 107, 10, "", "", "", "", "", options());
  }

  doc::Document document;
};

TEST_F(TableEdits, HandlersRefuseWhatTheSchemaWouldHaveCaughtInTheirOwnWords) {
  using Edit = DrawingAnswer (*)(doc::Document&, const json&, doc::StepOptions);
  struct Case {
    const char* what;
    Edit edit;
    json args;
    const char* message;
    json message_args;
  };
  const Case cases[] = {
      {"a view of the model, before its place", insert_bend_table, {{"view", "vw:1"}, {"x", "a"}},
       "drawing_bend_table.view_flat_pattern_view", {{"id", "vw:1"}}},
      {"a direction before the place", insert_bend_table, {{"view", "vw:2"}, {"direction", "Up"}, {"x", "a"}},
       "drawing_bend_table.table_direction", {{"text", "Up"}}},
      {"a place that is text", insert_bend_table, {{"view", "vw:2"}, {"x", "a"}}, "drawing_bom.position_not_number",
       {{"key", "x"}}},
      {"a mode before the columns", insert_bom, {{"sheet", "sh:1"}, {"mode", "flat"}, {"columns", 3}},
       "drawing_bom.bom_mode", {{"text", "flat"}}},
      {"a direction that is no text", insert_bom, {{"sheet", "sh:1"}, {"direction", 1}}, "drawing_bom.bom_direction",
       {{"text", ""}}},
      {"an infinite y", insert_bom, {{"sheet", "sh:1"}, {"y", std::numeric_limits<double>::infinity()}},
       "drawing_bom.position_not_number", {{"key", "y"}}},
      {"rows as text", insert_revision_table, {{"sheet", "sh:1"}, {"rows", "A"}},
       "drawing_revision_table.rows_not_list", json::object()},
      {"a revision direction", insert_revision_table, {{"sheet", "sh:1"}, {"direction", "left"}, {"rows", 1}},
       "drawing_revision_table.revision_table_direction", {{"text", "left"}}},
      {"a second block, before its words", insert_title_block, {{"sheet", "sh:1"}, {"fields", 3}},
       "title_block.already_present", {{"sheet", "Sheet1"}, {"id", "tb:1"}}},
      {"a derived cell", set_title_block, {{"block", "tb:1"}, {"fields", {{"title", "x"}}}},
       "drawing_title_block.fields_unknown_key", {{"key", "title"}}},
      {"the block's words before its place", set_title_block, {{"block", "tb:1"}, {"fields", 1}, {"x", "1"}},
       "drawing_title_block.fields_not_object", json::object()},
      {"a block place that is text", set_title_block, {{"block", "tb:1"}, {"x", "1"}},
       "drawing_title_block.position_not_number", {{"key", "x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t revision = document.revision();
    const DrawingAnswer answer = c.edit(document, c.args, options());
    ASSERT_TRUE(answer.refusal);
    EXPECT_EQ(answer.refusal->message.id, c.message);
    EXPECT_EQ(message_args_json(answer.refusal->args), c.message_args);
    EXPECT_EQ(document.revision(), revision);
  }
}

TEST_F(TableEdits, ChangesAreReportedForTheDrawingThatHoldsTheTable) {
  const DrawingAnswer chart = insert_bend_table(document, {{"view", "vw:2"}}, options());
  ASSERT_FALSE(chart.refusal);
  EXPECT_EQ(chart.drawing_id, "dw:1");
  EXPECT_EQ(chart.result["y"], 192.0);
  const DrawingAnswer removed = remove_title_block(document, {{"block", "tb:1"}}, options());
  EXPECT_EQ(removed.result, (json{{"block", "tb:1"}, {"sheet", "sh:1"}, {"drawing", "dw:1"}}));
  EXPECT_EQ(removed.drawing_id, "dw:1");
  EXPECT_EQ(insert_title_block(document, {{"sheet", "sh:1"}}, options()).result["block"], "tb:2");
}

}  // namespace
}  // namespace kelvo::drawing
