// Drawings and sheets made, reordered, resized and removed: the replies, the blocks kept at their
// corners, what is named off the page, and refusals that change nothing.
#include "commands/drawing/drawing_commands.hpp"

namespace kelvo::bus::test {
namespace {

using DrawingSheets = DrawingCommands;

std::vector<std::string> sheet_names(const doc::Document& document, const char* drawing) {
  std::vector<std::string> names;
  for (const doc::Sheet& sheet : doc::find_drawing(document, drawing)->sheets) names.push_back(sheet.name);
  return names;
}

TEST_F(DrawingSheets, DrawingsTakeNumbersThatAreNeverGivenAgain) {
  EXPECT_EQ(ok("drawing.create", json::object()),
            (json{{"drawing", "dw:1"}, {"name", "Drawing1"}, {"standard", "iso"}, {"projection", "first"}}));
  EXPECT_EQ(ok("drawing.create", {{"standard", "asme"}, {"name", ""}})["projection"], "third");
  EXPECT_EQ(ok("drawing.create", {{"standard", "iso"}, {"projection", "third"}, {"name", "Weldment"}}),
            (json{{"drawing", "dw:3"}, {"name", "Weldment"}, {"standard", "iso"}, {"projection", "third"}}));
  EXPECT_EQ(ok("drawing.delete", {{"drawing", "dw:1"}}), (json{{"drawing", "dw:1"}, {"name", "Drawing1"}}));
  EXPECT_EQ(ok("drawing.create", json::object())["drawing"], "dw:4");
  EXPECT_EQ(refused("drawing.delete", {{"drawing", "dw:1"}}).first, "entity.unknown_drawing");
  EXPECT_EQ(document.undo_steps().back().label, "Create drawing Drawing4");
}

TEST_F(DrawingSheets, SheetsAreNumberedAcrossTheDocumentAndNamedWithinTheirDrawing) {
  ok("drawing.create", json::object());
  ok("drawing.create", json::object());
  const json first = ok("drawing.add_sheet", {{"drawing", "dw:1"}});
  EXPECT_EQ(first["sheet"], "sh:1");
  EXPECT_EQ(first["name"], "Sheet1");
  EXPECT_EQ(first["width"], 297.0);
  EXPECT_EQ(first["height"], 210.0);
  EXPECT_EQ(first["scale"], 1.0);
  EXPECT_EQ(first["position"], 1);
  EXPECT_EQ(first["drawing"], "dw:1");
  EXPECT_EQ(first["titleBlock"], nullptr);
  EXPECT_EQ(ok("drawing.add_sheet", {{"drawing", "dw:2"}, {"orientation", "portrait"}, {"scale", 0.5}})["width"], 210.0);
  const json third = ok("drawing.add_sheet", {{"drawing", "dw:1"}});
  EXPECT_EQ(third["sheet"], "sh:3");
  EXPECT_EQ(third["name"], "Sheet2");
  EXPECT_EQ(third["position"], 2);
  EXPECT_EQ(ok("drawing.remove_sheet", {{"sheet", "sh:1"}}), (json{{"sheet", "sh:1"}, {"name", "Sheet1"}, {"drawing", "dw:1"}}));
  EXPECT_EQ(ok("drawing.add_sheet", {{"drawing", "dw:1"}})["name"], "Sheet2") << "a default name may repeat after a removal";
  EXPECT_EQ(ok("drawing.remove_sheet", {{"sheet", "sh:2"}})["drawing"], "dw:2");
  EXPECT_TRUE(doc::find_drawing(document, "dw:2")->sheets.empty());
  EXPECT_EQ(document.undo_steps().back().label, "Remove sheet Sheet1");
  for (const json& args : {json{{"drawing", "dw:1"}, {"width", 100}}, json{{"drawing", "dw:1"}, {"scale", 0}},
                           json{{"drawing", "dw:9"}}}) {
    refused("drawing.add_sheet", args);
  }
}

TEST_F(DrawingSheets, PositionReordersSheetsWithinTheirDrawing) {
  ok("drawing.create", json::object());
  for (const char* name : {"A", "B", "C"}) ok("drawing.add_sheet", {{"drawing", "dw:1"}, {"name", name}});
  const json moved = ok("drawing.set_sheet", {{"sheet", "sh:1"}, {"position", 2}});
  EXPECT_EQ(moved["position"], 2);
  EXPECT_EQ(moved["offSheet"], json::array());
  EXPECT_EQ(sheet_names(document, "dw:1"), (std::vector<std::string>{"B", "A", "C"}));
  ok("drawing.set_sheet", {{"sheet", "sh:3"}, {"position", 1}});
  EXPECT_EQ(sheet_names(document, "dw:1"), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(document.undo_steps().back().label, "Set sheet C");
  const auto position_refusal = std::pair<std::string, json>{"drawing_refusal.position_place_drawing", {{"count", 3}}};
  for (const json& position : {json(4), json(0), json(-1), json(2.0)}) {
    EXPECT_EQ(refused("drawing.set_sheet", {{"sheet", "sh:1"}, {"position", position}}), position_refusal) << position;
  }
  EXPECT_EQ(refused("drawing.set_sheet", {{"sheet", "sh:1"}}).first, "drawing_refusal.drawing_set_sheet_sent_nothing");
  // The checks run in order: sheet, size, scale, position.
  EXPECT_EQ(refused("drawing.set_sheet", {{"sheet", "sh:1"}, {"scale", -1}, {"position", 9}}).first,
            "drawing_refusal.scale_greater_zero");
  EXPECT_EQ(refused("drawing.set_sheet", {{"sheet", "sh:1"}, {"width", 5}, {"scale", -1}}).first,
            "drawing_refusal.sheet_size_half");
  // The same value again still records a step.
  const std::size_t steps = document.undo_steps().size();
  ok("drawing.set_sheet", {{"sheet", "sh:1"}, {"scale", 1}});
  EXPECT_EQ(document.undo_steps().size(), steps + 1);
}

TEST_F(DrawingSheets, ANewSizeKeepsBlocksAtTheirNearestCornersAndNamesWhatFallsOff) {
  ok("drawing.create", {{"standard", "asme"}});
  ok("drawing.add_sheet", {{"drawing", "dw:1"}});
  doc::insert_title_block(document, doc::SheetNumber{1}, 107, 10, "", "", "", "", "", options());
  doc::insert_revision_table(document, doc::SheetNumber{1}, 140, 150, doc::TableGrowth::down, {}, options());  // upper right
  doc::insert_bom_table(document, doc::SheetNumber{1}, 10, 10, doc::BomMode::parts_only, doc::TableGrowth::up, {"item"}, options());
  const json turned = ok("drawing.set_sheet", {{"sheet", "sh:1"}, {"orientation", "portrait"}});
  EXPECT_EQ(turned["width"], 210.0);
  EXPECT_EQ(turned["height"], 297.0);
  EXPECT_EQ(turned["titleBlock"]["x"], 20.0);
  EXPECT_EQ(turned["titleBlock"]["y"], 10.0);
  EXPECT_EQ(turned["revisionTables"][0]["x"], 53.0);
  EXPECT_EQ(turned["revisionTables"][0]["y"], 237.0);
  EXPECT_EQ(turned["boms"][0]["x"], 10.0);
  EXPECT_EQ(turned["offSheet"], json::array());

  doc::Document& d = document;
  ok("drawing.set_sheet", {{"sheet", "sh:1"}, {"size", "iso-a3"}, {"orientation", "landscape"}});
  const doc::Sheet& a3 = *doc::find_sheet(d, "sh:1");
  EXPECT_EQ(a3.width, 420.0);
  EXPECT_EQ(a3.titleBlock->x, 230.0);
  doc::place_view(d, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::front, 400, 100}, options());
  doc::place_view(d, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::front, 297, 100}, options());
  const json shrunk = ok("drawing.set_sheet", {{"sheet", "sh:1"}, {"size", "iso-a4"}});
  EXPECT_EQ(shrunk["titleBlock"]["x"], 230.0 - 123.0);
  EXPECT_EQ(shrunk["views"][0]["x"], 400.0) << "views stay where they are";
  // The view at 400 lies past the new edge, and the one at 297 prints its caption across it.
  test::expect_past_right(shrunk["offSheet"], {"vw:1", "vw:2"});
  // A scale alone moves nothing and still names what lies off the page.
  const json rescaled = ok("drawing.set_sheet", {{"sheet", "sh:1"}, {"scale", 2}});
  EXPECT_EQ(rescaled["titleBlock"]["x"], 107.0);
  test::expect_past_right(rescaled["offSheet"], {"vw:1", "vw:2"});
  EXPECT_EQ(rescaled["titleBlock"]["cells"][10]["value"], "2:1");
}

}  // namespace
}  // namespace kelvo::bus::test
