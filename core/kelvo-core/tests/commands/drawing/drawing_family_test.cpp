// The drawing commands in process, through the registry they register into: the replies built
// from records other families place (views, title blocks), the refusals in their rendered words,
// and the steps named for the running command and its caller.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "commands/drawing/drawing_commands.hpp"
#include "document/drawing_records.hpp"
#include "document/drawing_steps.hpp"
#include "drawing_replies.hpp"
#include "kernel/primitives.hpp"
#include "part_document.hpp"

namespace kelvo::bus {
namespace {

doc::StepOptions placed() { return {"drawing.place_view", "", "cl:1", ""}; }

class DrawingFamily : public test::DrawingCommands {};

TEST_F(DrawingFamily, QueryResolvesEveryViewFromItsParentChain) {
  ok("drawing.create", {{"standard", "asme"}});
  ok("drawing.add_sheet", {{"drawing", "dw:1"}, {"size", "iso-a3"}, {"scale", 0.5}});
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::front, 100, 150}, placed());
  doc::project_view(document, doc::ViewNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ProjectionSide::right, 120}, placed());
  doc::project_view(document, doc::ViewNumber{2}, {{"", {}, std::nullopt, false, false}, doc::ProjectionSide::above, 80}, placed());
  doc::detail_view(document, doc::ViewNumber{1}, {{"", {}, std::nullopt, false, false}, {0, 0, 10}, 300, 50}, placed());
  const Outcome listed = run("query.drawings");
  ASSERT_TRUE(listed.ok);
  EXPECT_TRUE(listed.events.empty());
  const json views = listed.result["drawings"][0]["sheets"][0]["views"];
  ASSERT_EQ(views.size(), 4u);
  for (const json& view : views) EXPECT_EQ(view.size(), 27u);
  const auto place = [](const json& view) { return std::make_pair(view["x"], view["y"]); };
  EXPECT_EQ(place(views[1]), std::make_pair(json(220.0), json(150.0)));
  EXPECT_EQ(place(views[2]), std::make_pair(json(220.0), json(230.0)));
  EXPECT_EQ(views[1]["direction"], "right");
  EXPECT_EQ(views[1]["rotation"], 0);
  EXPECT_EQ(views[2]["direction"], "top");
  EXPECT_EQ(views[2]["rotation"], 270);
  EXPECT_EQ(views[0]["effectiveScale"], 0.5);
  EXPECT_EQ(views[3]["effectiveScale"], 1.0);
}

TEST_F(DrawingFamily, ANewSizeMovesTheTitleBlockWithItsCornerAndNamesWhatFallsOff) {
  ok("drawing.create");
  ok("drawing.add_sheet", {{"drawing", "dw:1"}});
  doc::insert_title_block(document, doc::SheetNumber{1}, 107, 10, "Acme", "", "", "", "", placed());
  const Outcome turned = run("drawing.set_sheet", {{"sheet", "sh:1"}, {"orientation", "portrait"}, {"group", "g7"}});
  ASSERT_TRUE(turned.ok);
  EXPECT_EQ(turned.events, (std::vector<Event>{{"drawing.changed", {{"drawingId", "dw:1"}}}}));
  EXPECT_EQ(turned.result["titleBlock"]["x"], 20.0);
  EXPECT_EQ(turned.result["titleBlock"]["y"], 10.0);
  EXPECT_EQ(turned.result["offSheet"], json::array());
  const doc::UndoStep& step = document.undo_steps().back();
  EXPECT_EQ(step.command, "drawing.set_sheet");
  EXPECT_EQ(step.label, "Set sheet Sheet1");
  EXPECT_EQ(step.group, "g7");

  ok("drawing.set_sheet", {{"sheet", "sh:1"}, {"size", "iso-a3"}, {"orientation", "landscape"}});
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::front, 400, 100}, placed());
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::front, 297, 100}, placed());
  const json shrunk = ok("drawing.set_sheet", {{"sheet", "sh:1"}, {"size", "iso-a4"}});
  EXPECT_EQ(shrunk["titleBlock"]["x"], 230.0 - 123.0);
  // The view at 400 lies past the new edge, and the one at 297 prints its caption across it.
  test::expect_past_right(shrunk["offSheet"], {"vw:1", "vw:2"});
  EXPECT_EQ(shrunk["position"], 1);
  EXPECT_EQ(shrunk["drawing"], "dw:1");
}

