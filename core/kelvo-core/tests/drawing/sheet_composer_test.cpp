// A sheet composed from real bodies into the scene an output plots: captions, placement and scale,
// the curves each view draws, the marks child views put on their parent, a refusing view, and the
// tables and title block with a person's headings; then the readers of the geometry reply's
// records and table rows on hand-written replies, where every default shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/assembly.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "document/drawing_steps.hpp"
#include "dimension_fixture.hpp"
#include "drawing_frame/scene_records.hpp"
#include "drawing_frame/scene_tables.hpp"
#include "drawing_frame/sheet_composer.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/primitives.hpp"
#include "step_options.hpp"

namespace kelvo::drawing {
namespace sheet_composer_test {

using testing::options;

// How far the lines reach along x.
double line_width(const std::vector<kernel::Curve2d>& curves) {
  double low = 1e300, high = -1e300;
  for (const kernel::Curve2d& curve : curves) {
    for (const Vec2 point : {curve.start, curve.end}) {
      low = std::min(low, point.x);
      high = std::max(high, point.x);
    }
  }
  return high - low;
}

class SheetComposer : public ::testing::Test {
protected:
  void SetUp() override {
    doc::add_drawing(document, "", doc::DraftingStandard::asme, doc::ProjectionAngle::third, options());
    doc::add_sheet(document, doc::DrawingNumber{1}, {"", 420, 297, 0.5}, options());
    kernel::KernelError error;
    doc::BodyDraft draft;
    draft.shape_text = "box";
    draft.shape = std::make_shared<const kernel::Solid>(kernel::make_box({0, 0, 0}, 100, 40, 10, error));
    draft.face_names.assign(draft.shape->shape.face_count(), "");
    draft.command = "body.test";
    draft.client_id = "cl:1";
    document.create_body(std::move(draft));
    ASSERT_FALSE(error.reports_failure());
  }

  const doc::Sheet& sheet() { return *doc::find_sheet(document, "sh:1"); }
  const doc::Drawing* drawing() { return doc::find_drawing(document, "dw:1"); }

  // No face reads: an auxiliary fold only dangles, which the composer never looks at.
  ViewGeometryServices services() {
    return {.write_curve = [](const kernel::Curve2d&) { return json(); },
            .develop_blank = nullptr,
            .faces = {.read = [](std::string_view, kernel::Face&) { return false; },
                      .surface_words = [](const kernel::Face&) { return MessageRecord{}; }},
            .read_curves = nullptr};
  }

  SheetComposition compose(const ViewCaptions& captions = {}, const SceneTexts& headings = {}) {
    return compose_sheet(document, sheet(), drawing(), captions, headings, services());
  }

  void add_component(std::uint64_t number, std::string name, std::uint64_t parent_placement) {
    doc::Component component;
    component.number = document.components().take_number();
    component.name = std::move(name);
    component.metadata.material = "steel";
    component.metadata.custom["finish"] = "anodised";
    doc::Occurrence occurrence;
    occurrence.number = document.occurrences().take_number();
    occurrence.component = doc::ComponentNumber{component.number};
    occurrence.parent = doc::PlacementNumber{parent_placement};
    EXPECT_EQ(occurrence.number, number);
    document.components().put(std::move(component));
    document.occurrences().put(std::move(occurrence));
  }

