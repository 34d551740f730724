// The tables and title blocks of a sheet driven over the real kelvo-core's WebSocket: parts lists,
// tables placed by their defaults, changed and removed, each one undo step with its
// drawing.changed event, and refused in their own words with nothing changed.
#include <gtest/gtest.h>

#include <map>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Each test starts a fresh core with one document and one drawing, dw:1, and adds its own sheets,
// so literal ids such as sh:1 and bt:1 can be written into the expectations. An accepted command
// mostly goes through changed(), which checks its event and hands back the result, while a refused
// one goes through expect_refusals. What was stored is then read back with sheet_listing(), and
// step labels, undo and redo show how the edits sit in the history. The steps inside a test depend
// on each other: adding or dropping one shifts the ids, list positions and undo counts that later
// lines rely on.
class DrawingTables : public CoreSession {
protected:
  // The Core object has to exist before SetUp runs, because launch() and each command after it
  // work through the session that owns it.
  DrawingTables() { core = std::make_unique<Core>(); }

  void SetUp() override {
    // The order matters: the core must be running before it can take a command, and the document
    // must be open before a drawing is made in it. The drawing created here is the dw:1 that
    // add_sheet and changed() name.
    launch();
    result_of("doc.new");
    ok("drawing.create");
  }

  // A sheet of the given size on dw:1; the ids count from sh:1.
  void add_sheet(double width, double height) {
    ok("drawing.add_sheet", {{"drawing", "dw:1"}, {"width", width}, {"height", height}});
  }
  // The command's result, after checking it sent the one drawing.changed event naming dw:1.
  json changed(const std::string& command, json args) {
    const json reply = ok(command, std::move(args));
    // Comparing the whole list makes a missing event, an extra event and an event of another type
    // fail alike. EXPECT is used rather than ASSERT because gtest's fatal assertions can only
    // stand in functions returning void. Commands on a second drawing cannot use this helper,
    // since the next check fixes the id to dw:1.
    EXPECT_EQ(event_types(reply), (std::vector<std::string>{"drawing.changed"})) << reply;
    EXPECT_EQ(reply["events"][0]["payload"]["drawingId"], "dw:1") << reply;
    return reply["result"];
  }
  // Asks the core again on each call, so it shows the state at that moment rather than an earlier
  // reply. It reads the first drawing only; the argument is the sheet's position in that drawing
  // counted from 0, not the number in its id.
  json sheet_listing(std::size_t sheet = 0) { return result_of("query.drawings")["drawings"][0]["sheets"][sheet]; }
};

json labels_of(const json& table) {
  // Starting from an explicit array makes a table without columns give [] instead of null. The
  // labels keep the layout's order, so the comparisons check column order as well as wording.
  json labels = json::array();
  for (const json& column : table["layout"]["columns"]) labels.push_back(column["label"]);
  return labels;
}

