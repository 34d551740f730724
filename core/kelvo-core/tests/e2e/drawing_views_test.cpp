// Views put on drawing sheets over the real kelvo-core's WebSocket: base views placed, views
// projected, cut, enlarged and folded off them, flat patterns laid out and families of views
// removed, each one undo step with its drawing.changed event, and refused in the view commands'
// own words with nothing changed and no view number used up.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Drives a running core through its commands and compares each reply, event, undo label and view
// number with literal values. The fixture starts the core, opens a document and gives it one
// block, bd:1, and one sheet, sh:1, so the tests can write ids and millimetres straight into their
// arguments. Most tests first place vw:1, hang other views off it, then hand a table of bad calls
// to expect_refusals and end with expect_next_view to show that no number was spent. View numbers
// run on through a test in the order views are made, so adding or dropping a placement shifts the
// later ids.
class DrawingViews : public CoreSession {
protected:
  // Only the Core object is made here; SetUp launches it before sending any command.
  DrawingViews() { core = std::make_unique<Core>(); }

  // A 100 x 40 x 10 block from the origin on a third-angle drawing's A4 sheet, sh:1.
  void SetUp() override {
    launch();
    result_of("doc.new");
    // Fatal on purpose: the tests write bd:1 as a literal, and a fatal failure in SetUp keeps the
    // test body from running against the wrong body.
    ASSERT_EQ(result_of("body.box", {{"width", 100}, {"depth", 40}, {"height", 10}, {"origin", xyz(0, 0, 0)}})["bodyId"],
              "bd:1");
    // The standard decides the projection angle. This drawing is third angle, so a view placed on
    // the right looks from the right; a drawing created without a standard serves as the
    // first-angle case further down.
    result_of("drawing.create", {{"standard", "asme"}});
    result_of("drawing.add_sheet", {{"drawing", "dw:1"}});
  }

  // The command's result, after checking it sent the one drawing.changed event naming `drawing`.
  json changed(const std::string& command, json args, const json& drawing = "dw:1") {
    const json reply = ok(command, std::move(args));
    // The whole list is compared, so a second event, or one of another type, fails as surely as
    // none at all.
    EXPECT_EQ(event_types(reply), (std::vector<std::string>{"drawing.changed"})) << reply;
    // The check above does not stop the test, so the list may still be empty here and must not be
    // indexed then.
    if (!reply["events"].empty()) {
      EXPECT_EQ(reply["events"][0]["payload"], (json{{"documentId", "doc:1"}, {"drawingId", drawing}}));
    }
    return reply["result"];
  }
  // Shorthand for changes to dw:1. A command on another drawing has to go through changed with
  // that drawing's id, or the payload check fails.
  json view(const std::string& command, json args) { return changed(command, std::move(args)); }
  // Takes positions in the query.drawings lists, not ids: 0 and 0 mean the first drawing and its
  // first sheet. The ids come back in listed order, which the removal and redo tests rely on.
  std::vector<std::string> views_on(std::size_t drawing = 0, std::size_t sheet = 0) {
    std::vector<std::string> ids;
    const json listed = result_of("query.drawings")["drawings"][drawing]["sheets"][sheet]["views"];
    for (const json& placed : listed) ids.push_back(placed["id"]);
    return ids;
  }
  // The first face of the body whose query.measure row passes `wanted`.
  std::string face_where(const std::string& body, const std::function<bool(const json&)>& wanted) {
    // Face ids are built from the body's number, so bd:1 gives fc:1.0, fc:1.1 and so on. The
    // search ends at the first id the core refuses, taking that as the end of the body, and looks
    // at 64 faces at most.
    for (int i = 0; i < 64; ++i) {
      const std::string id = "fc:" + body.substr(3) + "." + std::to_string(i);
      const json reply = ask("query.measure", {{"entities", {id}}});
      if (!reply["ok"].get<bool>()) break;
      if (wanted(reply["result"]["entities"][0])) return id;
    }
    // Marks the test failed without stopping it; the caller goes on with an empty id, so later
    // refusals in the same test may just be a result of this one.
    ADD_FAILURE() << "no such face of " << body;
    return {};
  }
  // A row whose normal is absent or not an object counts as no match, so a predicate can be run
  // over curved faces too. The sign matters: the face pointing the opposite way does not pass.
  static bool normal_is(const json& row, double x, double y, double z) {
    if (!row.contains("normal") || !row["normal"].is_object()) return false;
    const json& n = row["normal"];
    return std::abs(n["x"].get<double>() - x) < 1e-6 && std::abs(n["y"].get<double>() - y) < 1e-6 &&
           std::abs(n["z"].get<double>() - z) < 1e-6;
  }
  // Cuts a 45-degree chamfer along the block's edge at x 100, z 10; the sloping face.
  std::string chamfer_face() {
    // Both conditions are needed to single out one edge: x 100 alone or z 10 alone also fits other
    // edges of the block. at(0) throws if nothing matched, rather than reading past the end.
    const std::vector<std::string> edge =
        edges_where("bd:1", [](double x, double, double z) { return std::abs(x - 100) < 1e-6 && std::abs(z - 10) < 1e-6; });
    result_of("feature.chamfer", {{"edges", {{{"edge", edge.at(0)}, {"distance", 2}}}}});
    // The slope faces equally towards +x and +z, so its unit normal is (0.7071, 0, 0.7071). That
    // is at right angles to the front view's line of sight and at 45 degrees to the right view's,
    // which the auxiliary tests depend on.
    const double c = std::sqrt(0.5);
    return face_where("bd:1", [c](const json& row) { return normal_is(row, c, 0, c); });
  }
  // The next view placed on sh:1 takes this id: refusals use up no number.
  void expect_next_view(const std::string& id) {
    // The probe spends a number itself, since undo does not hand one back. After
    // expect_next_view("vw:2") the next view would be vw:3, which is why the tests call it last.
    EXPECT_EQ(view("drawing.place_view", {{"sheet", "sh:1"}})["view"], id);
    ok("doc.undo");
  }
};

