// The JSON of drawings, sheets and views: every key always there, and the values a view resolves
// from its parent chain as the drawing's projection angle arranges them.
#include <gtest/gtest.h>

#include "document/drawing_steps.hpp"
#include "drawing_frame/drawing_json.hpp"
#include "step_options.hpp"

namespace kelvo::drawing {
namespace {

using testing::options;

// GoogleTest builds a new fixture for each test, so view, dimension and table numbers start from 1
// again in every one of them.
struct DrawingJson : ::testing::Test {
  DrawingJson() {
    // Third angle decides where projected views land in the tests below: a right view sits to the
    // right of its parent and a top view above it.
    doc::add_drawing(document, "", doc::DraftingStandard::asme, doc::ProjectionAngle::third, options());
    // The sheet's scale of 0.5 is what a view without a scale of its own falls back to.
    doc::add_sheet(document, doc::DrawingNumber{1}, {"", 420, 297, 0.5}, options());
  }
  // This serialises the document afresh at each call, so it shows edits made since the last one.
  // It returns by value because the array belongs to a temporary that is gone when the call ends.
  json views() { return drawings_to_json(document)[0]["sheets"][0]["views"]; }
  json view(std::size_t i) { return views()[i]; }

  // Declared below the constructor but initialised before its body runs, so the calls there
  // already have a document to work on.
  doc::Document document{"Part", "mm"};
};

TEST_F(DrawingJson, EmptyDrawingsAndSheetsAnswerEmptyLists) {
  EXPECT_EQ(drawings_to_json(doc::Document("Empty", "mm")), json::array());
  doc::add_drawing(document, "Bare", doc::DraftingStandard::iso, doc::ProjectionAngle::first, options());
  const json written = drawings_to_json(document);
  // Whole objects are compared, so a key added to or dropped from the JSON fails here even if the
  // values are right. The drawing without sheets writes an empty list, not null.
  EXPECT_EQ(written[1], (json{{"id", "dw:2"}, {"name", "Bare"}, {"standard", "iso"}, {"projection", "first"},
                              {"sheets", json::array()}}));
  // The sheet was added with an empty name and is written as "Sheet1". Lists with nothing in them
  // are [], while the single title block is null.
  EXPECT_EQ(written[0]["sheets"][0],
            (json{{"id", "sh:1"}, {"name", "Sheet1"}, {"width", 420.0}, {"height", 297.0}, {"scale", 0.5},
                  {"views", json::array()}, {"boms", json::array()}, {"revisionTables", json::array()},
                  {"titleBlock", nullptr}}));
}

TEST_F(DrawingJson, ProjectedAndDetailViewsResolveFromTheirParents) {
  // The five calls create vw:1 to vw:5 in order, and the later ones name their parent by that
  // number, so moving a line changes what the others hang from.
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::front, 100, 150}, options());
  doc::project_view(document, doc::ViewNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ProjectionSide::right, 120}, options());
  // The parent is vw:2, the right view, not the front one. The chain is therefore two steps long,
  // and both the position and the rotation have to be resolved through it.
  doc::project_view(document, doc::ViewNumber{2}, {{"", {}, std::nullopt, false, false}, doc::ProjectionSide::above, 80}, options());
  doc::detail_view(document, doc::ViewNumber{1}, {{"", {}, std::nullopt, false, false}, {5, 5, 10}, 300, 60}, options());
  doc::section_view(document, doc::ViewNumber{1}, {{"", {}, 2.0, true, false}, doc::ProjectionSide::left, 90}, 12.5, options());
  const json written = views();
  ASSERT_EQ(written.size(), 5u);
  // The same 27 keys are expected for a placed, projected, detail and section view alike; a key
  // that does not apply is null, not left out.
  for (const json& v : written) EXPECT_EQ(v.size(), 27u) << v["id"];

  const json& front = written[0];
  EXPECT_EQ(front["direction"], "front");
  EXPECT_EQ(front["rotation"], 0);
  EXPECT_EQ(front["scale"], nullptr);
  EXPECT_EQ(front["effectiveScale"], 0.5);
  // On a const json, operator[] requires the key to exist, so this loop leans on the keys being
  // written even when they have no value.
  for (const char* key : {"parent", "side", "offset", "section", "sectionArrow", "detail", "auxiliary", "broken",
                          "brokenBy", "breakout"}) {
    EXPECT_TRUE(front[key].is_null()) << key;
  }
  const json& right = written[1];
  EXPECT_EQ(right["direction"], "right");
  EXPECT_EQ(right["rotation"], 0);
  EXPECT_EQ(right["side"], "right");
  EXPECT_EQ(right["offset"], 120.0);
  EXPECT_EQ(right["parent"], "vw:1");
  // The offset of 120 is added to the parent's x: 100 + 120 = 220. The y stays at the parent's
  // 150.
  EXPECT_EQ(right["x"], 220.0);
  EXPECT_EQ(right["y"], 150.0);
  const json& top = written[2];
  EXPECT_EQ(top["direction"], "top");
  // Seen from above the right view, the model's top comes out turned by 270 degrees. Its x of 220
  // is taken from vw:2, and y is 150 + 80 = 230.
  EXPECT_EQ(top["rotation"], 270);
  EXPECT_EQ(top["x"], 220.0);
  EXPECT_EQ(top["y"], 230.0);
  const json& enlarged = written[3];
  // No scale was given for the detail, and it resolves to 1.0, twice its parent's 0.5. It keeps
  // the parent's direction but stands at its own point, so side and offset are null.
  EXPECT_EQ(enlarged["effectiveScale"], 1.0);
  EXPECT_EQ(enlarged["direction"], "front");
  EXPECT_EQ(enlarged["side"], nullptr);
  EXPECT_EQ(enlarged["offset"], nullptr);
  EXPECT_EQ(enlarged["detail"], (json{{"x", 5.0}, {"y", 5.0}, {"radius", 10.0}}));
  EXPECT_EQ(enlarged["x"], 300.0);
  const json& section = written[4];
  EXPECT_EQ(section["direction"], "left");
  EXPECT_EQ(section["section"], 12.5);
  // The arrow points opposite to the side the view is placed on: a section to the left of its
  // parent looks to the right.
  EXPECT_EQ(section["sectionArrow"], "right");
  EXPECT_EQ(section["scale"], 2.0);
  // A scale of the view's own wins over the sheet's 0.5.
  EXPECT_EQ(section["effectiveScale"], 2.0);
  EXPECT_EQ(section["hiddenLines"], true);
}