  doc::Document document{"Part", "mm"};
};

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
  EXPECT_EQ(front.caption, "View1 \u2014 Front 1:2");
  EXPECT_EQ(front.x, 100);
  EXPECT_EQ(front.y, 80);
  EXPECT_EQ(front.scale, 0.5);
  EXPECT_TRUE(front.hidden_lines);
  EXPECT_FALSE(front.tangent_edges);
  EXPECT_EQ(front.visible.size(), 4u);  // the block's outline, in picture millimetres
  EXPECT_NEAR(line_width(front.visible), 100.0, 1e-9);
  EXPECT_TRUE(front.cut.empty());
  EXPECT_EQ(front.section_marks, (std::vector<SceneSectionMark>{{"right", 50, "left", "View2"}}));
  EXPECT_EQ(front.detail_circles, (std::vector<SceneDetailCircle>{{95, 5, 8, "Corner"}}));
  ASSERT_EQ(front.auxiliary_arrows.size(), 1u);
  EXPECT_NEAR(front.auxiliary_arrows[0].dx, std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(front.auxiliary_arrows[0].dy, std::sqrt(0.5), 1e-15);
  EXPECT_EQ(front.auxiliary_arrows[0].label, "View4");
  EXPECT_EQ(front.tag_gap, 2.5);

  const SceneView& section = scene.views[1];
  EXPECT_EQ(section.caption, "View2 \u2014 Right 1:2");
  EXPECT_EQ(section.x, 140);
  EXPECT_FALSE(section.cut.empty());
  EXPECT_TRUE(section.section_marks.empty());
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

TEST_F(SheetComposer, ThePictureAsRecordsIsTheGeometryReplyWithoutItsSnapLists) {
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::front, 100, 80}, options());
  doc::section_view(document, doc::ViewNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ProjectionSide::right, 40}, 50, options());
  ViewGeometryServices with = services();
  with.write_curve = [](const kernel::Curve2d& curve) {
    return json{static_cast<int>(curve.kind), curve.start.x, curve.start.y, curve.end.x, curve.end.y, curve.radius};
  };
  for (const char* id : {"vw:1", "vw:2"}) {
    const doc::View& view = *doc::find_drawing_view(document, id);
    const ViewGeometryAnswer whole = compute_view_geometry(document, view, with);
    const ViewPicture picture = compute_view_picture(document, view, with);
    ASSERT_FALSE(whole.refusal);
    ASSERT_FALSE(picture.refusal);
    const auto written = [&](const std::vector<kernel::Curve2d>& curves) {
      json list = json::array();
      for (const kernel::Curve2d& curve : curves) list.push_back(with.write_curve(curve));
      return list;
    };
    EXPECT_EQ(written(picture.visible), whole.reply["visible"]) << id;
    EXPECT_EQ(written(picture.hidden), whole.reply["hidden"]) << id;
    EXPECT_EQ(written(picture.tangent), whole.reply["tangent"]) << id;
    EXPECT_EQ(written(picture.cut), whole.reply["cut"]) << id;
    EXPECT_EQ(written(picture.breakout_boundary), whole.reply["breakoutBoundary"]) << id;
    for (const auto& [key, value] : picture.reply.items()) EXPECT_EQ(value, whole.reply[key]) << id << " " << key;
    EXPECT_EQ(picture.reply.size(), 8u);
    EXPECT_FALSE(picture.reply.contains("vertices"));
  }
}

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
  EXPECT_EQ(composed.scene.views.size(), 1u);
}

TEST_F(SheetComposer, ABrokenViewGivesItsBreakLinesAlongTheBrokenAxis) {
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::front, 100, 80}, options());
  ASSERT_TRUE(doc::set_view(document, doc::ViewNumber{1}, {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, std::optional<doc::ViewBreak>(doc::ViewBreak{false, 40, 70, 5}), {}}, options()));
  const SceneView view = compose().scene.views.at(0);
  EXPECT_EQ(view.break_lines, (std::vector<SceneBreakLine>{{false, 40, 0, 10}, {false, 45, 0, 10}}));
  EXPECT_EQ(view.caption, "View1 \u2014 Front 1:2");

  ASSERT_TRUE(doc::set_view(document, doc::ViewNumber{1}, {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, std::optional<doc::ViewBreak>(doc::ViewBreak{true, 3, 7, 1}), {}}, options()));
  const SceneView across = compose().scene.views.at(0);
  ASSERT_EQ(across.break_lines.size(), 2u);
  EXPECT_TRUE(across.break_lines[0].along_y);
  EXPECT_EQ(across.break_lines[0].at, 3);
}

