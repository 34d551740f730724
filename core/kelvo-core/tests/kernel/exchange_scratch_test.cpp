/*
 * Checks the temporary files that exchange code hands to libraries: a file is written into a
 * private folder with a drawn number in its name, and the folder goes when its owner lets go. The
 * fixture points APPDATA at a throwaway directory, so the tests can compare the whole content of
 * the scratch folder before and after. Draws replaces the random numbers to force collisions and
 * failures. The remaining tests leave folders behind under other process ids, or throw while a
 * file is held.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <stdexcept>

#include "exchange/scratch_draws.hpp"
#include "test_support.hpp"

namespace kelvo::kernel {
namespace {

namespace fs = std::filesystem;

// Everything in the folder, as names.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // A directory iterator promises no order, so the names are sorted before tests compare them with
  // a list.
  std::sort(names.begin(), names.end());
  return names;
}

// Hands out the numbers given, then fails the test.
struct Draws {
  std::deque<std::uint64_t> numbers;
  int drawn = 0;
  std::uint64_t operator()() {
    ++drawn;
    // Throwing, rather than returning a spare number, also plays the part of a random source that
    // fails.
    if (numbers.empty()) throw std::runtime_error("no number left");
    const std::uint64_t next = numbers.front();
    numbers.pop_front();
    return next;
  }
};

// The name of this process's scratch folder for the number.
std::string scratch(std::uint64_t number) {
  return "kelvo-exchange-" + std::to_string(::getpid()) + "-" + std::to_string(number);
}

// Members are built in the order declared, so APPDATA already names the throwaway directory when
// the scratch folder's path is asked for. Moving the path above it would aim the tests at the
// user's own data.
class ExchangeScratch : public ::testing::Test {
protected:
  // Tests place entries here before the first write, so the folder has to exist already.
  void SetUp() override { fs::create_directories(temporary); }
  kelvo::test::TempDir data;
  kelvo::test::ScopedEnv appdata{"APPDATA", data.path().string()};
  const fs::path temporary = exchange_scratch_folder();
};

TEST_F(ExchangeScratch, HoldsTheBytesUnderAFreshNameInAFolderOfItsOwnUntilReleased) {
  ExchangeTempFile first = write_exchange_temp_file("solid\n", ".igs");
  ExchangeTempFile second = write_exchange_temp_file("", ".obj");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.path(), second.path());
  for (const ExchangeTempFile* file : {&first, &second}) {
    const fs::path folder = file->path().parent_path();
    EXPECT_EQ(folder.parent_path(), temporary);
    EXPECT_EQ(file->path().filename().string(), folder.filename().string() + file->path().extension().string());
    const std::string prefix = "kelvo-exchange-" + std::to_string(::getpid()) + "-";
    ASSERT_EQ(folder.filename().string().rfind(prefix, 0), 0u) << folder;
    const std::string digits = folder.filename().string().substr(prefix.size());
    ASSERT_FALSE(digits.empty());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
    // The number has one spelling: 0 itself, or digits without a leading zero.
    EXPECT_TRUE(digits == "0" || digits.front() != '0');
    // The mask drops the set-id and sticky bits, leaving the nine access bits to compare: 0700 for
    // the folder, 0600 for the file.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(file->path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(first.path().extension(), ".igs");
  EXPECT_EQ(kelvo::test::read_text(first.path()), "solid\n");
  EXPECT_EQ(fs::file_size(second.path()), 0u) << "no bytes only reserve the name";

  // What a library leaves beside the file goes with it.
  kelvo::test::write_text(second.path().parent_path() / "material.mtl", "newmtl a\n");
  // Both ways of letting go are used: an explicit removal here, and below the end of the object
  // that the second file was moved into.
  first.remove_temp_file();
  EXPECT_FALSE(first);
  { const ExchangeTempFile moved = std::move(second); }
  EXPECT_TRUE(entries(temporary).empty());
}

TEST_F(ExchangeScratch, PassesOverTakenNamesAndNeverWritesThroughALink) {
  const fs::path elsewhere = temporary / "elsewhere";
  fs::create_directory(elsewhere);
  fs::create_directory_symlink(elsewhere, temporary / scratch(7));
  kelvo::test::write_text(temporary / scratch(8), "someone else's");

  // 7 is a link and 8 a plain file, so only the third draw, 9, finds a free name. The generator
  // goes in by reference; a copy would leave the count read below at 0.
  Draws draws{{7, 8, 9}};
  {
    const ExchangeTempFile file = write_exchange_temp_file("bytes", ".igs", std::ref(draws));
    ASSERT_TRUE(file);
    EXPECT_EQ(file.path(), temporary / scratch(9) / (scratch(9) + ".igs"));
  }
  EXPECT_EQ(draws.drawn, 3);
  EXPECT_TRUE(entries(elsewhere).empty()) << "nothing written where the link points";
  EXPECT_EQ(kelvo::test::read_text(temporary / scratch(8)), "someone else's");
  EXPECT_EQ(entries(temporary), (std::vector<std::string>{"elsewhere", scratch(7), scratch(8)}));
}

TEST_F(ExchangeScratch, GivesUpEmptyAfterEightTakenNamesOrWithoutAScratchFolderOfItsOwn) {
  fs::create_directory(temporary / scratch(5));
  // The ninth number, 6, is free: one attempt too many would succeed and fail the test.
  Draws draws{{5, 5, 5, 5, 5, 5, 5, 5, 6}};
  EXPECT_FALSE(write_exchange_temp_file("x", ".obj", std::ref(draws)));
  EXPECT_EQ(draws.drawn, kScratchAttempts);

  Draws failing{{}};
  EXPECT_FALSE(write_exchange_temp_file("x", ".obj", std::ref(failing))) << "a random source that fails";

  EXPECT_EQ(entries(temporary), std::vector<std::string>{scratch(5)});
  {
    // A data folder that cannot be made, and a scratch folder that is a link, take nothing.
    kelvo::test::write_text(data / "a file", "");
    // APPDATA names a plain file here, so no folder can be made beneath it.
    const kelvo::test::ScopedEnv unusable{"APPDATA", (data / "a file").string()};
    EXPECT_FALSE(write_exchange_temp_file("x", ".obj"));
  }
  const fs::path elsewhere = data / "elsewhere";
  fs::create_directory(elsewhere);
  fs::remove_all(temporary);
  fs::create_directory_symlink(elsewhere, temporary);
  EXPECT_FALSE(write_exchange_temp_file("x", ".obj"));
  EXPECT_TRUE(entries(elsewhere).empty());
}

TEST_F(ExchangeScratch, ClearsWhatProcessesNoLongerRunningLeftBehindAndNothingElse) {
  // A child that has been waited for is gone: its id names no running process.
  const pid_t dead = ::fork();
  // The child leaves through _exit so that it runs none of the test program's exit handlers and
  // flushes no output twice.
  if (dead == 0) ::_exit(0);
  // A failed fork gives -1, which waitpid would take as any child.
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  const std::string left = "kelvo-exchange-" + std::to_string(dead) + "-3";
  fs::create_directory(temporary / left);
  kelvo::test::write_text(temporary / left / (left + ".obj"), "v 0 0 0\n");
  // The parent process is still running while this test does, so a folder under its id has to
  // stay.
  const std::string running = "kelvo-exchange-" + std::to_string(::getppid()) + "-4";
  fs::create_directory(temporary / running);
  const std::string dead_file = "kelvo-exchange-" + std::to_string(dead) + "-5";
  kelvo::test::write_text(temporary / dead_file, "not a folder of ours");
  // With a single number after the prefix the name does not have the full pattern, so it stays
  // too.
  fs::create_directory(temporary / "kelvo-exchange-7");

  const ExchangeTempFile file = write_exchange_temp_file("x", ".obj");
  ASSERT_TRUE(file);
  std::vector<std::string> kept{dead_file, running, "kelvo-exchange-7", file.path().parent_path().filename()};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(entries(temporary), kept);
}

TEST_F(ExchangeScratch, IsRemovedWhenTheWorkBetweenThrows) {
  fs::path made;
  EXPECT_THROW(
      {
        const ExchangeTempFile file = write_exchange_temp_file("x", ".glb");
        made = file.path();
        throw std::runtime_error("the writer failed");
      },
      std::runtime_error);
  // A path shows that the file was made before the throw; otherwise an empty folder would prove
  // nothing.
  EXPECT_FALSE(made.empty());
  EXPECT_TRUE(entries(temporary).empty());
}

}  // namespace
}  // namespace kelvo::kernel
