#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <memory>
#include <vector>

#include "base/files.hpp"
#include "base/platform.hpp"
#include "kelvo/messages.hpp"
#include "test_support.hpp"

namespace kelvo::files {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;

bool has_temporary_files(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().find(temporary_marker) != std::string::npos) return true;
  }
  return false;
}

// A target that cannot be replaced, as one another program holds open is elsewhere: an immutable
// file, which only root can make; null where it cannot be made.
std::unique_ptr<test::HeldFile> held_target(const std::filesystem::path& target) {
  auto held = std::make_unique<test::HeldFile>(target, "held");
  return held->held() ? std::move(held) : nullptr;
}

AtomicWriteOptions fast_retries(bool rescue) {
  AtomicWriteOptions options;
  options.first_retry_delay_ms = 1;
  options.rescue = rescue;
  options.stamp = "20261216-101500";
  return options;
}

TEST(AtomicWrite, CreatesMissingFoldersAndReplacesTarget) {
  TempDir dir;
  auto target = dir / "a/b/c/model.kelvo";
  AtomicWriteResult result = atomic_write(target, "first");
  EXPECT_EQ(result.status, AtomicWriteResult::replaced);
  EXPECT_EQ(result.path, target);
  EXPECT_TRUE(result.message.empty());
  EXPECT_TRUE(result.arguments.empty());
  EXPECT_EQ(read_text(target), "first");

  EXPECT_EQ(atomic_write(target, "").status, AtomicWriteResult::replaced);
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_EQ(std::filesystem::file_size(target), 0u);
  EXPECT_FALSE(has_temporary_files(target.parent_path()));
}

// A write asked to stop, between its pieces or once they are whole, leaves the file it would have
// replaced as it was and nothing beside it; asked and never stopped, it replaces it.
TEST(AtomicWrite, AnAbandonedWriteLeavesTheTargetAsItWas) {
  // Three pieces: asked before each, then once more before the bytes replace the target.
  const std::string data(std::size_t(9) << 20, 'n');
  struct Case {
    const char* when;
    int stop_at;  // the question answered yes; 0 for none
  };
  for (const Case& c : {Case{"before the first piece", 1}, Case{"between pieces", 3}, Case{"before replacing", 4},
                        Case{"never", 0}}) {
    SCOPED_TRACE(c.when);
    TempDir dir;
    const auto target = dir / "model.kelvo";
    write_text(target, "as it was");
    int asked = 0;
    AtomicWriteOptions options;
    options.abandon = [&] { return ++asked == c.stop_at; };
    const AtomicWriteResult result = atomic_write(target, data, options);
    EXPECT_FALSE(has_temporary_files(dir.path()));
    if (c.stop_at == 0) {
      EXPECT_EQ(asked, 4);
      EXPECT_EQ(result.status, AtomicWriteResult::replaced);
      EXPECT_FALSE(result.abandoned);
      EXPECT_EQ(std::filesystem::file_size(target), data.size());
      continue;
    }
    EXPECT_EQ(asked, c.stop_at);
    EXPECT_TRUE(result.abandoned);
    EXPECT_EQ(result.status, AtomicWriteResult::failed);
    EXPECT_EQ(read_text(target), "as it was");
  }
}

