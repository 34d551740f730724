// The first document commands on the real kelvo-core over its WebSocket: a new document, its
// browser tree read whole and in pages, and a change of units that makes old page cursors stale.
#include <gtest/gtest.h>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Runs start() from the base session before each test body, and GoogleTest builds a new fixture
// object per test, so no reply or cursor held in one test reaches another. The tests send a
// command with ask() and compare the JSON reply, including its events. The longer test is one
// ordered scenario: the cursors it takes early are used again after the units change and after the
// document is replaced, so its steps can't be reordered.
class DocumentCommands : public CoreSession {
protected:
  void SetUp() override { start(); }
};

TEST_F(DocumentCommands, WithoutADocumentThereIsNothingToReadOrChange) {
  // The second entry sends a cursor, yet the same NO_DOCUMENT is expected: the lack of a document
  // is reported ahead of any complaint about the cursor.
  const std::vector<std::pair<std::string, json>> calls = {
      {"query.tree", json::object()}, {"query.tree", {{"cursor", "eyJ2IjoxfQ"}}}, {"doc.set_units", {{"units", "in"}}}};
  for (const auto& [command, args] : calls) {
    json reply = ask(command, args);
    EXPECT_EQ(reply["ok"], false) << command;
    EXPECT_EQ(reply["error"]["code"], "NO_DOCUMENT") << command;
    EXPECT_EQ(reply["error"]["messageId"], "doc.none_open") << command;
  }
}

TEST_F(DocumentCommands, NewDocumentTreeAndItsPages) {
  json created = ask("doc.new");
  ASSERT_EQ(created["ok"], true) << created;
  EXPECT_EQ(created["result"],
            json({{"documentId", "doc:1"}, {"name", "Untitled"}, {"units", "mm"}, {"replaced", nullptr}}));
  // Whole-array equality also fixes the order of the events and rules out extra ones.
  EXPECT_EQ(created["events"], json::parse(R"([{"type":"document.changed","payload":{"documentId":"doc:1"}},
                                               {"type":"document.list_changed"}])"));

  json whole = ask("query.tree")["result"];
  EXPECT_EQ(whole["depth"], 2);
  EXPECT_EQ(whole["bodyCount"], 0);
  // 1 document + 6 folders + 3 origin planes = 10; the default depth of 2 already reaches the
  // planes.
  EXPECT_EQ(whole["totalNodes"], 10);
  EXPECT_EQ(whole["nodeCount"], 10);
  EXPECT_EQ(whole["truncated"], false);
  EXPECT_FALSE(whole.contains("nextCursor"));
  const json& root = whole["tree"];
  EXPECT_EQ(root["id"], "doc:1");
  EXPECT_EQ(root["kind"], "document");
  EXPECT_EQ(root["units"], "mm");
  EXPECT_EQ(root["childCount"], 6);
  const std::vector<std::pair<std::string, std::string>> folders = {
      {"doc:1/origin", "Origin"},           {"doc:1/bodies", "Bodies"},       {"doc:1/sketches", "Sketches"},
      {"doc:1/construction", "Construction"}, {"doc:1/reference", "Reference"}, {"doc:1/components", "Placements"}};
  // Must stop the test on a mismatch, since the loop indexes children by position and reading past
  // the end of a const json array is undefined.
  ASSERT_EQ(root["children"].size(), folders.size());
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const json& folder = root["children"][i];
    EXPECT_EQ(folder["id"], folders[i].first);
    EXPECT_EQ(folder["name"], folders[i].second);
    EXPECT_EQ(folder["kind"], "folder");
    EXPECT_EQ(folder["childCount"], i == 0 ? 3 : 0);
    // An empty folder reports childCount 0 and leaves the children key out, rather than sending an
    // empty array.
    EXPECT_EQ(folder.contains("children"), i == 0) << folders[i].second;
  }
  EXPECT_EQ(root["children"][0]["children"], json::parse(R"([
      {"childCount":0,"id":"dp:1","kind":"origin_plane","name":"XY","visible":false},
      {"childCount":0,"id":"dp:2","kind":"origin_plane","name":"XZ","visible":false},
      {"childCount":0,"id":"dp:3","kind":"origin_plane","name":"YZ","visible":false}])"));

  // With a limit of 1 the page holds just the root, while totalNodes still counts the full tree.
  json first = ask("query.tree", {{"depth", 2}, {"limit", 1}})["result"];
  EXPECT_EQ(first["nodeCount"], 1);
  EXPECT_EQ(first["totalNodes"], 10);
  EXPECT_EQ(first["truncated"], true);
  EXPECT_FALSE(first["tree"].contains("children"));
  ASSERT_TRUE(first["nextCursor"].is_string());

  // Depth and limit sent beside a cursor are ignored: the cursor carries its own.
  json second = ask("query.tree", {{"cursor", first["nextCursor"]}, {"depth", 3}, {"limit", 5}})["result"];
  EXPECT_EQ(second["depth"], 2);
  EXPECT_EQ(second["nodeCount"], 1);
  EXPECT_EQ(second["truncated"], true);
  // The page repeats the root as a partial shell, without units, to give the new folder its place;
  // nodeCount stays 1 because only the Origin folder counts.
  EXPECT_EQ(second["tree"], json::parse(R"({"childCount":6,"id":"doc:1","kind":"document","name":"Untitled",
      "partial":true,"children":[{"childCount":3,"id":"doc:1/origin","kind":"folder","name":"Origin"}]})"));

  json units = ask("doc.set_units", {{"units", "in"}});
  EXPECT_EQ(units["result"], json({{"documentId", "doc:1"}, {"units", "in"}, {"changed", true}}));
  EXPECT_EQ(event_types(units), (std::vector<std::string>{"document.units_changed", "document.list_changed"}));
  EXPECT_EQ(units["events"][0]["payload"], json({{"documentId", "doc:1"}, {"units", "in"}}));

  json stale = ask("query.tree", {{"cursor", second["nextCursor"]}});
  EXPECT_EQ(stale["error"]["code"], "INVALID_CURSOR");
  EXPECT_EQ(stale["error"]["messageId"], "page_cursor.model_changed");
  EXPECT_EQ(stale["error"]["hintId"], "page_cursor.tree.hint");

  // Setting the units already in force still succeeds and sends document.units_changed, but not
  // document.list_changed.
  json same = ask("doc.set_units", {{"units", "in"}});
  EXPECT_EQ(same["result"]["changed"], false);
  EXPECT_EQ(event_types(same), std::vector<std::string>{"document.units_changed"});
  EXPECT_EQ(ask("query.tree", {{"depth", 1}})["result"]["tree"]["units"], "in");

  // Saved, the document is replaced by the next new one.
  const TempDir files;
  ask("doc.save", {{"path", (files / "untitled.kelvo").string()}});
  json replacing = ask("doc.new", {{"name", "Bracket"}});
  EXPECT_EQ(replacing["result"]["documentId"], "doc:2");
  // The name is now lower-case "untitled", matching the saved file's stem instead of the initial
  // "Untitled".
  EXPECT_EQ(replacing["result"]["replaced"], json({{"documentId", "doc:1"}, {"name", "untitled"}, {"operations", 3}}));
  // This cursor also predates the units change, so the expected message shows that a different
  // document is reported in preference to a changed model.
  json other = ask("query.tree", {{"cursor", first["nextCursor"]}});
  EXPECT_EQ(other["error"]["messageId"], "page_cursor.other_document");
  EXPECT_EQ(other["error"]["messageArgs"], json({{"issued", "doc:1"}, {"open", "doc:2"}}));
}

}  // namespace
}  // namespace kelvo