TEST_F(DrawingTables, PartsListsStandOverTheTitleBlockAndKeepWhereTheyWereSet) {
  add_sheet(297, 210);
  const json placed = changed("drawing.insert_bom", {{"sheet", "sh:1"}});
  EXPECT_EQ(placed["bom"], "bt:1");
  EXPECT_EQ(placed["sheet"], "sh:1");
  EXPECT_EQ(placed["drawing"], "dw:1");
  // The default x depends on the columns: on this 297 wide sheet the six default columns start at
  // 103, while the two-column list below starts at 245. A change to the default columns or their
  // widths therefore moves these numbers.
  EXPECT_EQ(placed["x"], 103.0);
  EXPECT_EQ(placed["y"], 52.0);
  EXPECT_EQ(placed["mode"], "partsOnly");
  EXPECT_EQ(placed["direction"], "up");
  EXPECT_EQ(placed["columns"], (json{"item", "quantity", "name", "partNumber", "description", "material"}));
  EXPECT_EQ(placed["layout"]["rowHeight"], 8.0);
  EXPECT_EQ(labels_of(placed), (json{"ITEM", "QTY", "NAME", "PART NO.", "DESCRIPTION", "MATERIAL"}));
  EXPECT_FALSE(placed.contains("rows")) << "a parts list stores no rows";
  EXPECT_EQ(last_step_label(), "Insert parts list on Sheet1");

  const json custom = changed("drawing.insert_bom", {{"sheet", "sh:1"}, {"columns", {"item", "custom.finish"}}});
  EXPECT_EQ(custom["x"], 245.0);
  // A custom column is labelled with what follows the "custom." prefix, in the case it was sent,
  // whereas the built-in columns have fixed capital labels.
  EXPECT_EQ(labels_of(custom), (json{"ITEM", "finish"}));
  const json down = changed("drawing.insert_bom", {{"sheet", "sh:1"}, {"direction", "down"}, {"x", -50}});
  EXPECT_EQ(down["x"], -50.0) << "a table may lie off the page";
  // A table growing down is placed from the top edge: 210 - 18 = 192. One growing up stands at 52,
  // from the bottom. The sent x replaces only the default x, and y is still worked out.
  EXPECT_EQ(down["y"], 192.0);

  // Set changes what was sent and never re-anchors.
  const json set = changed("drawing.set_bom", {{"bom", "bt:1"}, {"columns", {"name"}}, {"mode", "structured"}});
  // The list now has one narrow column, for which a fresh default would lie further right, yet x
  // stays at the 103 worked out when the table was inserted.
  EXPECT_EQ(set["x"], 103.0);
  EXPECT_EQ(set["mode"], "structured");
  EXPECT_EQ(set["layout"]["columns"], (json::array({{{"key", "name"}, {"label", "NAME"}, {"width", 40.0}}})));
  changed("drawing.set_bom", {{"bom", "bt:1"}, {"columns", {"name"}}});
  EXPECT_EQ(last_step_label(), "Set parts list on Sheet1") << "the same values still make a step";
  const json listed = sheet_listing()["boms"];
  // This is fatal on purpose: the lines after it index into the list, which must not happen if it
  // is shorter than expected.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]["columns"], json{"name"});

  EXPECT_EQ(changed("drawing.remove_bom", {{"bom", "bt:2"}}),
            (json{{"bom", "bt:2"}, {"sheet", "sh:1"}, {"drawing", "dw:1"}}));
  EXPECT_EQ(last_step_label(), "Remove parts list from Sheet1");
  EXPECT_EQ(changed("drawing.insert_bom", {{"sheet", "sh:1"}})["bom"], "bt:4") << "numbers are not given twice";
  // The first undo takes back the insertion of bt:4 and the second the removal of bt:2. That
  // leaves bt:1, bt:2 and bt:3, with bt:2 in the middle again rather than at the end.
  ok("doc.undo");
  ok("doc.undo");
  const json restored = sheet_listing()["boms"];
  ASSERT_EQ(restored.size(), 3u);
  EXPECT_EQ(restored[1]["id"], "bt:2") << "back in its place";
  EXPECT_EQ(restored[1]["columns"], (json{"item", "custom.finish"}));
}