TEST(AtomicWrite, PrivateFilesAreOwnerOnlyFromTheStart) {
  TempDir dir;
  AtomicWriteOptions options;
  options.private_file = true;
  auto target = dir / "data/core.json";
  ASSERT_EQ(atomic_write(target, "{}", options).status, AtomicWriteResult::replaced);
  struct stat info{};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(target.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The temporary sibling's name can be foreseen: whatever was planted there is never written
// through. (Run alone, as CTest runs it, this process's first temporary names are the planted ones.)
TEST(AtomicWrite, NeverWritesThroughWhatLiesAtTheTemporaryName) {
  TempDir dir;
  const auto target = dir / "settings.json";
  write_text(dir / "elsewhere", "untouched");
  const std::string prefix =
      target.string() + std::string(temporary_marker) + std::to_string(platform::current_pid()) + "-";
  for (int n = 0; n < 64; ++n) {
    std::filesystem::create_symlink(dir / "elsewhere", prefix + std::to_string(n));
  }
  ASSERT_EQ(atomic_write(target, "new").status, AtomicWriteResult::replaced);
  EXPECT_EQ(read_text(target), "new");
  EXPECT_EQ(read_text(dir / "elsewhere"), "untouched");
}

// What a process killed in the middle of a write leaves beside a target goes with the next write of
// that target; anything that may still be someone's work stays.
TEST(AtomicWrite, ClearsTheTemporariesOfDeadWritersOfTheSameTarget) {
  TempDir dir;
  const auto target = dir / "model.kelvo";
  const std::string dead = "2147483646";  // above any pid the kernel hands out
  const std::string own = std::to_string(platform::current_pid());
  struct Case {
    std::string name;
    bool old;
    bool cleared;
    bool held = false;
  } cases[] = {
      {"model.kelvo.kelvo-tmp-" + dead + "-0", true, true},
      {"model.kelvo.kelvo-tmp-" + dead + "-2", true, false, true},  // its lock held: a write goes on
      {"model.kelvo.20260101-000000.bak.kelvo-tmp-" + dead, true, true},
      {"model.kelvo.kelvo-tmp-" + dead + "-1", false, false},  // written lately: a writer elsewhere may own it
      {"model.kelvo.kelvo-tmp-1-0", true, false},               // its process runs
      {"model.kelvo.kelvo-tmp-" + own + "-900", true, false},   // this process's own
      {"other.kelvo.kelvo-tmp-" + dead + "-0", true, false},    // another target's
      {"model.kelvo.kelvo-tmp-" + dead + "-x", true, false},    // no temporary's name
      {"model.kelvo.20260101-000000.bak", true, false},
  };
  // A kill and a restart take longer than the quiet time.
  const auto a_minute_ago = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1);
  std::vector<platform::File> locks;
  for (const Case& c : cases) {
    write_text(dir / c.name, "left");
    if (c.old) std::filesystem::last_write_time(dir / c.name, a_minute_ago);
    if (c.held) {
      locks.push_back(platform::open_file(dir / c.name, O_RDONLY));
      ASSERT_EQ(::flock(locks.back().fd(), LOCK_EX | LOCK_NB), 0);
    }
  }
  ASSERT_EQ(atomic_write(target, "new").status, AtomicWriteResult::replaced);
  for (const Case& c : cases) EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.cleared) << c.name;
}

