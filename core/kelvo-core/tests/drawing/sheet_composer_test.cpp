// A sheet composed from real bodies into the scene an output plots: captions, placement and scale,
// the curves each view draws, the marks child views put on their parent, a refusing view, the
// records and charts a view's geometry gives, and the tables and title block with a person's
// headings; then the caption and the parts-list cells on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/assembly.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "document/drawing_steps.hpp"
#include "dimension_fixture.hpp"
#include "drawing/sheet_composer.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing/view_captions.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/primitives.hpp"
#include "step_options.hpp"

namespace kelvo::drawing {
namespace sheet_composer_test {

using testing::options;

// How far the lines reach along x.
double line_width(const std::vector<kernel::Curve2d>& curves) {
  // The sentinels give way to the first point read. Just the two ends of a curve count, so the
  // answer is exact for straight lines, while an arc bulging past its ends would come out too
  // narrow. No curves give a hugely negative width, which no near comparison accepts.
  double low = 1e300, high = -1e300;
  for (const kernel::Curve2d& curve : curves) {
    for (const Vec2 point : {curve.start, curve.end}) {
      low = std::min(low, point.x);
      high = std::max(high, point.x);
    }
  }
  return high - low;
}

// A fixture holding one drawing, one sheet at scale 0.5 and one 100 x 40 x 10 block. The tests put
// views and tables on it through document steps and then compose. They name things by number
// ("sh:1", "vw:2"), so the order in which a test adds them decides which one it means.
class SheetComposer : public ::testing::Test {
protected:
  void SetUp() override {
    // The drawing comes first because the sheet is added to drawing 1. ASME is chosen here so that
    // the sheet composed without its drawing can be told apart by its standard.
    doc::add_drawing(document, "", doc::DraftingStandard::asme, doc::ProjectionAngle::third, options());
    doc::add_sheet(document, doc::DrawingNumber{1}, {"", 420, 297, 0.5}, options());
    kernel::KernelError error;
    doc::BodyDraft draft;
    draft.shape_text = "box";
    draft.shape = std::make_shared<const kernel::Solid>(kernel::make_box({0, 0, 0}, 100, 40, 10, error));
    // One empty name for each face, so the shape has to be set before its faces can be counted.
    draft.face_names.assign(draft.shape->shape.face_count(), "");
    draft.command = "body.test";
    draft.client_id = "cl:1";
    document.create_body(std::move(draft));
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
    // with a block that was not built.
    ASSERT_FALSE(error.reports_failure());
  }

  // Looked up anew on each call instead of being kept as a member, so a test can run further steps
  // and still read the sheet as it now stands. The sheet must exist, since the answer is
  // dereferenced unchecked.
  const doc::Sheet& sheet() { return *doc::find_sheet(document, "sh:1"); }
  const doc::Drawing* drawing() { return doc::find_drawing(document, "dw:1"); }

  // No face reads: an auxiliary fold only dangles, which the composer never looks at.
  ViewGeometryServices services() {
    // There is no way to develop a blank here. The flat pattern test starts from these services
    // and puts its own function in this place.
    return {.develop_blank = nullptr,
            .faces = {.read = [](std::string_view, kernel::Face&) { return false; },
                      .surface_words = [](const kernel::Face&) { return MessageRecord{}; }}};
  }

  SheetComposition compose(const ViewCaptions& captions = {}, const SceneTexts& headings = {}) {
    return compose_sheet(document, sheet(), drawing(), captions, headings, services());
  }

  // Writes a component and one placement of it straight into the document's tables. The number is
  // the placement number the caller expects, not one it assigns. A parent of 0 puts the placement
  // at the top level, so a parent has to be added before its children can name it.
  void add_component(std::uint64_t number, std::string name, std::uint64_t parent_placement) {
    doc::Component component;
    // Components and placements take their numbers from separate counters, so the placement refers
    // to its component by the component's own number.
    component.number = document.components().take_number();
    component.name = std::move(name);
    component.metadata.material = "steel";
    component.metadata.custom["finish"] = "anodised";
    doc::Occurrence occurrence;
    occurrence.number = document.occurrences().take_number();
    occurrence.component = doc::ComponentNumber{component.number};
    occurrence.parent = doc::PlacementNumber{parent_placement};
    // The caller's later parent numbers rest on this. If the counter gave another number, "Bolt"
    // under placement 1 would hang from something other than "Frame".
    EXPECT_EQ(occurrence.number, number);
    document.components().put(std::move(component));
    document.occurrences().put(std::move(occurrence));
  }