TEST_F(DrawingTables, PartsListArgumentsAreRefusedInOrderWithNothingChanged) {
  add_sheet(297, 210);
  changed("drawing.insert_bom", {{"sheet", "sh:1"}});
  const char* invalid = "INVALID_ARGUMENT";
  // These cases hold only the columns argument, so that the same rows can be tried on both insert
  // and set. The column names are matched exactly: "Item" is refused although "item" is valid, and
  // "custom." needs a name after it.
  const std::vector<RefusalCase> fields{
      {"a repeated column", {{"columns", {"item", "item"}}}, invalid, "drawing_bom.column_twice", {{"key", "item"}}},
      {"no columns", {{"columns", json::array()}}, invalid, "drawing_bom.columns_empty", json::object(), nullptr,
       "drawing_bom.columns.hint"},
      {"an unknown column", {{"columns", {"item", "qty"}}}, invalid, "drawing_bom.not_column", {{"key", "qty"}},
       nullptr, "drawing_bom.columns.hint"},
      {"a bare custom prefix", {{"columns", {"custom."}}}, invalid, "drawing_bom.not_column", {{"key", "custom."}},
       nullptr, "drawing_bom.columns.hint"},
      {"a column in the wrong case", {{"columns", {"Item"}}}, invalid, "drawing_bom.not_column", {{"key", "Item"}},
       nullptr, "drawing_bom.columns.hint"},
  };
  // The row is copied by value because its arguments are edited for each command. The sheet is
  // erased before the bom is added, so that set_bom receives its own target and the bad columns
  // and nothing else that could cause the refusal.
  for (RefusalCase row : fields) {
    row.args["sheet"] = "sh:1";
    expect_refusals("drawing.insert_bom", {row});
    row.args.erase("sheet");
    row.args["bom"] = "bt:1";
    expect_refusals("drawing.set_bom", {row});
  }
  const char* schema = "SCHEMA_VALIDATION_FAILED";
  // The first two rows fail on the shape of the arguments. The third has the right shape, a
  // string, and is refused later, when the id turns out not to name a sheet.
  expect_refusals("drawing.insert_bom", {{"a mode outside the list", {{"sheet", "sh:1"}, {"mode", "flat"}}, schema},
                                         {"y as true", {{"sheet", "sh:1"}, {"y", true}}, schema},
                                         {"a view for a sheet", {{"sheet", "vw:1"}}, invalid,
                                          "drawing_refusal.not_sheet_id", {{"id", "vw:1"}}, {"vw:1"}}});
  // A group by itself does not count as a change. A well-formed id of another kind, such as rt:1,
  // is listed in the refusal, while "abc" is not an id at all and leaves that list empty. The rows
  // that test the id also send x, so that they are not refused for having nothing to set.
  expect_refusals("drawing.set_bom",
                  {{"only a group", {{"bom", "bt:1"}, {"group", "g1"}}, invalid,
                    "drawing_bom.drawing_set_bom_sent_nothing"},
                   {"a revision table's id", {{"bom", "rt:1"}, {"x", 1}}, invalid, "drawing_bom.not_table_id",
                    {{"id", "rt:1"}}, {"rt:1"}},
                   {"no id at all", {{"bom", "abc"}, {"x", 1}}, invalid, "drawing_bom.not_table_id", {{"id", "abc"}},
                    json::array()},
                   {"a table that is not there", {{"bom", "bt:9"}, {"x", 1}}, "UNKNOWN_ENTITY",
                    "entity.unknown_bom_table", {{"id", "bt:9"}}, {"bt:9"}}});
  expect_refusals("drawing.remove_bom", {{"a table that is not there", {{"bom", "bt:9"}}, "UNKNOWN_ENTITY",
                                          "entity.unknown_bom_table", {{"id", "bt:9"}}, {"bt:9"}}});
  // Still the one table inserted at the start, so none of the refused inserts left a table behind
  // and no refused removal took one away.
  EXPECT_EQ(sheet_listing()["boms"].size(), 1u);
}