TEST_F(DrawingJson, AuxiliaryFlatAndBrokenViews) {
  // The order fixes the numbers again: vw:2 and vw:3 are auxiliary, vw:4 hangs from vw:3, vw:5 is
  // the flat pattern and vw:6 is projected above vw:1.
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::front, 100, 100}, options());
  doc::auxiliary_view(document, doc::ViewNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ProjectionSide::right, 60}, {"fc:1.3", 90}, options());
  doc::auxiliary_view(document, doc::ViewNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ProjectionSide::right, 60}, {"fc:1.4", 30}, options());
  doc::project_view(document, doc::ViewNumber{3}, {{"", {}, std::nullopt, false, false}, doc::ProjectionSide::right, 50}, options());
  doc::flat_pattern_view(document, doc::SheetNumber{1}, {"", doc::BodyNumber{1}, 10, 10, std::nullopt}, options());
  doc::project_view(document, doc::ViewNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ProjectionSide::above, 40}, options());
  const doc::ViewBreak cut{false, 10, 40, 5};
  // The break is put on vw:1 after its children exist, so what they report about it must be worked
  // out when the JSON is written. The empty braces pass nothing for the view's other settings.
  doc::set_view(document, doc::ViewNumber{1}, {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, std::optional<doc::ViewBreak>(cut), {}}, options());
  const json written = views();
  // At 90 degrees the auxiliary view looks along a standard direction, so it is written as "top".
  // The side it was created with is written as null; face and angle stand in its place.
  EXPECT_EQ(written[1]["direction"], "top");
  EXPECT_EQ(written[1]["side"], nullptr);
  EXPECT_EQ(written[1]["offset"], 60.0);
  EXPECT_EQ(written[1]["auxiliary"], (json{{"face", "fc:1.3"}, {"angle", 90.0}}));
  // 90 degrees leads straight up from the parent: 100 + 60 = 160.
  EXPECT_NEAR(written[1]["y"].get<double>(), 160.0, 1e-9);
  // Index 2 is turned by 30 degrees, which matches no standard direction, and index 3 is projected
  // from it, so neither has a direction or rotation to name.
  for (const std::size_t i : {2u, 3u}) {
    EXPECT_EQ(written[i]["direction"], nullptr) << i;
    EXPECT_EQ(written[i]["rotation"], nullptr) << i;
  }
  EXPECT_EQ(written[4]["flatPattern"], true);
  EXPECT_EQ(written[4]["direction"], nullptr);
  EXPECT_EQ(written[4]["rotation"], nullptr);
  EXPECT_EQ(written[5]["broken"], (json{{"axis", "x"}, {"from", 10.0}, {"to", 40.0}, {"gap", 5.0}}));
  // The view above vw:1 shows the same cut along x and names the view that owns it.
  EXPECT_EQ(written[5]["brokenBy"], "vw:1");
  EXPECT_EQ(written[5]["breakout"], nullptr);
  EXPECT_EQ(written[1]["broken"], nullptr) << "an auxiliary view inherits no break";
}