TEST_F(SheetComposer, AFlatPatternViewDrawsItsBlankAndBendLinesAndPrintsItsBendChart) {
  doc::flat_pattern_view(document, doc::SheetNumber{1}, {"", doc::BodyNumber{1}, 200, 150, std::nullopt}, options());
  doc::insert_bend_table(document, doc::ViewNumber{1}, 20, 250, doc::TableGrowth::down, options());
  const json line = {{"type", "line"}, {"start", {{"x", 0}, {"y", 0}}}, {"end", {{"x", 80}, {"y", 0}}}};
  ViewGeometryServices with = services();
  with.develop_blank = [&](const std::string& body) {
    EXPECT_EQ(body, "bd:1");
    return DevelopedBlank{true,
                          {{"outline", {{"boundary", {line, line}}, {"holes", {{line}}}}},
                           {"bendLines",
                            {{{"start", {{"x", 30}, {"y", 0}}},
                              {"end", {{"x", 30}, {"y", 40}}},
                              {"direction", "up"},
                              {"angle", 90},
                              {"radius", 1.5}}}}},
                          {}};
  };
  with.read_curves = [](const json& curves) {
    std::vector<kernel::Curve2d> read;
    for (const json& curve : curves) {
      read.push_back(line_geometry({curve["start"]["x"].get<double>(), curve["start"]["y"].get<double>()},
                                   {curve["end"]["x"].get<double>(), curve["end"]["y"].get<double>()}));
    }
    return read;
  };
  const SheetComposition composed = compose_sheet(document, sheet(), drawing(), {}, {}, with);
  ASSERT_FALSE(composed.refusal);
  const SceneView& flat = composed.scene.views.at(0);
  EXPECT_EQ(flat.caption, "View1 \u2014 Flat pattern 1:2");
  EXPECT_EQ(flat.visible.size(), 3u);  // the outline's two curves, then its hole's one
  EXPECT_EQ(flat.bend_lines, std::vector<kernel::Curve2d>{line_geometry({30, 0}, {30, 40})});
  ASSERT_EQ(composed.scene.tables.size(), 1u);
  EXPECT_EQ(composed.scene.tables[0].rows.size(), 1u);
  ASSERT_EQ(flat.tags.size(), 1u);
  EXPECT_EQ(flat.tags[0].x, 30);
  EXPECT_EQ(flat.tags[0].y, 20);
}

TEST_F(SheetComposer, SheetTablesAndTitleBlockWithAPersonsHeadings) {
  add_component(1, "Frame", 0);
  add_component(2, "Bolt", 1);
  doc::insert_bom_table(document, doc::SheetNumber{1}, 10, 20, doc::BomMode::structured, doc::TableGrowth::down,
                        {"item", "name", "quantity", "custom.finish", "material"}, options());
  doc::insert_bom_table(document, doc::SheetNumber{1}, 10, 120, doc::BomMode::parts_only, doc::TableGrowth::up, {"item", "name"},
                        options());
  doc::insert_revision_table(document, doc::SheetNumber{1}, 300, 250, doc::TableGrowth::up, {{"", "A", "First issue", "2026-12-01", "JB"}},
                             options());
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
  EXPECT_EQ(structured.rows, (std::vector<SceneTableRow>{{{"1", "Frame", "1", "anodised", "steel"}, 0},
                                                         {{"2", "Bolt", "1", "anodised", "steel"}, 1}}));
  const SceneTable& flat = scene.tables[1];
  EXPECT_TRUE(flat.grows_up);
  EXPECT_EQ(flat.rows, (std::vector<SceneTableRow>{{{"1", "Frame"}, 0}, {{"2", "Bolt"}, 0}}));

  const SceneTable& revisions = scene.tables[2];
  ASSERT_EQ(revisions.rows.size(), 1u);
  EXPECT_EQ(revisions.rows[0].cells.size(), revisions.columns.size());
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
  EXPECT_EQ(orphan.scene.standard, "iso");
}