TEST_F(DrawingFamily, ADrawnRecordIsAnsweredWithTheViewSheetAndDrawingThatHoldIt) {
  ok("drawing.create");
  ok("drawing.add_sheet", {{"drawing", "dw:1"}, {"size", "iso-a3"}});
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::front, 100, 150}, placed());
  const doc::DrawingDimension* held = doc::add_dimension(document, doc::ViewNumber{1}, doc::DimensionKind::aligned, {"vx:1.0", "vx:1.1"},
                                                         0, 0, placed(), {}, std::nullopt, false, {});
  ASSERT_NE(held, nullptr);
  const struct {
    const char* what;
    json answered;
    json named;  // the record's id, then its view's, sheet's and drawing's
  } rows[] = {
      {"a dimension on a view", with_holders({{"id", "dm:1"}}, document,
                                             doc::find_view_of_dimension(document, doc::id_of(*held))),
       {"dm:1", "vw:1", "sh:1", "dw:1"}},
      {"a dimension no view holds", with_holders({{"id", "dm:77"}}, document, nullptr),
       {"dm:77", nullptr, nullptr, nullptr}},
  };
  for (const auto& row : rows) {
    const json& a = row.answered;
    EXPECT_EQ((json{a["id"], a["view"], a["sheet"], a["drawing"]}), row.named) << row.what;
  }
}

