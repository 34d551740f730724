// Drawings and their sheets driven over the real kelvo-core's WebSocket: made, deleted, sized,
// turned, reordered and removed, each one undo step with its drawing.changed event, and refused
// in the drawing commands' own words with nothing changed.
#include <gtest/gtest.h>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Each test gets its own core process object and a new document, so ids start again at dw:1 and
// sh:1 and can be written out as literals. Commands that should succeed go through changed(),
// which checks the event and hands back the result. Refusals go through expect_refusals, and a
// later query shows that the state stayed as it was. The ids depend on the order of creation, so
// an extra successful create or add_sheet placed earlier in a test shifts the literals after it.
class DrawingSheets : public CoreSession {
protected:
  DrawingSheets() { core = std::make_unique<Core>(); }

  // doc.new must come before any drawing command: expect_drawing_changed expects the events to
  // name doc:1.
  void SetUp() override {
    launch();
    result_of("doc.new");
  }

  // The command's result, after checking it sent the one drawing.changed event naming `drawing`.
  json changed(const std::string& command, json args, const json& drawing) {
    // The whole reply is kept, not just its result, because the events to check travel beside the
    // result.
    const json reply = ok(command, std::move(args));
    expect_drawing_changed(reply, drawing);
    return reply["result"];
  }
  // One drawing.changed event, for the document the client works in, naming `drawing`.
  static void expect_drawing_changed(const json& reply, const json& drawing) {
    // ASSERT rather than EXPECT, because the next line indexes events[0], which must exist on a
    // const json. ASSERT can only return from a void function, so this check is separate from
    // changed(), which carries on to return its result even after a failure here.
    ASSERT_EQ(event_types(reply), (std::vector<std::string>{"drawing.changed"})) << reply;
    EXPECT_EQ(reply["events"][0]["payload"], (json{{"documentId", "doc:1"}, {"drawingId", drawing}}));
  }
  // The argument is a place in the query's list counted from 0, not the number in the id: once
  // dw:1 is deleted, place 0 holds dw:2. The drawing must exist, since the const lookup is not
  // checked. Names come in sheet order, so the reordering tests can compare the whole list.
  std::vector<std::string> sheet_names(std::size_t drawing = 0) {
    std::vector<std::string> names;
    const json listed = result_of("query.drawings");
    for (const json& sheet : listed["drawings"][drawing]["sheets"]) names.push_back(sheet["name"]);
    return names;
  }
};

TEST_F(DrawingSheets, DrawingsAreMadeToAStandardAndNumbersAreNeverGivenAgain) {
  EXPECT_EQ(result_of("query.drawings"), (json{{"drawings", json::array()}}));
  EXPECT_EQ(changed("drawing.create", json::object(), "dw:1"),
            (json{{"drawing", "dw:1"}, {"name", "Drawing1"}, {"standard", "iso"}, {"projection", "first"}}));
  EXPECT_EQ(changed("drawing.delete", {{"drawing", "dw:1"}}, "dw:1"),
            (json{{"drawing", "dw:1"}, {"name", "Drawing1"}}));
  // With dw:1 deleted the document is empty, yet both the id and the default name go on to 2.
  EXPECT_EQ(changed("drawing.create", json::object(), "dw:2")["name"], "Drawing2");
  // The standard picks the projection when none is sent: first for iso, third for asme. The next
  // case sends iso with third and shows that an explicit projection wins.
  EXPECT_EQ(changed("drawing.create", {{"standard", "asme"}}, "dw:3")["projection"], "third");
  const json mixed =
      changed("drawing.create", {{"standard", "iso"}, {"projection", "third"}, {"name", "Weldment"}}, "dw:4");
  EXPECT_EQ(mixed, (json{{"drawing", "dw:4"}, {"name", "Weldment"}, {"standard", "iso"}, {"projection", "third"}}));
  const json listed = result_of("query.drawings")["drawings"];
  // Four were made and one deleted, leaving dw:2, dw:3 and dw:4, so dw:4 is at index 2.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[2], (json{{"id", "dw:4"}, {"name", "Weldment"}, {"standard", "iso"}, {"projection", "third"},
                             {"sheets", json::array()}}));

  // The schema turns these away before the handler reads them.
  const char* schema = "SCHEMA_VALIDATION_FAILED";
  const char* failed = "schema_refusal.failed";
  const char* check = "schema_refusal.check.hint";
  expect_refusals("drawing.create",
                  {{"a standard outside the list", {{"standard", "din"}}, schema, failed, nullptr, nullptr, check},
                   {"an argument nobody declares", {{"units", "mm"}}, schema, failed, nullptr, nullptr,
                    "schema_refusal.takes.hint"}});
  // An id with the wrong prefix is INVALID_ARGUMENT, while a rightly formed id that names nothing
  // now, here the deleted dw:1, is UNKNOWN_ENTITY.
  expect_refusals("drawing.delete",
                  {{"a sheet id", {{"drawing", "sh:1"}}, "INVALID_ARGUMENT", "drawing_refusal.not_drawing_id",
                    {{"id", "sh:1"}}, {"sh:1"}},
                   {"a drawing that was deleted", {{"drawing", "dw:1"}}, "UNKNOWN_ENTITY", "entity.unknown_drawing",
                    {{"id", "dw:1"}}, {"dw:1"}},
                   {"no drawing at all", json::object(), schema, failed, nullptr, nullptr, check}});
  expect_refusals("query.drawings",
                  {{"any argument", {{"x", 1}}, schema, failed, nullptr, nullptr,
                    "schema_refusal.takes_nothing.hint"}});
}

