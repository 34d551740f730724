/*
 * Runs doc.new for two clients sharing one session and follows which slot each client is on.
 * Keeping the current document opens a new slot and moves only the caller, while replacing reuses
 * the caller's slot for a document with a new id. The steps build on each other, so their order
 * matters.
 */
#include "document_family.hpp"

namespace kelvo::bus {
namespace {

using test::DocumentFamily;

TEST_F(DocumentFamily, NewDocumentReplacesOrKeepsTheCallersDocument) {
  // Nothing open yet: keepCurrent has nothing to keep, and the first slot is used.
  Outcome created = run("doc.new", {{"name", "First"}, {"units", "cm"}, {"keepCurrent", true}});
  ASSERT_TRUE(created.ok);
  EXPECT_EQ(created.result["replaced"], nullptr);
  EXPECT_EQ(session.documents.size(), 1u);
  // keepCurrent is left out of the recorded arguments, so the record holds only what describes the
  // document.
  EXPECT_EQ(created.recordedArgs, json({{"name", "First"}, {"units", "cm"}}));
  const std::string first_id = created.result["documentId"];
  // Four blank records are enough to make the later replacement report 4 operations.
  for (int i = 0; i < 4; ++i) session.documents[0].timeline.push_back(journal::Record{});
  session.documents[0].document->mesh_cache().hits = 5;
  session.documents[0].document->mesh_cache().misses = 2;

  // Both clients are on the first slot; keeping moves only the caller.
  Outcome kept = run("doc.new", {{"name", "Second"}, {"units", "mm"}, {"keepCurrent", true}});
  EXPECT_EQ(kept.result["replaced"], nullptr);
  ASSERT_EQ(session.documents.size(), 2u);
  EXPECT_EQ(session.slot_index_for("cl:1"), 1u);
  EXPECT_EQ(session.slot_index_for("cl:2"), 0u);
  EXPECT_EQ(*session.documents[0].document_id(), first_id);

  // The second client is still on the first slot, so "First" is replaced and "Second" is
  // untouched. The slot's cache counts of 5 and 2 are carried into the session totals rather than
  // lost with the document.
  Outcome replaced = run("doc.new", {{"name", "Third"}, {"units", "mm"}, {"keepCurrent", false}}, second);
  EXPECT_EQ(replaced.result["replaced"], json({{"documentId", first_id}, {"name", "First"}, {"operations", 4}}));
  EXPECT_NE(replaced.result["documentId"], first_id);
  EXPECT_EQ(session.documents.size(), 2u);
  EXPECT_TRUE(session.documents[0].timeline.empty());
  EXPECT_EQ(session.mesh_cache_hits, 5u);
  EXPECT_EQ(session.mesh_cache_misses, 2u);
  EXPECT_EQ(replaced.events.size(), 2u);
  EXPECT_EQ(replaced.events[0], (Event{"document.changed", {{"documentId", replaced.result["documentId"]}}}));
  EXPECT_EQ(replaced.events[1], (Event{"document.list_changed", json::object()}));

  // A replay always replaces, whatever keepCurrent says.
  const ReplayContext replay;
  run("doc.new", {{"name", "Replayed"}, {"units", "mm"}, {"keepCurrent", true}}, second, &replay);
  EXPECT_EQ(session.documents.size(), 2u);
  EXPECT_EQ(session.documents[0].document->name(), "Replayed");
}

}  // namespace
}  // namespace kelvo::bus