TEST_F(DrawingFamily, RefusalsCarryTheirRenderedWordsAndChangeNothing) {
  ok("drawing.create");
  const std::uint64_t revision = document.revision();
  const Outcome size = run("drawing.add_sheet", {{"drawing", "dw:1"}, {"size", "ISO-A4"}});
  ASSERT_FALSE(size.ok);
  const json error = size.error.to_json();
  EXPECT_EQ(error["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(error["message"], "\"ISO-A4\" is not a sheet size this build knows.");
  EXPECT_EQ(error["messageId"], "drawing_refusal.sheet_size_build_knows");
  EXPECT_EQ(error["hintId"], "drawing_refusal.sheet_size_build_knows.hint");
  EXPECT_EQ(error["messageArgs"], (json{{"wanted", "ISO-A4"}}));
  const json wrong_kind = run("drawing.remove_sheet", {{"sheet", "dw:1"}}).error.to_json();
  EXPECT_EQ(wrong_kind["message"], "\"dw:1\" is not a sheet ID.");
  EXPECT_EQ(wrong_kind["hint"], "A sheet is \"sh:<n>\", e.g. \"sh:1\". query.drawings lists every sheet this document "
                                "holds, on the drawing that owns it.");
  EXPECT_EQ(wrong_kind["entities"], (json::array({"dw:1"})));
  const json position = run("drawing.set_sheet", {{"sheet", "sh:1"}, {"position", 1}}).error.to_json();
  EXPECT_EQ(position["messageId"], "entity.unknown_sheet");
  const json missing = run("drawing.delete", json::object()).error.to_json();
  EXPECT_EQ(missing["message"], "`drawing` is required - name the drawing to delete.");
  EXPECT_EQ(document.revision(), revision);
  EXPECT_EQ(document.drawings().size(), 1u);
}

TEST_F(DrawingFamily, WithoutAnOpenDocumentEveryCommandSaysSo) {
  part.session.documents[0].document.reset();
  for (const char* name : {"drawing.create", "drawing.delete", "drawing.add_sheet", "drawing.remove_sheet",
                           "drawing.set_sheet", "query.drawings"}) {
    const Outcome outcome = run(name, {{"drawing", "dw:1"}, {"sheet", "sh:1"}});
    EXPECT_FALSE(outcome.ok) << name;
    EXPECT_EQ(outcome.error.to_json()["code"], "NO_DOCUMENT") << name;
  }
}

TEST_F(DrawingFamily, ArgumentsNoSchemaCheckedAreRefusedCleanlyOrTakenWhole) {
  // As a replay may hand them over: random members of every kind, from a fixed seed.
  std::mt19937_64 rng(160);
  const auto pick = [&rng](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(rng); };
  const json values[] = {"dw:1", "sh:1", "sh:2", "dw:0", "vw:1", "", "iso-a3", "ISO-A4", "landscape", "portrait",
                         "asme", "third", 0, 1, 2, 3, -1, 2.0, 0.5, 1e300, 10000.5,
                         std::numeric_limits<double>::infinity(), nullptr, true, json::array(), json::object(),
                         std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max()};
  const char* keys[] = {"drawing", "sheet",    "size",      "width", "height",     "orientation",
                        "scale",   "position", "name",      "group", "standard",   "projection"};
  const char* commands[] = {"drawing.create", "drawing.delete", "drawing.add_sheet", "drawing.remove_sheet",
                            "drawing.set_sheet"};
  ok("drawing.create");
  ok("drawing.add_sheet", {{"drawing", "dw:1"}});
  for (int round = 0; round < 400; ++round) {
    json args = json::object();
    for (std::size_t n = pick(4); n > 0; --n) args[keys[pick(std::size(keys))]] = values[pick(std::size(values))];
    const char* command = commands[pick(std::size(commands))];
    const doc::DrawingTable before = document.drawings();
    const std::uint64_t revision = document.revision();
    const Outcome outcome = run(command, args);
    SCOPED_TRACE(std::string(command) + " " + args.dump());
    if (outcome.ok) {
      EXPECT_EQ(document.revision(), revision + 1);
      ASSERT_EQ(outcome.events.size(), 1u);
    } else {
      EXPECT_FALSE(outcome.error.message.empty());
      EXPECT_TRUE(document.drawings() == before);
      EXPECT_EQ(document.revision(), revision);
    }
    if (document.drawings().empty()) ok("drawing.create");
  }
}


TEST_F(DrawingFamily, ViewGeometryNamesItsViewAndDevelopsABlankThroughTheFlatPatternRead) {
  ok("drawing.create");
  ok("drawing.add_sheet", {{"drawing", "dw:1"}});
  kernel::KernelError error;
  const std::string body = part.add("", kernel::make_box({0, 0, 0}, 100, 40, 10, error));
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::front, 100, 150}, placed());
  doc::flat_pattern_view(document, doc::SheetNumber{1}, {"", doc::BodyNumber{document.find(doc::parse_number<doc::BodyNumber>(body))->number}, 200, 150, std::nullopt}, placed());
  const std::uint64_t revision = document.revision();

  const Outcome drawn = run("query.view_geometry", {{"view", "vw:1"}});
  ASSERT_TRUE(drawn.ok) << drawn.error.to_json();
  EXPECT_TRUE(drawn.events.empty());
  EXPECT_EQ(drawn.result.size(), 37u);
  EXPECT_EQ(drawn.result["visible"][0].value("type", ""), "line");
  EXPECT_FALSE(drawn.result["visible"][0].contains("reversed"));

  // The body carries no sheet-metal rule: the read's own sentence, and no refusal.
  const Outcome blank = run("query.view_geometry", {{"view", "vw:2"}});
  ASSERT_TRUE(blank.ok) << blank.error.to_json();
  EXPECT_EQ(blank.result["blank"]["dangling"], true);
  EXPECT_EQ(blank.result["blank"]["reason"],
            "Body " + body + " carries no sheet-metal rule, so there is no K-factor to develop its bends with and no "
            "flat pattern to draw.");
  EXPECT_EQ(blank.result["visible"], json::array());

  struct Case {
    const char* what;
    json args;
    const char* message_id;
    json entities;
  };
  for (const Case& c : {Case{"no view", json::object(), "drawing_refusal.view_required_name_view", json::array()},
                        Case{"a sheet id", {{"view", "sh:1"}}, "drawing_refusal.view_id", {"sh:1"}},
                        Case{"not an id", {{"view", "front"}}, "drawing_refusal.view_id", json::array()},
                        Case{"a view never made", {{"view", "vw:9"}}, "entity.unknown_view", {"vw:9"}}}) {
    const json refused = run("query.view_geometry", c.args).error.to_json();
    EXPECT_EQ(refused["messageId"], c.message_id) << c.what;
    EXPECT_EQ(refused.value("entities", json::array()), c.entities) << c.what;
  }
  EXPECT_EQ(document.revision(), revision);

  // As a replay or a client past the schema may send them: refused cleanly or answered whole.
  std::mt19937_64 rng(163);
  const json values[] = {"vw:1", "vw:2", "vw:0", "vw:01", "vw:1 ", "VW:1", "vw:", "vw:-1", "fc:1.1", "",
                         1, -1, 2.5, nullptr, true, json::array({"vw:1"}), json::object(),
                         std::numeric_limits<std::uint64_t>::max()};
  for (int round = 0; round < 200; ++round) {
    json args = json::object();
    if (rng() % 4 != 0) args["view"] = values[rng() % std::size(values)];
    if (rng() % 4 == 0) args["extra"] = values[rng() % std::size(values)];
    const Outcome outcome = run("query.view_geometry", args);
    SCOPED_TRACE(args.dump());
    if (outcome.ok) {
      EXPECT_EQ(outcome.result.size(), 37u);
    } else {
      EXPECT_FALSE(outcome.error.message.empty());
    }
    EXPECT_TRUE(outcome.events.empty());
    EXPECT_EQ(document.revision(), revision);
  }

  part.session.documents[0].document.reset();
  EXPECT_EQ(run("query.view_geometry", {{"view", "vw:1"}}).error.to_json()["code"], "NO_DOCUMENT");
}