  doc::Document document{"Part", "mm"};
};

// One parent with three kinds of child, added in the order section, detail, auxiliary, so they
// become views 2, 3 and 4. The parent's marks carry the children's names, given ("Corner") or by
// default ("View2", "View4").
TEST_F(SheetComposer, ViewsCarryTheirCaptionPlaceScaleCurvesAndTheirChildrensMarks) {
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, true, false}, doc::ViewDirection::front, 100, 80}, options());
  doc::section_view(document, doc::ViewNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ProjectionSide::right, 40}, 50, options());
  doc::detail_view(document, doc::ViewNumber{1}, {{"Corner", {}, std::nullopt, false, false}, doc::DetailWindow{95, 5, 8}, 300, 200}, options());
  doc::auxiliary_view(document, doc::ViewNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ProjectionSide::right, 30}, doc::AuxiliaryHinge{"fc:1.1", 45}, options());

  const SheetComposition composed = compose();
  ASSERT_FALSE(composed.refusal);
  const SheetScene& scene = composed.scene;
  EXPECT_EQ(scene.width, 420);
  EXPECT_EQ(scene.height, 297);
  EXPECT_EQ(scene.standard, "asme");
  ASSERT_EQ(scene.views.size(), 4u);

  const SceneView& front = scene.views[0];
  // The view was given neither a name nor a scale: the name falls back to "View1" and the scale to
  // the sheet's 0.5, printed as 1:2.
  EXPECT_EQ(front.caption, "View1 \u2014 Front 1:2");
  EXPECT_EQ(front.x, 100);
  EXPECT_EQ(front.y, 80);
  EXPECT_EQ(front.scale, 0.5);
  EXPECT_TRUE(front.hidden_lines);
  EXPECT_FALSE(front.tangent_edges);
  EXPECT_EQ(front.visible.size(), 4u);  // the block's outline, in picture millimetres
  // The width stays 100, not 50, although the view's scale is 0.5. Curves are handed over unscaled
  // with the scale beside them, so whatever draws the scene has to apply it.
  EXPECT_NEAR(line_width(front.visible), 100.0, 1e-9);
  EXPECT_TRUE(front.cut.empty());
  // The section was folded off to the right at 50. The mark repeats both and adds the opposite
  // side, "left", as its third field.
  EXPECT_EQ(front.section_marks, (std::vector<SceneSectionMark>{{"right", 50, "left", "View2"}}));
  EXPECT_EQ(front.detail_circles, (std::vector<SceneDetailCircle>{{95, 5, 8, "Corner"}}));
  ASSERT_EQ(front.auxiliary_arrows.size(), 1u);
  // The 45 degrees given with the hinge come out as a unit vector, (cos 45, sin 45), about 0.7071
  // each way.
  EXPECT_NEAR(front.auxiliary_arrows[0].dx, std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(front.auxiliary_arrows[0].dy, std::sqrt(0.5), 1e-15);
  EXPECT_EQ(front.auxiliary_arrows[0].label, "View4");
  EXPECT_EQ(front.tag_gap, 2.5);

  const SceneView& section = scene.views[1];
  EXPECT_EQ(section.caption, "View2 \u2014 Right 1:2");
  // The parent's x of 100 plus the offset of 40. The offset is in sheet millimetres, so the scale
  // of 0.5 does not shorten it to 20.
  EXPECT_EQ(section.x, 140);
  EXPECT_FALSE(section.cut.empty());
  EXPECT_TRUE(section.section_marks.empty());
  // No scale was given for the detail either, yet it comes out at 1.0, twice its parent's 0.5, and
  // the caption says 1:1 accordingly.
  EXPECT_EQ(scene.views[2].caption, "Corner \u2014 Detail of View1 1:1");
  EXPECT_EQ(scene.views[2].scale, 1.0);
  EXPECT_EQ(scene.views[3].caption, "View4 \u2014 Auxiliary of View1 1:2");

  // A sent caption replaces the whole default, scale included; other views keep theirs.
  const SheetComposition captioned = compose({{doc::ViewNumber{1}, "FRONT"}});
  EXPECT_EQ(captioned.scene.views[0].caption, "FRONT");
  EXPECT_EQ(captioned.scene.views[1].caption, "View2 \u2014 Right 1:2");
  EXPECT_TRUE(scene.tables.empty());
  EXPECT_TRUE(scene.title_blocks.empty());
}

