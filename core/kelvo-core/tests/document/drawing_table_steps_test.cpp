/*
 * Checks the steps and finders for the tables a drawing carries: bend and hole tables on views,
 * and parts lists, revision tables and title blocks on sheets. Each test starts from a new
 * drawing_model(), which leaves the counters at bn:1, ht:2, bt:2, rt:1 and tb:1. An insert takes
 * the next number of its kind, so the literal numbers used later in a test depend on the order of
 * the inserts before them.
 */
#include <gtest/gtest.h>

#include "document/drawing_records.hpp"
#include "drawing_fixture.hpp"

namespace kelvo::doc {
namespace {

using namespace kelvo::doc::testing;

// Takes each kind through insert, set and remove, and reads the label after every step.
// Neighbouring labels differ, so a refused step would show up as the previous label still being
// last.
TEST(DrawingTableSteps, ViewTableLabelsNameNoViewOrSheetAndSheetTableLabelsNameTheSheet) {
  Document d = drawing_model();
  // Reads the undo list anew on each call and returns a copy, so no reference into the list is
  // kept across steps.
  const auto last_label = [&d] { return d.undo_steps().back().label; };
  insert_bend_table(d, ViewNumber{3}, 1, 1, TableGrowth::up, step_options());
  EXPECT_EQ(last_label(), "Insert bend table");
  insert_hole_table(d, ViewNumber{3}, "vx:1.1", 1, 1, TableGrowth::up, step_options());
  EXPECT_EQ(last_label(), "Insert hole table");
  // bn:1 comes from the fixture, so the table inserted above is bn:2. In the same way the new hole
  // table is ht:3, after ht:1 and ht:2.
  set_bend_table(d, BendTableNumber{2}, 1.0, {}, {}, step_options());
  EXPECT_EQ(last_label(), "Set bend table");
  set_hole_table(d, HoleTableNumber{3}, {}, 1.0, {}, {}, step_options());
  EXPECT_EQ(last_label(), "Set hole table");
  remove_bend_table(d, BendTableNumber{2}, step_options());
  EXPECT_EQ(last_label(), "Remove bend table");
  remove_hole_table(d, HoleTableNumber{3}, step_options());
  EXPECT_EQ(last_label(), "Remove hole table");

  insert_revision_table(d, SheetNumber{2}, 1, 1, TableGrowth::up, {}, step_options());
  EXPECT_EQ(last_label(), "Insert revision table on Sheet2");
  set_revision_table(d, RevisionTableNumber{2}, {}, 1.0, {}, {}, step_options());
  EXPECT_EQ(last_label(), "Set revision table on Sheet2");
  // Removal labels say "from" where insert and set say "on".
  remove_revision_table(d, RevisionTableNumber{2}, step_options());
  EXPECT_EQ(last_label(), "Remove revision table from Sheet2");
  // sh:2 has no title block in the fixture, so the insert is accepted and gets tb:2.
  insert_title_block(d, SheetNumber{2}, 1, 1, "", "", "", "", "", step_options());
  EXPECT_EQ(last_label(), "Insert title block on Sheet2");
  set_title_block(d, TitleBlockNumber{2}, {}, {}, "Acme", {}, {}, {}, {}, step_options());
  EXPECT_EQ(last_label(), "Set title block on Sheet2");
  remove_title_block(d, TitleBlockNumber{2}, step_options());
  EXPECT_EQ(last_label(), "Remove title block from Sheet2");
}

// The sheet's name is looked up when a step runs. The same parts list is labelled with Sheet2
// before the rename and with Assembly after it.
TEST(DrawingTableSteps, PartsListLabelsFollowSheetRenames) {
  Document d = drawing_model();
  // Read only until the next step, which may replace the drawing that holds the table.
  const BomTable* table =
      insert_bom_table(d, SheetNumber{2}, 15, 25, BomMode::structured, TableGrowth::down, {"item", "name"}, step_options());
  EXPECT_EQ(doc::id_of(*table), "bt:3");
  EXPECT_EQ(table->mode, BomMode::structured);
  EXPECT_EQ(table->direction, TableGrowth::down);
  EXPECT_EQ(table->columns, (std::vector<std::string>{"item", "name"}));
  EXPECT_EQ(d.undo_steps().back().label, "Insert parts list on Sheet2");
  d.set_entity_name("sh:2", "Assembly");
  ASSERT_TRUE(set_bom_table(d, BomTableNumber{3}, {}, {}, BomMode::parts_only, {}, {}, step_options()));
  EXPECT_EQ(d.undo_steps().back().label, "Set parts list on Assembly");
  ASSERT_TRUE(remove_bom_table(d, BomTableNumber{3}, step_options()));
  EXPECT_EQ(d.undo_steps().back().label, "Remove parts list from Assembly");
}

// The fixture ends at bt:2, so a list on dw:2 gets bt:3 and one on dw:1 then gets bt:4. Counting
// per drawing would start dw:2 at bt:1 and make that id ambiguous.
TEST(DrawingTableSteps, PartsListsOfDifferentDrawingsShareOneCounter) {
  Document d = drawing_model();  // bt:1 and bt:2 on dw:1
  // Sheets are numbered across drawings too: the first sheet of dw:2 is sh:3.
  add_sheet(d, DrawingNumber{2}, {"", 297, 210, 1}, step_options());
  EXPECT_EQ(doc::id_of(*insert_bom_table(d, SheetNumber{3}, 0, 0, BomMode::parts_only, TableGrowth::up, {}, step_options())), "bt:3");
  EXPECT_EQ(doc::id_of(*insert_bom_table(d, SheetNumber{1}, 0, 0, BomMode::parts_only, TableGrowth::up, {}, step_options())), "bt:4");
}

TEST(DrawingTableSteps, ASecondTitleBlockIsRefusedWithoutSpendingANumber) {
  Document d = drawing_model();  // tb:1 on sh:1
  const DrawingState before = drawing_state(d);
  EXPECT_EQ(insert_title_block(d, SheetNumber{1}, 0, 0, "Other", "", "", "", "", step_options()), nullptr);
  // Covers the title block counter, the revision and the undo list along with the drawings.
  EXPECT_EQ(drawing_state(d), before);

  ASSERT_TRUE(remove_title_block(d, TitleBlockNumber{1}, step_options()));
  EXPECT_FALSE(d.drawings()[0].sheets[0].titleBlock);
  EXPECT_EQ(find_title_block(d, "tb:1"), nullptr);
  EXPECT_EQ(find_sheet_of_title_block(d, "tb:1"), nullptr);
  const TitleBlock* block = insert_title_block(d, SheetNumber{1}, 5, 6, "Acme", "JD", "RS", "PK", "2026-03-04", step_options());
  ASSERT_NE(block, nullptr);
  // The removed block's 1 is not reused, and the refused insert did not use up 2.
  EXPECT_EQ(doc::id_of(*block), "tb:2");
  EXPECT_EQ(block->number, 2u);
  EXPECT_EQ(std::pair(block->x, block->y), std::pair(5.0, 6.0));
  // The texts all differ, so two fields written in the wrong order would be noticed.
  EXPECT_EQ(block->company, "Acme");
  EXPECT_EQ(block->drawn, "JD");
  EXPECT_EQ(block->checked, "RS");
  EXPECT_EQ(block->approved, "PK");
  EXPECT_EQ(block->date, "2026-03-04");
}

// An absent argument leaves its field alone, while a present one is written even when it is empty.
// That difference is what allows a text or a list to be cleared.
TEST(DrawingTableSteps, SetWritesPresentValuesOnlyAndAnEmptyTextClearsAWord) {
  Document d = drawing_model();
  const HoleTable original = *find_hole_table(d, "ht:1");
  const std::size_t steps = d.undo_steps().size();
  ASSERT_TRUE(set_hole_table(d, HoleTableNumber{1}, std::string("vx:1.5"), {}, {}, {}, step_options()));
  EXPECT_EQ(d.undo_steps().size(), steps + 1);
  // Starts from the copy taken before the step and changes one field, so comparing whole tables
  // proves that the position and direction were not touched.
  HoleTable expected = original;
  expected.origin = "vx:1.5";
  EXPECT_EQ(*find_hole_table(d, "ht:1"), expected);

  // std::string() is a present value and clears drawn, whereas {} for the company leaves Acme in
  // place.
  ASSERT_TRUE(set_title_block(d, TitleBlockNumber{1}, 300.0, {}, {}, std::string(), {}, {}, {}, step_options()));
  const TitleBlock* block = find_title_block(d, "tb:1");
  EXPECT_EQ(block->x, 300);
  EXPECT_EQ(block->y, 0);
  EXPECT_EQ(block->company, "Acme");
  EXPECT_EQ(block->drawn, "");
  EXPECT_EQ(block->date, "2026-01-02");

  const std::vector<RevisionRow> rows = {{"", "B", "Holes moved", "2026-02-01", "PK"},
                                         {"A1", "A", "First issue", "", ""}};
  // Rows are replaced as a whole list, not merged: the fixture's single row gives way to these
  // two, in the order given.
  ASSERT_TRUE(set_revision_table(d, RevisionTableNumber{1}, {}, {}, {}, rows, step_options()));
  EXPECT_EQ(find_revision_table(d, "rt:1")->rows, rows);
  EXPECT_EQ(find_revision_table(d, "rt:1")->direction, TableGrowth::down);

  // An empty vector clears the columns; {} in its place would have kept item and qty.
  ASSERT_TRUE(set_bom_table(d, BomTableNumber{1}, {}, {}, {}, TableGrowth::down, std::vector<std::string>{}, step_options()));
  EXPECT_TRUE(find_bom_table(d, "bt:1")->columns.empty());
  EXPECT_EQ(find_bom_table(d, "bt:1")->direction, TableGrowth::down);

  ASSERT_TRUE(set_bend_table(d, BendTableNumber{1}, {}, 70.0, TableGrowth::up, step_options()));
  // Only y was given, so x is still the 200 from the fixture.
  EXPECT_EQ(std::pair(find_bend_table(d, "bn:1")->x, find_bend_table(d, "bn:1")->y), std::pair(200.0, 70.0));
  EXPECT_EQ(find_bend_table(d, "bn:1")->direction, TableGrowth::up);
}

// ht:2 belongs to vw:3, so vw:1 holds ht:1, ht:3 and ht:4 after the inserts. Removing the middle
// one must close the gap without reordering.
TEST(DrawingTableSteps, RemovingATableKeepsTheOthersInOrder) {
  Document d = drawing_model();
  insert_hole_table(d, ViewNumber{1}, "vx:1.2", 0, 0, TableGrowth::up, step_options());  // ht:3
  insert_hole_table(d, ViewNumber{1}, "vx:1.3", 0, 0, TableGrowth::up, step_options());  // ht:4
  ASSERT_TRUE(remove_hole_table(d, HoleTableNumber{3}, step_options()));
  const View& view = *find_drawing_view(d, "vw:1");
  ASSERT_EQ(view.holeTables.size(), 2u);
  EXPECT_EQ(doc::id_of(view.holeTables[0]), "ht:1");
  EXPECT_EQ(doc::id_of(view.holeTables[1]), "ht:4");
  // ht:3 is free again on the view, but its number stays spent, so the next table is ht:5.
  EXPECT_EQ(doc::id_of(*insert_hole_table(d, ViewNumber{1}, "", 0, 0, TableGrowth::up, step_options())), "ht:5");
}

TEST(DrawingTableSteps, FindersMatchWholeCanonicalIdsOfTheirOwnKind) {
  const Document d = drawing_model();
  const Sheet& first = d.drawings()[0].sheets[0];
  const View& front = first.views[0];
  EXPECT_EQ(find_bend_table(d, "bn:1"), &front.bendTables[0]);
  EXPECT_EQ(find_view_of_bend_table(d, "bn:1"), &front);
  EXPECT_EQ(find_hole_table(d, "ht:2"), &d.drawings()[0].sheets[1].views[0].holeTables[0]);
  EXPECT_EQ(find_view_of_hole_table(d, "ht:2"), &d.drawings()[0].sheets[1].views[0]);
  EXPECT_EQ(find_bom_table(d, "bt:2"), &d.drawings()[0].sheets[1].boms[0]);
  EXPECT_EQ(find_sheet_of_bom_table(d, "bt:2"), &d.drawings()[0].sheets[1]);
  EXPECT_EQ(find_revision_table(d, "rt:1"), &first.revisionTables[0]);
  EXPECT_EQ(find_sheet_of_revision_table(d, "rt:1"), &first);
  // The block sits in an optional-like member, so &* takes the address of the block itself.
  EXPECT_EQ(find_title_block(d, "tb:1"), &*first.titleBlock);
  EXPECT_EQ(find_sheet_of_title_block(d, "tb:1"), &first);

  // Leading zeros, ids of other kinds that share the number, and trailing text find nothing.
  for (const char* id : {"bn:01", "ht:1", "bn:1 "}) {
    EXPECT_EQ(find_bend_table(d, id), nullptr) << id;
    EXPECT_EQ(find_view_of_bend_table(d, id), nullptr) << id;
  }
  // bn:1 and bt:2 are real tables of other kinds, so ignoring the prefix would wrongly find ht:1
  // or ht:2.
  for (const char* id : {"ht:02", "bn:1", "bt:2"}) {
    EXPECT_EQ(find_hole_table(d, id), nullptr) << id;
    EXPECT_EQ(find_view_of_hole_table(d, id), nullptr) << id;
  }
  for (const char* id : {"bt:01", "rt:1", "tb:1"}) {
    EXPECT_EQ(find_bom_table(d, id), nullptr) << id;
    EXPECT_EQ(find_sheet_of_bom_table(d, id), nullptr) << id;
  }
  for (const char* id : {"rt:001", "bt:1"}) {
    EXPECT_EQ(find_revision_table(d, id), nullptr) << id;
    EXPECT_EQ(find_sheet_of_revision_table(d, id), nullptr) << id;
  }
  // tb:2 is well formed, but no such block was ever inserted.
  for (const char* id : {"tb:01", "sh:1", "bt:1", "tb:2"}) {
    EXPECT_EQ(find_title_block(d, id), nullptr) << id;
    EXPECT_EQ(find_sheet_of_title_block(d, id), nullptr) << id;
  }
}

}  // namespace
}  // namespace kelvo::doc
