/*
 * Exercises the steps that add, change and remove notes, balloons, dimensions and tolerance
 * symbols on drawing views. The step tests start from drawing_model, whose view vw:1 already holds
 * nt:1, dm:1 and gt:1. They call a step with typed numbers, then look the record up by its text id
 * and often check the label of the newest undo step. Numbers come from the document and stay with
 * their record, whatever number the caller puts in a balloon or symbol.
 */
#include <gtest/gtest.h>

#include "document/drawing_records.hpp"
#include "drawing_fixture.hpp"

namespace kelvo::doc {
namespace {

using namespace kelvo::doc::testing;

std::vector<std::string> annotation_ids(const View& view) {
  std::vector<std::string> ids;
  for (const Annotation& note : view.annotations) ids.push_back(doc::id_of(note));
  return ids;
}

const Annotation* add_note(Document& d, std::uint64_t view, std::string text) {
  return add_annotation(d, ViewNumber{view}, AnnotationKind::note, std::move(text), {}, 0, 0, step_options(), {});
}

Annotation balloon(double x) {
  Annotation b;
  b.kind = AnnotationKind::balloon;
  b.entities = {"vx:1.1"};
  b.x = x;
  b.number = 99;  // whatever the caller left here is replaced
  return b;
}

// The numbers run on across views and drawings: after nt:1 on vw:1 come nt:2 on vw:3 and nt:3 on
// vw:4 of another drawing, so an id alone is enough to find a note.
TEST(DrawingAnnotationSteps, OneCounterNumbersNotesOnEveryViewOfEveryDrawing) {
  Document d = drawing_model();  // holds nt:1 on vw:1
  add_sheet(d, DrawingNumber{2}, {"", 297, 210, 1}, step_options());
  place_view(d, SheetNumber{3}, {{"", {}, {}, false, false}, ViewDirection::front, 0, 0}, step_options());  // vw:4, on dw:2
  const Annotation* on_side =
      add_annotation(d, ViewNumber{3}, AnnotationKind::weld, "Weld all round", {"vx:1.4"}, 1.5, -2, step_options(), {"vx:1.4"});
  EXPECT_EQ(doc::id_of(*on_side), "nt:2");
  EXPECT_EQ(on_side->kind, AnnotationKind::weld);
  EXPECT_EQ(on_side->text, "Weld all round");
  EXPECT_EQ(on_side->entities, (std::vector<std::string>{"vx:1.4"}));
  EXPECT_EQ(std::pair(on_side->x, on_side->y), std::pair(1.5, -2.0));
  EXPECT_EQ(on_side->unresolved, (std::vector<std::string>{"vx:1.4"}));
  EXPECT_EQ(d.undo_steps().back().label, "Add note");
  EXPECT_EQ(doc::id_of(*add_note(d, 4, "Other drawing")), "nt:3");
}

TEST(DrawingAnnotationSteps, BalloonsAreNumberedFromTheLastNumberInOneStep) {
  Document d = drawing_model();
  // The three extra notes move the counter to 4, so the balloons get 5, 6 and 7 although vw:2,
  // where they go, has no notes yet.
  add_note(d, 1, "two");
  add_note(d, 1, "three");
  add_note(d, 1, "four");
  const DrawingTable before = d.drawings();
  const std::uint64_t revision = d.revision();
  const std::vector<AnnotationNumber> ids = add_balloons(d, ViewNumber{2}, {balloon(1), balloon(2), balloon(3)}, step_options());
  EXPECT_EQ(ids, (std::vector<AnnotationNumber>{AnnotationNumber{5}, AnnotationNumber{6}, AnnotationNumber{7}}));
  EXPECT_EQ(d.revision(), revision + 1);
  EXPECT_EQ(d.undo_steps().back().label, "Add balloons");
  const View& view = *find_drawing_view(d, "vw:2");
  EXPECT_EQ(annotation_ids(view), id_texts(ids));
  // A balloon's number field is set to its own annotation number, here 6 for the second one, in
  // place of the 99 from the helper.
  EXPECT_EQ(view.annotations[1].number, 6u);
  EXPECT_EQ(view.annotations[1].kind, AnnotationKind::balloon);
  EXPECT_EQ(view.annotations[1].x, 2);
  // The three balloons make one revision and one step, so a single undo takes them off together.
  d.undo_step();
  EXPECT_EQ(d.drawings(), before);
}

TEST(DrawingAnnotationSteps, AnEmptyBalloonListRecordsNothing) {
  Document d = drawing_model();
  const DrawingState before = drawing_state(d);
  EXPECT_TRUE(add_balloons(d, ViewNumber{1}, {}, step_options()).empty());
  EXPECT_EQ(drawing_state(d), before);
}

TEST(DrawingAnnotationSteps, RemovingKeepsTheOthersInOrderAndNeverReusesANumber) {
  Document d = drawing_model();
  add_note(d, 1, "two");
  add_note(d, 1, "three");
  ASSERT_TRUE(remove_annotation(d, AnnotationNumber{2}, step_options()));
  EXPECT_EQ(d.undo_steps().back().label, "Remove note");
  EXPECT_EQ(annotation_ids(*find_drawing_view(d, "vw:1")), (std::vector<std::string>{"nt:1", "nt:3"}));
  // nt:1 and nt:3 are left, so counting the notes would give nt:3 again and filling the gap would
  // give nt:2; the counter goes on to 4.
  EXPECT_EQ(doc::id_of(*add_note(d, 1, "four")), "nt:4");
}

TEST(DrawingAnnotationSteps, SetAnnotationReplacesEntityKeysOnlyWithEntities) {
  Document d = drawing_model();
  add_annotation(d, ViewNumber{1}, AnnotationKind::note, "Leader", {"vx:1.1"}, 0, 0, step_options(), {"vx:1.1"});  // nt:2
  // The unresolved keys describe the entities, so they are taken over only along with a new entity
  // list. No entities are passed here, and "vx:9.9" is therefore dropped; the later call passes
  // "ft:3" with no unresolved keys, which clears the old one.
  ASSERT_TRUE(set_annotation(d, AnnotationNumber{2}, {}, "Moved", {}, 4.0, {}, step_options(), {"vx:9.9"}));
  const Annotation* note = find_drawing_annotation(d, "nt:2");
  EXPECT_EQ(note->text, "Moved");
  EXPECT_EQ(note->x, 4);
  EXPECT_EQ(note->entities, (std::vector<std::string>{"vx:1.1"}));
  EXPECT_EQ(note->unresolved, (std::vector<std::string>{"vx:1.1"}));
  EXPECT_EQ(d.undo_steps().back().label, "Set note");

  ASSERT_TRUE(
      set_annotation(d, AnnotationNumber{2}, AnnotationKind::callout, {}, std::vector<std::string>{"ft:3"}, {}, 6.0, step_options(), {}));
  note = find_drawing_annotation(d, "nt:2");
  EXPECT_EQ(note->kind, AnnotationKind::callout);
  EXPECT_EQ(note->entities, (std::vector<std::string>{"ft:3"}));
  EXPECT_TRUE(note->unresolved.empty());
  EXPECT_EQ(note->y, 6);
}

TEST(DrawingAnnotationSteps, SetDimensionPrecisionAbsentKeepsPresentEmptyRestoresTheDefault) {
  Document d = drawing_model();
  const DimensionTolerance fit{ToleranceKind::fit, 0, 0, "H7"};
  const DrawingDimension* dimension =
      add_dimension(d, ViewNumber{2}, DimensionKind::diameter, {"eg:1.4"}, 5, 6, step_options(), fit, 3, true, {});  // dm:2
  EXPECT_EQ(doc::id_of(*dimension), "dm:2");
  EXPECT_EQ(dimension->tolerance, fit);
  EXPECT_EQ(dimension->precision, 3);
  EXPECT_TRUE(dimension->dualUnits);
  EXPECT_EQ(d.undo_steps().back().label, "Add dimension");

  // Precision is optional at two levels. The bare {} is an absent argument and keeps 3; the empty
  // std::optional in the next call is a present argument without a value and clears it. With a
  // single level, keeping and clearing could not be told apart.
  ASSERT_TRUE(set_dimension(d, DimensionNumber{2}, {}, {}, 7.0, {}, step_options(), {}, {}, {}, {}));
  EXPECT_EQ(find_drawing_dimension(d, "dm:2")->precision, 3);
  EXPECT_EQ(d.undo_steps().back().label, "Set dimension");

  const DimensionTolerance symmetric{ToleranceKind::symmetric, 0.1, 0, ""};
  ASSERT_TRUE(set_dimension(d, DimensionNumber{2}, DimensionKind::radial, {}, {}, {}, step_options(), symmetric,
                            std::optional<std::int32_t>{}, false, {}));
  dimension = find_drawing_dimension(d, "dm:2");
  EXPECT_FALSE(dimension->precision);
  EXPECT_EQ(dimension->tolerance, symmetric);
  EXPECT_EQ(dimension->kind, DimensionKind::radial);
  EXPECT_FALSE(dimension->dualUnits);
  EXPECT_EQ(dimension->x, 7);
}

TEST(DrawingAnnotationSteps, AnEqualGdtValueAddsNoStep) {
  Document d = drawing_model();
  GdtSymbol same = *find_gdt_frame(d, "gt:1");
  // If 42 counted as a difference, a step would be added. The call still returns true, so true
  // means that the symbol has the wanted value and not that a step was recorded.
  same.number = 42;  // the stored number wins
  const DrawingState before = drawing_state(d);
  EXPECT_TRUE(set_gdt_symbol(d, GdtNumber{1}, same, step_options()));
  EXPECT_EQ(drawing_state(d), before);
}

TEST(DrawingAnnotationSteps, GdtLabelsFollowTheKindOfTheSymbol) {
  Document d = drawing_model();
  const GdtSymbol* datum = add_gdt_symbol(d, ViewNumber{2}, GdtSymbol{}, step_options());
  EXPECT_EQ(doc::id_of(*datum), "gt:2");
  EXPECT_EQ(d.undo_steps().back().label, "Add datum");

  GdtSymbol frame;
  frame.kind = GdtKind::frame;
  frame.characteristic = GdtCharacteristic::position;
  frame.tolerance = 0.05;
  frame.diameter = true;
  frame.datums = {{"A", MaterialModifier::mmc}};
  ASSERT_TRUE(set_gdt_symbol(d, GdtNumber{2}, frame, step_options()));
  EXPECT_EQ(d.undo_steps().back().label, "Set feature control frame");
  const GdtSymbol* stored = find_gdt_frame(d, "gt:2");
  EXPECT_EQ(stored->number, 2u);
  EXPECT_EQ(stored->datums, frame.datums);

  // A datum reference that differs only in its modifier is a change.
  frame.datums[0].modifier = MaterialModifier::lmc;
  const std::size_t steps = d.undo_steps().size();
  ASSERT_TRUE(set_gdt_symbol(d, GdtNumber{2}, frame, step_options()));
  EXPECT_EQ(d.undo_steps().size(), steps + 1);

  // On removal the label names the kind the symbol had, so the kind has to be known before the
  // record is gone.
  ASSERT_TRUE(remove_gdt_symbol(d, GdtNumber{2}, step_options()));
  EXPECT_EQ(d.undo_steps().back().label, "Remove feature control frame");
  ASSERT_TRUE(remove_gdt_symbol(d, GdtNumber{1}, step_options()));
  EXPECT_EQ(d.undo_steps().back().label, "Remove datum");
}

TEST(DrawingAnnotationSteps, FindersMatchWholeCanonicalIdsOfTheirOwnKind) {
  const Document d = drawing_model();
  const View* front = find_drawing_view(d, "vw:1");
  // Addresses are compared, so the finders have to return the document's own records and not
  // copies.
  EXPECT_EQ(find_drawing_annotation(d, "nt:1"), &front->annotations[0]);
  EXPECT_EQ(find_view_of_annotation(d, "nt:1"), front);
  EXPECT_EQ(find_drawing_dimension(d, "dm:1"), &front->dimensions[0]);
  EXPECT_EQ(find_view_of_dimension(d, "dm:1"), front);
  EXPECT_EQ(find_gdt_frame(d, "gt:1"), &front->gdt[0]);
  EXPECT_EQ(find_view_of_gdt_symbol(d, "gt:1"), front);
  // "dm:01" has the right number in another spelling, "nt:1" belongs to an existing note, "dm:2"
  // to nothing, and "dm:1.0" has a tail after a valid id. A finder that looked just at the first
  // number would accept some of these.
  for (const char* id : {"dm:01", "nt:1", "dm:2", "dm:1.0"}) {
    EXPECT_EQ(find_drawing_dimension(d, id), nullptr) << id;
    EXPECT_EQ(find_view_of_dimension(d, id), nullptr) << id;
  }
  for (const char* id : {"nt:01", "dm:1", "gt:1"}) {
    EXPECT_EQ(find_drawing_annotation(d, id), nullptr) << id;
    EXPECT_EQ(find_view_of_annotation(d, id), nullptr) << id;
  }
  for (const char* id : {"gt:01", "nt:1"}) {
    EXPECT_EQ(find_gdt_frame(d, id), nullptr) << id;
    EXPECT_EQ(find_view_of_gdt_symbol(d, id), nullptr) << id;
  }
}

TEST(GdtStepLabel, NamesTheKindAfterTheVerb) {
  EXPECT_EQ(gdt_step_label("Add", GdtKind::datum), "Add datum");
  EXPECT_EQ(gdt_step_label("Set", GdtKind::frame), "Set feature control frame");
  // The value 7 is neither of the two kinds used above, yet it still gets a complete label, with
  // the same wording as a frame.
  EXPECT_EQ(gdt_step_label("Remove", static_cast<GdtKind>(7)), "Remove feature control frame");
}

}  // namespace
}  // namespace kelvo::doc