TEST_F(DrawingTables, RevisionTablesStoreTheirRowsAsSentAndUndoBringsThemBack) {
  add_sheet(420, 297);
  const json empty = changed("drawing.insert_revision_table", {{"sheet", "sh:1"}});
  EXPECT_EQ(empty["table"], "rt:1");
  EXPECT_EQ(empty["x"], 260.0);
  // As with parts lists, growing down measures from the top edge, 297 - 18 = 279, and growing up
  // gives 52 from the bottom, the same value as on the 210 high sheet.
  EXPECT_EQ(empty["y"], 279.0);
  EXPECT_EQ(empty["direction"], "down");
  EXPECT_EQ(empty["rows"], json::array());
  EXPECT_EQ(labels_of(empty), (json{"ZONE", "REV", "DESCRIPTION", "DATE", "APPROVED"}));
  EXPECT_EQ(last_step_label(), "Insert revision table on Sheet1");
  const json up = changed("drawing.insert_revision_table", {{"sheet", "sh:1"}, {"direction", "up"}, {"x", 5}});
  EXPECT_EQ(up["x"], 5.0);
  EXPECT_EQ(up["y"], 52.0);

  // B is sent before A so that sorting by rev would show, and each row leaves out different
  // optional fields so that the filling in of empty strings is checked for zone, date and
  // approved. The date is valid because 2024 is a leap year.
  const json rows = json::array({{{"rev", "B"}, {"description", "Hole moved"}, {"date", "2024-02-29"}},
                                 {{"rev", "A"}, {"description", "First issue"}, {"zone", "C4"}, {"approved", "JK"}}});
  const json set = changed("drawing.set_revision_table", {{"table", "rt:1"}, {"rows", rows}});
  EXPECT_EQ(set["x"], 260.0);
  EXPECT_EQ(set["rows"],
            (json::array({{{"zone", ""}, {"rev", "B"}, {"description", "Hole moved"}, {"date", "2024-02-29"},
                           {"approved", ""}},
                          {{"zone", "C4"}, {"rev", "A"}, {"description", "First issue"}, {"date", ""},
                           {"approved", "JK"}}})))
      << "in the order sent, never sorted";
  EXPECT_EQ(last_step_label(), "Set revision table on Sheet1");
  // Leaving rows out keeps the stored ones, unlike sending an empty list, which clears them at the
  // end of this test. This step also turns the table to "up", the direction the undo below must
  // bring back.
  EXPECT_EQ(changed("drawing.set_revision_table", {{"table", "rt:1"}, {"direction", "up"}})["rows"], set["rows"]);

  EXPECT_EQ(changed("drawing.remove_revision_table", {{"table", "rt:1"}}),
            (json{{"table", "rt:1"}, {"sheet", "sh:1"}, {"drawing", "dw:1"}}));
  EXPECT_EQ(last_step_label(), "Remove revision table from Sheet1");
  EXPECT_EQ(sheet_listing()["revisionTables"].size(), 1u);
  // Only the removal is undone, so rt:1 must return with its last state, the rows and the later
  // direction, and stand first again, ahead of rt:2.
  ok("doc.undo");
  const json back = sheet_listing()["revisionTables"];
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0]["id"], "rt:1");
  EXPECT_EQ(back[0]["rows"], set["rows"]) << "every row as it was";
  EXPECT_EQ(back[0]["direction"], "up");
  changed("drawing.set_revision_table", {{"table", "rt:1"}, {"rows", json::array()}});
  EXPECT_EQ(sheet_listing()["revisionTables"][0]["rows"], json::array()) << "an empty list clears the block";
}

TEST_F(DrawingTables, RevisionRowsAreRefusedAtTheFirstBadRowWithNothingChanged) {
  add_sheet(420, 297);
  changed("drawing.insert_revision_table", {{"sheet", "sh:1"}});
  // Builds a valid row and lays the given fields over it, so a case differs from an accepted row
  // only in what it names. The default is an empty object because json::update throws when handed
  // null.
  const auto row = [](json fields = json::object()) {
    json made{{"rev", "A"}, {"description", "First issue"}};
    made.update(fields);
    return made;
  };
  const char* invalid = "INVALID_ARGUMENT";
  // The schema checks the shape of single fields, so nine characters in a rev or an empty
  // description stop there. What needs more than one row or a calendar, a repeated rev or a 29
  // February in 2026, gets a refusal with its own key. The row index in it counts from 0.
  const std::vector<RefusalCase> cases{
      {"a rev twice", {{"rows", {row(), row({{"description", "Again"}})}}}, invalid,
       "drawing_revision_table.rows_rev_twice", {{"rev", "A"}}},
      {"a day February lacks", {{"rows", {row({{"date", "2026-02-29"}})}}}, invalid,
       "drawing_revision_table.row_date_not_calendar", {{"index", 0}, {"date", "2026-02-29"}}},
      {"a rev of nine", {{"rows", {row({{"rev", "ABCDEFGHI"}})}}}, "SCHEMA_VALIDATION_FAILED"},
      {"an empty description on the second row", {{"rows", {row(), row({{"rev", "B"}, {"description", ""}})}}},
       "SCHEMA_VALIDATION_FAILED"},
      // The schema turns away the wrong shapes before the handler reads them.
      {"rows as text", {{"rows", "A"}}, "SCHEMA_VALIDATION_FAILED"},
      {"a direction outside the two", {{"direction", "left"}}, "SCHEMA_VALIDATION_FAILED"},
      {"a row without a rev", {{"rows", {{{"description", "x"}}}}}, "SCHEMA_VALIDATION_FAILED"},
  };
  for (RefusalCase refusal : cases) {
    refusal.args["table"] = "rt:1";
    expect_refusals("drawing.set_revision_table", {refusal});
  }
  expect_refusals("drawing.set_revision_table",
                  {{"nothing to set", {{"table", "rt:1"}, {"group", "g"}}, invalid,
                    "drawing_revision_table.drawing_set_revision_table_sent_nothing"},
                   {"a body id", {{"table", "bd:1"}}, invalid, "drawing_revision_table.not_table_id",
                    {{"id", "bd:1"}}, {"bd:1"}}});
  expect_refusals("drawing.remove_revision_table",
                  {{"a table that is not there", {{"table", "rt:99"}}, "UNKNOWN_ENTITY",
                    "entity.unknown_revision_table", {{"id", "rt:99"}}, {"rt:99"}}});
  expect_refusals("drawing.insert_revision_table",
                  {{"a rev twice on insert", {{"sheet", "sh:1"}, {"rows", {row(), row()}}}, invalid,
                    "drawing_revision_table.rows_rev_twice", {{"rev", "A"}}}});
  // The table was inserted without rows, so an empty list here shows that no refused set stored
  // part of what it was sent, not even the valid first row of the two-row cases.
  EXPECT_EQ(sheet_listing()["revisionTables"][0]["rows"], json::array());
}