// Every name a file may have is written: the temporary beside a name as long as the system allows
// gives up the end of that name, never a character's half, and the temporaries a dead writer left
// beside such a target go with the next write as any others do.
TEST(AtomicWrite, WritesATargetWhoseNameIsAsLongAsTheSystemAllows) {
  TempDir dir;
  for (const std::string& name : {std::string(251, 'a') + ".stl", std::string(1, 'b') + std::string(84, '\xC3') + ".stl"}) {
    std::string written;
    for (std::size_t i = 0; i < name.size(); ++i) written += name[i] == '\xC3' ? "\xC3\xA9" : std::string(1, name[i]);
    written = written.substr(0, NAME_MAX);
    SCOPED_TRACE(written.size());
    const auto target = dir / written;
    ASSERT_EQ(atomic_write(target, "solid").status, AtomicWriteResult::replaced);
    EXPECT_EQ(read_text(target), "solid");
    EXPECT_FALSE(has_temporary_files(dir.path()));
  }
  const std::string longest(NAME_MAX, 'c');
  std::filesystem::path made;
  note_temporaries_with([&](const std::filesystem::path& temporary) { made = temporary; });
  ASSERT_EQ(atomic_write(dir / longest, "first").status, AtomicWriteResult::replaced);
  note_temporaries_with(nullptr);
  const std::string name = made.filename().string();
  EXPECT_LE(name.size(), std::size_t{NAME_MAX});
  const std::string dead = dir.path() / (name.substr(0, name.rfind(temporary_marker)) + ".kelvo-tmp-2147483646-0");
  write_text(dead, "left");
  std::filesystem::last_write_time(dead, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
  ASSERT_EQ(atomic_write(dir / longest, "new").status, AtomicWriteResult::replaced);
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_EQ(atomic_write(dir / (longest + "c"), "too long").message_id, "atomic_write.not_created")
      << "a name past the limit is none";
}

TEST(AtomicWrite, UnreplaceableTargetWithoutRescueFailsAfterRetries) {
  TempDir dir;
  auto target = dir / "model.kelvo";
  const auto held = held_target(target);
  if (!held) GTEST_SKIP() << "no file can be made immutable here";
  AtomicWriteResult result = atomic_write(target, "new", fast_retries(false));
  EXPECT_EQ(result.status, AtomicWriteResult::failed);
  EXPECT_EQ(result.message_id, "atomic_write.not_replaced");
  EXPECT_TRUE(result.path.empty());
  EXPECT_FALSE(message_arguments_json(result.arguments)["reason"].get<std::string>().empty());
  EXPECT_EQ(result.message, "could not replace " + target.string() + " (" +
                                message_arguments_json(result.arguments)["reason"].get<std::string>() +
                                "). It is most likely open in another program. Close it and try again.");
  EXPECT_EQ(read_text(target), "held");
  EXPECT_FALSE(has_temporary_files(dir.path()));
}

TEST(AtomicWrite, RescueCopiesAreNumberedAndNeverReplaced) {
  TempDir dir;
  auto target = dir / "model.kelvo";
  const auto held = held_target(target);
  if (!held) GTEST_SKIP() << "no file can be made immutable here";

  AtomicWriteResult first = atomic_write(target, "one", fast_retries(true));
  EXPECT_EQ(first.status, AtomicWriteResult::written_beside);
  EXPECT_EQ(first.path, dir / "model (saved 20261216-101500).kelvo");
  EXPECT_EQ(first.message_id, "atomic_write.written_alongside");
  EXPECT_EQ(message_arguments_json(first.arguments)["rescue"], first.path.string());
  EXPECT_EQ(read_text(first.path), "one");

  AtomicWriteResult second = atomic_write(target, "two", fast_retries(true));
  EXPECT_EQ(second.path, dir / "model (saved 20261216-101500-2).kelvo");
  EXPECT_EQ(read_text(second.path), "two");
  EXPECT_FALSE(has_temporary_files(dir.path()));

  // With candidates 1 to 99 taken, the 99th is not overwritten.
  for (int n = 3; n <= 99; ++n) {
    write_text(dir / ("model (saved 20261216-101500-" + std::to_string(n) + ").kelvo"), "old");
  }
  AtomicWriteResult full = atomic_write(target, "three", fast_retries(true));
  EXPECT_EQ(full.status, AtomicWriteResult::failed);
  EXPECT_EQ(full.message_id, "atomic_write.not_replaced_or_beside");
  EXPECT_FALSE(message_arguments_json(full.arguments)["rescueReason"].get<std::string>().empty());
  EXPECT_EQ(read_text(dir / "model (saved 20261216-101500-99).kelvo"), "old");
  EXPECT_FALSE(has_temporary_files(dir.path()));
}

TEST(AtomicWrite, RescueNamesKeepStemAndExtension) {
  struct Case {
    std::string target;
    std::string rescue;
  } cases[] = {
      {"notes", "notes (saved 20261216-101500)"},
      {".hidden", ".hidden (saved 20261216-101500)"},
      {"part.v2.step", "part.v2 (saved 20261216-101500).step"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto held = held_target(dir / c.target);
    if (!held) GTEST_SKIP() << "no file can be made immutable here";
    AtomicWriteResult result = atomic_write(dir / c.target, "x", fast_retries(true));
    EXPECT_EQ(result.path, dir / c.rescue) << c.target;
  }
}

// What is no regular file is never replaced, nor written through a link; a link to a regular file
// is written through, its target replaced beside it, and stays a link.
TEST(AtomicWrite, ReplacesOnlyRegularFilesAndWritesThroughLinksToThem) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir / "socket").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listening, 1), 0);
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink(dir / "pipe", dir / "to pipe");
  std::filesystem::create_symlink("folder", dir / "to folder");
  write_text(dir / "parts/real.step", "old");
  std::filesystem::create_symlink("parts/real.step", dir / "to file");
  std::filesystem::create_symlink("parts/new.step", dir / "to nothing");

  const struct {
    const char* name;
    std::filesystem::file_type kind;
    const char* words;  // what the refusal says the path is; none for a write
  } cases[] = {
      {"pipe", std::filesystem::file_type::fifo, " is a named pipe (FIFO): "},
      {"socket", std::filesystem::file_type::socket, " is a socket: "},
      {"folder", std::filesystem::file_type::directory, " is a folder: "},
      {"to pipe", std::filesystem::file_type::symlink, " is a link to "},
      {"to folder", std::filesystem::file_type::symlink, " is a link to "},
      {"to file", std::filesystem::file_type::symlink, nullptr},
      {"to nothing", std::filesystem::file_type::symlink, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AtomicWriteResult result = atomic_write(dir / c.name, "new", fast_retries(true));
    EXPECT_EQ(std::filesystem::symlink_status(dir / c.name).type(), c.kind);
    if (c.words) {
      EXPECT_EQ(result.status, AtomicWriteResult::failed);
      EXPECT_TRUE(result.not_a_file);
      EXPECT_EQ(result.message_id, "atomic_write.not_a_file");
      EXPECT_TRUE(result.message.starts_with((dir / c.name).string() + c.words)) << result.message;
      EXPECT_TRUE(result.message.ends_with(": Kelvo writes over regular files only, so nothing was written."))
          << result.message;
    } else {
      EXPECT_EQ(result.status, AtomicWriteResult::replaced) << result.message;
      EXPECT_EQ(read_text(dir / c.name), "new");
      EXPECT_EQ(result.path.parent_path(), dir / "parts");
    }
  }
  EXPECT_EQ(message_arguments_json(atomic_write(dir / "to folder", "x").arguments),
            json({{"target", (dir / "to folder").string()},
                  {"file", (dir / "folder").string()},
                  {"linked", "yes"},
                  {"kind", "folder"}}));
  // Nothing was left beside any of them, nor in the folder the links lead to.
  EXPECT_FALSE(has_temporary_files(dir.path()));
  EXPECT_FALSE(has_temporary_files(dir / "parts"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
  ::close(listening);
}

TEST(AtomicWrite, FolderThatCannotBeCreatedIsReported) {
  TempDir dir;
  write_text(dir / "file", "not a folder");
  AtomicWriteResult result = atomic_write(dir / "file/sub/model.kelvo", "x");
  EXPECT_EQ(result.status, AtomicWriteResult::failed);
  EXPECT_EQ(result.message_id, "atomic_write.folder_not_created");
  EXPECT_EQ(message_arguments_json(result.arguments)["denied"], "no");
  EXPECT_FALSE(result.denied);
  EXPECT_NE(result.message.find("Check that the drive is connected"), std::string::npos);
}

TEST(AtomicWrite, TemporaryFileThatCannotBeCreatedNamesTheFolder) {
  TempDir dir;
  // A name too long for the file system is refused as the creation of the temporary file is.
  auto target = dir / std::string(NAME_MAX + 1, 'x');
  AtomicWriteResult result = atomic_write(target, "x");
  EXPECT_EQ(result.status, AtomicWriteResult::failed);
  EXPECT_EQ(result.message_id, "atomic_write.not_created");
  EXPECT_EQ(message_arguments_json(result.arguments)["existed"], "no");
  EXPECT_EQ(message_arguments_json(result.arguments)["folder"], dir.path().string());
  EXPECT_EQ(message_arguments_json(result.arguments)["denied"], "no");
}

}  // namespace
}  // namespace kelvo::files