// Two kinds of refusal are told apart throughout: this code is for arguments the published schema
// rules out, such as a scale of 0, while INVALID_ARGUMENT is for well-formed arguments that the
// command cannot act on, such as an offset of 0.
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
  // The middle of a landscape A4 page, 297 x 210: 148.5 and 105. This is the point where the
  // model's origin lands, not the middle of the picture, so the block's front view runs from x
  // 148.5 to 248.5 and from y 105 to 115.
  EXPECT_EQ(first["x"], 148.5);
  EXPECT_EQ(first["y"], 105);
  EXPECT_EQ(first["direction"], "front");
  EXPECT_EQ(first["rotation"], 0);
  // The view has no scale of its own, which is answered as null; the effective scale of 1 is then
  // the sheet's. Keeping the two apart lets such a view follow a later change of the sheet's
  // scale.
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
  // Names and ids count differently. The name View1 is free again once the view is gone from the
  // sheet, but vw:1 is not given out twice.
  const json again = view("drawing.place_view", {{"sheet", "sh:1"}});
  EXPECT_EQ(again["view"], "vw:2");
  EXPECT_EQ(again["name"], "View1");
  EXPECT_EQ(view("drawing.place_view", {{"sheet", "sh:1"}, {"name", ""}})["name"], "View2");
  result_of("drawing.add_sheet", {{"drawing", "dw:1"}});
  // Fourth view of the document, first of its sheet: the id carries on from vw:3 while the default
  // name starts over at View1.
  const json elsewhere = view("drawing.place_view", {{"sheet", "sh:2"}});
  EXPECT_EQ(elsewhere["view"], "vw:4");
  EXPECT_EQ(elsewhere["name"], "View1");

  // Each optional argument is set to something other than its default. The x of 0 must not be
  // taken for a missing one, y may lie below the page edge, and a body listed twice is kept twice.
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
  // An empty body list and a null scale are accepted and mean the same as leaving them out, unlike
  // a scale of 0, which is refused.
  EXPECT_EQ(view("drawing.place_view", {{"sheet", "sh:1"}, {"bodies", json::array()}, {"scale", nullptr}})["scale"],
            nullptr);
}

TEST_F(DrawingViews, PlacingAViewRefusesWhatItCannotDrawAndKeepsTheNextNumber) {
  // The mesh body and the sketch are made first so that the refusals below concern entities that
  // exist but are of the wrong kind, not ids that are unknown.
  const std::string mesh = result_of("body.to_mesh", {{"body", "bd:1"}})["bodyId"];
  result_of("sketch.new", {{"plane", "XY"}});
  // Gives the table a real view, vw:1, to pass where a sheet is wanted. It also makes vw:2 the
  // number that must still be free at the end.
  view("drawing.place_view", {{"sheet", "sh:1"}});
  // A row reads: label, arguments, error code, message id, the values in the message, the entities
  // it points at and, where one is given, the hint id. With two bad bodies, bd:7 and x, the first
  // in the list is the one reported.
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
       {"a zero scale", {{"sheet", "sh:1"}, {"scale", 0}}, schema, schema_failed,
        nullptr, nullptr, "schema_refusal.check.hint"},
       {"a negative scale", {{"sheet", "sh:1"}, {"scale", -1}}, schema, schema_failed,
        nullptr, nullptr, "schema_refusal.check.hint"},
       {"a direction in capitals", {{"sheet", "sh:1"}, {"direction", "Front"}}, schema, schema_failed, nullptr,
        nullptr, "schema_refusal.check.hint"},
       {"a text for x", {{"sheet", "sh:1"}, {"x", "left"}}, schema, schema_failed, nullptr, nullptr,
        "schema_refusal.check.hint"},
       {"no sheet", json::object(), schema, schema_failed, nullptr, nullptr, "schema_refusal.check.hint"}});
  expect_next_view("vw:2");
}