// The records a view's measured rows give, through the composer: what the plotter prints is what
// the view's geometry answered.
class ComposedRecords : public testing::DimensionDrawing {};

TEST_F(ComposedRecords, DimensionsNotesAndFramesAreTheGeometrysRowsInTheirOrder) {
  add_body(testing::dimension_block(false));
  place();
  ASSERT_TRUE(doc::add_dimension(document, doc::ViewNumber{1}, doc::DimensionKind::aligned, {corner({0, 0, 0}), corner({100, 0, 0})},
                                 50, -10, options(), {}, 1, false, {}));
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
  document.set_units("inch");

  const ViewGeometryServices services{.write_curve = [](const kernel::Curve2d&) { return json(); },
                                      .develop_blank = nullptr,
                                      .faces = {.read = [](std::string_view, kernel::Face&) { return false; },
                                                .surface_words = [](const kernel::Face&) { return MessageRecord{}; }},
                                      .read_curves = nullptr};
  const SheetComposition composed = compose_sheet(document, *doc::find_sheet(document, "sh:1"),
                                                  doc::find_drawing(document, "dw:1"), {}, {}, services);
  ASSERT_FALSE(composed.refusal);
  const SceneView& view = composed.scene.views.at(0);
  const json reply = compute_view_geometry(document, *doc::find_drawing_view(document, "vw:1"), services).reply;
  ASSERT_EQ(view.dimensions.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(view.dimensions[i], scene_dimension(reply["dimensions"][i], "inch"));
  EXPECT_NEAR(*view.dimensions[0].value, 100, 1e-9);
  EXPECT_EQ(view.dimensions[0].precision, 1);
  EXPECT_EQ(view.dimensions[0].units, "inch");
  EXPECT_EQ(view.dimensions[0].points.size(), 2u);
  EXPECT_TRUE(view.dimensions[1].dangling);
  EXPECT_FALSE(view.dimensions[1].value);
  ASSERT_EQ(view.annotations.size(), 1u);
  EXPECT_EQ(view.annotations[0].text, "BREAK EDGES");
  EXPECT_EQ(view.annotations[0].kind, "note");
  ASSERT_EQ(view.gdt.size(), 1u);
  EXPECT_EQ(view.gdt[0], scene_gdt(reply["gdt"][0]));
  EXPECT_EQ(view.gdt[0].tolerance, 0.05);
  ASSERT_EQ(view.gdt[0].datums.size(), 1u);
  EXPECT_TRUE(view.gdt[0].datums[0].missing) << "no datum symbol A on the drawing";
}

TEST(DefaultViewCaption, NameMiddlePartScaleAndTurn) {
  struct Case {
    json view;
    const char* parent;
    const char* caption;
  };
  const std::vector<Case> cases{
      {{{"id", "vw:1"}, {"name", "View1"}, {"direction", "front"}, {"effectiveScale", 0.5}}, "", "View1 — Front 1:2"},
      {{{"id", "vw:3"}, {"name", ""}, {"direction", "top"}, {"effectiveScale", 1}}, "", "vw:3 — Top 1:1"},
      {{{"id", "vw:2"}, {"name", "B"}, {"direction", "right"}, {"rotation", -90}}, "", "B — Right 1:1 · rotated -90°"},
      {{{"id", "vw:2"}, {"name", "B"}, {"direction", "right"}, {"rotation", 89.5}}, "", "B — Right 1:1 · rotated 90°"},
      {{{"id", "vw:2"}, {"name", "B"}, {"direction", "right"}, {"rotation", 0}}, "", "B — Right 1:1"},
      {{{"id", "vw:4"}, {"name", "D"}, {"direction", "front"}, {"detail", {{"x", 1}}}, {"effectiveScale", 2}},
       "vw:9",
       "D — Detail of vw:9 2:1"},
      {{{"id", "vw:5"}, {"name", "A"}, {"direction", nullptr}, {"auxiliary", {{"angle", 45}}}}, "Base",
       "A — Auxiliary of Base 1:1"},
      {{{"id", "vw:5"}, {"name", "A"}, {"direction", "top"}, {"auxiliary", {{"angle", 90}}}}, "Base",
       "A — Top 1:1"},
      {{{"id", "vw:6"}, {"name", "F"}, {"direction", nullptr}, {"flatPattern", true}}, "", "F — Flat pattern 1:1"},
  };
  for (const Case& c : cases) EXPECT_EQ(default_view_caption(c.view, c.parent), c.caption) << c.view.dump();
}

TEST(SceneRecords, DimensionsReadTheirToleranceValueAndPrecision) {
  const json reply = {
      {"dimensions",
       {{{"kind", "linear"},
         {"x", 5},
         {"y", 6},
         {"points", {{{"x", 1}, {"y", 2}}, {{"x", 3}, {"y", 4}}}},
         {"value", 40.0},
         {"precision", 2},
         {"dualUnits", true},
         {"tolerance", {{"type", "symmetric"}, {"value", 0.05}, {"upper", 9}, {"lower", 9}}}},
        {{"kind", "radial"}, {"value", nullptr}, {"dangling", true}, {"precision", 1.5}},
        {{"kind", "linear"},
         {"tolerance", {{"type", "fit"}, {"designation", "H7"}, {"upper", 0.025}, {"lower", 0}}}}}},
      {"annotations", json::array()}};
  SceneView view;
  add_scene_records(reply, "inch", view);
  ASSERT_EQ(view.dimensions.size(), 3u);
  SceneDimension first;
  first.kind = "linear";
  first.x = 5;
  first.y = 6;
  first.points = {{1, 2}, {3, 4}};
  first.value = 40.0;
  first.tolerance_type = "symmetric";
  first.upper = 0.05;
  first.lower = -0.05;
  first.precision = 2;
  first.units = "inch";
  first.dual_units = true;
  EXPECT_EQ(view.dimensions[0], first);
  EXPECT_FALSE(view.dimensions[1].value);
  EXPECT_TRUE(view.dimensions[1].dangling);
  EXPECT_FALSE(view.dimensions[1].precision);
  EXPECT_EQ(view.dimensions[1].tolerance_type, "none");
  EXPECT_EQ(view.dimensions[2].designation, "H7");
  EXPECT_EQ(view.dimensions[2].upper, 0.025);
  EXPECT_TRUE(view.annotations.empty());
  EXPECT_TRUE(view.gdt.empty());
}

TEST(SceneRecords, AnnotationsAndGdtFallBackToTheirDefaults) {
  const SceneAnnotation note = scene_annotation(
      {{"kind", "note"}, {"text", "BREAK EDGES"}, {"x", 1}, {"y", 2}, {"points", {{{"x", 3}, {"y", 4}}}},
       {"dangling", true}});
  EXPECT_EQ(note, (SceneAnnotation{"note", "BREAK EDGES", 1, 2, {{3, 4}}, true}));

  const SceneGdt frame = scene_gdt({{"characteristic", 7},
                                    {"tolerance", 0.05},
                                    {"diameter", true},
                                    {"modifier", "mmc"},
                                    {"datums", {{{"label", "A"}}, {{"label", "B"}, {"modifier", "lmc"}, {"missing", true}}}},
                                    {"points", {{{"x", 1}, {"y", 1}}}},
                                    {"dangling", "yes"}});
  EXPECT_EQ(frame.kind, "frame");
  EXPECT_EQ(frame.characteristic, "flatness");
  EXPECT_EQ(frame.tolerance, 0.05);
  EXPECT_TRUE(frame.diameter);
  EXPECT_EQ(frame.modifier, "mmc");
  EXPECT_EQ(frame.datums, (std::vector<SceneDatumRef>{{"A", "none", false}, {"B", "lmc", true}}));
  EXPECT_FALSE(frame.dangling);
  const SceneGdt datum = scene_gdt({{"kind", "datum"}, {"label", "C"}, {"datums", "A"}});
  EXPECT_EQ(datum.label, "C");
  EXPECT_TRUE(datum.datums.empty());
  EXPECT_EQ(scene_gdt(json::array()), SceneGdt{});
}

TEST(SceneTables, ChartRowsTagsOnlyFromTheFirstAndOriginMarks) {
  doc::View view;
  view.holeTables = {doc::HoleTable{1, "vx:1.1", 10, 20, doc::TableGrowth::down},
                     doc::HoleTable{2, "vx:1.1", 10, 80, doc::TableGrowth::up}};
  view.bendTables = {doc::BendTable{1, 200, 20, doc::TableGrowth::up}};
  const json row = {{"tag", "A1"}, {"landing", {{"x", 5}, {"y", 6}}}, {"cells", {"A1", "5", 7, "⌀6"}}};
  const json reply = {
      {"holeTables",
       {{{"dangling", true}, {"rows", {row}}, {"originPoint", {{"x", 1}, {"y", 2}}}},
        {{"rows", {row, row}}}}},
      {"bendTables", {{{"rows", {{{"tag", "1"}, {"landing", {{"x", 7}, {"y", 8}}}, {"cells", {"1", "UP"}}}}}}}}};
  SceneView scene_view;
  std::vector<SceneTable> tables;
  add_view_tables(view, reply, scene_view, tables);
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_TRUE(tables[0].dangling);
  EXPECT_FALSE(tables[0].grows_up);
  EXPECT_EQ(tables[0].columns.size(), 4u);
  EXPECT_EQ(tables[0].columns[0].label, "HOLE");
  EXPECT_EQ(tables[0].rows, (std::vector<SceneTableRow>{{{"A1", "5", "", "⌀6"}, 0}}));
  EXPECT_EQ(tables[1].rows.size(), 2u);
  EXPECT_EQ(tables[2].columns[1].label, "DIR");
  EXPECT_EQ(scene_view.tags, (std::vector<SceneTag>{{"A1", 5, 6}, {"1", 7, 8}}));
  EXPECT_EQ(scene_view.origin_marks, (std::vector<SceneOriginMark>{{1, 2, 2}}));

  // A reply with fewer entries than the view stores draws only what it answered.
  SceneView short_view;
  std::vector<SceneTable> short_tables;
  add_view_tables(view, {{"holeTables", {{{"rows", json::array()}}}}}, short_view, short_tables);
  EXPECT_EQ(short_tables.size(), 1u);
  EXPECT_TRUE(short_view.origin_marks.empty());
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
    EXPECT_EQ(bom_cell_text(row, c.key), c.text) << c.key;
  }

  SceneTable table;
  table.columns = {{"name", "NAME", 40}};
  const doc::BomRow c{.name = "C"};
  const doc::BomRow b{.name = "B", .children = {c}};
  append_bom_rows({doc::BomRow{.name = "A", .children = {b}}, doc::BomRow{.name = "D"}}, 0, table);
  EXPECT_EQ(table.rows, (std::vector<SceneTableRow>{{{"A"}, 0}, {{"B"}, 1}, {{"C"}, 2}, {{"D"}, 0}}));

  const SceneTexts headings{{"TITLE", "TITEL"}, {"1 OF 2", "1 VON 2"}};
  EXPECT_EQ(heading_for(headings, "TITLE"), "TITEL");
  EXPECT_EQ(heading_for(headings, "Title"), "Title");
  EXPECT_EQ(title_cell_value(headings, "title", "TITLE"), "TITLE");
  EXPECT_EQ(title_cell_value(headings, "sheet", "1 OF 2"), "1 VON 2");
}

}  // namespace sheet_composer_test
}  // namespace kelvo::drawing
