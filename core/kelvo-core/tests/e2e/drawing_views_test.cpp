// Views put on drawing sheets over the real kelvo-core's WebSocket: base views placed, views
// projected, cut, enlarged and folded off them, flat patterns laid out and families of views
// removed, each one undo step with its drawing.changed event, and refused in the view commands'
// own words with nothing changed and no view number used up.
#include <gtest/gtest.h>

#include <cmath>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

class DrawingViews : public CoreSession {
protected:
  DrawingViews() { core = std::make_unique<Core>(); }

  // A 100 x 40 x 10 block from the origin on a third-angle drawing's A4 sheet, sh:1.
  void SetUp() override {
    launch();
    result_of("doc.new");
    ASSERT_EQ(result_of("body.box", {{"width", 100}, {"depth", 40}, {"height", 10}, {"origin", xyz(0, 0, 0)}})["bodyId"],
              "bd:1");
    result_of("drawing.create", {{"standard", "asme"}});
    result_of("drawing.add_sheet", {{"drawing", "dw:1"}});
  }

  // The command's result, after checking it sent the one drawing.changed event naming `drawing`.
  json changed(const std::string& command, json args, const json& drawing = "dw:1") {
    const json reply = ok(command, std::move(args));
    EXPECT_EQ(event_types(reply), (std::vector<std::string>{"drawing.changed"})) << reply;
    if (!reply["events"].empty()) {
      EXPECT_EQ(reply["events"][0]["payload"], (json{{"documentId", "doc:1"}, {"drawingId", drawing}}));
    }
    return reply["result"];
  }
  json view(const std::string& command, json args) { return changed(command, std::move(args)); }
  std::vector<std::string> views_on(std::size_t drawing = 0, std::size_t sheet = 0) {
    std::vector<std::string> ids;
    const json listed = result_of("query.drawings")["drawings"][drawing]["sheets"][sheet]["views"];
    for (const json& placed : listed) ids.push_back(placed["id"]);
    return ids;
  }
  // The next view placed on sh:1 takes this id: refusals use up no number.
  void expect_next_view(const std::string& id) {
    EXPECT_EQ(view("drawing.place_view", {{"sheet", "sh:1"}})["view"], id);
    ok("doc.undo");
  }
};

constexpr const char* schema = "SCHEMA_VALIDATION_FAILED";
constexpr const char* schema_failed = "schema_refusal.failed";
constexpr const char* invalid = "INVALID_ARGUMENT";
constexpr const char* unknown = "UNKNOWN_ENTITY";

TEST_F(DrawingViews, BaseViewsArePlacedInTheMiddleNamedPerSheetAndNumberedAcrossTheDocument) {
  const json first = view("drawing.place_view", {{"sheet", "sh:1"}});
  EXPECT_EQ(first["view"], "vw:1");
  EXPECT_EQ(first["id"], "vw:1");
  EXPECT_EQ(first["sheet"], "sh:1");
  EXPECT_EQ(first["drawing"], "dw:1");
  EXPECT_EQ(first["name"], "View1");
  EXPECT_EQ(first["x"], 148.5);
  EXPECT_EQ(first["y"], 105);
  EXPECT_EQ(first["direction"], "front");
  EXPECT_EQ(first["rotation"], 0);
  EXPECT_EQ(first["scale"], nullptr);
  EXPECT_EQ(first["effectiveScale"], 1);
  EXPECT_EQ(first["bodies"], json::array());
  EXPECT_EQ(first["hiddenLines"], false);
  EXPECT_EQ(first["tangentEdges"], false);
  EXPECT_EQ(first["parent"], nullptr);
  EXPECT_EQ(last_step_label(), "Place view View1");

  // Undo takes the view away, but not its number.
  ok("doc.undo");
  EXPECT_TRUE(views_on().empty());
  const json again = view("drawing.place_view", {{"sheet", "sh:1"}});
  EXPECT_EQ(again["view"], "vw:2");
  EXPECT_EQ(again["name"], "View1");
  EXPECT_EQ(view("drawing.place_view", {{"sheet", "sh:1"}, {"name", ""}})["name"], "View2");
  result_of("drawing.add_sheet", {{"drawing", "dw:1"}});
  const json elsewhere = view("drawing.place_view", {{"sheet", "sh:2"}});
  EXPECT_EQ(elsewhere["view"], "vw:4");
  EXPECT_EQ(elsewhere["name"], "View1");

  const json chosen = view("drawing.place_view", {{"sheet", "sh:1"},
                                                  {"name", "Iso"},
                                                  {"direction", "isometric"},
                                                  {"bodies", {"bd:1", "bd:1"}},
                                                  {"x", 0},
                                                  {"y", -20},
                                                  {"scale", 0.5},
                                                  {"hiddenLines", true},
                                                  {"tangentEdges", true}});
  EXPECT_EQ(chosen["name"], "Iso");
  EXPECT_EQ(chosen["direction"], "isometric");
  EXPECT_EQ(chosen["bodies"], (json{"bd:1", "bd:1"}));
  EXPECT_EQ(chosen["x"], 0);
  EXPECT_EQ(chosen["y"], -20);
  EXPECT_EQ(chosen["scale"], 0.5);
  EXPECT_EQ(chosen["effectiveScale"], 0.5);
  EXPECT_EQ(chosen["hiddenLines"], true);
  EXPECT_EQ(chosen["tangentEdges"], true);
  EXPECT_EQ(view("drawing.place_view", {{"sheet", "sh:1"}, {"bodies", json::array()}, {"scale", nullptr}})["scale"],
            nullptr);
}