// A scale is held to what a sheet can print, 1000000:1: every drawing command that takes one
// publishes the bound in its schema, so a client's validator knows it as the core's does, and past
// it each is refused naming the bound; a detail that would double past it names the view it
// enlarges. What is placed at the bound still answers finite numbers everywhere, export included.
TEST_F(DrawingViews, ScalesPastWhatASheetCanPrintAreRefusedNamingTheBound) {
  // Takes no scale, so it is drawn at the sheet's. It becomes the parent for the commands below
  // that need a view.
  view("drawing.place_view", {{"sheet", "sh:1"}, {"x", 100}, {"y", 100}});
  const json listed = result_of("query.commands", {{"filter", "drawing."}, {"limit", 200}});
  // Stops here if the answer was cut short, because a command on a later page would go unchecked
  // without any sign of it.
  ASSERT_EQ(listed["truncated"], false) << "the family outgrew one page";
  std::set<std::string> scaled;
  for (const json& command : listed["commands"]) {
    const json& properties = command["schema"]["properties"];
    // Commands without a scale are passed over, so this loop alone would also be content if a
    // command lost its scale argument. The list of names after it closes that gap.
    if (!properties.contains("scale")) continue;
    scaled.insert(command["name"].get<std::string>());
    EXPECT_EQ(properties["scale"]["maximum"], 1000000) << command["name"];
  }
  // Each of these must have turned up in the loop with a scale. Other drawing commands may have
  // one as well; they are held to the same maximum but need not be named here.
  for (const char* command : {"drawing.add_sheet", "drawing.set_sheet", "drawing.place_view", "drawing.project_view",
                              "drawing.section_view", "drawing.auxiliary_view", "drawing.detail_view",
                              "drawing.flat_pattern_view", "drawing.set_view"}) {
    EXPECT_TRUE(scaled.contains(command)) << command;
  }

  // The arguments are complete and valid apart from the scale added below, so the scale is the one
  // thing left to refuse.
  const struct {
    const char* command;
    json args;
  } setters[] = {
      {"drawing.add_sheet", {{"drawing", "dw:1"}}},
      {"drawing.set_sheet", {{"sheet", "sh:1"}}},
      {"drawing.place_view", {{"sheet", "sh:1"}}},
      {"drawing.project_view", {{"view", "vw:1"}, {"side", "right"}}},
      {"drawing.detail_view", {{"view", "vw:1"}}},
      {"drawing.set_view", {{"view", "vw:1"}}},
  };
  // Three ways past the bound: far beyond it, close to the largest double, where doubling would
  // overflow to infinity, and half a unit over, which catches a limit that is rounded or loosely
  // compared.
  for (const double scale : {1e15, 1.7e308, 1000000.5}) {
    for (const auto& setter : setters) {
      SCOPED_TRACE(::testing::Message() << setter.command << " at " << scale);
      // A copy, because the same setter is used again with the next scale.
      json args = setter.args;
      args["scale"] = scale;
      const json error = refused_unchanged(setter.command, args);
      EXPECT_EQ(error["code"], schema) << error;
      EXPECT_NE(error["message"].get<std::string>().find("scale must be <= 1000000"), std::string::npos) << error;
    }
  }

  // At the bound itself a view is placed and a sheet exports, every answer a number.
  const json top = view("drawing.place_view", {{"sheet", "sh:1"}, {"scale", 1000000}});
  EXPECT_EQ(top["effectiveScale"], 1000000);
  EXPECT_TRUE(top["offSheet"].is_array()) << top;
  EXPECT_TRUE(top["overlaps"].is_array()) << top;
  // A preview reports the size of the export and must leave the document as it was.
  const json preview = unchanged_result("drawing.export", {{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true}});
  EXPECT_GT(preview["bytes"].get<double>(), 0) << preview;
  // A detail given no scale is drawn at twice its parent's: 2 x 1,000,000 = 2,000,000. No scale
  // was passed, so the schema has nothing to object to and the command itself has to refuse.
  expect_refusals("drawing.detail_view",
                  {{"a detail at twice the bound", {{"view", top["view"]}}, invalid, "drawing_refusal.detail_scale_most",
                    {{"name", top["name"]}, {"id", top["view"]}, {"scale", 2000000.0}, {"max", 1000000}},
                    {top["view"]}, "drawing_refusal.scale_most.hint"}});
  // Takes away the view at the bound. One undo is enough because neither the preview nor the
  // refused detail added a step.
  ok("doc.undo");

  // A sheet scale that would draw a detail past the bound names the detail.
  const json detail = view("drawing.detail_view", {{"view", "vw:1"}});
  // 600,000 is a valid sheet scale, but it would draw the detail at 1,200,000. The refusal
  // therefore names the detail, not the sheet.
  expect_refusals("drawing.set_sheet",
                  {{"a detail doubled past the bound", {{"sheet", "sh:1"}, {"scale", 600000}}, invalid,
                    "drawing_refusal.view_scale_most",
                    {{"name", detail["name"]}, {"id", detail["view"]}, {"scale", 1200000.0}, {"max", 1000000}},
                    {detail["view"]}, "drawing_refusal.scale_most.hint"}});
  // Exactly at the limit: 2 x 500,000 = 1,000,000 is still allowed.
  EXPECT_EQ(changed("drawing.set_sheet", {{"sheet", "sh:1"}, {"scale", 500000}})["scale"], 500000);
}