// Passing false as the last argument to compute_view_geometry leaves out the corner, circle, edge
// and hole lists. This holds the shorter answer to the full one, so that what is plotted cannot
// drift from what is picked on screen.
TEST_F(SheetComposer, AComposedPictureIsTheWholeOneWithoutItsSnapLists) {
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::front, 100, 80}, options());
  doc::section_view(document, doc::ViewNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ProjectionSide::right, 40}, 50, options());
  // The fields are given by position and the empty braces leave the others unset. The break has to
  // keep its place in the row: a field added ahead of it would shift it onto another one.
  ASSERT_TRUE(doc::set_view(document, doc::ViewNumber{1}, {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, std::optional<doc::ViewBreak>(doc::ViewBreak{false, 40, 70, 5}), {}}, options()));
  // The two views complement each other: the broken front view has break lines and its section has
  // cut curves, so neither comparison merely sets one empty list against another.
  for (const char* id : {"vw:1", "vw:2"}) {
    const doc::View& view = *doc::find_drawing_view(document, id);
    const ViewPicture whole = compute_view_geometry(document, view, services());
    const ViewPicture composed = compute_view_geometry(document, view, services(), false);
    ASSERT_FALSE(whole.refusal);
    ASSERT_FALSE(composed.refusal);
    EXPECT_EQ(composed.visible, whole.visible) << id;
    EXPECT_EQ(composed.hidden, whole.hidden) << id;
    EXPECT_EQ(composed.tangent, whole.tangent) << id;
    EXPECT_EQ(composed.cut, whole.cut) << id;
    EXPECT_EQ(composed.break_lines, whole.break_lines) << id;
    EXPECT_EQ(composed.look, whole.look) << id;
    EXPECT_EQ(composed.remaining, whole.remaining) << id;
    // Without this the next check would prove little, as the lists could be empty in both answers.
    EXPECT_FALSE(whole.corners.empty()) << id;
    EXPECT_TRUE(composed.corners.empty() && composed.circles.empty() && composed.edges.empty() && composed.holes.empty())
        << id;
  }
}

// The step takes the gap of 0 without complaint and the trouble shows when the picture is
// computed. The refusal therefore has to name the view, here the second of two, for the reader to
// find it.
TEST_F(SheetComposer, AViewWhoseGeometryRefusesEndsTheCompositionWithItsRefusal) {
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::front, 100, 80}, options());
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::top, 100, 200}, options());
  // A gap the kernel refuses to draw.
  ASSERT_TRUE(doc::set_view(document, doc::ViewNumber{2}, {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, std::optional<doc::ViewBreak>(doc::ViewBreak{false, 40, 70, 0}), {}}, options()));
  const SheetComposition composed = compose();
  ASSERT_TRUE(composed.refusal);
  EXPECT_EQ(composed.refusal->code, ErrorCode::kernel_op_failed);
  EXPECT_EQ(composed.refusal->message.id, "drawing.view_unprojected");
  EXPECT_EQ(composed.refusal->entities, std::vector<std::string>{"vw:2"});
  // The view composed before the refusal is still in the scene. A caller has to look at the
  // refusal first, because a scene holding views may be an incomplete sheet.
  EXPECT_EQ(composed.scene.views.size(), 1u);
}