TEST_F(DrawingSheets, SheetsAreSizedNumberedAcrossTheDocumentAndNamedWithinTheirDrawing) {
  changed("drawing.create", json::object(), "dw:1");
  changed("drawing.create", json::object(), "dw:2");
  // With no size sent the sheet is 297 by 210, landscape, at scale 1.
  const json first = changed("drawing.add_sheet", {{"drawing", "dw:1"}}, "dw:1");
  EXPECT_EQ(first, (json{{"sheet", "sh:1"}, {"id", "sh:1"}, {"name", "Sheet1"}, {"drawing", "dw:1"}, {"position", 1},
                         {"width", 297}, {"height", 210}, {"scale", 1}, {"views", json::array()},
                         {"boms", json::array()}, {"revisionTables", json::array()}, {"titleBlock", nullptr}}));
  const json portrait = changed("drawing.add_sheet", {{"drawing", "dw:2"}, {"orientation", "portrait"}}, "dw:2");
  EXPECT_EQ(portrait["width"], 210);
  EXPECT_EQ(portrait["height"], 297);
  // Ids and names count separately. The portrait sheet in dw:2 took sh:2, so this one is sh:3, but
  // it is the second sheet of dw:1 and so is called Sheet2 at position 2.
  const json third = changed("drawing.add_sheet", {{"drawing", "dw:1"}, {"size", "ansi-b"}, {"scale", 0.5}}, "dw:1");
  EXPECT_EQ(third["sheet"], "sh:3");
  EXPECT_EQ(third["name"], "Sheet2");
  EXPECT_EQ(third["position"], 2);
  EXPECT_EQ(third["width"], 431.8);
  EXPECT_EQ(third["scale"], 0.5);

  // Lengths are judged by the command, which answers INVALID_ARGUMENT, while a zero scale is
  // already turned away by the schema. The case with width -1 and height 20000 breaks two rules at
  // once and pins which one is reported: not being positive comes before being too long.
  expect_refusals(
      "drawing.add_sheet",
      {{"a width alone", {{"drawing", "dw:1"}, {"width", 100}}, "INVALID_ARGUMENT", "drawing_refusal.sheet_size_half",
        {{"key", "width"}}, json::array()},
       {"a size id in capitals", {{"drawing", "dw:1"}, {"size", "ISO-A4"}}, "INVALID_ARGUMENT",
        "drawing_refusal.sheet_size_build_knows", {{"wanted", "ISO-A4"}}},
       {"a size and a height", {{"drawing", "dw:1"}, {"size", "iso-a4"}, {"height", 10}}, "INVALID_ARGUMENT",
        "drawing_refusal.size_width_height_both"},
       {"an edge past the longest roll", {{"drawing", "dw:1"}, {"width", 10000.5}, {"height", 10}}, "INVALID_ARGUMENT",
        "drawing_refusal.sheet_edge_most_mm"},
       {"lengths that are not positive", {{"drawing", "dw:1"}, {"width", -1}, {"height", 20000}}, "INVALID_ARGUMENT",
        "drawing_refusal.width_height_must_both_2"},
       {"a zero scale", {{"drawing", "dw:1"}, {"scale", 0}}, "SCHEMA_VALIDATION_FAILED", "schema_refusal.failed", nullptr,
        nullptr, "schema_refusal.check.hint"},
       {"a drawing that is not there", {{"drawing", "dw:9"}}, "UNKNOWN_ENTITY", "entity.unknown_drawing",
        {{"id", "dw:9"}}, {"dw:9"}},
       {"a drawing named by a number", {{"drawing", 5}}, "SCHEMA_VALIDATION_FAILED", "schema_refusal.failed", nullptr,
        nullptr, "schema_refusal.check.hint"},
       {"an orientation outside the list", {{"drawing", "dw:1"}, {"orientation", "sideways"}},
        "SCHEMA_VALIDATION_FAILED", "schema_refusal.failed", nullptr, nullptr, "schema_refusal.check.hint"}});
  EXPECT_EQ(sheet_names(0), (std::vector<std::string>{"Sheet1", "Sheet2"}));
}