// Left out, the offset leaves room for a dimension beside each picture: 24 mm of paper between
// two pictures side by side, 32 mm between two stacked, the lower one's caption among it. The
// parent, placed by default in the middle, moves left with it so that both fit the page, and the
// reply says so.
TEST_F(DrawingViews, ProjectedViewsLookByTheDrawingsProjectionAngleAndClearTheirParent) {
  // Hidden lines are switched on here so that the child's true below can only come from the
  // parent; the default is false.
  view("drawing.place_view", {{"sheet", "sh:1"}, {"hiddenLines", true}});
  const json right = view("drawing.project_view", {{"view", "vw:1"}, {"side", "right"}});
  EXPECT_EQ(right["view"], "vw:2");
  EXPECT_EQ(right["name"], "View2");
  EXPECT_EQ(right["direction"], "right");
  EXPECT_EQ(right["parent"], "vw:1");
  EXPECT_EQ(right["side"], "right");
  // Measured between the two views' origins: the front picture reaches 100 to the right of its
  // origin, 24 of room follows, and the right view's picture starts at its own origin. 100 + 24 =
  // 124.
  EXPECT_NEAR(right["offset"].get<double>(), 124, 1e-6);
  EXPECT_EQ(right["moved"], (json{{{"id", "vw:1"}, {"name", "View1"}}}));
  // Read again from the document because the projection moved the parent; the place it was given
  // at first, 148.5, no longer holds.
  const json base = result_of("query.drawings")["drawings"][0]["sheets"][0]["views"][0];
  EXPECT_LT(base["x"].get<double>(), 148.5);
  EXPECT_NEAR(right["x"].get<double>(), base["x"].get<double>() + 124, 1e-6);
  // The right view's picture is the block's depth of 40 wide, with 12 more kept beside it. With
  // the offset of 124 this puts the parent at x 121 or less.
  EXPECT_LE(right["x"].get<double>() + 40 + 12, 297.0) << "its picture and room on the page";
  EXPECT_FALSE(right.contains("offSheet")) << right;
  EXPECT_EQ(right["y"], base["y"]);
  EXPECT_EQ(right["section"], nullptr);
  EXPECT_EQ(right["scale"], nullptr);
  EXPECT_EQ(right["effectiveScale"], 1);
  EXPECT_EQ(right["bodies"], json::array());
  EXPECT_EQ(right["hiddenLines"], true) << "the parent's switch is copied";
  EXPECT_EQ(last_step_label(), "Project view View2");

  const json top = view("drawing.project_view", {{"view", "vw:1"}, {"side", "above"}, {"hiddenLines", false}});
  EXPECT_EQ(top["direction"], "top");
  // The front picture is 10 high and stacked views get 32 of room: 10 + 32 = 42. The parent still
  // stands at y 105, so the top view lands at 147.
  EXPECT_NEAR(top["offset"].get<double>(), 42, 1e-6);
  EXPECT_NEAR(top["y"].get<double>(), 147, 1e-6);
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
  EXPECT_NEAR(beyond["x"].get<double>(), right["x"].get<double>() + 75, 1e-6) << "a given offset moves nothing";
  EXPECT_EQ(beyond["effectiveScale"], 2);
  EXPECT_EQ(beyond["bodies"], (json{"bd:1"}));
  // The parent vw:4 was limited to bd:1, and a child that names no bodies takes over that list.
  // This view is vw:5, which makes the next drawing's first view vw:6.
  EXPECT_EQ(view("drawing.project_view", {{"view", "vw:4"}, {"side", "below"}})["bodies"], (json{"bd:1"}))
      << "left out, the parent's bodies";

  // First angle: the view on the right is the one seen from the left, and clears a wider picture.
  result_of("drawing.create", json::object());
  result_of("drawing.add_sheet", {{"drawing", "dw:2"}});
  // Calls changed directly, because the event must name dw:2.
  changed("drawing.place_view", {{"sheet", "sh:2"}}, "dw:2");
  const json left = changed("drawing.project_view", {{"view", "vw:6"}, {"side", "right"}}, "dw:2");
  EXPECT_EQ(left["direction"], "left");
  // The left view's picture extends 40 back towards its parent from its own origin, so that width
  // counts as well: 100 + 24 + 40 = 164, where the third-angle right view needed 124.
  EXPECT_NEAR(left["offset"].get<double>(), 164, 1e-6);
  // A given scale spaces the child by its own size at that scale; a second view on the same side
  // stands past the first.
  ok("doc.undo");
  const json larger = changed("drawing.project_view", {{"view", "vw:6"}, {"side", "right"}, {"scale", 2}}, "dw:2");
  // At scale 2 the child is 80 wide while the parent stays at 100: 100 + 24 + 80 = 204.
  EXPECT_NEAR(larger["offset"].get<double>(), 204, 1e-6);
  ok("doc.undo");
  changed("drawing.project_view", {{"view", "vw:6"}, {"side", "right"}}, "dw:2");
  const json second = changed("drawing.project_view", {{"view", "vw:6"}, {"side", "right"}}, "dw:2");
  EXPECT_GT(second["offset"].get<double>(), 164 + 40) << "past the first view on that side and its room";
}

