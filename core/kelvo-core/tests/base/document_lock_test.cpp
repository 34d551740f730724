/*
 * Checks the lock file that lies beside a document and tells who has it open. A found lock is
 * judged by its contents against this computer's name and its running processes, so the tests
 * stage most states by writing the file themselves. try_take_lock turns that judgement into a lock
 * taken or a message, and DocumentLock holds the lock until it is released, left to another or
 * destroyed. Locks of one process on one document share a single file, which must outlast all but
 * the last of them.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/document_lock.hpp"
#include "base/platform.hpp"
#include "kelvo/json.hpp"
#include "test_support.hpp"

namespace kelvo {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;

// A pid that is certainly not running: a child that has been reaped.
std::int64_t dead_pid() {
  pid_t child = ::fork();
  // _exit skips the exit handlers and buffered output that the child copied from the test program.
  if (child == 0) ::_exit(0);
  // Until it is waited for, an ended child remains as a zombie and its pid still exists; the wait
  // frees the pid.
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// The time is fixed so that expected messages can spell it out.
std::string lock_text(const std::string& host, std::int64_t pid, const std::string& user = "anna") {
  return lock_file_text(LockOwner{host, user, pid, "2026-11-08T09:15:02.417Z"});
}

TEST(LockFile, TextHasSortedMembersAndFinalLineFeed) {
  EXPECT_EQ(lock_text("PC1", 4120),
            "{\n  \"application\": \"Kelvo\",\n  \"host\": \"PC1\",\n  \"openedAt\": "
            "\"2026-11-08T09:15:02.417Z\",\n  \"pid\": 4120,\n  \"user\": \"anna\",\n  \"version\": 1\n}\n");
  // The suffix goes after the whole file name, extension included.
  EXPECT_EQ(lock_path_for("/d/model.kelvo"), "/d/model.kelvo.lock");
}

TEST(LockFile, InspectionJudgesEveryKind) {
  // A lock naming this host is judged by its pid: our own is ours, a dead one or another program's
  // is stale. The same live pid under the host "elsewhere" is held, since a pid says nothing about
  // processes on another computer.
  const std::string host = platform::host_name();
  const std::int64_t self = platform::current_pid();
  // The test program's own parent is a running process whose name is not kelvo...
  const std::int64_t other_program = ::getppid();
  // What does not read as a complete lock is foreign, not stale: the version must be the integer
  // 1, so 1.0 and "1" both fail, as do pid 0 and a missing host.
  struct Case {
    std::string name;
    std::string contents;  // empty: no lock file
    LockState state;
  } cases[] = {
      {"absent", "", LockState::none},
      {"ours", lock_text(host, self), LockState::ours},
      {"dead process", lock_text(host, dead_pid()), LockState::stale},
      {"another program", lock_text(host, other_program), LockState::stale},
      {"other computer", lock_text("elsewhere", self), LockState::held},
      {"not json", "{oops", LockState::foreign},
      {"array", "[]", LockState::foreign},
      {"version 1.0", R"({"application":"Kelvo","host":"h","pid":5,"version":1.0})", LockState::foreign},
      {"version text", R"({"application":"Kelvo","host":"h","pid":5,"version":"1"})", LockState::foreign},
      {"other application", R"({"application":"Other","host":"h","pid":5,"version":1})", LockState::foreign},
      {"pid 0", lock_text(host, 0), LockState::foreign},
      {"no host", R"({"application":"Kelvo","pid":5,"version":1})", LockState::foreign},
  };
  for (const Case& c : cases) {
    TempDir dir;
    auto document = dir / "model.kelvo";
    if (!c.contents.empty()) write_text(lock_path_for(document), c.contents);
    LockFileInfo info = inspect_lock(document);
    EXPECT_EQ(info.state, c.state) << c.name;
    // The path is filled in for every state, even when no lock file exists.
    EXPECT_EQ(info.lock_path, lock_path_for(document));
  }
}

TEST(LockFile, HeldLockIsNotTakenAndNamesTheHolder) {
  TempDir dir;
  auto document = dir / "model.kelvo";
  write_text(lock_path_for(document), lock_text("PC2", 99));
  LockStatus status = try_take_lock(document, current_lock_owner(), false);
  EXPECT_FALSE(status.taken);
  EXPECT_EQ(status.info.state, LockState::held);
  EXPECT_EQ(status.message,
            "This document is open in Kelvo by anna on PC2, since 2026-11-08T09:15:02.417Z. It opens "
            "read-only; save a copy under another name, or take the lock over once you know they have "
            "closed it.");

  // With an empty user the "by anna" part drops out and the sentence names the computer alone.
  write_text(lock_path_for(document), lock_text("PC2", 99, ""));
  EXPECT_EQ(try_take_lock(document, current_lock_owner(), false).message.rfind("This document is open in Kelvo on PC2,", 0), 0u);

  // A foreign file blocks the taking too, but names no holder, so the message gives its path
  // instead.
  write_text(lock_path_for(document), "junk");
  status = try_take_lock(document, current_lock_owner(), false);
  EXPECT_EQ(status.message, "There is a lock file beside this document that Kelvo did not write: " +
                                lock_path_for(document).string() + ". Delete it if nobody has this document open.");

  // Taking over replaces whatever was there.
  status = try_take_lock(document, current_lock_owner(), true);
  EXPECT_TRUE(status.taken);
  // Read again from disk, so a status that claims the lock without writing it would fail here.
  EXPECT_EQ(inspect_lock(document).state, LockState::ours);
}

TEST(DocumentLock, AcquireReleaseAndMove) {
  TempDir dir;
  auto document = dir / "model.kelvo";
  {
    DocumentLock lock;
    LockStatus first = lock.acquire(document, false);
    ASSERT_TRUE(first.taken);
    // The state tells what was found before the taking, hence none and not ours.
    EXPECT_EQ(first.info.state, LockState::none);
    std::string written = read_text(lock_path_for(document));
    // Acquiring a lock already held succeeds without a message and leaves the file's bytes alone,
    // the opening time among them.
    LockStatus again = lock.acquire(document, false);
    EXPECT_TRUE(again.taken);
    EXPECT_TRUE(again.message.empty());
    EXPECT_EQ(read_text(lock_path_for(document)), written);

    // The moved-from lock must end up empty: both destructors run at the closing brace, and only
    // the new holder may have something to give up. No release is called here, so the destructor
    // has to remove the file.
    DocumentLock moved = std::move(lock);
    EXPECT_FALSE(lock.held());
    EXPECT_TRUE(lock.document_path().empty());
    EXPECT_TRUE(moved.held());
  }
  EXPECT_FALSE(std::filesystem::exists(lock_path_for(document)));
}

// Two locks of one process on one file (tabs each brought back by a recovery): the lock file goes
// with the last of them, however they let go, moved or left to the other.
TEST(DocumentLock, TheLockFileStandsWhileAnyLockOfThisProcessHoldsIt) {
  TempDir dir;
  const auto document = dir / "model.kelvo";
  // Both rounds use the same document; the second can start fresh because the first ends with the
  // lock file gone.
  for (const bool leave_first : {false, true}) {
    SCOPED_TRACE(leave_first ? "left to the other" : "released");
    DocumentLock first;
    DocumentLock second;
    ASSERT_TRUE(first.acquire(document, false).taken);
    ASSERT_TRUE(second.acquire(document, false).taken);
    if (leave_first) {
      first.leave_to(second.owner());
    } else {
      first.release();
    }
    EXPECT_TRUE(std::filesystem::exists(lock_path_for(document)));
    // A move must neither add nor drop a holder: dropping one would remove the file at once,
    // adding one would keep it past the release below.
    DocumentLock moved = std::move(second);
    EXPECT_TRUE(std::filesystem::exists(lock_path_for(document)));
    moved.release();
    EXPECT_FALSE(std::filesystem::exists(lock_path_for(document)));
  }
}

TEST(DocumentLock, ReleaseLeavesALockTakenOverByAnotherCore) {
  TempDir dir;
  auto document = dir / "model.kelvo";
  DocumentLock lock;
  ASSERT_TRUE(lock.acquire(document, false).taken);
  // Plays another core taking the lock over. Release has to check whose lock the file now holds
  // before deleting it, or PC2 would lose its own.
  write_text(lock_path_for(document), lock_text("PC2", 99));
  lock.release();
  EXPECT_TRUE(std::filesystem::exists(lock_path_for(document)));

  DocumentLock reader;
  LockStatus status = reader.acquire(document, false);
  EXPECT_FALSE(status.taken);
  // After a refused acquire, owner() still names the holder that was found, here pid 99 on PC2, so
  // held() is what tells whether this object has the lock.
  EXPECT_FALSE(reader.held());
  EXPECT_EQ(reader.owner().host, "PC2");
  EXPECT_EQ(reader.owner().pid, 99);
}

}  // namespace
}  // namespace kelvo