TEST_F(SheetComposer, ABrokenViewGivesItsBreakLinesAlongTheBrokenAxis) {
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::front, 100, 80}, options());
  ASSERT_TRUE(doc::set_view(document, doc::ViewNumber{1}, {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, std::optional<doc::ViewBreak>(doc::ViewBreak{false, 40, 70, 5}), {}}, options()));
  // Copied by value on purpose: at() returns a reference into the temporary composition, which is
  // gone at the end of this statement.
  const SceneView view = compose().scene.views.at(0);
  // The break runs from 40 to 70 with a gap of 5. The first line stands at 40 and the second at 40
  // + 5 = 45, where the far part lands once slid back. Both span 0 to 10, the block's height in
  // this view.
  EXPECT_EQ(view.break_lines, (std::vector<SceneBreakLine>{{false, 40, 0, 10}, {false, 45, 0, 10}}));
  EXPECT_EQ(view.caption, "View1 \u2014 Front 1:2");

  // The new break takes the place of the old one rather than joining it, so there are two lines
  // afterwards and not four.
  ASSERT_TRUE(doc::set_view(document, doc::ViewNumber{1}, {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, std::optional<doc::ViewBreak>(doc::ViewBreak{true, 3, 7, 1}), {}}, options()));
  const SceneView across = compose().scene.views.at(0);
  ASSERT_EQ(across.break_lines.size(), 2u);
  EXPECT_TRUE(across.break_lines[0].along_y);
  EXPECT_EQ(across.break_lines[0].at, 3);
}

// The developed blank is supplied by the test, so no sheet metal body is needed: the block from
// SetUp merely lends its number. The values below are chosen to be recognisable once they reach
// the view, the chart and the tag.
TEST_F(SheetComposer, AFlatPatternViewDrawsItsBlankAndBendLinesAndPrintsItsBendChart) {
  doc::flat_pattern_view(document, doc::SheetNumber{1}, {"", doc::BodyNumber{1}, 200, 150, std::nullopt}, options());
  doc::insert_bend_table(document, doc::ViewNumber{1}, 20, 250, doc::TableGrowth::down, options());
  const kernel::Curve2d line = line_geometry({0, 0}, {80, 0});
  ViewGeometryServices with = services();
  with.develop_blank = [&](doc::BodyNumber body) {
    EXPECT_EQ(body, doc::BodyNumber{1});
    DevelopedBlank blank{true, {}, document.find(body), 0.42, {}};
    // Two outline curves and one hole of a single curve make the three visible curves expected
    // below. Using the same line throughout means their order cannot be read from the result.
    blank.pattern.boundary = {line, line};
    blank.pattern.holes = {{line}};
    // A bend from (30, 0) to (30, 40), turning a quarter circle in radians, with its last flag
    // set. The chart prints the angle in degrees and the flag as "UP".
    blank.pattern.bend_lines = {{1, 2, {30, 0}, {30, 40}, std::numbers::pi / 2, 1.5, 2.4, true}};
    return blank;
  };
  const SheetComposition composed = compose_sheet(document, sheet(), drawing(), {}, {}, with);
  ASSERT_FALSE(composed.refusal);
  const SceneView& flat = composed.scene.views.at(0);
  EXPECT_EQ(flat.caption, "View1 \u2014 Flat pattern 1:2");
  EXPECT_EQ(flat.visible, (std::vector<kernel::Curve2d>{line, line, line}));  // the outline, then its hole
  EXPECT_EQ(flat.bend_lines, std::vector<kernel::Curve2d>{line_geometry({30, 0}, {30, 40})});
  ASSERT_EQ(composed.scene.tables.size(), 1u);
  EXPECT_FALSE(composed.scene.tables[0].dangling);
  EXPECT_EQ(composed.scene.tables[0].rows,
            (std::vector<SceneTableRow>{{{"1", "UP", "90\u00b0", "1.5", "2.4"}, 0}}));
  // The tag stands at the middle of the bend line, ((30 + 30) / 2, (0 + 40) / 2) = (30, 20), and
  // repeats the number in the chart's first cell.
  EXPECT_EQ(flat.tags, (std::vector<SceneTag>{{"1", 30, 20}}));

  // A blank that no longer develops draws nothing and its chart dangles.
  with.develop_blank = [](doc::BodyNumber) { return DevelopedBlank{false, {"no rule"}}; };
  const SheetComposition undeveloped = compose_sheet(document, sheet(), drawing(), {}, {}, with);
  // The view and its chart keep their places in the scene, which is why at(0) still finds both.
  EXPECT_TRUE(undeveloped.scene.views.at(0).visible.empty());
  EXPECT_TRUE(undeveloped.scene.tables.at(0).dangling);
  EXPECT_TRUE(undeveloped.scene.tables.at(0).rows.empty());
}