// What the schema keeps off the bus, the handler still refuses in its own words: a format outside
// the two, and captions or headings that are no object.
TEST_F(DrawingFamily, ExportRefusesWhatTheSchemaWouldHaveStopped) {
  ok("drawing.create");
  ok("drawing.add_sheet", {{"drawing", "dw:1"}});
  struct Case {
    json args;
    std::string id;
    json message_args;
  };
  const std::vector<Case> cases = {
      {{{"sheet", "sh:1"}, {"format", "svg"}, {"preview", true}}, "drawing_export.format_must_pdf_dxf", json::object()},
      {{{"sheet", "sh:1"}, {"preview", true}}, "drawing_export.format_must_pdf_dxf", json::object()},
      {{{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true}, {"captions", json::array({"x"})}},
       "drawing_export.captions_must_object_from",
       {{"example", "{\"vw:1\": \"View1 - Front 1:1\"}"}}},
      {{{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true}, {"headings", "TITLE"}},
       "drawing.export.headings_not_object", json::object()},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run("drawing.export", c.args);
    ASSERT_FALSE(outcome.ok) << c.args;
    EXPECT_EQ(outcome.error.code, ErrorCode::invalid_argument);
    const json error = outcome.error.to_json();
    EXPECT_EQ(error.value("messageId", std::string()), c.id) << error;
    EXPECT_EQ(error.value("messageArgs", json::object()), c.message_args) << error;
    EXPECT_EQ(error.value("hintId", std::string()), c.id + ".hint") << error;
  }
  // Null is the same as leaving them out.
  const Outcome empty = run("drawing.export", {{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true},
                                               {"captions", nullptr}, {"headings", nullptr}});
  EXPECT_EQ(empty.error.to_json().value("messageId", std::string()), "drawing.export.unwritten");
}

}  // namespace
}  // namespace kelvo::bus