// The title block's cells by key: their values as read now.
std::map<std::string, std::string> cell_values(const json& block) {
  std::map<std::string, std::string> values;
  // Key and value must both be strings, or the json conversion throws. Since the result is a plain
  // map, looking up a key the block lacks gives an empty string, which then fails the comparison
  // in the test.
  for (const json& cell : block["cells"]) values[cell["key"]] = cell["value"];
  return values;
}

TEST_F(DrawingTables, ATitleBlockStoresFiveWordsAndDerivesEveryOtherCellOnEachRead) {
  add_sheet(420, 297);
  add_sheet(297, 420);
  add_sheet(100, 50.25);
  const json placed = changed("drawing.insert_title_block", {{"sheet", "sh:1"}});
  EXPECT_EQ(placed["block"], "tb:1");
  EXPECT_EQ(placed["id"], "tb:1");
  EXPECT_EQ(placed["sheet"], "sh:1");
  EXPECT_EQ(placed["drawing"], "dw:1");
  // The default x is the sheet's width less 190: 420 - 190 = 230 here, and 100 - 190 = -90 on the
  // narrow sheet below. It is not clamped to the page.
  EXPECT_EQ(placed["x"], 230.0);
  EXPECT_EQ(placed["y"], 10.0);
  // Five of the thirteen cells show the stored fields; the other eight are derived, which is why
  // fields lists only five keys.
  EXPECT_EQ(placed["cells"].size(), 13u);
  EXPECT_EQ(placed["fields"], (json{{"company", ""}, {"drawn", ""}, {"checked", ""}, {"approved", ""}, {"date", ""}}));
  EXPECT_EQ(last_step_label(), "Insert title block on Sheet1");
  std::map<std::string, std::string> cells = cell_values(placed);
  EXPECT_EQ(cells["size"], "A3");
  EXPECT_EQ(cells["sheet"], "1 OF 3");
  EXPECT_EQ(cells["scale"], "1:1");
  // Sheet 2 is sheet 1 turned upright, 297 by 420, and is still named A3. A size without a name is
  // written as its measures, "100 x 50.25".
  EXPECT_EQ(cell_values(changed("drawing.insert_title_block", {{"sheet", "sh:2"}}))["size"], "A3");
  const json odd = changed("drawing.insert_title_block", {{"sheet", "sh:3"}});
  EXPECT_EQ(odd["x"], -90.0) << "a narrow sheet puts the block partly off it";
  EXPECT_EQ(cell_values(odd)["size"], "100 x 50.25");
  EXPECT_EQ(cell_values(odd)["sheet"], "3 OF 3");

  // The company of 120 characters gets past the schema, as the refusal is about the block already
  // there. Together with the 121 characters refused by the schema in the next test, this fixes the
  // limit at 120.
  expect_refusals("drawing.insert_title_block",
                  {{"a second block", {{"sheet", "sh:1"}, {"fields", {{"company", std::string(120, 'c')}}}},
                    "INVALID_ARGUMENT",
                    "title_block.already_present", {{"sheet", "Sheet1"}, {"id", "tb:1"}}, {"tb:1"}}});

  // An ASME drawing words its labels by its own standard and draws third angle.
  ok("drawing.create", {{"standard", "asme"}});
  ok("drawing.add_sheet", {{"drawing", "dw:2"}});
  json labels = json::object();
  // Sent with ok() because changed() insists on dw:1 and this sheet belongs to dw:2. Sheet ids run
  // on across drawings, so the new drawing's first sheet is sh:4.
  const json asme = ok("drawing.insert_title_block", {{"sheet", "sh:4"}})["result"];
  for (const json& cell : asme["cells"]) labels[cell["key"].get<std::string>()] = cell["label"];
  EXPECT_EQ(labels["company"], "COMPANY");
  EXPECT_EQ(labels["drawn"], "DRAWN");
  EXPECT_EQ(labels["partNumber"], "DWG NO");
  EXPECT_EQ(labels["date"], "DATE");
  EXPECT_EQ(cell_values(asme)["projection"], "THIRD ANGLE");
  EXPECT_EQ(placed["cells"][0]["label"], "LEGAL OWNER");
  EXPECT_EQ(cell_values(placed)["projection"], "FIRST ANGLE");

  // Each derived cell follows where it lives.
  const std::pair<double, const char*> scales[] = {{0.5, "1:2"}, {2.5, "2.5:1"}, {1.0 / 3, "1:3"}};
  for (const auto& [scale, text] : scales) {
    ok("drawing.set_sheet", {{"sheet", "sh:1"}, {"scale", scale}});
    EXPECT_EQ(cell_values(sheet_listing()["titleBlock"])["scale"], text) << scale;
  }
  ok("doc.set_metadata", {{"fields", {{"description", "Mounting bracket"}, {"revision", "Z"}}}});
  cells = cell_values(sheet_listing()["titleBlock"]);
  EXPECT_EQ(cells["title"], "Mounting bracket");
  EXPECT_EQ(cells["rev"], "Z");
  // This first table is left empty on purpose. The rev cell must pass over it and take the last
  // row of the second table, B, in place of the Z from the document's metadata.
  changed("drawing.insert_revision_table", {{"sheet", "sh:1"}});
  changed("drawing.insert_revision_table",
          {{"sheet", "sh:1"}, {"rows", {{{"rev", "A"}, {"description", "x"}}, {{"rev", "B"}, {"description", "y"}}}}});
  EXPECT_EQ(cell_values(sheet_listing()["titleBlock"])["rev"], "B") << "the first table with rows, its last row";

  const json set = changed("drawing.set_title_block",
                           {{"block", "tb:1"}, {"fields", {{"company", "Acme"}, {"date", "2024-02-29"}}}, {"y", 12}});
  EXPECT_EQ(set["fields"]["company"], "Acme");
  EXPECT_EQ(set["x"], 230.0);
  EXPECT_EQ(set["y"], 12.0);
  EXPECT_EQ(last_step_label(), "Set title block on Sheet1");
  // An empty string is a value that clears the field, not a missing one. Fields that are not sent
  // stay as they were: the company is still Acme when the block comes back after the undo below.
  EXPECT_EQ(changed("drawing.set_title_block", {{"block", "tb:1"}, {"fields", {{"date", ""}}}})["fields"]["date"], "");

  EXPECT_EQ(changed("drawing.remove_title_block", {{"block", "tb:1"}}),
            (json{{"block", "tb:1"}, {"sheet", "sh:1"}, {"drawing", "dw:1"}}));
  EXPECT_EQ(last_step_label(), "Remove title block from Sheet1");
  EXPECT_TRUE(sheet_listing()["titleBlock"].is_null());
  ok("doc.undo");
  const json back = sheet_listing()["titleBlock"];
  EXPECT_EQ(back["id"], "tb:1");
  EXPECT_EQ(back["fields"]["company"], "Acme");
  EXPECT_EQ(back["y"], 12.0);
  // The redo removes the block again; without it the sheet would still hold tb:1 and the next
  // insert would be refused. The new id is tb:5 because tb:2 to tb:4 went to the other sheets, so
  // neither the refused insert nor the removal affected the count.
  ok("doc.redo");
  EXPECT_EQ(changed("drawing.insert_title_block", {{"sheet", "sh:1"}})["block"], "tb:5") << "numbers only grow";
}