TEST_F(SheetComposer, SheetTablesAndTitleBlockWithAPersonsHeadings) {
  // The frame has to come first, because the bolt names placement 1 as its parent.
  add_component(1, "Frame", 0);
  add_component(2, "Bolt", 1);
  doc::insert_bom_table(document, doc::SheetNumber{1}, 10, 20, doc::BomMode::structured, doc::TableGrowth::down,
                        {"item", "name", "quantity", "custom.finish", "material"}, options());
  doc::insert_bom_table(document, doc::SheetNumber{1}, 10, 120, doc::BomMode::parts_only, doc::TableGrowth::up, {"item", "name"},
                        options());
  doc::insert_revision_table(document, doc::SheetNumber{1}, 300, 250, doc::TableGrowth::up, {{"", "A", "First issue", "2026-12-01", "JB"}},
                             options());
  // The word "TITLE" is typed in as a value on purpose. It matches a heading that is replaced
  // below, which shows whether replacing stops at what a person wrote.
  doc::insert_title_block(document, doc::SheetNumber{1}, 230, 10, "Kelvo", "TITLE", "", "", "", options());

  const SheetComposition composed =
      compose({}, {{"ITEM", "POS"}, {"TITLE", "TITEL"}, {"THIRD ANGLE", "DRITTER WINKEL"}, {"UNUSED", "x"}});
  ASSERT_FALSE(composed.refusal);
  const SheetScene& scene = composed.scene;
  EXPECT_TRUE(scene.views.empty());
  ASSERT_EQ(scene.tables.size(), 3u);

  const SceneTable& structured = scene.tables[0];
  EXPECT_EQ(structured.x, 10);
  EXPECT_EQ(structured.y, 20);
  EXPECT_FALSE(structured.grows_up);
  EXPECT_EQ(structured.row_height, 8);
  EXPECT_FALSE(structured.dangling);
  ASSERT_EQ(structured.columns.size(), 5u);
  EXPECT_EQ(structured.columns[0].key, "item");
  EXPECT_EQ(structured.columns[0].label, "POS");
  // In the structured list the bolt stands one level below the frame, yet the item numbers run
  // straight on.
  EXPECT_EQ(structured.rows, (std::vector<SceneTableRow>{{{"1", "Frame", "1", "anodised", "steel"}, 0},
                                                         {{"2", "Bolt", "1", "anodised", "steel"}, 1}}));
  const SceneTable& flat = scene.tables[1];
  EXPECT_TRUE(flat.grows_up);
  // The other mode lists the same two components flat: the bolt's level falls from 1 to 0.
  EXPECT_EQ(flat.rows, (std::vector<SceneTableRow>{{{"1", "Frame"}, 0}, {{"2", "Bolt"}, 0}}));

  const SceneTable& revisions = scene.tables[2];
  ASSERT_EQ(revisions.rows.size(), 1u);
  EXPECT_EQ(revisions.rows[0].cells.size(), revisions.columns.size());
  // The cell is found by its column's key, so the order of the revision columns may change without
  // breaking this test.
  for (std::size_t i = 0; i < revisions.columns.size(); ++i) {
    if (revisions.columns[i].key == "description") {
      EXPECT_EQ(revisions.rows[0].cells[i], "First issue");
    }
  }

  ASSERT_EQ(scene.title_blocks.size(), 1u);
  const SceneTitleBlock& block = scene.title_blocks[0];
  EXPECT_EQ(block.x, 230);
  EXPECT_EQ(block.y, 10);
  EXPECT_EQ(block.width, 180);
  EXPECT_EQ(block.height, 42);
  // Gathered over the whole block and checked after the loop, so the order of the cells does not
  // matter. The three flags stand for three rules: labels are replaced, typed words are kept, and
  // words worked out from the drawing are replaced.
  bool relabelled = false, typed_kept = false, derived_replaced = false;
  for (const SceneTitleCell& cell : block.cells) {
    if (cell.label == "TITEL") relabelled = true;
    if (cell.value == "TITLE") typed_kept = true;  // the drawn-by words a person typed
    if (cell.value == "DRITTER WINKEL") derived_replaced = true;
    EXPECT_NE(cell.label, "TITLE");
  }
  EXPECT_TRUE(relabelled);
  EXPECT_TRUE(typed_kept);
  EXPECT_TRUE(derived_replaced);

  // Without the drawing that holds it, a sheet gets no title block; its tables still compose.
  const SheetComposition orphan = compose_sheet(document, sheet(), nullptr, {}, {}, services());
  EXPECT_TRUE(orphan.scene.title_blocks.empty());
  EXPECT_EQ(orphan.scene.tables.size(), 3u);
  // The standard is read from the drawing. With none given it falls back to "iso", although the
  // drawing that holds this sheet is ASME.
  EXPECT_EQ(orphan.scene.standard, "iso");
}