TEST_F(DrawingSheets, SetSheetReordersResizesAndTurnsAndRefusesWhatIsNoPlace) {
  changed("drawing.create", {{"standard", "asme"}}, "dw:1");
  for (const char* name : {"A", "B", "C"}) changed("drawing.add_sheet", {{"drawing", "dw:1"}, {"name", name}}, "dw:1");
  // Positions count from 1 and mean the place the sheet ends up in: A taken out of A, B, C and put
  // at 2 gives B, A, C.
  const json moved = changed("drawing.set_sheet", {{"sheet", "sh:1"}, {"position", 2}}, "dw:1");
  EXPECT_EQ(moved["position"], 2);
  EXPECT_EQ(moved["sheet"], "sh:1");
  EXPECT_EQ(moved["offSheet"], json::array());
  EXPECT_EQ(sheet_names(), (std::vector<std::string>{"B", "A", "C"}));

  // sh:2 is B, which the move above brought to position 1. Turning it must leave that place alone.
  const json turned = changed("drawing.set_sheet", {{"sheet", "sh:2"}, {"orientation", "portrait"}}, "dw:1");
  EXPECT_EQ(turned["width"], 210);
  EXPECT_EQ(turned["height"], 297);
  EXPECT_EQ(turned["position"], 1);
  const json custom = changed("drawing.set_sheet", {{"sheet", "sh:2"}, {"width", 500}, {"height", 400}}, "dw:1");
  EXPECT_EQ(custom["width"], 500);
  EXPECT_EQ(custom["height"], 400);
  // The same scale again is still a step.
  const std::size_t steps = history_steps();
  // sh:2 was added without a scale, so it already stands at 1.
  changed("drawing.set_sheet", {{"sheet", "sh:2"}, {"scale", 1}}, "dw:1");
  EXPECT_EQ(history_steps(), steps + 1);
  // The step's label uses the sheet's name, not its id.
  EXPECT_EQ(last_step_label(), "Set sheet B");

  // A call with only the sheet id passes the schema and is refused by the command. Position 2.0 is
  // refused although its value is a valid place, because it arrives as a floating-point number and
  // not an integer.
  expect_refusals(
      "drawing.set_sheet",
      {{"nothing to set", {{"sheet", "sh:1"}}, "INVALID_ARGUMENT", "drawing_refusal.drawing_set_sheet_sent_nothing",
        json::object()},
       {"a place past the last sheet", {{"sheet", "sh:1"}, {"position", 4}}, "INVALID_ARGUMENT",
        "drawing_refusal.position_place_drawing", {{"count", 3}}},
       {"a place written as a fraction", {{"sheet", "sh:1"}, {"position", 2.0}}, "INVALID_ARGUMENT",
        "drawing_refusal.position_place_drawing", {{"count", 3}}},
       {"a drawing id for a sheet", {{"sheet", "dw:1"}, {"scale", 2}}, "INVALID_ARGUMENT",
        "drawing_refusal.not_sheet_id", {{"id", "dw:1"}}, {"dw:1"}},
       {"a sheet that is not there", {{"sheet", "sh:9"}, {"scale", 2}}, "UNKNOWN_ENTITY", "entity.unknown_sheet",
        {{"id", "sh:9"}}, {"sh:9"}},
       {"a negative scale", {{"sheet", "sh:1"}, {"scale", -2}}, "SCHEMA_VALIDATION_FAILED", "schema_refusal.failed",
        nullptr, nullptr, "schema_refusal.check.hint"}});
  EXPECT_EQ(sheet_names(), (std::vector<std::string>{"B", "A", "C"}));
}

