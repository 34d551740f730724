/*
 * Checks how a session treats slots whose document is held: which commands the guard refuses
 * there, and how slots are dropped, replaced and searched. Held slots are appended after the
 * existing ones and addressed by the document id that add_held_slot returns, while clients reach a
 * slot by its position through slot_index. Removing a slot therefore has to shift the positions
 * stored for clients behind it.
 */
#include <gtest/gtest.h>

#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "pipeline/held_documents.hpp"

namespace kelvo::bus {
namespace {

// The handler stays unset: the guard decides from the name, the read-only flag and the class
// without running the command.
CommandDef command_of(const char* name, CommandClass command_class, bool read_only = false) {
  return {.name = name, .readOnly = read_only, .command_class = command_class};
}

TEST(HeldDocuments, GuardRefusesOnlyModelChangesOnHeldSlots) {
  Session session;
  session.documents[0].document.emplace("Open", "mm");
  const std::string held_id = session.add_held_slot(doc::Document("Held", "mm"));
  session.slot_index = {{"cl:1", 1}, {"cl:2", 0}};

  std::optional<Error> refusal =
      held_document_guard(session, "cl:1", command_of("feature.extrude", CommandClass::recorded));
  ASSERT_TRUE(refusal);
  EXPECT_EQ(wire_code(refusal->code), "INVALID_ARGUMENT");
  EXPECT_EQ(refusal->messageMark->id, "held_document.read_only");
  EXPECT_EQ(refusal->message, held_id +
                                  " is a model Kelvo is holding only while a video is drawn, so feature.extrude "
                                  "cannot change it.");
  EXPECT_EQ(refusal->details, json({{"documentId", held_id}}));
  // A command passes if it is read-only or its class is not recorded; doc.list is recorded yet
  // passes on its read-only flag alone.
  for (const CommandDef& passes : {command_of("query.tree", CommandClass::other, true),
                                   command_of("view.screenshot", CommandClass::other),
                                   command_of("select.set", CommandClass::other),
                                   command_of("doc.list", CommandClass::recorded, true)}) {
    EXPECT_FALSE(held_document_guard(session, "cl:1", passes)) << passes.name;
  }
  EXPECT_FALSE(held_document_guard(session, "cl:2", command_of("feature.extrude", CommandClass::recorded)));
}

TEST(HeldDocuments, DroppingASlotReindexesClients) {
  Session session;
  session.documents.resize(2);
  const std::string held = session.add_held_slot(doc::Document("Held", "mm"));
  session.documents.emplace_back();
  // Slot 2 is the held one. Dropping it removes cl:a, which was on it, moves cl:b from 3 to 2, and
  // leaves cl:c at 1.
  session.slot_index = {{"cl:a", 2}, {"cl:b", 3}, {"cl:c", 1}};
  // The slot's cache goes away with it, so its 4 hits must be carried into the session's total.
  session.documents[2].document->mesh_cache().hits = 4;
  session.drop_held_slot(held);
  EXPECT_EQ(session.documents.size(), 3u);
  EXPECT_EQ(session.slot_index, (std::map<std::string, std::uint64_t, std::less<>>{{"cl:b", 2}, {"cl:c", 1}}));
  EXPECT_EQ(session.mesh_cache_hits, 4u);
  session.drop_held_slot("doc:none");
  EXPECT_EQ(session.documents.size(), 3u);
}

TEST(HeldDocuments, ReplaceAndNearestUnheldSlot) {
  Session session;
  const std::string held = session.add_held_slot(doc::Document("Held", "mm"));
  session.documents[1].selection = {"bd:1"};
  const std::uint64_t generation = session.documents[1].generation;
  // An unknown id replaces nothing and must not bump any generation; a real replacement raises it
  // by one and clears the selection, whose ids belonged to the old model.
  EXPECT_FALSE(session.replace_held_document("doc:none", doc::Document("X", "mm")));
  EXPECT_EQ(session.documents[1].generation, generation);
  std::optional<std::string> replaced = session.replace_held_document(held, doc::Document("Next", "mm"));
  ASSERT_TRUE(replaced);
  EXPECT_EQ(session.documents[1].generation, generation + 1);
  EXPECT_TRUE(session.documents[1].selection.empty());

  // [open, held, held] from 5 → 0; [held, open] from 0 → 1; all held → 0.
  session.add_held_slot(doc::Document("Held2", "mm"));
  EXPECT_EQ(session.nearest_unheld_slot(5), 0u);
  EXPECT_EQ(session.unheld_slot_count(), 1u);
  Session other;
  other.documents[0].held = true;
  other.documents.emplace_back();
  EXPECT_EQ(other.nearest_unheld_slot(0), 1u);
  other.documents[1].held = true;
  EXPECT_EQ(other.nearest_unheld_slot(1), 0u);
}

}  // namespace
}  // namespace kelvo::bus
