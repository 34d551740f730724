// The drawing records named by id, and the sheet sizes and scales the sheet commands take: what
// each accepts, and the one refusal it gives for what it does not.
#include "commands/drawing/drawing_commands.hpp"

#include <limits>

namespace kelvo::bus::test {
namespace {

class DrawingIds : public DrawingCommands {
protected:
  // dw:1 with sh:1 holding vw:1.
  void SetUp() override {
    ok("drawing.create");
    ok("drawing.add_sheet", {{"drawing", "dw:1"}});
    doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::front, 10, 10}, options());
  }
};

TEST_F(DrawingIds, ExactIdsAreFoundAndEveryOtherTextRefusedInItsKindsWords) {
  struct Case {
    const char* command;
    json args;
    const char* code;
    std::string_view message_id;
    json message_args;
    json entities;
  };
  const Case cases[] = {
      {"drawing.add_sheet", json::object(), "INVALID_ARGUMENT", "drawing_refusal.drawing_required_name_drawing_2",
       nullptr, nullptr},
      {"drawing.delete", json::object(), "INVALID_ARGUMENT", "drawing_refusal.drawing_required_name_drawing", nullptr,
       nullptr},
      {"drawing.add_sheet", {{"drawing", 5}}, "INVALID_ARGUMENT", "drawing_refusal.not_drawing_id", {{"id", ""}},
       nullptr},
      {"drawing.add_sheet", {{"drawing", "sh:1"}}, "INVALID_ARGUMENT", "drawing_refusal.not_drawing_id",
       {{"id", "sh:1"}}, {"sh:1"}},
      {"drawing.add_sheet", {{"drawing", "dw:01"}}, "INVALID_ARGUMENT", "drawing_refusal.not_drawing_id",
       {{"id", "dw:01"}}, nullptr},
      {"drawing.add_sheet", {{"drawing", "dw:2"}}, "UNKNOWN_ENTITY", "entity.unknown_drawing", {{"id", "dw:2"}},
       {"dw:2"}},
      {"drawing.remove_sheet", json::object(), "INVALID_ARGUMENT", "drawing_refusal.sheet_required_name_sheet",
       nullptr, nullptr},
      {"drawing.place_view", json::object(), "INVALID_ARGUMENT", "drawing_view.sheet_required_name_sheet", nullptr,
       nullptr},
      {"drawing.remove_sheet", {{"sheet", "dw:1"}}, "INVALID_ARGUMENT", "drawing_refusal.not_sheet_id",
       {{"id", "dw:1"}}, {"dw:1"}},
      {"drawing.remove_sheet", {{"sheet", "sheet one"}}, "INVALID_ARGUMENT", "drawing_refusal.not_sheet_id",
       {{"id", "sheet one"}}, nullptr},
      {"drawing.remove_sheet", {{"sheet", "sh:7"}}, "UNKNOWN_ENTITY", "entity.unknown_sheet", {{"id", "sh:7"}},
       {"sh:7"}},
      {"drawing.remove_view", json::object(), "INVALID_ARGUMENT", "drawing_refusal.view_required_name_view", nullptr,
       nullptr},
      {"drawing.remove_view", {{"view", nullptr}}, "INVALID_ARGUMENT", "drawing_refusal.view_id", {{"view", ""}},
       nullptr},
      {"drawing.remove_view", {{"view", "vw:2"}}, "UNKNOWN_ENTITY", "entity.unknown_view", {{"id", "vw:2"}},
       {"vw:2"}},
      {"drawing.remove_dimension", {{"dimension", "vw:1"}}, "INVALID_ARGUMENT", "drawing_dimension.dimension_id",
       {{"id", "vw:1"}}, {"vw:1"}},
      {"drawing.remove_bom", {{"bom", "bt:3"}}, "UNKNOWN_ENTITY", "entity.unknown_bom_table", {{"id", "bt:3"}},
       {"bt:3"}},
      {"drawing.set_hole_table", json::object(), "INVALID_ARGUMENT",
       "drawing_hole_table.holetable_required_name_hole", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    const json error = run(c.command, c.args).error.to_json();
    EXPECT_EQ(error["code"], c.code);
    EXPECT_EQ(error["messageId"], c.message_id);
    EXPECT_EQ(error["hintId"], std::string(c.message_id) + ".hint");
    EXPECT_EQ(error.value("messageArgs", json()), c.message_args);
    EXPECT_EQ(error.value("entities", json()), c.entities);
  }
  EXPECT_EQ(ok("drawing.remove_view", {{"view", "vw:1"}})["view"], "vw:1");
  EXPECT_EQ(ok("drawing.add_sheet", {{"drawing", "dw:1"}})["sheet"], "sh:2");
}

TEST_F(DrawingIds, AScaleIsAPositiveFiniteNumber) {
  EXPECT_EQ(ok("drawing.add_sheet", {{"drawing", "dw:1"}})["scale"], 1.0) << "left out, full size";
  EXPECT_EQ(ok("drawing.add_sheet", {{"drawing", "dw:1"}, {"scale", 0.5}})["scale"], 0.5);
  for (const json& scale : {json(0), json(-1), json(std::numeric_limits<double>::infinity())}) {
    EXPECT_EQ(refused("drawing.add_sheet", {{"drawing", "dw:1"}, {"scale", scale}}).first,
              "drawing_refusal.scale_greater_zero")
        << scale;
  }
}

TEST_F(DrawingIds, SheetSizesComeOutAsWidthAndHeightTheRightWayRound) {
  struct Case {
    json args;
    double w0, h0;
    double width, height;
  };
  const Case accepted[] = {
      {{{"size", "iso-a3"}}, 297, 210, 420, 297},
      {{{"orientation", "portrait"}}, 297, 210, 210, 297},
      {{{"width", 100}, {"height", 300}}, 297, 210, 100, 300},
      {{{"width", 100}, {"height", 300}, {"orientation", "landscape"}}, 297, 210, 300, 100},
      {{{"size", "ansi-b"}}, 210, 297, 279.4, 431.8},
      {{{"size", "iso-a4"}}, 200, 200, 297, 210},
      {{{"width", 10000}, {"height", 10000}}, 297, 210, 10000, 10000},
      {{{"scale", 2}}, 210, 297, 210, 297},
  };
  for (const Case& c : accepted) {
    SCOPED_TRACE(c.args.dump());
    const json made = ok("drawing.add_sheet", {{"drawing", "dw:1"}, {"width", c.w0}, {"height", c.h0}});
    json args = c.args;
    args["sheet"] = made["sheet"];
    const json changed = ok("drawing.set_sheet", args);
    EXPECT_EQ(changed["width"], c.width);
    EXPECT_EQ(changed["height"], c.height);
  }
  const std::pair<json, std::string_view> refusals[] = {
      {{{"size", "iso-a4"}, {"height", 10}}, "drawing_refusal.size_width_height_both"},
      {{{"width", 100}}, "drawing_refusal.sheet_size_half"},
      {{{"size", "ISO-A4"}}, "drawing_refusal.sheet_size_build_knows"},
      {{{"width", -1}, {"height", 20000}}, "drawing_refusal.width_height_must_both_2"},
      {{{"width", 10000.5}, {"height", 10}}, "drawing_refusal.sheet_edge_most_mm"},
  };
  for (const auto& [sent, message_id] : refusals) {
    json args = sent;
    args["sheet"] = "sh:1";
    EXPECT_EQ(refused("drawing.set_sheet", args).first, message_id) << args;
  }
  EXPECT_EQ(refused("drawing.set_sheet", {{"sheet", "sh:1"}, {"height", 1}}).second, (json{{"key", "height"}}));
  EXPECT_EQ(refused("drawing.set_sheet", {{"sheet", "sh:1"}, {"size", "a5"}}).second, (json{{"wanted", "a5"}}));
}

}  // namespace
}  // namespace kelvo::bus::test