// The records a view's measured rows give, through the composer: what the plotter prints is what
// the view's geometry answered.
class ComposedRecords : public testing::DimensionDrawing {};

// Composes the sheet and also asks compute_view_geometry directly, then compares the two record by
// record. The composer must pass on the geometry's rows in their order, without measuring or
// sorting anything again.
TEST_F(ComposedRecords, DimensionsNotesAndFramesAreTheGeometrysRowsInTheirOrder) {
  add_body(testing::dimension_block(false));
  place();
  ASSERT_TRUE(doc::add_dimension(document, doc::ViewNumber{1}, doc::DimensionKind::aligned, {corner({0, 0, 0}), corner({100, 0, 0})},
                                 50, -10, options(), {}, 1, false, {}));
  // The second reference names a corner the block does not have, so this dimension dangles from
  // the start.
  ASSERT_TRUE(doc::add_dimension(document, doc::ViewNumber{1}, doc::DimensionKind::vertical, {corner({0, 0, 0}), "vx:1.999"}, -10,
                                 10, options(), {}, std::nullopt, false, {}));
  ASSERT_TRUE(doc::add_annotation(document, doc::ViewNumber{1}, doc::AnnotationKind::note, "BREAK EDGES", {}, 20, 30, options(), {}));
  doc::GdtSymbol frame;
  frame.kind = doc::GdtKind::frame;
  frame.characteristic = doc::GdtCharacteristic::flatness;
  frame.tolerance = 0.05;
  frame.x = 60;
  frame.y = 25;
  frame.datums = {{"A", doc::MaterialModifier::none}};
  ASSERT_TRUE(doc::add_gdt_symbol(document, doc::ViewNumber{1}, frame, options()));
  // Changed after the dimension was added, yet its record says "inch" below: the units are read
  // when the sheet is composed, not kept from the step that added it.
  document.set_units("inch");

  const ViewGeometryServices services{.develop_blank = nullptr,
                                      .faces = {.read = [](std::string_view, kernel::Face&) { return false; },
                                                .surface_words = [](const kernel::Face&) { return MessageRecord{}; }}};
  const SheetComposition composed = compose_sheet(document, *doc::find_sheet(document, "sh:1"),
                                                  doc::find_drawing(document, "dw:1"), {}, {}, services);
  ASSERT_FALSE(composed.refusal);
  const SceneView& view = composed.scene.views.at(0);
  const ViewPicture answered = compute_view_geometry(document, *doc::find_drawing_view(document, "vw:1"), services);
  ASSERT_EQ(view.dimensions.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(view.dimensions[i], answered.dimensions[i].label);
  // Still 100, not 100 / 25.4 = 3.937. The value is passed on in millimetres with the units named
  // beside it, so converting is left to whoever prints it.
  EXPECT_NEAR(*view.dimensions[0].value, 100, 1e-9);
  EXPECT_EQ(view.dimensions[0].precision, 1);
  EXPECT_EQ(view.dimensions[0].units, "inch");
  EXPECT_EQ(view.dimensions[0].points.size(), 2u);
  EXPECT_TRUE(view.dimensions[1].dangling);
  // A dangling dimension keeps its row but has no value, so a reader has to test for one before
  // dereferencing.
  EXPECT_FALSE(view.dimensions[1].value);
  ASSERT_EQ(view.annotations.size(), 1u);
  EXPECT_EQ(view.annotations[0].text, "BREAK EDGES");
  EXPECT_EQ(view.annotations[0].kind, "note");
  ASSERT_EQ(view.gdt.size(), 1u);
  EXPECT_EQ(view.gdt[0], answered.gdt[0].mark);
  EXPECT_EQ(view.gdt[0].tolerance, 0.05);
  ASSERT_EQ(view.gdt[0].datums.size(), 1u);
  EXPECT_TRUE(view.gdt[0].datums[0].missing) << "no datum symbol A on the drawing";
}

// Two charts on the same view, the first measured from a real corner and the second from one that
// does not exist. Both list the single bore, which shows what a lost origin takes away and what it
// leaves.
TEST_F(ComposedRecords, HoleChartsTagTheirHolesOnceAndMarkTheOriginsThatResolve) {
  add_body(testing::dimension_block(true));
  place(doc::ViewDirection::top);
  ASSERT_TRUE(doc::insert_hole_table(document, doc::ViewNumber{1}, corner({0, 0, 20}), 250, 200, doc::TableGrowth::down, options()));
  ASSERT_TRUE(doc::insert_hole_table(document, doc::ViewNumber{1}, "vx:1.999", 250, 100, doc::TableGrowth::up, options()));
  const ViewGeometryServices services{.develop_blank = nullptr,
                                      .faces = {.read = [](std::string_view, kernel::Face&) { return false; },
                                                .surface_words = [](const kernel::Face&) { return MessageRecord{}; }}};
  const SheetComposition composed = compose_sheet(document, *doc::find_sheet(document, "sh:1"),
                                                  doc::find_drawing(document, "dw:1"), {}, {}, services);
  ASSERT_FALSE(composed.refusal);
  const std::vector<SceneTable>& tables = composed.scene.tables;
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].columns.size(), 4u);
  EXPECT_EQ(tables[0].columns[0].label, "HOLE");
  EXPECT_FALSE(tables[0].grows_up);
  EXPECT_FALSE(tables[0].dangling);
  ASSERT_EQ(tables[0].rows.size(), 1u) << "the bore seen end-on";
  EXPECT_EQ(tables[0].rows[0].cells[0], "A1");
  // Positions are measured from the chart's origin. That corner lies at (0, 0) in the picture, so
  // the cells 50 and 25 equal the bore's picture position, where the tag stands too.
  EXPECT_EQ(tables[0].rows[0].cells[1], "50");
  EXPECT_EQ(tables[0].rows[0].cells[2], "25");
  EXPECT_TRUE(tables[1].dangling) << "its origin corner is gone";
  ASSERT_EQ(tables[1].rows.size(), 1u);
  // The bore is still found and keeps its row. Just its distance from the lost origin cannot be
  // told, so the cell prints a question mark instead of a stale number.
  EXPECT_EQ(tables[1].rows[0].cells[1], "?");
  const SceneView& view = composed.scene.views.at(0);
  ASSERT_EQ(view.tags.size(), 1u) << "tagged by the first chart alone";
  EXPECT_EQ(view.tags[0].tag, "A1");
  EXPECT_NEAR(view.tags[0].x, 50, 1e-9);
  EXPECT_NEAR(view.tags[0].y, 25, 1e-9);
  // One mark for two charts: an origin that does not resolve has no place to draw it.
  ASSERT_EQ(view.origin_marks.size(), 1u);
  EXPECT_NEAR(view.origin_marks[0].x, 0, 1e-9);
  EXPECT_NEAR(view.origin_marks[0].y, 0, 1e-9);
  EXPECT_EQ(view.origin_marks[0].radius, 2);
}