TEST_F(DrawingTables, TitleBlockArgumentsAreRefusedInOrderWithNothingChanged) {
  add_sheet(420, 297);
  changed("drawing.insert_title_block", {{"sheet", "sh:1"}, {"fields", {{"drawn", "AB"}}}});
  const char* invalid = "INVALID_ARGUMENT";
  // An empty fields object counts as nothing to set, the same as sending the block id alone. Rows
  // meant to fail on the id carry a valid x, so that they get past that check.
  expect_refusals("drawing.set_title_block",
                  {{"nothing but the block", {{"block", "tb:1"}}, invalid, "drawing_title_block.nothing_to_set"},
                   {"an empty fields object", {{"block", "tb:1"}, {"fields", json::object()}}, invalid,
                    "drawing_title_block.nothing_to_set"},
                   {"a day February lacks", {{"block", "tb:1"}, {"fields", {{"date", "2026-02-29"}}}}, invalid,
                    "drawing_title_block.date_not_calendar", {{"date", "2026-02-29"}}},
                   {"a company of 121", {{"block", "tb:1"}, {"fields", {{"company", std::string(121, 'c')}}}},
                    "SCHEMA_VALIDATION_FAILED"},
                   {"a sheet for a block", {{"block", "sh:1"}, {"x", 1}}, invalid, "drawing_title_block.not_block_id",
                    {{"id", "sh:1"}}, {"sh:1"}},
                   {"no id at all", {{"block", "abc"}, {"x", 1}}, invalid, "drawing_title_block.not_block_id",
                    {{"id", "abc"}}, json::array()},
                   {"a block that is not there", {{"block", "tb:7"}, {"x", 1}}, "UNKNOWN_ENTITY",
                    "entity.unknown_title_block", {{"id", "tb:7"}}, {"tb:7"}},
                   // The schema lists the five words; a derived cell is turned away before the handler.
                   {"a derived cell", {{"block", "tb:1"}, {"fields", {{"title", "x"}}}}, "SCHEMA_VALIDATION_FAILED"},
                   {"x as text", {{"block", "tb:1"}, {"x", "1"}}, "SCHEMA_VALIDATION_FAILED"}});
  expect_refusals("drawing.remove_title_block", {{"a block that is not there", {{"block", "tb:7"}}, "UNKNOWN_ENTITY",
                                                  "entity.unknown_title_block", {{"id", "tb:7"}}, {"tb:7"}}});
  // The value from the insert is the witness: several refused sets carried a fields object, and
  // none of them replaced or cleared it.
  EXPECT_EQ(sheet_listing()["titleBlock"]["fields"]["drawn"], "AB");
}

