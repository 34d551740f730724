/*
 * Holds what a Session starts with and how its document slots are found, refilled and given up. A
 * client's id leads through slot_index to a position in documents, and the first unheld slot
 * stands in when that fails. put_document clears what belonged to the former document, from its
 * history and branches to its file path and lock, but leaves the selection and camera. The lock
 * test uses a real folder and reads the lock's state from whether its file exists.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "bus/session/session_work.hpp"
#include "document/assembly_records.hpp"

namespace kelvo::bus {
namespace {

journal::Record record_of(const std::string& command) {
  journal::Record record;
  record.command = command;
  return record;
}

// The one slot is there before any document is, so code may use documents[0] of a new session but
// must check that its document is set.
TEST(Session, StartsWithOneEmptySlotAndItsDefaults) {
  const Session session;
  ASSERT_EQ(session.documents.size(), 1u);
  const DocumentSlot& slot = session.documents[0];
  EXPECT_FALSE(slot.document);
  EXPECT_EQ(slot.generation, 0u);
  EXPECT_TRUE(slot.timeline.empty());
  EXPECT_FALSE(slot.rolled_back);
  EXPECT_EQ(slot.branch.name, "main");
  EXPECT_EQ(slot.branch.forkedFrom, "");
  EXPECT_TRUE(slot.branch.base.empty());
  EXPECT_TRUE(slot.other_branches.empty());
  EXPECT_TRUE(slot.selection.empty());
  EXPECT_EQ(slot.camera, (doc::ViewCamera{{0.0, 0.0, 0.0}, 250.0, -90.0, 30.0, "perspective"}));
  EXPECT_TRUE(slot.file_path.empty());
  EXPECT_FALSE(slot.digest_mismatch);
  EXPECT_FALSE(slot.lock.held());
  EXPECT_FALSE(slot.held);

  EXPECT_TRUE(session.slot_index.empty());
  EXPECT_EQ(session.mesh_cache_hits + session.mesh_cache_misses, 0u);
  EXPECT_EQ(session.work().render_router.default_timeout_ms(), 15000);
  EXPECT_TRUE(session.work().render_router.providers().empty());
  EXPECT_FALSE(session.work().pause.paused);
  EXPECT_EQ(session.settings().printer_credential_prefix, "Kelvo/printer/");
  EXPECT_EQ(session.settings().printer_credential_prefix.size(), 14u);
  EXPECT_EQ(session.settings().log_level, 1);
}

TEST(Session, SlotLookupFallsBackToTheFirstUnheldSlot) {
  Session session;
  session.documents.resize(3);
  session.documents[0].held = true;
  // One entry points at a real slot, one past the end of three slots, and one at the held slot 0.
  // Since slot 0 is held, the fallback is slot 1.
  session.slot_index = {{"cl:1", 2}, {"cl:2", 7}, {"cl:3", 0}};
  EXPECT_EQ(&session.slot_for("cl:1"), &session.documents[2]);
  EXPECT_EQ(&session.slot_for("cl:2"), &session.documents[1]);  // past the end
  EXPECT_EQ(&session.slot_for("cl:9"), &session.documents[1]);  // not in the index
  EXPECT_EQ(&session.slot_for("cl:3"), &session.documents[0]);  // named slots are used even when held
  // With no unheld slot left the first one is given, so the lookup still returns a reference to a
  // real slot.
  for (DocumentSlot& slot : session.documents) slot.held = true;
  EXPECT_EQ(&session.slot_for("cl:9"), &session.documents[0]);
}

// Before the call the fields are given values unlike their defaults; otherwise the checks could
// not tell a reset from a field that was never touched.
TEST(DocumentSlot, PuttingANewDocumentStartsItsHistoryAfresh) {
  DocumentSlot slot;
  slot.document.emplace("Old", "mm");
  slot.generation = 4;
  slot.timeline = {record_of("body.box")};
  slot.rolled_back = RollbackState{{record_of("feature.extrude")}, {}, {}};
  slot.branch = CurrentBranch{"thin", "main", {record_of("body.box")}};
  slot.other_branches = {Branch{"main", "", {}, {record_of("body.box")}}};
  slot.digest_mismatch = DigestMismatch{"abc", "def"};
  slot.file_path = "/tmp/old.kelvo";
  slot.selection = {"bd:1"};
  slot.camera.distance = 80.0;

  slot.put_document(doc::Document("New", "in"));
  ASSERT_TRUE(slot.document);
  EXPECT_EQ(slot.document->name(), "New");
  // The generation goes on from 4 to 5 and does not start again at 0, so a number noted for the
  // old document no longer fits the slot.
  EXPECT_EQ(slot.generation, 5u);
  EXPECT_TRUE(slot.timeline.empty());
  EXPECT_FALSE(slot.rolled_back);
  EXPECT_EQ(slot.branch.name, "main");
  EXPECT_EQ(slot.branch.forkedFrom, "");
  EXPECT_TRUE(slot.branch.base.empty());
  EXPECT_TRUE(slot.other_branches.empty());
  EXPECT_FALSE(slot.digest_mismatch);
  EXPECT_TRUE(slot.file_path.empty());
  // The view of the slot is the person's, not the document's.
  EXPECT_EQ(slot.selection, (std::vector<std::string>{"bd:1"}));
  EXPECT_EQ(slot.camera.distance, 80.0);
}

TEST(DocumentSlot, PuttingANewDocumentReleasesTheLockOnTheOldFile) {
  // The process id in the name keeps two test runs at the same time out of each other's folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("kelvo-slot-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "part.kelvo";
  std::ofstream(file) << "{}";
  {
    // The session ends with this inner scope, so the check after it sees that destroying the
    // session removes a lock still held.
    Session session;
    DocumentSlot& slot = session.documents[0];
    slot.document.emplace("Part", "mm");
    ASSERT_TRUE(slot.lock.acquire(file, false).taken);
    ASSERT_TRUE(std::filesystem::exists(lock_path_for(file)));
    slot.put_document(doc::Document("New", "mm"));
    EXPECT_FALSE(slot.lock.held());
    EXPECT_FALSE(std::filesystem::exists(lock_path_for(file)));

    // A slot that goes away gives its lock up; slots move when an earlier one is erased.
    ASSERT_TRUE(slot.lock.acquire(file, false).taken);
    // Adding a slot may move the vector's storage, so the reference taken above must not be used
    // from here on. Erasing the first slot moves the second over it, and that move has to remove
    // the lock file of the slot it replaces.
    session.documents.emplace_back();
    session.documents.erase(session.documents.begin());
    EXPECT_FALSE(std::filesystem::exists(lock_path_for(file)));
    ASSERT_TRUE(session.documents[0].lock.acquire(file, false).taken);
    session.documents.emplace_back();
    // Erasing a later slot must leave the first one's lock alone.
    session.documents.erase(session.documents.begin() + 1);
    EXPECT_TRUE(session.documents[0].lock.held());
  }
  EXPECT_FALSE(std::filesystem::exists(lock_path_for(file)));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kelvo::bus