TEST(ViewCaption, NameMiddlePartScaleAndTurn) {
  struct Case {
    CaptionFacts facts;
    const char* caption;
  };
  // Starts from a plain view at full size without a turn, so the cases below spell out just what
  // differs. A direction of nullopt stands for a view that has no named one.
  const auto facts = [](std::string name, std::optional<std::string> direction, double scale = 1, double rotation = 0) {
    CaptionFacts made;
    made.name = std::move(name);
    made.direction = std::move(direction);
    made.scale = scale;
    made.rotation = rotation;
    return made;
  };
  CaptionFacts detail = facts("D", "front", 2);
  // The detail also carries the direction "front", but its caption says "Detail of vw:9": being a
  // detail outranks the direction.
  detail.detail = true;
  detail.parent = "vw:9";
  CaptionFacts auxiliary = facts("A", std::nullopt);
  auxiliary.auxiliary = true;
  auxiliary.parent = "Base";
  CaptionFacts aligned = facts("A", "top");
  // Auxiliary like the one above, but with a named direction. Here the direction wins, giving
  // "Top" instead of "Auxiliary of Base".
  aligned.auxiliary = true;
  aligned.parent = "Base";
  CaptionFacts flat = facts("F", std::nullopt);
  flat.flat_pattern = true;
  // The turn is rounded to whole degrees, so 89.5 prints as 90, and a turn of 0 prints nothing.
  // Scales below one read 1:n and above one n:1, so 0.5 is 1:2 and 2 is 2:1.
  const std::vector<Case> cases{
      {facts("View1", "front", 0.5), "View1 \u2014 Front 1:2"},
      {facts("B", "right", 1, -90), "B \u2014 Right 1:1 \u00b7 rotated -90\u00b0"},
      {facts("B", "right", 1, 89.5), "B \u2014 Right 1:1 \u00b7 rotated 90\u00b0"},
      {facts("B", "right"), "B \u2014 Right 1:1"},
      {detail, "D \u2014 Detail of vw:9 2:1"},
      {auxiliary, "A \u2014 Auxiliary of Base 1:1"},
      {aligned, "A \u2014 Top 1:1"},
      {flat, "F \u2014 Flat pattern 1:1"},
  };
  for (const Case& c : cases) EXPECT_EQ(view_caption(c.facts), c.caption) << c.caption;
}