TEST_F(DrawingTables, BendChartsGoOnFlatPatternViewsOnlyAndKeepWhereTheyWereSet) {
  add_sheet(297, 210);
  result_of("body.box", {{"width", 40}, {"depth", 40}, {"height", 10}});
  // This view of the model becomes vw:1 and is needed only for the refusal near the end. The flat
  // pattern view placed later is vw:2, second in the sheet's list, hence views[1] below.
  ok("drawing.place_view", {{"sheet", "sh:1"}});
  const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
  ok("sketch.draw", {{"sketchId", sketch},
                     {"curves", {{{"type", "rectangle"}, {"start", {{"x", 0}, {"y", 200}}}, {"end", {{"x", 60}, {"y", 230}}}}}}});
  const json rule = {{"thickness", 2}, {"bendRadius", 1.5}, {"kFactor", 0.42}, {"relief", {{"type", "tear"}}}};
  const std::string plate =
      result_of("feature.base_flange", {{"profile", "pr:" + sketch.substr(3) + ".0"}, {"rule", rule}})["bodyId"];
  ok("drawing.flat_pattern_view", {{"sheet", "sh:1"}, {"body", plate}, {"x", 150}});

  const json placed = changed("drawing.insert_bend_table", {{"view", "vw:2"}});
  // Comparing the whole object pins the exact set of keys, so an added rows key would fail. The
  // layout is filled in from the reply itself and therefore matches here; its column labels are
  // checked on the next line.
  EXPECT_EQ(placed, (json{{"bendTable", "bn:1"},
                          {"id", "bn:1"},
                          {"view", "vw:2"},
                          {"sheet", "sh:1"},
                          {"drawing", "dw:1"},
                          {"x", 10.0},
                          {"y", 192.0},
                          {"direction", "down"},
                          {"layout", placed["layout"]}}))
      << "the reply never carries rows";
  EXPECT_EQ(labels_of(placed), (json{"BEND", "DIR", "ANGLE", "RADIUS", "ALLOWANCE"}));
  EXPECT_EQ(last_step_label(), "Insert bend table");
  const json up = changed("drawing.insert_bend_table", {{"view", "vw:2"}, {"direction", "up"}});
  EXPECT_EQ(up["y"], 10.0);
  // A sent x keeps the default y where that is clear of the first chart.
  EXPECT_EQ(changed("drawing.insert_bend_table", {{"view", "vw:2"}, {"x", 150}})["y"], 192.0);

  const json set = changed("drawing.set_bend_table", {{"bendTable", "bn:1"}, {"direction", "up"}});
  EXPECT_EQ(set["x"], 10.0);
  EXPECT_EQ(set["y"], 192.0) << "a new direction does not move the header";
  EXPECT_EQ(last_step_label(), "Set bend table");
  // Unlike the removal of the other tables, this reply names the view and leaves out the sheet and
  // drawing. Its step label carries no sheet name either.
  EXPECT_EQ(changed("drawing.remove_bend_table", {{"bendTable", "bn:3"}}),
            (json{{"bendTable", "bn:3"}, {"view", "vw:2"}}));
  EXPECT_EQ(last_step_label(), "Remove bend table");
  EXPECT_EQ(changed("drawing.insert_bend_table", {{"view", "vw:2"}})["bendTable"], "bn:4");
  // Takes back the insertion of bn:4 and then the removal of bn:3, leaving the first three charts
  // in order.
  ok("doc.undo");
  ok("doc.undo");
  const json listed = sheet_listing()["views"][1]["bendTables"];
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[2]["id"], "bn:3") << "back in its place";

  // The view's geometry answers every chart of the developed blank with the same rows: a flat
  // plate has no bends.
  const json charts = result_of("query.view_geometry", {{"view", "vw:2"}})["bendTables"];
  EXPECT_EQ(charts, (json::array({{{"id", "bn:1"}, {"dangling", false}, {"rows", json::array()}},
                                  {{"id", "bn:2"}, {"dangling", false}, {"rows", json::array()}},
                                  {{"id", "bn:3"}, {"dangling", false}, {"rows", json::array()}}})));

  const char* invalid = "INVALID_ARGUMENT";
  // The first row sends a valid y, so the refusal can only come from the kind of view: vw:1 exists
  // but shows the model, while vw:9 does not exist and gets the unknown entity code.
  expect_refusals("drawing.insert_bend_table",
                  {{"a view of the model", {{"view", "vw:1"}, {"y", 5}}, invalid,
                    "drawing_bend_table.view_flat_pattern_view", {{"id", "vw:1"}}, {"vw:1"}},
                   {"a view that is not there", {{"view", "vw:9"}}, "UNKNOWN_ENTITY", "entity.unknown_view",
                    {{"id", "vw:9"}}, {"vw:9"}}});
  expect_refusals("drawing.set_bend_table",
                  {{"only a group", {{"bendTable", "bn:1"}, {"group", "g"}}, invalid,
                    "drawing_bend_table.nothing_change_send_least"},
                   {"a hole table's id", {{"bendTable", "ht:1"}, {"x", 1}}, invalid, "drawing_bend_table.bend_table_id",
                    {{"id", "ht:1"}}, {"ht:1"}},
                   {"no id at all", {{"bendTable", "table"}, {"x", 1}}, invalid, "drawing_bend_table.bend_table_id",
                    {{"id", "table"}}, json::array()},
                   {"a table that is not there", {{"bendTable", "bn:99"}, {"x", 1}}, "UNKNOWN_ENTITY",
                    "entity.unknown_bend_table", {{"id", "bn:99"}}, {"bn:99"}}});
  expect_refusals("drawing.remove_bend_table", {{"a table that is not there", {{"bendTable", "bn:99"}}, "UNKNOWN_ENTITY",
                                                 "entity.unknown_bend_table", {{"id", "bn:99"}}, {"bn:99"}}});
  // Three charts, as after the two undos, so no refused insert or removal altered the view's list.
  EXPECT_EQ(sheet_listing()["views"][1]["bendTables"].size(), 3u);
}

}  // namespace
}  // namespace kelvo
