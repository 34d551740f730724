/*
 * Checks how the document and history commands are registered, how two of them behave with and
 * without an open document, and the helpers behind recovery, naming and the recent list. The
 * fixture calls handlers directly, so schemas are inspected as data and are not enforced on the
 * arguments passed here.
 */
#include "document_family.hpp"

#include "bus/session/session_settings.hpp"
#include "stores/recent_documents.hpp"
#include "document/document.hpp"
#include "test_support.hpp"

namespace kelvo::bus {
namespace {

using test::DocumentFamily;

TEST_F(DocumentFamily, RegistersItsCommandsAndTheHistoryCommandsWithTheirFlagsAndSchemas) {
  // The total covers both families and catches a command added or dropped that the table below
  // does not name.
  EXPECT_EQ(registry.size(), 20u);
  const std::vector<std::pair<const char*, bool>> read_only = {
      {"doc.new", false},   {"doc.save", true},      {"doc.open", false}, {"query.backups", true},
      {"query.recent", true}, {"query.templates", true}, {"core.set_thumbnail", false}, {"query.thumbnails", true},
      {"query.recovery", true}, {"doc.recover", false}, {"core.discard_recovery", false},
      {"doc.set_units", false}, {"query.tree", true}, {"doc.undo", false}, {"doc.redo", false},
      {"query.history", true}, {"doc.set_metadata", false}, {"query.metadata", true}, {"query.bom", true}};
  for (const auto& [command, flag] : read_only) EXPECT_EQ(registry.find(command)->readOnly, flag) << command;
  for (const char* command : {"doc.new", "doc.save", "doc.open", "query.backups", "doc.set_units", "query.tree"}) {
    EXPECT_EQ(registry.find(command)->schema["additionalProperties"], false) << command;
  }
  const json& limit = registry.find("query.tree")->schema["properties"]["limit"];
  EXPECT_EQ(limit["maximum"], 200);
  EXPECT_EQ(limit["default"], 200);
  EXPECT_TRUE(registry.find("doc.new")->schema["properties"].contains("expressions"));
  EXPECT_EQ(registry.find("doc.set_units")->schema["required"], json::array({"units"}));
}

TEST_F(DocumentFamily, UnitsAndTreeNeedADocument) {
  for (const char* command : {"doc.set_units", "query.tree"}) {
    // query.tree is given a units argument it has no use for. Nothing checks arguments on this
    // path, so both commands get as far as refusing for want of a document.
    Outcome refused = run(command, {{"units", "in"}});
    EXPECT_EQ(wire_code(refused.error.code), "NO_DOCUMENT") << command;
  }
  run("doc.new", {{"name", "Part"}, {"units", "mm"}});
  // Setting the units already in use reports changed as false and leaves the revision at 0, but
  // still sends one event.
  Outcome same = run("doc.set_units", {{"units", "mm"}});
  EXPECT_EQ(same.result, json({{"documentId", session.documents[0].document->id()}, {"units", "mm"}, {"changed", false}}));
  EXPECT_EQ(same.events.size(), 1u);
  EXPECT_EQ(session.documents[0].document->revision(), 0u);
}

// The last doc.new or doc.open is kept as the first record, and what came before it is dropped.
// Command names are matched whole, so doc.new_thing starts nothing, and a list without a start is
// kept entire.
TEST(DocumentFamilyHelpers, ARecoveryReplaysFromTheLastDocumentStart) {
  const auto commands = [](std::initializer_list<const char*> names) {
    std::vector<journal::Record> records;
    for (const char* name : names) records.push_back(journal::Record{.command = name});
    return records;
  };
  const auto names_of = [](const std::vector<journal::Record>& records) {
    std::vector<std::string> names;
    for (const journal::Record& record : records) names.push_back(record.command);
    return names;
  };
  EXPECT_EQ(names_of(records_since_last_document_start(commands({"doc.new", "body.box", "doc.open", "body.box"}))),
            (std::vector<std::string>{"doc.open", "body.box"}));
  EXPECT_EQ(names_of(records_since_last_document_start(commands({"body.box", "doc.new_thing", "body.box"}))),
            (std::vector<std::string>{"body.box", "doc.new_thing", "body.box"}));
  EXPECT_TRUE(records_since_last_document_start({}).empty());
}

TEST(DocumentFamilyHelpers, NamingAndTheRecentListFollowTheSession) {
  doc::Document document("Untitled", "mm");
  // An empty name and the current name both leave the document alone and return false.
  EXPECT_FALSE(rename_document_if_changed(document, ""));
  EXPECT_FALSE(rename_document_if_changed(document, "Untitled"));
  EXPECT_TRUE(rename_document_if_changed(document, "bracket"));
  EXPECT_EQ(document.name(), "bracket");

  Session session;
  // With no recent file set there is nowhere to write, and the call still returns an empty string.
  EXPECT_EQ(note_recent_document(session, "/p/a.kelvo"), "");
  kelvo::test::TempDir dir;
  session.settings().recent_file = dir / "recent.json";
  // With room for one entry, noting b.kelvo pushes a.kelvo out, so the newest path is the one that
  // stays.
  session.settings().preferences.set("files.recentCount", 1);
  EXPECT_EQ(note_recent_document(session, "/p/a.kelvo"), "");
  EXPECT_EQ(note_recent_document(session, "/p/b.kelvo"), "");
  const std::vector<RecentEntry> recent = read_recent_list(session.settings().recent_file);
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].path, "/p/b.kelvo");
}

}  // namespace
}  // namespace kelvo::bus