TEST_F(DrawingJson, WhatIsDrawnOnAViewIsItsStoredRecipe) {
  // No body is added in this test, yet "bd:2" comes back: the JSON repeats the stored ids without
  // resolving them to geometry.
  doc::place_view(document, doc::SheetNumber{1}, {{"", {doc::BodyNumber{2}}, std::nullopt, false, true}, doc::ViewDirection::front, 0, 0}, options());
  doc::add_dimension(document, doc::ViewNumber{1}, doc::DimensionKind::diameter, {"eg:2.1"}, 1, 2, options(),
                     {doc::ToleranceKind::symmetric, 0.05, 0, ""}, std::nullopt, true, {"eg:2.1"});
  doc::add_annotation(document, doc::ViewNumber{1}, doc::AnnotationKind::note, "Deburr", {}, 3, 4, options(), {});
  doc::insert_hole_table(document, doc::ViewNumber{1}, "vx:2.1", 200, 20, doc::TableGrowth::down, options());
  doc::insert_bend_table(document, doc::ViewNumber{1}, 200, 60, doc::TableGrowth::up, options());
  const json v = view(0);
  EXPECT_EQ(v["bodies"], (json::array({"bd:2"})));
  EXPECT_EQ(v["tangentEdges"], true);
  // A symmetric tolerance is written with its one value; the second number passed in, 0, gets no
  // key. An unset precision is null.
  EXPECT_EQ(v["dimensions"][0],
            (json{{"id", "dm:1"}, {"kind", "diameter"}, {"entities", {"eg:2.1"}}, {"x", 1.0}, {"y", 2.0},
                  {"tolerance", {{"type", "symmetric"}, {"value", 0.05}}}, {"precision", nullptr},
                  {"dualUnits", true}}));
  EXPECT_EQ(v["annotations"][0], (json{{"id", "nt:1"}, {"kind", "note"}, {"text", "Deburr"},
                                       {"entities", json::array()}, {"x", 3.0}, {"y", 4.0}}));
  const json& holes = v["holeTables"][0];
  EXPECT_EQ(holes.size(), 6u);
  EXPECT_EQ(holes["direction"], "down");
  EXPECT_EQ(holes["layout"]["originRadius"], 2.0);
  EXPECT_EQ(holes["layout"]["tagGap"], 2.5);
  EXPECT_EQ(holes["layout"]["columns"][3], (json{{"key", "size"}, {"label", "SIZE"}, {"width", 50.0}}));
  const json& bends = v["bendTables"][0];
  EXPECT_EQ(bends.size(), 5u);
  // A bend table has no origin vertex to mark, so its layout leaves the radius out, and the table
  // itself has five keys against the hole table's six.
  EXPECT_FALSE(bends["layout"].contains("originRadius"));
  EXPECT_EQ(bends["layout"]["columns"].size(), 5u);
}

}  // namespace
}  // namespace kelvo::drawing
