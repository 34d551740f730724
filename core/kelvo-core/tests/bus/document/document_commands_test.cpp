/*
 * Runs the document commands through the shared DocumentFamily fixture, first checking what the
 * registry holds for them and then how they answer without an open document and on a change that
 * changes nothing. The schema checks matter to clients, which see those limits and defaults.
 */
#include "document_family.hpp"

namespace kelvo::bus {
namespace {

using test::DocumentFamily;

TEST_F(DocumentFamily, RegistersItsCommandsAndTheHistoryCommandsWithTheirFlagsAndSchemas) {
  // Counts the whole registry, so a command added or dropped shows here even if the table below
  // does not name it.
  EXPECT_EQ(registry.size(), 10u);
  const std::vector<std::pair<const char*, bool>> read_only = {
      {"doc.new", false},   {"doc.save", true},      {"doc.open", false}, {"query.backups", true},
      {"doc.set_units", false}, {"query.tree", true}, {"doc.undo", false}, {"doc.redo", false},
      {"query.history", true}};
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
    Outcome refused = run(command, {{"units", "in"}});
    EXPECT_EQ(refused.error.code, "NO_DOCUMENT") << command;
  }
  run("doc.new", {{"name", "Part"}, {"units", "mm"}});
  // The document is already in mm, so the command succeeds with changed false and the revision
  // stays 0, though one event is still sent.
  Outcome same = run("doc.set_units", {{"units", "mm"}});
  EXPECT_EQ(same.result, json({{"documentId", session.documents[0].document->id()}, {"units", "mm"}, {"changed", false}}));
  EXPECT_EQ(same.events.size(), 1u);
  EXPECT_EQ(session.documents[0].document->revision(), 0u);
}

}  // namespace
}  // namespace kelvo::bus