TEST_F(DrawingViews, PlacingAViewRefusesWhatItCannotDrawAndKeepsTheNextNumber) {
  const std::string mesh = result_of("body.to_mesh", {{"body", "bd:1"}})["bodyId"];
  result_of("sketch.new", {{"plane", "XY"}});
  view("drawing.place_view", {{"sheet", "sh:1"}});
  expect_refusals(
      "drawing.place_view",
      {{"an unknown sheet", {{"sheet", "sh:9"}}, unknown, "entity.unknown_sheet", {{"id", "sh:9"}}, {"sh:9"}},
       {"a view for a sheet", {{"sheet", "vw:1"}}, invalid, "drawing_refusal.not_sheet_id", {{"id", "vw:1"}}, {"vw:1"}},
       {"no id at all", {{"sheet", "page one"}}, invalid, "drawing_refusal.not_sheet_id", {{"id", "page one"}},
        json::array()},
       {"a sketch among the bodies", {{"sheet", "sh:1"}, {"bodies", {"bd:1", "sk:1"}}}, invalid, "id_text.not_body",
        {{"text", "sk:1"}}, {"sk:1"}, "id_text.not_body.hint_drawing_view"},
       {"a body that is not there", {{"sheet", "sh:1"}, {"bodies", {"bd:7", "x"}}}, unknown, "entity.unknown_body",
        {{"id", "bd:7"}}, {"bd:7"}, "entity.unknown_body.hint_lists"},
       // The registry's guard answers before the handler's own refusal (tested in process).
       {"a mesh body", {{"sheet", "sh:1"}, {"bodies", {mesh}}}, invalid, "not_exact.untaught",
        {{"command", "drawing.place_view"}, {"id", mesh}, {"representation", "mesh"}}, {mesh}, "not_exact_hint.other"},
       {"a zero scale", {{"sheet", "sh:1"}, {"scale", 0}}, invalid, "drawing_refusal.scale_greater_zero",
        json::object(), json::array(), "drawing_refusal.scale_greater_zero.hint_2"},
       {"a negative scale", {{"sheet", "sh:1"}, {"scale", -1}}, invalid, "drawing_refusal.scale_greater_zero",
        nullptr, nullptr, "drawing_refusal.scale_greater_zero.hint_2"},
       {"a direction in capitals", {{"sheet", "sh:1"}, {"direction", "Front"}}, schema, schema_failed, nullptr,
        nullptr, "schema_refusal.check.hint"},
       {"a text for x", {{"sheet", "sh:1"}, {"x", "left"}}, schema, schema_failed, nullptr, nullptr,
        "schema_refusal.check.hint"},
       {"no sheet", json::object(), schema, schema_failed, nullptr, nullptr, "schema_refusal.check.hint"}});
  expect_next_view("vw:2");
}