TEST_F(DrawingViews, NothingProjectsOffAnIsometricViewAndBadNumbersAreRefused) {
  view("drawing.place_view", {{"sheet", "sh:1"}});
  // The isometric view is vw:2 and named Iso, and both appear in the refusal. vw:1 stays an
  // ordinary front view, so the rows that use it fail for their own reason alone.
  view("drawing.place_view", {{"sheet", "sh:1"}, {"direction", "isometric"}, {"name", "Iso"}});
  // The scale of 0 is stopped by the schema, the offset of 0 by the command. The position belongs
  // to section views, so project_view turns it away as an argument it does not take.
  expect_refusals(
      "drawing.project_view",
      {{"an isometric base view", {{"view", "vw:2"}, {"side", "right"}}, invalid,
        "drawing_view.isometric_view_nothing_projects", {{"name", "Iso"}, {"id", "vw:2"}}, json::array()},
       {"a zero scale", {{"view", "vw:1"}, {"side", "right"}, {"scale", 0}}, schema, schema_failed, nullptr,
        nullptr, "schema_refusal.check.hint"},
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

TEST_F(DrawingViews, SectionViewsCutThroughTheMiddleOfWhatTheParentDrawsUnlessToldWhere) {
  view("drawing.place_view", {{"sheet", "sh:1"}});
  const json cut = view("drawing.section_view", {{"view", "vw:1"}, {"side", "right"}});
  // Halfway along the block's x range of 0 to 100.
  EXPECT_NEAR(cut["section"].get<double>(), 50, 1e-6);
  // The arrow shows the way the viewer looks: a view from the right looks towards the left.
  EXPECT_EQ(cut["sectionArrow"], "left");
  EXPECT_EQ(cut["direction"], "right");
  EXPECT_NEAR(cut["offset"].get<double>(), 124, 1e-6);
  EXPECT_EQ(last_step_label(), "Section view View2");
  // A given position is used as it stands, negative values included, in place of the middle.
  const json across = view("drawing.section_view", {{"view", "vw:1"}, {"side", "below"}, {"position", -4}});
  EXPECT_EQ(across["section"], -4);
  EXPECT_EQ(across["direction"], "bottom");
  // A section is a parent like any other projected view.
  EXPECT_EQ(view("drawing.project_view", {{"view", "vw:2"}, {"side", "right"}})["parent"], "vw:2");
  expect_refusals("drawing.section_view",
                  {{"a text for the position", {{"view", "vw:1"}, {"side", "left"}, {"position", "mid"}}, schema,
                    schema_failed, nullptr, nullptr, "schema_refusal.check.hint"},
                   {"a zero offset", {{"view", "vw:1"}, {"side", "left"}, {"offset", -1}}, invalid,
                    "drawing_view.offset_greater_zero", json::object(), json::array()}});
  // One base view, two sections and a projection used vw:1 to vw:4; the refusals must not have
  // used more.
  expect_next_view("vw:5");
}

TEST_F(DrawingViews, DetailsEnlargeAWindowOfTheirParentAndSitBesideIt) {
  view("drawing.place_view", {{"sheet", "sh:1"}});
  const json detail = view("drawing.detail_view", {{"view", "vw:1"}});
  EXPECT_EQ(detail["parent"], "vw:1");
  // The default window is centred on the parent's picture, which is 100 x 10, hence (50, 5). Its
  // radius of 2.5 is a quarter of the picture's height.
  EXPECT_NEAR(detail["detail"]["x"].get<double>(), 50, 1e-6);
  EXPECT_NEAR(detail["detail"]["y"].get<double>(), 5, 1e-6);
  EXPECT_NEAR(detail["detail"]["radius"].get<double>(), 2.5, 1e-6);
  // The window's left edge stands 10 past the parent's picture: 148.5 + 100 + 10 puts the edge at
  // 258.5, the radius drawn at scale 2 adds 5, and the window's centre lies 2 x 50 = 100 right of
  // the detail's origin, giving 163.5.
  EXPECT_NEAR(detail["x"].get<double>(), 163.5, 1e-6);
  // Window and enlargement share a centre height: 105 + 5 on the parent, less 2 x 5 for the
  // detail's own centre, gives 100.
  EXPECT_NEAR(detail["y"].get<double>(), 100, 1e-6);
  EXPECT_EQ(detail["scale"], nullptr);
  EXPECT_EQ(detail["effectiveScale"], 2);
  EXPECT_EQ(last_step_label(), "Detail view View2");
  // A window given in part keeps the other defaults and moves the default place.
  const json moved = view("drawing.detail_view", {{"view", "vw:1"}, {"detail", {{"x", -3}}}, {"scale", 3}});
  EXPECT_EQ(moved["detail"]["x"], -3);
  EXPECT_NEAR(moved["detail"]["radius"].get<double>(), 2.5, 1e-6);
  // The same sum as for the first detail with scale 3 and a window centre at x -3. The centre now
  // lies left of the origin, so its term is added: 148.5 + 100 + 10 + 7.5 + 9 = 275.
  EXPECT_NEAR(moved["x"].get<double>(), 148.5 + 100 + 10 + 3 * 2.5 + 3 * 3, 1e-6);
  EXPECT_EQ(moved["effectiveScale"], 3);
  const json placed = view("drawing.detail_view", {{"view", "vw:1"}, {"x", 20}, {"y", 0}, {"name", "A"}});
  EXPECT_EQ(placed["x"], 20);
  EXPECT_EQ(placed["y"], 0);
  EXPECT_EQ(placed["name"], "A");

  // The values a refusal about the detail vw:2 carries: its name, its id and the parent that a
  // projection could be taken from.
  const json detail_of = {{"name", "View2"}, {"id", "vw:2"}, {"parent", "vw:1"}};
  expect_refusals(
      "drawing.detail_view",
      {{"a window without size", {{"view", "vw:1"}, {"detail", {{"radius", 0}}}}, invalid,
        "drawing_view.detail_radius_greater_zero", {{"parent_name", "View1"}}, json::array()},
       {"a detail of a detail", {{"view", "vw:2"}}, invalid, "drawing_view.already_detail_view",
        {{"name", "View2"}, {"id", "vw:2"}, {"parent", "vw:1"}, {"example", "{x, y, radius}"}}, {"vw:2"}},
       {"a zero scale", {{"view", "vw:1"}, {"scale", 0}}, schema, schema_failed,
        nullptr, nullptr, "schema_refusal.check.hint"},
       {"a window member nobody declares", {{"view", "vw:1"}, {"detail", {{"r", 2}}}}, schema, schema_failed,
        nullptr, nullptr, "schema_refusal.check.hint"}});
  expect_refusals("drawing.project_view", {{"off a detail", {{"view", "vw:2"}, {"side", "right"}}, invalid,
                                            "drawing_view.detail_view_nothing_projects", detail_of, {"vw:2"}}});
  expect_next_view("vw:5");
}

TEST_F(DrawingViews, AuxiliaryViewsHingeOnAFaceTheParentSeesOnEdge) {
  const std::string slope = chamfer_face();
  // A second body set apart from the block. It supplies a curved face and lets a view be made that
  // leaves out bd:1.
  const std::string round = result_of("body.cylinder", {{"radius", 5}, {"height", 10}, {"origin", xyz(0, 80, 0)}})["bodyId"];
  const std::string wall = face_where(round, [](const json& row) { return row.value("surface", "") == "cylinder"; });
  // The block's face towards the viewer of a front view, so vw:1 already shows it in true shape.
  const std::string front = face_where("bd:1", [](const json& row) { return normal_is(row, 0, -1, 0); });
  view("drawing.place_view", {{"sheet", "sh:1"}});
  const json folded = view("drawing.auxiliary_view", {{"view", "vw:1"}, {"face", slope}});
  EXPECT_EQ(folded["parent"], "vw:1");
  EXPECT_EQ(folded["auxiliary"]["face"], slope);
  // The slope's normal lies in the plane of the front view, midway between right and up, so the
  // fold goes off at 45 degrees.
  EXPECT_NEAR(folded["auxiliary"]["angle"].get<double>(), 45, 1e-9);
  EXPECT_GT(folded["offset"].get<double>(), 10);
  EXPECT_EQ(last_step_label(), "Auxiliary view View2");

  // This and the next three calls make one parent for each refusal below, and the ids in the table
  // depend on their order.
  view("drawing.project_view", {{"view", "vw:1"}, {"side", "right"}});                 // vw:3
  view("drawing.section_view", {{"view", "vw:1"}, {"side", "above"}});                 // vw:4
  view("drawing.place_view", {{"sheet", "sh:1"}, {"direction", "isometric"}});         // vw:5
  view("drawing.place_view", {{"sheet", "sh:1"}, {"bodies", {round}}, {"name", "Pin"}});  // vw:6
  // The right view looks along x, and the slope's normal is 45 degrees off that line: neither on
  // edge nor square on.
  const json right = {{"face", slope}, {"name", "View3"}, {"id", "vw:3"}, {"degrees", 45}};
  // Each parent fails for a different reason: vw:3 sees the face leaning, vw:1 sees the front face
  // square on, vw:6 draws only the cylinder, and vw:2, vw:4 and vw:5 are kinds of view that
  // nothing can be folded off.
  expect_refusals(
      "drawing.auxiliary_view",
      {{"a face the view sees leaning", {{"view", "vw:3"}, {"face", slope}}, invalid,
        "drawing_view.face_not_seen_on_edge", right, {slope, "vw:3"}},
       {"a face the view sees square on", {{"view", "vw:1"}, {"face", front}}, invalid,
        "drawing_view.face_already_seen_square", {{"face", front}, {"name", "View1"}, {"id", "vw:1"}},
        {front, "vw:1"}},
       {"a curved face", {{"view", "vw:1"}, {"face", wall}}, invalid, "drawing_view.auxiliary_needs_planar_face",
        nullptr, {wall}},
       {"a face of a body the view does not draw", {{"view", "vw:6"}, {"face", slope}}, invalid,
        "drawing_view.face_draw", {{"face", slope}, {"body", "bd:1"}, {"name", "Pin"}, {"id", "vw:6"}},
        {slope, "bd:1", "vw:6"}},
       {"off an auxiliary view", {{"view", "vw:2"}, {"face", slope}}, invalid,
        "drawing_view.auxiliary_view_nothing_projects",
        {{"from", "view"}, {"name", "View2"}, {"id", "vw:2"}, {"parent", "vw:1"}}, {"vw:2"},
        "drawing_view.auxiliary_view_nothing_projects.hint_fold"},
       {"off a section", {{"view", "vw:4"}, {"face", slope}}, invalid, "drawing_view.section_view_auxiliary_cut",
        {{"name", "View4"}, {"id", "vw:4"}, {"parent", "vw:1"}}, {"vw:4"}},
       {"off an isometric view", {{"view", "vw:5"}, {"face", slope}}, invalid,
        "drawing_view.isometric_view_nothing_projects", {{"name", "View5"}, {"id", "vw:5"}}, json::array(),
        "drawing_view.isometric_view_nothing_projects.hint_drawing_view"},
       {"a zero offset", {{"view", "vw:1"}, {"face", slope}, {"offset", 0}}, invalid,
        "drawing_view.offset_greater_zero", json::object(), json::array(), "drawing_view.offset_greater_zero.hint_2"},
       {"no face", {{"view", "vw:1"}}, schema, schema_failed, nullptr, nullptr, "schema_refusal.check.hint"}});
  expect_refusals("drawing.project_view",
                  {{"off an auxiliary view", {{"view", "vw:2"}, {"side", "left"}}, invalid,
                    "drawing_view.auxiliary_view_nothing_projects",
                    {{"from", "view"}, {"name", "View2"}, {"id", "vw:2"}, {"parent", "vw:1"}}, {"vw:2"}}});
  // A detail of an auxiliary view is an enlargement like any other.
  EXPECT_EQ(view("drawing.detail_view", {{"view", "vw:2"}})["parent"], "vw:2");
}

TEST_F(DrawingViews, FlatPatternViewsLayOutADevelopableBlank) {
  // The profile is a 60 x 30 rectangle starting at y 200, well clear of the block, which ends at y
  // 40.
  const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
  ok("sketch.draw", {{"sketchId", sketch},
                     {"curves", {{{"type", "rectangle"}, {"start", {{"x", 0}, {"y", 200}}}, {"end", {{"x", 60}, {"y", 230}}}}}}});
  const json rule = {{"thickness", 2}, {"bendRadius", 1.5}, {"kFactor", 0.42},
                     {"relief", {{"type", "rectangular"}, {"width", 2}, {"depth", 4}}}};
  // The profile id is built from the sketch's number, so sk:1 gives pr:1.0, its first profile. The
  // rule given here is what the plate has and bd:1 lacks, the ground for the first refusal in the
  // table below.
  const std::string plate =
      result_of("feature.base_flange", {{"profile", "pr:" + sketch.substr(3) + ".0"}, {"rule", rule}})["bodyId"];
  const json blank = view("drawing.flat_pattern_view", {{"sheet", "sh:1"}, {"body", plate}, {"x", 40}});
  EXPECT_EQ(blank["flatPattern"], true);
  EXPECT_EQ(blank["bodies"], (json{plate}));
  EXPECT_EQ(blank["x"], 40);
  // Only x was given; y falls back to the middle of the page by itself.
  EXPECT_EQ(blank["y"], 105);
  EXPECT_EQ(blank["hiddenLines"], false);
  EXPECT_EQ(last_step_label(), "Flat pattern view View1");
  // Projecting off the blank is allowed; enlarging or folding it would picture the folded part.
  EXPECT_EQ(view("drawing.project_view", {{"view", "vw:1"}, {"side", "right"}})["parent"], "vw:1");
  expect_refusals("drawing.detail_view",
                  {{"a detail of a blank", {{"view", "vw:1"}}, invalid, "drawing_flat_view.carries_no_view",
                    {{"name", "View1"}, {"id", "vw:1"}, {"what", "detail"}}, {"vw:1"}}});
  // A flat pattern view takes no direction, so even a valid one such as top is refused as an
  // argument the command does not know.
  expect_refusals(
      "drawing.flat_pattern_view",
      {{"a body without a sheet-metal rule", {{"sheet", "sh:1"}, {"body", "bd:1"}}, invalid,
        "flat_pattern.body_carries_sheet_metal", {{"id", "bd:1"}}, {"bd:1"}},
       {"a sketch", {{"sheet", "sh:1"}, {"body", sketch}}, invalid, "id_text.not_body", {{"text", sketch}}, {sketch},
        "id_text.not_body.hint_drawing_view"},
       {"a direction", {{"sheet", "sh:1"}, {"body", plate}, {"direction", "top"}}, schema, schema_failed, nullptr,
        nullptr, "schema_refusal.takes.hint"},
       {"no body", {{"sheet", "sh:1"}}, schema, schema_failed, nullptr, nullptr, "schema_refusal.check.hint"}});
  expect_next_view("vw:3");
}

TEST_F(DrawingViews, RemovingAViewTakesItsWholeFamilyAndOneUndoBringsItBack) {
  view("drawing.place_view", {{"sheet", "sh:1"}});                               // vw:1 front
  view("drawing.project_view", {{"view", "vw:1"}, {"side", "right"}});            // vw:2
  view("drawing.project_view", {{"view", "vw:1"}, {"side", "above"}});            // vw:3
  view("drawing.section_view", {{"view", "vw:2"}, {"side", "right"}});            // vw:4
  view("drawing.detail_view", {{"view", "vw:1"}});                                // vw:5
  const std::vector<std::string> all{"vw:1", "vw:2", "vw:3", "vw:4", "vw:5"};
  // The whole listing is kept, not just the ids, so the undo is checked for places, scales and
  // parents too.
  const json before = result_of("query.drawings");

  const json removed = view("drawing.remove_view", {{"view", "vw:1"}});
  // The removed family is listed level by level: first the views hanging directly off vw:1, which
  // are vw:2, vw:3 and vw:5, then vw:4, which hangs off vw:2. It is not in number order.
  EXPECT_EQ(removed, (json{{"view", "vw:1"}, {"name", "View1"}, {"sheet", "sh:1"}, {"drawing", "dw:1"},
                           {"projected", {"vw:2", "vw:3", "vw:5", "vw:4"}}}));
  EXPECT_TRUE(views_on().empty());
  EXPECT_EQ(last_step_label(), "Remove view View1");
  ok("doc.undo");
  EXPECT_EQ(views_on(), all);
  EXPECT_EQ(result_of("query.drawings"), before);

  // The undo brought everything back, so vw:4 can now be removed by itself. Nothing hangs off it,
  // and its parent vw:2 stays.
  EXPECT_EQ(view("drawing.remove_view", {{"view", "vw:4"}})["projected"], json::array()) << "a leaf goes alone";
  EXPECT_EQ(views_on(), (std::vector<std::string>{"vw:1", "vw:2", "vw:3", "vw:5"}));
  expect_refusals("drawing.remove_view",
                  {{"a view that went", {{"view", "vw:4"}}, unknown, "entity.unknown_view", {{"id", "vw:4"}}, {"vw:4"}},
                   {"a sheet", {{"view", "sh:1"}}, invalid, "drawing_refusal.view_id", {{"view", "sh:1"}}, {"sh:1"}},
                   {"no view", json::object(), schema, schema_failed, nullptr, nullptr, "schema_refusal.check.hint"}});
}

TEST_F(DrawingViews, EveryViewMadeIsOneUndoStepThatRedoRestoresAsItWas) {
  const std::string slope = chamfer_face();
  view("drawing.place_view", {{"sheet", "sh:1"}});
  // Each entry refers to vw:1 or to the sheet and not to a view made by an earlier entry, so the
  // order of the list does not matter to the arguments.
  const std::vector<std::pair<std::string, json>> made{
      {"drawing.place_view", {{"sheet", "sh:1"}, {"direction", "top"}}},
      {"drawing.project_view", {{"view", "vw:1"}, {"side", "below"}}},
      {"drawing.section_view", {{"view", "vw:1"}, {"side", "left"}}},
      {"drawing.detail_view", {{"view", "vw:1"}, {"detail", {{"radius", 4}}}}},
      {"drawing.auxiliary_view", {{"view", "vw:1"}, {"face", slope}}},
  };
  for (const auto& [command, args] : made) {
    SCOPED_TRACE(command);
    const json before = result_of("query.drawings");
    // Taken before the command so that exactly one added step can be shown. A view that also moved
    // its parent must still count as one.
    const std::size_t steps = history_steps();
    const json reply = view(command, args);
    EXPECT_EQ(history_steps(), steps + 1);
    const json after = result_of("query.drawings");
    ok("doc.undo");
    EXPECT_EQ(result_of("query.drawings"), before);
    // The redone view stays, so the next round starts from a sheet with one more view on it.
    ok("doc.redo");
    EXPECT_EQ(result_of("query.drawings"), after);
    // Redo must bring back the same id as the first reply, at the end of the sheet's list, and not
    // hand the view a fresh number.
    EXPECT_EQ(views_on().back(), reply["view"]);
  }
}

}  // namespace
}  // namespace kelvo
