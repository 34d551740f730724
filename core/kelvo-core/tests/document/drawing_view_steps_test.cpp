/*
 * Runs the commands that place, project, change and remove drawing views, and checks the stored
 * view records together with the undo step a command leaves. The tests start from one_sheet, so
 * drawing 1 and sheet 1 exist and views are numbered from 1 in the order of creation, across
 * sheets. Drafts are filled by position, so a changed field order in them changes what a test asks
 * for. Where a state can't be reached by command, a test writes parent links or a break straight
 * into the drawing table. A pointer returned by a command is read before the next command changes
 * the table.
 */
#include <gtest/gtest.h>

#include "document/assembly_records.hpp"
#include "document/drawing_records.hpp"
#include "drawing_fixture.hpp"

namespace kelvo::doc {
namespace {

using namespace kelvo::doc::testing;

// One drawing with one empty sheet, sh:1.
Document one_sheet() {
  Document d("Model", "mm");
  add_drawing(d, "", {}, {}, step_options());
  // Drawing 1 is the one the line above has just added, so the two calls can't be swapped.
  add_sheet(d, DrawingNumber{1}, {"", 297, 210, 1}, step_options());
  return d;
}

// Leaves the body list empty, sets no scale and turns both line flags off. An empty name asks for
// the default one, such as View1.
const View* place(Document& d, std::uint64_t sheet, std::string name = "") {
  return place_view(d, SheetNumber{sheet}, {{std::move(name), {}, std::nullopt, false, false}, ViewDirection::front, 10, 10}, step_options());
}

// Takes no sheet, because a projected view goes to the sheet of its parent.
const View* project(Document& d, std::uint64_t parent, std::string name = "") {
  return project_view(d, ViewNumber{parent}, {{std::move(name), {}, std::nullopt, false, false}, ProjectionSide::right, 50}, step_options());
}

// The field behind section is an optional inside an optional. The parameter always arrives as a
// present outer value, so an empty one clears the section, whereas the bare braces around it leave
// their fields alone.
bool set_section(Document& d, std::uint64_t view, std::optional<double> section) {
  return set_view(d, ViewNumber{view}, {{}, {}, {}, {}, {}, {}, {}, {}, section, {}, {}, {}, {}}, step_options());
}

TEST(DrawingViewSteps, DefaultNamesCountTheViewsOnTheTargetSheetNow) {
  Document d = one_sheet();
  place(d, 1);
  place(d, 1);
  const View* third = place(d, 1);
  // Two views were on the sheet before this one, so the count gives 2 + 1 = 3.
  EXPECT_EQ(third->name, "View3");
  EXPECT_EQ(d.undo_steps().back().label, "Place view View3");
  ASSERT_TRUE(remove_view(d, ViewNumber{1}, step_options()));
  EXPECT_EQ(d.undo_steps().back().label, "Remove view View1");
  const View* again = place(d, 1);
  // The removal left two views, so the count gives View3 again although vw:3 already bears that
  // name. Default names can repeat; the id moves on to vw:4 and isn't reused.
  EXPECT_EQ(again->name, "View3");
  EXPECT_EQ(doc::id_of(*again), "vw:4");
  EXPECT_EQ(view_ids(d.drawings()[0].sheets[0]), (std::vector<std::string>{"vw:2", "vw:3", "vw:4"}));
}

TEST(DrawingViewSteps, AChildLandsOnItsParentsSheetAndCountsItsViews) {
  Document d = one_sheet();
  add_sheet(d, DrawingNumber{1}, {"", 297, 210, 1}, step_options());
  // Numbers run across sheets: vw:1 goes to sh:1, vw:2 and vw:3 to sh:2.
  place(d, 1);
  place(d, 2);
  place(d, 2);
  // vw:2 lies on sh:2, which holds two views.
  const View* child = project_view(d, ViewNumber{2}, {{"", {BodyNumber{4}}, 0.5, true, true}, ProjectionSide::below, 75}, step_options());
  ASSERT_NE(child, nullptr);
  // Compares addresses, so the lookup must return the sheet held in the table and not an equal
  // copy.
  EXPECT_EQ(find_sheet_of_view(d, doc::id_of(*child)), &d.drawings()[0].sheets[1]);
  EXPECT_EQ(doc::id_of(*child), "vw:4");
  // Sheet 2 held two views, which gives View3. Counting all three views of the drawing would have
  // given View4.
  EXPECT_EQ(child->name, "View3");
  EXPECT_EQ(child->parent, ViewNumber{2});
  EXPECT_EQ(child->bodies, (std::vector<BodyNumber>{BodyNumber{4}}));
  EXPECT_EQ(child->side, ProjectionSide::below);
  EXPECT_EQ(child->offset, 75);
  EXPECT_EQ(child->scale, 0.5);
  EXPECT_TRUE(child->hiddenLines && child->tangentEdges);
  // The draft has no direction or position for the child. These fields stay at front and 0, 0,
  // while parent, side and offset say where it belongs.
  EXPECT_EQ(child->direction, ViewDirection::front);
  EXPECT_EQ(std::pair(child->x, child->y), std::pair(0.0, 0.0));
  // These three fields mark the other kinds of child view, so a plain projection must leave them
  // all empty.
  EXPECT_FALSE(child->section || child->detail || child->auxiliary);
  EXPECT_EQ(d.undo_steps().back().label, "Project view View3");
}

TEST(DrawingViewSteps, EachChildKindStoresItsOwnFields) {
  Document d = one_sheet();
  place(d, 1, "Front");

  // The section value keeps its sign: -2.5 is stored as given.
  const View* section = section_view(d, ViewNumber{1}, {{"A-A", {}, {}, false, false}, ProjectionSide::left, 40}, -2.5, step_options());
  EXPECT_EQ(section->section, -2.5);
  EXPECT_EQ(section->side, ProjectionSide::left);
  EXPECT_EQ(section->offset, 40);
  EXPECT_EQ(d.undo_steps().back().label, "Section view A-A");

  const View* detail =
      detail_view(d, ViewNumber{1}, {{"", {}, std::nullopt, false, true}, DetailWindow{3, 4, 5}, 200, 150}, step_options());
  EXPECT_EQ(detail->detail, (DetailWindow{3, 4, 5}));
  EXPECT_EQ(std::pair(detail->x, detail->y), std::pair(200.0, 150.0));
  EXPECT_EQ(detail->parent, ViewNumber{1});
  // A detail view is placed by its own x and y, so side and offset stay at right and 0 although it
  // has a parent.
  EXPECT_EQ(detail->side, ProjectionSide::right);
  EXPECT_EQ(detail->offset, 0);
  // Tests that the optional is empty, not that a number is zero. The absent scale is kept absent
  // and no number is filled in.
  EXPECT_FALSE(detail->scale);
  // Views with a given name count too: Front and A-A are on the sheet, so the next default is
  // View3.
  EXPECT_EQ(detail->name, "View3");
  EXPECT_EQ(d.undo_steps().back().label, "Detail view View3");

  const View* auxiliary =
      auxiliary_view(d, ViewNumber{1}, {{"", {}, 1.5, false, false}, ProjectionSide::right, 60}, AuxiliaryHinge{"fc:1.7", 35}, step_options());
  EXPECT_EQ(auxiliary->auxiliary, (AuxiliaryHinge{"fc:1.7", 35}));
  EXPECT_EQ(auxiliary->side, ProjectionSide::right);
  EXPECT_EQ(auxiliary->offset, 60);
  EXPECT_EQ(auxiliary->scale, 1.5);
  EXPECT_FALSE(auxiliary->section);
  EXPECT_EQ(d.undo_steps().back().label, "Auxiliary view View4");
}

TEST(DrawingViewSteps, AFlatPatternViewNamesOneBodyAndDrawsNoLines) {
  Document d = one_sheet();
  const View* flat = flat_pattern_view(d, SheetNumber{1}, {"", BodyNumber{3}, 120, 80, 0.5}, step_options());
  ASSERT_NE(flat, nullptr);
  // The draft names a single body, but the view stores it in the same list that other views use,
  // with one entry.
  EXPECT_EQ(flat->bodies, (std::vector<BodyNumber>{BodyNumber{3}}));
  EXPECT_TRUE(flat->flatPattern);
  EXPECT_EQ(flat->direction, ViewDirection::front);
  EXPECT_FALSE(flat->hiddenLines || flat->tangentEdges);
  EXPECT_FALSE(flat->parent);
  EXPECT_EQ(std::pair(flat->x, flat->y), std::pair(120.0, 80.0));
  EXPECT_EQ(flat->scale, 0.5);
  EXPECT_EQ(d.undo_steps().back().label, "Flat pattern view View1");
}

// The family of vw:2 is its child vw:3, that child's section vw:5 and the detail vw:6. Views of
// other families lie between them, so the removal can't work on one unbroken run of the list.
TEST(DrawingViewSteps, RemovingABaseViewTakesItsWholeFamilyInOneStep) {
  Document d = one_sheet();
  place(d, 1, "Other");                  // vw:1
  place(d, 1, "Base");                   // vw:2
  project(d, 2, "Child");                // vw:3
  place(d, 1, "Between");                // vw:4
  section_view(d, ViewNumber{3}, {{"Cut", {}, {}, false, false}, ProjectionSide::above, 30}, 1, step_options());  // vw:5
  detail_view(d, ViewNumber{2}, {{"Zoom", {}, {}, false, false}, DetailWindow{0, 0, 5}, 1, 1}, step_options());   // vw:6
  project(d, 1, "Kept child");           // vw:7
  // The dimension hangs on vw:3 and the note on vw:5, neither on the removed view itself, so the
  // lookups below show that items go with each descendant.
  add_dimension(d, ViewNumber{3}, DimensionKind::horizontal, {"vx:1.1", "vx:1.2"}, 0, 0, step_options(), {}, {}, false, {});
  add_annotation(d, ViewNumber{5}, AnnotationKind::note, "See A", {}, 0, 0, step_options(), {});
  // A copy and not a reference, since it is compared after the table has changed and been
  // restored.
  const DrawingTable before = d.drawings();
  const std::size_t steps = d.undo_steps().size();

  ASSERT_TRUE(remove_view(d, ViewNumber{2}, step_options()));
  // Four views go, but a single step is recorded, so one undo brings back the views with their
  // dimension and note.
  EXPECT_EQ(d.undo_steps().size(), steps + 1);
  EXPECT_EQ(d.undo_steps().back().label, "Remove view Base");
  EXPECT_EQ(view_ids(d.drawings()[0].sheets[0]), (std::vector<std::string>{"vw:1", "vw:4", "vw:7"}));
  EXPECT_EQ(find_drawing_dimension(d, "dm:1"), nullptr);
  EXPECT_EQ(find_drawing_annotation(d, "nt:1"), nullptr);

  d.undo_step();
  EXPECT_EQ(d.drawings(), before);
}

TEST(DrawingViewSteps, RemovingAChildKeepsItsParentAndSiblings) {
  Document d = one_sheet();
  place(d, 1);                                  // vw:1
  project(d, 1);                                // vw:2
  project(d, 1);                                // vw:3, sibling
  project(d, 2);                                // vw:4, grandchild
  ASSERT_TRUE(remove_view(d, ViewNumber{2}, step_options()));
  // Removing vw:2 takes vw:4, which hangs from it. The parent vw:1 and the sibling vw:3 stay,
  // because the walk goes down from the removed view and not up.
  EXPECT_EQ(view_ids(d.drawings()[0].sheets[0]), (std::vector<std::string>{"vw:1", "vw:3"}));
}

TEST(DrawingViewSteps, RemovingAViewEndsOnAParentChainThatLoops) {
  // Chains no command makes: a ring of three with a branch off it, and a view that is its own
  // parent. The walk must end and take each view once.
  Document d = one_sheet();
  for (int i = 0; i < 6; ++i) place(d, 1);
  d.drawings().edit(1, [](Drawing& drawing) {
    std::vector<View>& views = drawing.sheets[0].views;
    // Index i holds view i + 1. The parent links read 1 to 3, 3 to 2 and 2 to 1 for the ring, 5 to
    // 2 for the branch and 4 to 4 for the view that is its own parent. vw:6 is left without a
    // link.
    views[0].parent = ViewNumber{3};
    views[1].parent = ViewNumber{1};
    views[2].parent = ViewNumber{2};
    views[3].parent = ViewNumber{4};
    views[4].parent = ViewNumber{2};
  });
  ASSERT_TRUE(remove_view(d, ViewNumber{1}, step_options()));
  // From vw:1 the walk finds vw:2, then vw:3 and vw:5 below it. The child of vw:3 is vw:1, already
  // taken, so the walk stops there.
  EXPECT_EQ(view_ids(d.drawings()[0].sheets[0]), (std::vector<std::string>{"vw:4", "vw:6"}));
  ASSERT_TRUE(remove_view(d, ViewNumber{4}, step_options()));
  EXPECT_EQ(view_ids(d.drawings()[0].sheets[0]), (std::vector<std::string>{"vw:6"}));
}

TEST(DrawingViewSteps, AFamilyIsLookedForOnTheViewsOwnSheetOnly) {
  Document d = one_sheet();
  add_sheet(d, DrawingNumber{1}, {"", 297, 210, 1}, step_options());
  place(d, 1);
  place(d, 2);
  // A parent on another sheet names nothing.
  d.drawings().edit(1, [](Drawing& drawing) { drawing.sheets[1].views[0].parent = ViewNumber{1}; });
  ASSERT_TRUE(remove_view(d, ViewNumber{1}, step_options()));
  // vw:2 on sh:2 still names vw:1 as its parent, yet it survives, because the search for children
  // doesn't cross to another sheet.
  EXPECT_EQ(view_ids(d.drawings()[0].sheets[1]), (std::vector<std::string>{"vw:2"}));
}

TEST(DrawingViewSteps, SetViewSectionTurnsAProjectedViewIntoASectionAndBack) {
  Document d = one_sheet();
  place(d, 1);
  const View* child =
      section_view(d, ViewNumber{1}, {{"", {}, std::nullopt, false, false}, ProjectionSide::above, 45}, 7, step_options());
  // The id is kept as text because the pointer need not stay valid once the table changes. The
  // view is looked up anew after each command.
  const std::string id = doc::id_of(*child);
  ASSERT_TRUE(set_section(d, 2, std::optional<double>{}));
  const View* cleared = find_drawing_view(d, id);
  EXPECT_FALSE(cleared->section);
  // Only the section value goes. Side, offset and parent stay, which leaves a plain projected view
  // that can become a section again in the same place.
  EXPECT_EQ(cleared->side, ProjectionSide::above);
  EXPECT_EQ(cleared->offset, 45);
  EXPECT_EQ(cleared->parent, ViewNumber{1});
  EXPECT_EQ(d.undo_steps().back().label, "Set view View2");
  ASSERT_TRUE(set_section(d, 2, 12.0));
  EXPECT_EQ(find_drawing_view(d, id)->section, 12.0);
}

TEST(DrawingViewSteps, SetViewWritesPresentFieldsAndClearsWithEmptyInnerValues) {
  Document d = one_sheet();
  place_view(d, SheetNumber{1}, {{"", {BodyNumber{1}}, 2.0, true, false}, ViewDirection::top, 10, 20}, step_options());
  // Sets a break by hand so that the empty inner value in the command below has something to
  // clear.
  d.drawings().edit(1, [](Drawing& drawing) { drawing.sheets[0].views[0].broken = ViewBreak{false, 1, 2, 3}; });
  const ViewBreakout pocket{1, 2, 3, 4};
  // Bare braces leave a field alone, a value writes it, and an empty inner optional clears it.
  // Here x is skipped and stays 10, y goes from 20 to 25, and the scale of 2.0 and the break are
  // cleared.
  ASSERT_TRUE(set_view(d, ViewNumber{1}, {std::vector<BodyNumber>{BodyNumber{2}, BodyNumber{3}}, ViewDirection::isometric, {}, 25.0, std::optional<double>{}, false, true, 9.0, {}, {}, {}, std::optional<ViewBreak>{}, pocket}, step_options()));
  const View* view = &d.drawings()[0].sheets[0].views[0];
  EXPECT_EQ(view->bodies, (std::vector<BodyNumber>{BodyNumber{2}, BodyNumber{3}}));
  EXPECT_EQ(view->direction, ViewDirection::isometric);
  EXPECT_EQ(std::pair(view->x, view->y), std::pair(10.0, 25.0));
  EXPECT_FALSE(view->scale) << "back on the inherited scale";
  EXPECT_FALSE(view->hiddenLines);
  EXPECT_TRUE(view->tangentEdges);
  // The offset is written even though this view was placed directly and not projected from a
  // parent.
  EXPECT_EQ(view->offset, 9);
  EXPECT_FALSE(view->broken);
  EXPECT_EQ(view->breakout, pocket);
}

TEST(DrawingViewSteps, AWindowOrHingeReachesOnlyAViewOfItsOwnKind) {
  Document d = one_sheet();
  place(d, 1, "Base");
  detail_view(d, ViewNumber{1}, {{"", {}, {}, false, false}, DetailWindow{1, 1, 1}, 0, 0}, step_options());
  auxiliary_view(d, ViewNumber{1}, {{"", {}, {}, false, false}, ProjectionSide::right, 50}, AuxiliaryHinge{"fc:1.1", 10}, step_options());
  // Copies the view, so the comparison below is with its state before the command.
  const View base = d.drawings()[0].sheets[0].views[0];
  const std::size_t steps = d.undo_steps().size();
  // The command reports success even though a base view takes neither the window nor the hinge.
  ASSERT_TRUE(set_view(d, ViewNumber{1}, {{}, {}, {}, {}, {}, {}, {}, {}, {}, DetailWindow{9, 9, 9}, AuxiliaryHinge{"fc:1.2", 20}, {}, {}}, step_options()));
  EXPECT_EQ(d.drawings()[0].sheets[0].views[0], base);
  EXPECT_EQ(d.undo_steps().size(), steps + 1) << "a step is recorded all the same";
  EXPECT_EQ(d.undo_steps().back().label, "Set view Base");

  // Both views are sent both values: vw:2 is the detail view and takes the window, vw:3 is the
  // auxiliary view and takes the hinge. Neither may gain the other's field, which would change its
  // kind.
  for (std::uint64_t view : {2, 3}) {
    ASSERT_TRUE(set_view(d, ViewNumber{view}, {{}, {}, {}, {}, {}, {}, {}, {}, {}, DetailWindow{9, 9, 9}, AuxiliaryHinge{"fc:1.2", 20}, {}, {}}, step_options()));
  }
  const std::vector<View>& views = d.drawings()[0].sheets[0].views;
  EXPECT_EQ(views[1].detail, (DetailWindow{9, 9, 9}));
  EXPECT_FALSE(views[1].auxiliary);
  EXPECT_EQ(views[2].auxiliary, (AuxiliaryHinge{"fc:1.2", 20}));
  EXPECT_FALSE(views[2].detail);
}

}  // namespace
}  // namespace kelvo::doc