TEST(SceneTables, PartsListCellsAndHeadings) {
  const doc::BomRow row = {.item = 3,
                           .name = "Bolt",
                           .quantity = 12,
                           .metadata = {.material = "steel", .custom = {{"finish", "zinc"}}}};
  struct Case {
    const char* key;
    const char* text;
  };
  for (const Case& c : {Case{"item", "3"}, Case{"quantity", "12"}, Case{"name", "Bolt"}, Case{"material", "steel"},
                        Case{"custom.finish", "zinc"}, Case{"custom.mass", ""}, Case{"count", ""},
                        Case{"partNumber", ""}}) {
    // Three kinds of nothing give an empty cell rather than a failure: a custom property the row
    // lacks, a key that is no column ("count" is not "quantity") and a field left unset.
    EXPECT_EQ(bom_cell_text(row, c.key), c.text) << c.key;
  }

  SceneTable table;
  // A single column, so a row has one cell and the order and level of the rows can be read at a
  // glance.
  table.columns = {{"name", "NAME", 40}};
  const doc::BomRow c{.name = "C"};
  const doc::BomRow b{.name = "B", .children = {c}};
  // A row is followed at once by its children, one level deeper, before its next sibling. So C,
  // two levels down under A and B, comes ahead of D.
  append_bom_rows({doc::BomRow{.name = "A", .children = {b}}, doc::BomRow{.name = "D"}}, 0, table);
  EXPECT_EQ(table.rows, (std::vector<SceneTableRow>{{{"A"}, 0}, {{"B"}, 1}, {{"C"}, 2}, {{"D"}, 0}}));

  const SceneTexts headings{{"TITLE", "TITEL"}, {"1 OF 2", "1 VON 2"}};
  EXPECT_EQ(heading_for(headings, "TITLE"), "TITEL");
  // Headings match by exact spelling, capitals included, and a text without an entry comes back as
  // it was.
  EXPECT_EQ(heading_for(headings, "Title"), "Title");
  // The cell's key decides, not its words. "TITLE" has a replacement, but the title cell holds
  // what a person typed and is left alone, while the sheet count is worked out and so is replaced.
  EXPECT_EQ(title_cell_value(headings, "title", "TITLE"), "TITLE");
  EXPECT_EQ(title_cell_value(headings, "sheet", "1 OF 2"), "1 VON 2");
}

}  // namespace sheet_composer_test
}  // namespace kelvo::drawing
