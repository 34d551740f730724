// Drawings and sheets made, reordered, resized and removed from command arguments: the replies,
// the blocks kept at their corners, what is named off the page, and refusals that change nothing.
#include <gtest/gtest.h>

#include "document/drawing_steps.hpp"
#include "drawing/drawing_edits.hpp"
#include "drawing/sheet_layout.hpp"
#include "step_options.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::drawing {
namespace {

using testing::options;

struct Edits : ::testing::Test {
  json ok(DrawingAnswer (*edit)(doc::Document&, const json&, doc::StepOptions), json args) {
    DrawingAnswer answer = edit(document, args, options());
    EXPECT_FALSE(answer.refusal) << args << " " << (answer.refusal ? answer.refusal->message.id : "");
    return answer.result;
  }
  // The refusal's message id and arguments, after checking that nothing changed.
  std::pair<std::string, json> refused(DrawingAnswer (*edit)(doc::Document&, const json&, doc::StepOptions),
                                       json args) {
    const doc::DrawingTable before = document.drawings();
    const std::uint64_t revision = document.revision();
    const std::size_t steps = document.undo_steps().size();
    DrawingAnswer answer = edit(document, args, options());
    EXPECT_TRUE(document.drawings() == before) << args;
    EXPECT_EQ(document.revision(), revision) << args;
    EXPECT_EQ(document.undo_steps().size(), steps) << args;
    if (!answer.refusal) {
      ADD_FAILURE() << args << " was accepted";
      return {};
    }
    return {std::string(answer.refusal->message.id), message_args_json(answer.refusal->args)};
  }
  std::vector<std::string> sheet_names(const char* drawing) {
    std::vector<std::string> names;
    for (const doc::Sheet& sheet : doc::find_drawing(document, drawing)->sheets) names.push_back(sheet.name);
    return names;
  }