TEST_F(DrawingViews, ProjectedViewsLookByTheDrawingsProjectionAngleAndClearTheirParent) {
  view("drawing.place_view", {{"sheet", "sh:1"}, {"hiddenLines", true}});
  const json right = view("drawing.project_view", {{"view", "vw:1"}, {"side", "right"}});
  EXPECT_EQ(right["view"], "vw:2");
  EXPECT_EQ(right["name"], "View2");
  EXPECT_EQ(right["direction"], "right");
  EXPECT_EQ(right["parent"], "vw:1");
  EXPECT_EQ(right["side"], "right");
  EXPECT_NEAR(right["offset"].get<double>(), 110, 1e-6);
  EXPECT_NEAR(right["x"].get<double>(), 258.5, 1e-6);
  EXPECT_EQ(right["y"], 105);
  EXPECT_EQ(right["section"], nullptr);
  EXPECT_EQ(right["scale"], nullptr);
  EXPECT_EQ(right["effectiveScale"], 1);
  EXPECT_EQ(right["bodies"], json::array());
  EXPECT_EQ(right["hiddenLines"], true) << "the parent's switch is copied";
  EXPECT_EQ(last_step_label(), "Project view View2");

  const json top = view("drawing.project_view", {{"view", "vw:1"}, {"side", "above"}, {"hiddenLines", false}});
  EXPECT_EQ(top["direction"], "top");
  EXPECT_NEAR(top["offset"].get<double>(), 20, 1e-6);
  EXPECT_NEAR(top["y"].get<double>(), 125, 1e-6);
  EXPECT_EQ(top["hiddenLines"], false);
  // Projected views of projected views, with their own offset, scale and bodies.
  const json beyond = view("drawing.project_view", {{"view", "vw:2"},
                                                    {"side", "right"},
                                                    {"offset", 75},
                                                    {"scale", 2},
                                                    {"bodies", {"bd:1"}},
                                                    {"name", "Back"}});
  EXPECT_EQ(beyond["direction"], "back");
  EXPECT_EQ(beyond["offset"], 75);
  EXPECT_NEAR(beyond["x"].get<double>(), 333.5, 1e-6);
  EXPECT_EQ(beyond["effectiveScale"], 2);
  EXPECT_EQ(beyond["bodies"], (json{"bd:1"}));
  EXPECT_EQ(view("drawing.project_view", {{"view", "vw:4"}, {"side", "below"}})["bodies"], (json{"bd:1"}))
      << "left out, the parent's bodies";

  // First angle: the view on the right is the one seen from the left, and clears a wider picture.
  result_of("drawing.create", json::object());
  result_of("drawing.add_sheet", {{"drawing", "dw:2"}});
  changed("drawing.place_view", {{"sheet", "sh:2"}}, "dw:2");
  const json left = changed("drawing.project_view", {{"view", "vw:6"}, {"side", "right"}}, "dw:2");
  EXPECT_EQ(left["direction"], "left");
  EXPECT_NEAR(left["offset"].get<double>(), 150, 1e-6);
  // A given scale spaces the child by its own size at that scale.
  const json larger = changed("drawing.project_view", {{"view", "vw:6"}, {"side", "right"}, {"scale", 2}}, "dw:2");
  EXPECT_NEAR(larger["offset"].get<double>(), 190, 1e-6);
}

TEST_F(DrawingViews, NothingProjectsOffAnIsometricViewAndBadNumbersAreRefused) {
  view("drawing.place_view", {{"sheet", "sh:1"}});
  view("drawing.place_view", {{"sheet", "sh:1"}, {"direction", "isometric"}, {"name", "Iso"}});
  expect_refusals(
      "drawing.project_view",
      {{"an isometric base view", {{"view", "vw:2"}, {"side", "right"}}, invalid,
        "drawing_view.isometric_view_nothing_projects", {{"name", "Iso"}, {"id", "vw:2"}}, json::array()},
       {"a zero scale", {{"view", "vw:1"}, {"side", "right"}, {"scale", 0}}, invalid,
        "drawing_refusal.scale_greater_zero", json::object(), json::array(),
        "drawing_refusal.scale_greater_zero.hint_3"},
       {"a zero offset", {{"view", "vw:1"}, {"side", "left"}, {"offset", 0}}, invalid,
        "drawing_view.offset_greater_zero", json::object(), json::array()},
       {"a sketch among the bodies", {{"view", "vw:1"}, {"side", "left"}, {"bodies", {"bd:1", "sk:1"}}}, invalid,
        "id_text.not_body", {{"text", "sk:1"}}, {"sk:1"}, "id_text.not_body.hint_drawing_view"},
       {"a sheet for a view", {{"view", "sh:1"}, {"side", "left"}}, invalid, "drawing_refusal.view_id",
        {{"view", "sh:1"}}, {"sh:1"}},
       {"a view that is not there", {{"view", "vw:9"}, {"side", "left"}}, unknown, "entity.unknown_view",
        {{"id", "vw:9"}}, {"vw:9"}},
       {"no side", {{"view", "vw:1"}}, schema, schema_failed, nullptr, nullptr, "schema_refusal.check.hint"},
       {"a side that is no side", {{"view", "vw:1"}, {"side", "up"}}, schema, schema_failed, nullptr, nullptr,
        "schema_refusal.check.hint"},
       {"a cutting position", {{"view", "vw:1"}, {"side", "left"}, {"position", 3}}, schema, schema_failed, nullptr,
        nullptr, "schema_refusal.takes.hint"}});
  expect_next_view("vw:3");
}

}  // namespace
}  // namespace kelvo