TEST_F(DrawingSheets, RemoveSheetRefusesWhatIsNoSheetOfThisDocument) {
  changed("drawing.create", json::object(), "dw:1");
  changed("drawing.add_sheet", {{"drawing", "dw:1"}}, "dw:1");
  changed("drawing.remove_sheet", {{"sheet", "sh:1"}}, "dw:1");
  expect_refusals(
      "drawing.remove_sheet",
      {{"a sheet already removed", {{"sheet", "sh:1"}}, "UNKNOWN_ENTITY", "entity.unknown_sheet", {{"id", "sh:1"}},
        {"sh:1"}},
       {"a drawing id for a sheet", {{"sheet", "dw:1"}}, "INVALID_ARGUMENT", "drawing_refusal.not_sheet_id",
        {{"id", "dw:1"}}, {"dw:1"}},
       {"no sheet at all", json::object(), "SCHEMA_VALIDATION_FAILED", "schema_refusal.failed", nullptr, nullptr,
        "schema_refusal.check.hint"}});
  // The drawing outlives its last sheet, so place 0 can still be read and its list is empty.
  EXPECT_EQ(sheet_names(), std::vector<std::string>{});
}

TEST_F(DrawingSheets, UndoAndRedoRestoreTheDrawingsWholeAndSayWhichFamilyChanged) {
  changed("drawing.create", json::object(), "dw:1");
  for (int i = 0; i < 3; ++i) changed("drawing.add_sheet", {{"drawing", "dw:1"}}, "dw:1");
  EXPECT_EQ(changed("drawing.remove_sheet", {{"sheet", "sh:2"}}, "dw:1"),
            (json{{"sheet", "sh:2"}, {"name", "Sheet2"}, {"drawing", "dw:1"}}));
  // Removing the middle sheet does not rename the ones after it.
  EXPECT_EQ(sheet_names(), (std::vector<std::string>{"Sheet1", "Sheet3"}));
  // Undo and redo send a null drawingId, where a direct command names its drawing.
  expect_drawing_changed(ok("doc.undo"), nullptr);
  const json listed = result_of("query.drawings")["drawings"][0]["sheets"];
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1]["id"], "sh:2") << "back in its place";
  expect_drawing_changed(ok("doc.redo"), nullptr);
  EXPECT_EQ(sheet_names(), (std::vector<std::string>{"Sheet1", "Sheet3"}));

  // Every one of the five is one step, undone with the same event.
  changed("drawing.set_sheet", {{"sheet", "sh:3"}, {"position", 1}}, "dw:1");
  changed("drawing.delete", {{"drawing", "dw:1"}}, "dw:1");
  // Seven steps stand on the history: one create, three adds, one remove, one move and one delete.
  // The undo and redo above cancel out.
  for (int step = 0; step < 7; ++step) {
    SCOPED_TRACE(step);
    expect_drawing_changed(ok("doc.undo"), nullptr);
  }
  EXPECT_EQ(result_of("query.drawings")["drawings"], json::array());
  // Undoing the creation of dw:1 does not give its number back.
  EXPECT_EQ(changed("drawing.create", json::object(), "dw:2")["name"], "Drawing2") << "numbers only grow";
}

}  // namespace
}  // namespace kelvo
