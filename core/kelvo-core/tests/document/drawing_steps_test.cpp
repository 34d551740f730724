/*
 * Drives the drawing steps against a Document and checks what each one leaves behind: the drawing
 * table, the revision, the counters and the undo list. A table of successful calls feeds two tests
 * that hold for every step alike, and a second table of calls with unused numbers checks that a
 * refused step leaves no trace. The remaining tests pin down numbering, default names, sheet
 * order, table moves and the id finders. Ids are written as literal numbers, so a case needs a
 * document of its own, built in a known order, before its numbers mean anything.
 */
#include <gtest/gtest.h>

#include <functional>

#include "document/drawing_records.hpp"
#include "drawing_fixture.hpp"

namespace kelvo::doc {
namespace {

using namespace kelvo::doc::testing;

// Gives steps with different signatures one shape, so a single loop can run them all. Steps that
// return a pointer report success as a non-null result, add_balloons as a non-empty one, and the
// others pass their bool through.
struct StepCase {
  const char* name;
  // The options are a parameter so that each test can pick its own command, label, client and
  // group for the same call.
  std::function<bool(Document&, StepOptions)> run;  // whether the step reported success
};

// One successful call of every drawing step on the fixture.
std::vector<StepCase> every_step() {
  // Each call is written against a fresh drawing_model() and has to change something there, since
  // the tests require a different table afterwards. A new entry needs a target that exists in the
  // fixture and accepts the change. The targets are spread over both drawings: add_sheet goes to
  // dw:2, so the changed drawing is not dw:1 every time.
  return {
      {"add_drawing", [](Document& d, StepOptions o) { return add_drawing(d, "Plan", {}, {}, o) != nullptr; }},
      {"add_sheet", [](Document& d, StepOptions o) { return add_sheet(d, DrawingNumber{2}, {"", 210, 297, 1}, o) != nullptr; }},
      {"delete_drawing", [](Document& d, StepOptions o) { return delete_drawing(d, DrawingNumber{1}, o); }},
      {"remove_sheet", [](Document& d, StepOptions o) { return remove_sheet(d, SheetNumber{1}, o); }},
      {"set_sheet", [](Document& d, StepOptions o) { return set_sheet(d, SheetNumber{2}, {500, {}, {}, 1, {}}, o); }},
      {"place_view",
       [](Document& d, StepOptions o) {
         return place_view(d, SheetNumber{2}, {{"", {}, {}, false, false}, ViewDirection::top, 1, 2}, o) != nullptr;
       }},
      {"flat_pattern_view",
       [](Document& d, StepOptions o) { return flat_pattern_view(d, SheetNumber{1}, {"", BodyNumber{2}, 5, 5, {}}, o) != nullptr; }},
      {"project_view",
       [](Document& d, StepOptions o) {
         // vw:3 is on sh:2, so its parent has to be looked up beyond the first sheet.
         return project_view(d, ViewNumber{3}, {{"", {}, {}, false, false}, ProjectionSide::above, 40}, o) != nullptr;
       }},
      {"section_view",
       [](Document& d, StepOptions o) {
         return section_view(d, ViewNumber{1}, {{"", {}, {}, false, false}, ProjectionSide::left, 40}, 3.5, o) != nullptr;
       }},
      {"detail_view",
       [](Document& d, StepOptions o) {
         return detail_view(d, ViewNumber{1}, {{"", {}, {}, false, false}, DetailWindow{1, 2, 3}, 9, 9}, o) != nullptr;
       }},
      {"auxiliary_view",
       [](Document& d, StepOptions o) {
         return auxiliary_view(d, ViewNumber{1}, {{"", {}, {}, false, false}, ProjectionSide::right, 60}, AuxiliaryHinge{"fc:1.4", 30}, o) != nullptr;
       }},
      {"remove_view", [](Document& d, StepOptions o) { return remove_view(d, ViewNumber{1}, o); }},
      {"set_view",
       [](Document& d, StepOptions o) {
         // One value is enough, but it must differ from what the fixture stored in vw:1, or the
         // table would compare equal after the step.
         return set_view(d, ViewNumber{1}, {{}, {}, 5.0, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}, o);
       }},
      {"add_annotation",
       [](Document& d, StepOptions o) {
         return add_annotation(d, ViewNumber{2}, AnnotationKind::centre_mark, "", {"vx:1.1"}, 0, 0, o, {}) != nullptr;
       }},
      {"add_balloons", [](Document& d, StepOptions o) { return !add_balloons(d, ViewNumber{1}, {Annotation{}}, o).empty(); }},
      {"add_dimension",
       [](Document& d, StepOptions o) {
         return add_dimension(d, ViewNumber{3}, DimensionKind::radial, {"eg:1.1"}, 0, 0, o, {}, 2, true, {}) != nullptr;
       }},
      {"add_gdt_symbol", [](Document& d, StepOptions o) { return add_gdt_symbol(d, ViewNumber{2}, GdtSymbol{}, o) != nullptr; }},
      {"set_annotation",
       [](Document& d, StepOptions o) { return set_annotation(d, AnnotationNumber{1}, {}, "Deburr", {}, {}, {}, o, {}); }},
      {"set_dimension",
       [](Document& d, StepOptions o) { return set_dimension(d, DimensionNumber{1}, {}, {}, 4.0, {}, o, {}, {}, {}, {}); }},
      {"set_gdt_symbol",
       [](Document& d, StepOptions o) {
         // The fixture's gt:1 has the label A and the entity vx:1.3. This symbol sets neither and
         // asks for another kind, so the record is sure to differ afterwards.
         GdtSymbol frame;
         frame.kind = GdtKind::frame;
         return set_gdt_symbol(d, GdtNumber{1}, frame, o);
       }},
      {"remove_annotation", [](Document& d, StepOptions o) { return remove_annotation(d, AnnotationNumber{1}, o); }},
      {"remove_dimension", [](Document& d, StepOptions o) { return remove_dimension(d, DimensionNumber{1}, o); }},
      {"remove_gdt_symbol", [](Document& d, StepOptions o) { return remove_gdt_symbol(d, GdtNumber{1}, o); }},
      {"insert_bend_table",
       [](Document& d, StepOptions o) { return insert_bend_table(d, ViewNumber{3}, 1, 1, TableGrowth::up, o) != nullptr; }},
      {"insert_hole_table",
       [](Document& d, StepOptions o) {
         // vw:2 has no table in the fixture, so this inserts the first one of a view, while the
         // bend table above goes to vw:3, which already has a hole table.
         return insert_hole_table(d, ViewNumber{2}, "vx:1.1", 1, 1, TableGrowth::up, o) != nullptr;
       }},
      {"insert_bom_table",
       [](Document& d, StepOptions o) {
         // sh:2 already holds bt:2, so a sheet takes more than one parts list. Title blocks
         // differ: the insert_title_block case below must use sh:2, because sh:1 carries tb:1 and
         // a second one is refused.
         return insert_bom_table(d, SheetNumber{2}, 1, 1, BomMode::parts_only, TableGrowth::up, {}, o) != nullptr;
       }},
      {"insert_revision_table",
       [](Document& d, StepOptions o) { return insert_revision_table(d, SheetNumber{2}, 1, 1, TableGrowth::up, {}, o) != nullptr; }},
      {"insert_title_block",
       [](Document& d, StepOptions o) { return insert_title_block(d, SheetNumber{2}, 1, 1, "", "", "", "", "", o) != nullptr; }},
      {"set_bend_table", [](Document& d, StepOptions o) { return set_bend_table(d, BendTableNumber{1}, 3.0, {}, {}, o); }},
      {"set_hole_table", [](Document& d, StepOptions o) { return set_hole_table(d, HoleTableNumber{1}, {}, 3.0, {}, {}, o); }},
      {"set_bom_table",
       [](Document& d, StepOptions o) {
         // The vector type is spelled out because a bare {} here means that no columns are given.
         // The list must also differ from the item and qty columns bt:1 was made with.
         return set_bom_table(d, BomTableNumber{1}, {}, {}, {}, {}, std::vector<std::string>{"qty"}, o);
       }},
      {"set_revision_table",
       [](Document& d, StepOptions o) { return set_revision_table(d, RevisionTableNumber{1}, {}, {}, TableGrowth::up, {}, o); }},
      {"set_title_block",
       [](Document& d, StepOptions o) { return set_title_block(d, TitleBlockNumber{1}, {}, {}, {}, {}, "RS", {}, {}, o); }},
      {"remove_bend_table", [](Document& d, StepOptions o) { return remove_bend_table(d, BendTableNumber{1}, o); }},
      {"remove_hole_table", [](Document& d, StepOptions o) { return remove_hole_table(d, HoleTableNumber{1}, o); }},
      {"remove_bom_table", [](Document& d, StepOptions o) { return remove_bom_table(d, BomTableNumber{1}, o); }},
      {"remove_revision_table", [](Document& d, StepOptions o) { return remove_revision_table(d, RevisionTableNumber{1}, o); }},
      {"remove_title_block", [](Document& d, StepOptions o) { return remove_title_block(d, TitleBlockNumber{1}, o); }},
  };
}

// Whether a record keeps exactly the drawing held (both absent, or equal).
bool holds(const Shared<Drawing>& kept, const Drawing* held) {
  // Adding a drawing leaves nothing on the before side and deleting one leaves nothing on the
  // after side, so null against null has to count as a match. With a kept drawing, held is tested
  // before it is dereferenced, and the two are compared by value, not by address.
  return kept ? held && *kept == *held : held == nullptr;
}

// Runs each step on its own document and compares the state around it, then the undo record, then
// the state after undo and redo. A failing ASSERT ends the whole test, so later steps are not
// tried; the scoped trace tells which step it was.
TEST(DrawingSteps, EveryChangeIsOneDrawingRecordOneRevisionAndSwapsOnUndoAndRedo) {
  for (const StepCase& step : every_step()) {
    SCOPED_TRACE(step.name);
    // The document is rebuilt for each step, because delete_drawing or remove_view would take away
    // the records that later calls name by number.
    Document d = drawing_model();
    // Held by value, so the old state outlives the step and can still be searched and compared
    // after the document has moved on.
    const DrawingTable before = d.drawings();
    const std::uint64_t revision = d.revision();
    const std::size_t steps = d.undo_steps().size();
    // The command, client and group are values the fixture never uses, so finding them in the last
    // undo step proves it belongs to this call.
    ASSERT_TRUE(step.run(d, {"drawing.cmd", "", "cl:7", "g1"}));
    const DrawingTable after = d.drawings();
    EXPECT_NE(after, before);
    EXPECT_EQ(d.revision(), revision + 1);
    // Exactly one new undo step, also for steps that take several records with them, such as
    // remove_sheet. It is an ASSERT because back() is read next.
    ASSERT_EQ(d.undo_steps().size(), steps + 1);
    // This refers into the document's undo list, so everything read through it, and through change
    // below, is read before undo_step() runs.
    const UndoStep& recorded = d.undo_steps().back();
    EXPECT_EQ(recorded.command, "drawing.cmd");
    EXPECT_EQ(recorded.client_id, "cl:7");
    EXPECT_EQ(recorded.group, "g1");
    // A drawing step touches no features: its single record holds the changed drawing before and
    // after, and nothing else.
    EXPECT_TRUE(recorded.features.empty());
    ASSERT_EQ(recorded.records.size(), 1u);
    const auto* change = recorded.records[0].as<undo::Drawings>();
    ASSERT_NE(change, nullptr);
    // record() has to yield a drawing even when one side is absent, as with add_drawing and
    // delete_drawing, because the changed number is read from it.
    ASSERT_NE(change->record(), nullptr);
    const std::uint64_t changed = change->record()->number;
    // For delete_drawing, changed is 1: before.find(1) gives the old drawing and after.find(1)
    // gives null. For add_drawing, changed is 3 and it is the other way round.
    EXPECT_TRUE(holds(change->before, before.find(changed)));
    EXPECT_TRUE(holds(change->after, after.find(changed)));
    // Only the changed drawing was copied: every other one is shared with the state before.
    for (const Drawing& drawing : after) {
      // The changed drawing is left out since it must have a new copy. After add_drawing the check
      // covers dw:1 and dw:2, after add_sheet on dw:2 it covers dw:1 alone.
      if (drawing.number != changed) {
        EXPECT_EQ(after.share(drawing.number), before.share(drawing.number));
      }
    }

    // Read after the step, so a number the step has just handed out is included and has to stay
    // spent.
    const auto counters = drawing_counters(d);
    ASSERT_NE(d.undo_step(), nullptr);
    // Comparing whole tables covers the order of drawings and sheets as well as their contents, so
    // a record put back in the wrong place fails here.
    EXPECT_EQ(d.drawings(), before);
    ASSERT_NE(d.redo_step(), nullptr);
    EXPECT_EQ(d.drawings(), after);
    EXPECT_EQ(drawing_counters(d), counters) << "undo and redo never move a counter";
  }
}

// Reuses the table of successful calls with a label of its own. For add_drawing the default would
// be "Create drawing Plan"; the given text has to replace all of it, with no name or prefix added.
TEST(DrawingSteps, AGivenLabelReplacesEveryDefaultWordForWord) {
  for (const StepCase& step : every_step()) {
    Document d = drawing_model();
    // A refused step would leave the fixture's last label in place, so success is required before
    // the label is read.
    ASSERT_TRUE(step.run(d, step_options("Tidy the print"))) << step.name;
    EXPECT_EQ(d.undo_steps().back().label, "Tidy the print") << step.name;
  }
}

// Checks that a step looks up its target before it changes anything. The number 9 is above every
// number the fixture hands out, so none of these targets exists, and the other arguments serve
// only to complete the call.
TEST(DrawingSteps, ANumberThatNamesNothingChangesNothing) {
  // Numbers of records that never existed, and of records the fixture removed first.
  const std::vector<StepCase> misses = {
      {"add_sheet", [](Document& d, StepOptions o) { return add_sheet(d, DrawingNumber{9}, {"", 1, 1, 1}, o) != nullptr; }},
      {"delete_drawing", [](Document& d, StepOptions o) { return delete_drawing(d, DrawingNumber{9}, o); }},
      {"remove_sheet", [](Document& d, StepOptions o) { return remove_sheet(d, SheetNumber{9}, o); }},
      {"set_sheet", [](Document& d, StepOptions o) { return set_sheet(d, SheetNumber{9}, {1.0, {}, {}, {}, {}}, o); }},
      {"place_view",
       [](Document& d, StepOptions o) { return place_view(d, SheetNumber{9}, {{"", {}, {}, false, false}, {}, 0, 0}, o) != nullptr; }},
      {"flat_pattern_view",
       [](Document& d, StepOptions o) { return flat_pattern_view(d, SheetNumber{9}, {"", BodyNumber{1}, 0, 0, {}}, o) != nullptr; }},
      {"project_view",
       [](Document& d, StepOptions o) { return project_view(d, ViewNumber{9}, {{"", {}, {}, false, false}, {}, 1}, o) != nullptr; }},
      {"section_view",
       [](Document& d, StepOptions o) { return section_view(d, ViewNumber{9}, {{"", {}, {}, false, false}, {}, 1}, 0, o) != nullptr; }},
      {"detail_view",
       [](Document& d, StepOptions o) { return detail_view(d, ViewNumber{9}, {{"", {}, {}, false, false}, {}, 0, 0}, o) != nullptr; }},
      {"auxiliary_view",
       [](Document& d, StepOptions o) { return auxiliary_view(d, ViewNumber{9}, {{"", {}, {}, false, false}, ProjectionSide::right, 1}, {}, o) != nullptr; }},
      {"remove_view", [](Document& d, StepOptions o) { return remove_view(d, ViewNumber{9}, o); }},
      {"set_view",
       [](Document& d, StepOptions o) {
         // A value is given on purpose: with nothing to write, an unchanged document would say
         // little about the lookup.
         return set_view(d, ViewNumber{9}, {{}, {}, 1.0, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}, o);
       }},
      {"add_annotation",
       [](Document& d, StepOptions o) {
         return add_annotation(d, ViewNumber{9}, AnnotationKind::note, "x", {}, 0, 0, o, {}) != nullptr;
       }},
      {"add_balloons", [](Document& d, StepOptions o) { return !add_balloons(d, ViewNumber{9}, {Annotation{}}, o).empty(); }},
      {"add_dimension",
       [](Document& d, StepOptions o) { return add_dimension(d, ViewNumber{9}, {}, {}, 0, 0, o, {}, {}, false, {}) != nullptr; }},
      {"add_gdt_symbol", [](Document& d, StepOptions o) { return add_gdt_symbol(d, ViewNumber{9}, {}, o) != nullptr; }},
      {"set_annotation", [](Document& d, StepOptions o) { return set_annotation(d, AnnotationNumber{9}, {}, "x", {}, {}, {}, o, {}); }},
      {"set_dimension",
       [](Document& d, StepOptions o) { return set_dimension(d, DimensionNumber{9}, {}, {}, 1.0, {}, o, {}, {}, {}, {}); }},
      {"set_gdt_symbol", [](Document& d, StepOptions o) { return set_gdt_symbol(d, GdtNumber{9}, {}, o); }},
      {"remove_annotation", [](Document& d, StepOptions o) { return remove_annotation(d, AnnotationNumber{9}, o); }},
      {"remove_dimension", [](Document& d, StepOptions o) { return remove_dimension(d, DimensionNumber{9}, o); }},
      {"remove_gdt_symbol", [](Document& d, StepOptions o) { return remove_gdt_symbol(d, GdtNumber{9}, o); }},
      {"insert_bend_table", [](Document& d, StepOptions o) { return insert_bend_table(d, ViewNumber{9}, 0, 0, {}, o) != nullptr; }},
      {"insert_hole_table",
       [](Document& d, StepOptions o) { return insert_hole_table(d, ViewNumber{9}, "", 0, 0, {}, o) != nullptr; }},
      {"insert_bom_table",
       [](Document& d, StepOptions o) { return insert_bom_table(d, SheetNumber{9}, 0, 0, {}, {}, {}, o) != nullptr; }},
      {"insert_revision_table",
       [](Document& d, StepOptions o) { return insert_revision_table(d, SheetNumber{9}, 0, 0, {}, {}, o) != nullptr; }},
      {"insert_title_block",
       [](Document& d, StepOptions o) { return insert_title_block(d, SheetNumber{9}, 0, 0, "", "", "", "", "", o) != nullptr; }},
      {"set_bend_table", [](Document& d, StepOptions o) { return set_bend_table(d, BendTableNumber{9}, 1.0, {}, {}, o); }},
      {"set_hole_table", [](Document& d, StepOptions o) { return set_hole_table(d, HoleTableNumber{9}, {}, 1.0, {}, {}, o); }},
      {"set_bom_table", [](Document& d, StepOptions o) { return set_bom_table(d, BomTableNumber{9}, 1.0, {}, {}, {}, {}, o); }},
      {"set_revision_table", [](Document& d, StepOptions o) { return set_revision_table(d, RevisionTableNumber{9}, 1.0, {}, {}, {}, o); }},
      {"set_title_block",
       [](Document& d, StepOptions o) { return set_title_block(d, TitleBlockNumber{9}, 1.0, {}, {}, {}, {}, {}, {}, o); }},
      {"remove_bend_table", [](Document& d, StepOptions o) { return remove_bend_table(d, BendTableNumber{9}, o); }},
      {"remove_hole_table", [](Document& d, StepOptions o) { return remove_hole_table(d, HoleTableNumber{9}, o); }},
      {"remove_bom_table", [](Document& d, StepOptions o) { return remove_bom_table(d, BomTableNumber{9}, o); }},
      {"remove_revision_table", [](Document& d, StepOptions o) { return remove_revision_table(d, RevisionTableNumber{9}, o); }},
      {"remove_title_block", [](Document& d, StepOptions o) { return remove_title_block(d, TitleBlockNumber{9}, o); }},
      // The title block a sheet carried until it was removed.
      {"set_title_block of a removed block",
       [](Document& d, StepOptions o) { return set_title_block(d, TitleBlockNumber{1}, 1.0, {}, {}, {}, {}, {}, {}, o); }},
  };
  for (const StepCase& miss : misses) {
    Document d = drawing_model();
    // The last case needs a number that was once in use. The removal has to come before the
    // snapshot, because it is a step itself and adds a revision and an undo entry.
    ASSERT_TRUE(remove_title_block(d, TitleBlockNumber{1}, step_options()));
    const DrawingState before = drawing_state(d);
    EXPECT_FALSE(miss.run(d, step_options())) << miss.name;
    // The state includes the counters, so a step that took a number before finding its parent
    // missing would fail here even though no record was added.
    EXPECT_EQ(drawing_state(d), before) << miss.name;
  }
}

// Starts from a document without drawings to show that numbering begins at 1 and that the default
// name is built from the number. A given name is kept as it is and appears in the label.
TEST(DrawingAndSheetSteps, FirstDrawingOfADocumentIsDw1WithItsRenderedLabel) {
  Document d("Model", "mm");
  const Drawing* drawing = add_drawing(d, "", DraftingStandard::asme, ProjectionAngle::third, step_options());
  ASSERT_NE(drawing, nullptr);
  EXPECT_EQ(doc::id_of(*drawing), "dw:1");
  EXPECT_EQ(drawing->number, 1u);
  EXPECT_EQ(drawing->name, "Drawing1");
  EXPECT_EQ(drawing->standard, DraftingStandard::asme);
  EXPECT_EQ(drawing->projection, ProjectionAngle::third);
  EXPECT_TRUE(drawing->sheets.empty());
  EXPECT_EQ(d.undo_steps().back().label, "Create drawing Drawing1");
  // The result is dereferenced at once, since adding a drawing to this document cannot miss a
  // parent.
  EXPECT_EQ(add_drawing(d, "Assembly prints", {}, {}, step_options())->name, "Assembly prints");
  EXPECT_EQ(d.undo_steps().back().label, "Create drawing Assembly prints");
}

// Deleting dw:1 does not free its number, so the next drawing is dw:2. Undoing that addition does
// not free 2 either, so the one after is dw:3, and its default name follows the number although it
// is then the only drawing.
TEST(DrawingAndSheetSteps, DrawingNumbersAreNeverHandedOutTwice) {
  Document d("Model", "mm");
  add_drawing(d, "", {}, {}, step_options());
  ASSERT_TRUE(delete_drawing(d, DrawingNumber{1}, step_options()));
  EXPECT_EQ(d.undo_steps().back().label, "Delete drawing Drawing1");
  EXPECT_EQ(doc::id_of(*add_drawing(d, "", {}, {}, step_options())), "dw:2");
  // Not even a number given back by undo.
  d.undo_step();
  // Adding after an undo is the case at risk: the table is back to its earlier state while the
  // counter is not.
  const Drawing* third = add_drawing(d, "", {}, {}, step_options());
  EXPECT_EQ(doc::id_of(*third), "dw:3");
  EXPECT_EQ(third->name, "Drawing3");
}

// A default sheet name comes from the number of sheets present, not from the sheet's id. With sh:1
// and sh:2 added and sh:1 removed, one sheet is left, so the next is named Sheet2 (1 + 1) while
// its id is sh:3. Names can therefore repeat; ids cannot.
TEST(DrawingAndSheetSteps, DefaultSheetNamesCountThePlaceTheSheetWasAddedAt) {
  Document d("Model", "mm");
  add_drawing(d, "", {}, {}, step_options());
  add_sheet(d, DrawingNumber{1}, {"", 297, 210, 1}, step_options());
  add_sheet(d, DrawingNumber{1}, {"", 297, 210, 1}, step_options());
  ASSERT_TRUE(remove_sheet(d, SheetNumber{1}, step_options()));
  EXPECT_EQ(d.undo_steps().back().label, "Remove sheet Sheet1");
  const Sheet* added = add_sheet(d, DrawingNumber{1}, {"", 420, 297, 0.5}, step_options());
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(doc::id_of(*added), "sh:3");
  EXPECT_EQ(added->name, "Sheet2");  // beside the other Sheet2, with its own id
  EXPECT_EQ(added->width, 420);
  EXPECT_EQ(added->height, 297);
  EXPECT_EQ(added->scale, 0.5);
  EXPECT_EQ(d.undo_steps().back().label, "Add sheet Sheet2");
  // A new sheet goes to the end of its drawing.
  EXPECT_EQ(sheet_ids(d.drawings()[0]), (std::vector<std::string>{"sh:2", "sh:3"}));
}

// Positions count from 1 and mean the place the sheet has after the move. Moving sh:1 to 3 takes
// it out, leaving sh:2 and sh:3, and puts it behind both.
TEST(DrawingAndSheetSteps, SetSheetMovesTheSheetToThePositionGiven) {
  struct Case {
    std::uint64_t sheet;
    // Counted from 1 within the drawing, unlike the index into sheets, which starts at 0.
    std::uint64_t position;
    std::vector<std::string> order;
  };
  // Covers a move to the front, to the end from the first and the middle place, and a move to the
  // place the sheet already has, which still succeeds and is recorded.
  const Case cases[] = {
      {3, 1, {"sh:3", "sh:1", "sh:2"}},
      {1, 3, {"sh:2", "sh:3", "sh:1"}},
      {2, 3, {"sh:1", "sh:3", "sh:2"}},
      {2, 2, {"sh:1", "sh:2", "sh:3"}},
  };
  for (const Case& c : cases) {
    Document d("Model", "mm");
    add_drawing(d, "", {}, {}, step_options());
    // The sheets are added in order to an empty drawing, so sh:1 to sh:3 are also named Sheet1 to
    // Sheet3, which the label check below relies on.
    for (int i = 0; i < 3; ++i) add_sheet(d, DrawingNumber{1}, {"", 297, 210, 1}, step_options());
    ASSERT_TRUE(set_sheet(d, SheetNumber{c.sheet}, {{}, {}, {}, c.position, {}}, step_options()));
    EXPECT_EQ(sheet_ids(d.drawings()[0]), c.order) << c.sheet << " to " << c.position;
    // The label uses the sheet's name, not its new place: moving sh:3 to position 1 still reads
    // "Set sheet Sheet3".
    EXPECT_EQ(d.undo_steps().back().label, "Set sheet Sheet" + std::to_string(c.sheet));
  }
}

// dw:1 has two sheets, so 1 and 2 are valid. Tried are the values just below and just above that
// range, and the largest 64-bit value, which would wrap to 0 if one were added to it.
TEST(DrawingAndSheetSteps, SetSheetRefusesAPositionOutsideTheDrawingsSheets) {
  for (std::uint64_t position : {std::uint64_t{0}, std::uint64_t{3}, ~std::uint64_t{0}}) {
    Document d = drawing_model();
    const DrawingState before = drawing_state(d);
    // A width and a title block move come with the bad position. Both are valid alone, so the
    // unchanged state shows that the call is refused as a whole, not half applied.
    EXPECT_FALSE(set_sheet(d, SheetNumber{1}, {500, {}, {}, position, {{EntityKind::title_block, 1, 1, 1}}}, step_options())) << position;
    EXPECT_EQ(drawing_state(d), before) << position;
  }
}

// Table positions are given as kind, number, x and y. An entry that names no table on this sheet
// is skipped without failing the call, so the step still succeeds and applies the rest.
TEST(DrawingAndSheetSteps, SetSheetWritesSizeAndMovesOnlyItsOwnTables) {
  Document d = drawing_model();
  // A copy, not a reference, so that it still shows the second sheet as it was before the step.
  const Sheet other = d.drawings()[0].sheets[1];
  ASSERT_TRUE(set_sheet(d, SheetNumber{1}, {420, 297, 0.25, {}, {{EntityKind::title_block, 1, 300, 5},
                         {EntityKind::hole_table, 1, 1, 2},
                         {EntityKind::bend_table, 1, 3, 4},
                         {EntityKind::bom_table, 1, 5, 6},
                         {EntityKind::revision_table, 1, 7, 8},
                         // On the other sheet, and matching nothing: skipped.
                         {EntityKind::hole_table, 2, 99, 99},
                         {EntityKind::bom_table, 2, 99, 99},
                         {EntityKind::drawing_view, 1, 99, 99},
                         {EntityKind::bom_table, 7, 99, 99}}}, step_options()));
  // Taken after the step, since the step gives the changed drawing a new copy.
  const Sheet& sheet = d.drawings()[0].sheets[0];
  EXPECT_EQ(sheet.width, 420);
  EXPECT_EQ(sheet.height, 297);
  EXPECT_EQ(sheet.scale, 0.25);
  EXPECT_EQ(std::pair(sheet.titleBlock->x, sheet.titleBlock->y), std::pair(300.0, 5.0));
  EXPECT_EQ(std::pair(sheet.views[0].holeTables[0].x, sheet.views[0].holeTables[0].y), std::pair(1.0, 2.0));
  EXPECT_EQ(std::pair(sheet.views[0].bendTables[0].x, sheet.views[0].bendTables[0].y), std::pair(3.0, 4.0));
  EXPECT_EQ(std::pair(sheet.boms[0].x, sheet.boms[0].y), std::pair(5.0, 6.0));
  EXPECT_EQ(std::pair(sheet.revisionTables[0].x, sheet.revisionTables[0].y), std::pair(7.0, 8.0));
  EXPECT_EQ(std::pair(sheet.views[0].x, sheet.views[0].y), std::pair(100.0, 100.0)) << "views stay";
  // Comparing the whole sheet shows that ht:2 and bt:2 kept their places, although both were named
  // in the call.
  EXPECT_EQ(d.drawings()[0].sheets[1], other);
}

// Takes out the middle one of three sheets, because bringing back the last one could not tell a
// restored position from a plain append.
TEST(DrawingAndSheetSteps, UndoOfRemoveSheetBringsItBackInPlaceWithEverythingOnIt) {
  Document d = drawing_model();
  add_sheet(d, DrawingNumber{1}, {"Notes", 297, 210, 1}, step_options());
  const DrawingTable before = d.drawings();
  ASSERT_TRUE(remove_sheet(d, SheetNumber{2}, step_options()));
  EXPECT_EQ(sheet_ids(d.drawings()[0]), (std::vector<std::string>{"sh:1", "sh:3"}));
  // The views go with their sheet, so their ids stop resolving until the undo.
  EXPECT_EQ(find_drawing_view(d, "vw:3"), nullptr);
  d.undo_step();
  EXPECT_EQ(d.drawings(), before);
  d.redo_step();
  EXPECT_EQ(sheet_ids(d.drawings()[0]), (std::vector<std::string>{"sh:1", "sh:3"}));
  // A drawing may be left with no sheets at all.
  ASSERT_TRUE(remove_sheet(d, SheetNumber{1}, step_options()));
  // sh:3 is the last sheet left; removing it is allowed and the drawing itself stays.
  ASSERT_TRUE(remove_sheet(d, SheetNumber{3}, step_options()));
  EXPECT_TRUE(d.drawings()[0].sheets.empty());
}

// The finders are compared by address: they must return the record inside the document's own
// table, not a copy of it. The sheet and view finders have companions that return the enclosing
// drawing or sheet.
TEST(DrawingAndSheetSteps, FindersMatchWholeCanonicalIdsOfTheirOwnKind) {
  const Document d = drawing_model();
  EXPECT_EQ(find_drawing(d, "dw:2"), &d.drawings()[1]);
  EXPECT_EQ(find_sheet(d, "sh:2"), &d.drawings()[0].sheets[1]);
  EXPECT_EQ(find_drawing_of_sheet(d, "sh:2"), &d.drawings()[0]);
  EXPECT_EQ(find_drawing_view(d, "vw:3"), &d.drawings()[0].sheets[1].views[0]);
  EXPECT_EQ(find_sheet_of_view(d, "vw:3"), &d.drawings()[0].sheets[1]);
  EXPECT_EQ(find_drawing_of_view(d, "vw:3"), &d.drawings()[0]);
  // Covers a leading zero, another kind's id, trailing text, a prefix without a number, and a
  // well-formed id that was never handed out.
  for (const char* id : {"dw:01", "sh:1", "dw:1 ", "dw:", "", "dw:3"}) EXPECT_EQ(find_drawing(d, id), nullptr) << id;
  // The finder for the parent must miss on the same ids, so it cannot be looser about what counts
  // as an id.
  for (const char* id : {"sh:01", "dw:1", "vw:1", "sh:9"}) {
    EXPECT_EQ(find_sheet(d, id), nullptr) << id;
    EXPECT_EQ(find_drawing_of_sheet(d, id), nullptr) << id;
  }
  // sh:1 and nt:1 do exist in the fixture, so it is their kind that has to rule them out, not a
  // missing number.
  for (const char* id : {"vw:03", "sh:1", "nt:1", "vw:9"}) {
    EXPECT_EQ(find_drawing_view(d, id), nullptr) << id;
    EXPECT_EQ(find_sheet_of_view(d, id), nullptr) << id;
    EXPECT_EQ(find_drawing_of_view(d, id), nullptr) << id;
  }
}

}  // namespace
}  // namespace kelvo::doc