  doc::Document document{"Part", "mm"};
};

TEST_F(Edits, DrawingsTakeNumbersThatAreNeverGivenAgain) {
  EXPECT_EQ(ok(create_drawing, json::object()),
            (json{{"drawing", "dw:1"}, {"name", "Drawing1"}, {"standard", "iso"}, {"projection", "first"}}));
  EXPECT_EQ(ok(create_drawing, {{"standard", "asme"}, {"name", ""}})["projection"], "third");
  EXPECT_EQ(ok(create_drawing, {{"standard", "iso"}, {"projection", "third"}, {"name", "Weldment"}}),
            (json{{"drawing", "dw:3"}, {"name", "Weldment"}, {"standard", "iso"}, {"projection", "third"}}));
  EXPECT_EQ(ok(delete_drawing, {{"drawing", "dw:1"}}), (json{{"drawing", "dw:1"}, {"name", "Drawing1"}}));
  EXPECT_EQ(ok(create_drawing, json::object())["drawing"], "dw:4");
  EXPECT_EQ(refused(create_drawing, {{"standard", "din"}}),
            (std::pair<std::string, json>{"drawing_refusal.drafting_standard", {{"text", "din"}}}));
  EXPECT_EQ(refused(create_drawing, {{"projection", 3}}),
            (std::pair<std::string, json>{"drawing_refusal.projection_angle", {{"text", ""}}}));
  EXPECT_EQ(refused(delete_drawing, {{"drawing", "dw:1"}}).first, "entity.unknown_drawing");
  EXPECT_EQ(document.undo_steps().back().label, "Create drawing Drawing4");
}

TEST_F(Edits, SheetsAreNumberedAcrossTheDocumentAndNamedWithinTheirDrawing) {
  ok(create_drawing, json::object());
  ok(create_drawing, json::object());
  const json first = ok(add_sheet, {{"drawing", "dw:1"}});
  EXPECT_EQ(first["sheet"], "sh:1");
  EXPECT_EQ(first["name"], "Sheet1");
  EXPECT_EQ(first["width"], 297.0);
  EXPECT_EQ(first["height"], 210.0);
  EXPECT_EQ(first["scale"], 1.0);
  EXPECT_EQ(first["position"], 1);
  EXPECT_EQ(first["drawing"], "dw:1");
  EXPECT_EQ(first["titleBlock"], nullptr);
  EXPECT_EQ(ok(add_sheet, {{"drawing", "dw:2"}, {"orientation", "portrait"}, {"scale", 0.5}})["width"], 210.0);
  const json third = ok(add_sheet, {{"drawing", "dw:1"}});
  EXPECT_EQ(third["sheet"], "sh:3");
  EXPECT_EQ(third["name"], "Sheet2");
  EXPECT_EQ(third["position"], 2);
  EXPECT_EQ(ok(remove_sheet, {{"sheet", "sh:1"}}), (json{{"sheet", "sh:1"}, {"name", "Sheet1"}, {"drawing", "dw:1"}}));
  EXPECT_EQ(ok(add_sheet, {{"drawing", "dw:1"}})["name"], "Sheet2") << "a default name may repeat after a removal";
  EXPECT_EQ(ok(remove_sheet, {{"sheet", "sh:2"}})["drawing"], "dw:2");
  EXPECT_TRUE(doc::find_drawing(document, "dw:2")->sheets.empty());
  EXPECT_EQ(document.undo_steps().back().label, "Remove sheet Sheet1");
  for (const json& args : {json{{"drawing", "dw:1"}, {"width", 100}}, json{{"drawing", "dw:1"}, {"scale", 0}},
                           json{{"drawing", "dw:9"}}}) {
    refused(add_sheet, args);
  }
}

TEST_F(Edits, PositionReordersSheetsWithinTheirDrawing) {
  ok(create_drawing, json::object());
  for (const char* name : {"A", "B", "C"}) ok(add_sheet, {{"drawing", "dw:1"}, {"name", name}});
  const json moved = ok(set_sheet, {{"sheet", "sh:1"}, {"position", 2}});
  EXPECT_EQ(moved["position"], 2);
  EXPECT_EQ(moved["offSheet"], json::array());
  EXPECT_EQ(sheet_names("dw:1"), (std::vector<std::string>{"B", "A", "C"}));
  ok(set_sheet, {{"sheet", "sh:3"}, {"position", 1}});
  EXPECT_EQ(sheet_names("dw:1"), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(document.undo_steps().back().label, "Set sheet C");
  const auto position_refusal = std::pair<std::string, json>{"drawing_refusal.position_place_drawing", {{"count", 3}}};
  for (const json& position : {json(4), json(0), json(-1), json(2.0), json("2")}) {
    EXPECT_EQ(refused(set_sheet, {{"sheet", "sh:1"}, {"position", position}}), position_refusal) << position;
  }
  EXPECT_EQ(refused(set_sheet, {{"sheet", "sh:1"}}).first, "drawing_refusal.drawing_set_sheet_sent_nothing");
  // The checks run in order: sheet, size, scale, position.
  EXPECT_EQ(refused(set_sheet, {{"sheet", "sh:1"}, {"scale", -1}, {"position", 9}}).first,
            "drawing_refusal.scale_greater_zero");
  EXPECT_EQ(refused(set_sheet, {{"sheet", "sh:1"}, {"width", 5}, {"scale", -1}}).first,
            "drawing_refusal.sheet_size_half");
  // The same value again still records a step.
  const std::size_t steps = document.undo_steps().size();
  ok(set_sheet, {{"sheet", "sh:1"}, {"scale", 1}});
  EXPECT_EQ(document.undo_steps().size(), steps + 1);
}

TEST_F(Edits, ANewSizeKeepsBlocksAtTheirNearestCornersAndNamesWhatFallsOff) {
  ok(create_drawing, {{"standard", "asme"}});
  ok(add_sheet, {{"drawing", "dw:1"}});
  doc::insert_title_block(document, 1, 107, 10, "", "", "", "", "", options());
  doc::insert_revision_table(document, 1, 140, 150, doc::TableGrowth::down, {}, options());  // upper right
  doc::insert_bom_table(document, 1, 10, 10, doc::BomMode::parts_only, doc::TableGrowth::up, {"item"}, options());
  const json turned = ok(set_sheet, {{"sheet", "sh:1"}, {"orientation", "portrait"}});
  EXPECT_EQ(turned["width"], 210.0);
  EXPECT_EQ(turned["height"], 297.0);
  EXPECT_EQ(turned["titleBlock"]["x"], 20.0);
  EXPECT_EQ(turned["titleBlock"]["y"], 10.0);
  EXPECT_EQ(turned["revisionTables"][0]["x"], 53.0);
  EXPECT_EQ(turned["revisionTables"][0]["y"], 237.0);
  EXPECT_EQ(turned["boms"][0]["x"], 10.0);
  EXPECT_EQ(turned["offSheet"], json::array());

  doc::Document& d = document;
  ok(set_sheet, {{"sheet", "sh:1"}, {"size", "iso-a3"}, {"orientation", "landscape"}});
  const doc::Sheet& a3 = *doc::find_sheet(d, "sh:1");
  EXPECT_EQ(a3.width, 420.0);
  EXPECT_EQ(a3.titleBlock->x, 230.0);
  doc::place_view(d, 1, "", {}, doc::ViewDirection::front, 400, 100, std::nullopt, false, false, options());
  doc::place_view(d, 1, "", {}, doc::ViewDirection::front, 297, 100, std::nullopt, false, false, options());
  const json shrunk = ok(set_sheet, {{"sheet", "sh:1"}, {"size", "iso-a4"}});
  EXPECT_EQ(shrunk["titleBlock"]["x"], 230.0 - 123.0);
  EXPECT_EQ(shrunk["views"][0]["x"], 400.0) << "views stay where they are";
  EXPECT_EQ(shrunk["offSheet"], (json::array({"vw:1"})));
  // A scale alone moves nothing and still names what lies off the page.
  const json rescaled = ok(set_sheet, {{"sheet", "sh:1"}, {"scale", 2}});
  EXPECT_EQ(rescaled["titleBlock"]["x"], 107.0);
  EXPECT_EQ(rescaled["offSheet"], (json::array({"vw:1"})));
  EXPECT_EQ(rescaled["titleBlock"]["cells"][10]["value"], "2:1");
}

TEST(SheetLayout, BlocksAreTheirHeaderRowsAndCentredOnesKeepTheirPlace) {
  doc::Sheet sheet;
  sheet.width = 200;
  sheet.height = 100;
  doc::BomTable bom;
  bom.number = 1;
  bom.x = 10;
  bom.y = 10;
  bom.columns = {"item", "quantity", "custom.finish", "nonsense"};
  sheet.boms.push_back(bom);
  doc::View view;
  view.holeTables.push_back({1, "vx:1.1", 150, 80, doc::TableGrowth::up});
  view.bendTables.push_back({1, -1, 0, doc::TableGrowth::up});
  sheet.views.push_back(view);
  const std::vector<SheetBlock> blocks = sheet_blocks(sheet);
  ASSERT_EQ(blocks.size(), 3u);
  using K = doc::EntityKind;
  EXPECT_EQ(blocks[0], (SheetBlock{K::bom_table, 1, 10, 10, 12 + 12 + 30 + 30, 8}));
  EXPECT_EQ(blocks[1], (SheetBlock{K::hole_table, 1, 150, 80, 104, 8}));
  EXPECT_EQ(blocks[2], (SheetBlock{K::bend_table, 1, -1, 0, 96, 8}));
  sheet.boms[0].x = 100 - 42;  // centred on the sheet's vertical centre line
  const std::vector<BlockMove> moves = reanchor_moves(sheet, 300, 150);
  EXPECT_EQ(moves, (std::vector<BlockMove>{
                       {K::bom_table, 1, 58, 10}, {K::hole_table, 1, 250, 130}, {K::bend_table, 1, -1, 0}}));
  EXPECT_TRUE(reanchor_moves(sheet, 200, 100).empty());
}

}  // namespace
}  // namespace kelvo::drawing
