/*
 * Exercises the session ledger, a text file with one line for each session start, end and window
 * fault. The plain tests cover the pure text functions that make a field and a summary. The Ledger
 * fixture points KELVO_LOG_DIR at a temporary folder, writes through open_ledger_session and
 * LedgerSession, and reads the file back. The remaining test takes away the folder settings, since
 * a session must still get an id when nothing can be written.
 */
#include "session_ledger.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "shell_test_support.hpp"

namespace kelvo::shell::session_ledger {
namespace {

using test::read_text;
using test::text_lines;
using testing::HasSubstr;

// Members are initialised in the order declared, and both dir and file use folder, so folder must
// stay first.
class Ledger : public testing::Test {
protected:
  test::TempFolder folder;
  test::EnvOverride dir{"KELVO_LOG_DIR", folder.path().string()};
  std::filesystem::path file = folder / "sessions.log";
};

// The cut to eighty characters comes before the filter: of 79 exclamation marks and "abc" only the
// "a" is within the first eighty, so the result is "a" and not "abc". A field with nothing left
// becomes "unknown", so it is never empty.
TEST(LedgerField, KeepsOnlySafeCharactersOfTheFirstEighty) {
  const std::pair<std::string, std::string> cases[] = {
      {"Type Error<script>", "TypeErrorscript"},
      {"", "unknown"},
      {"<>!?", "unknown"},
      {"$jsx_1.default-x", "$jsx_1.default-x"},
      {std::string(100, 'a'), std::string(80, 'a')},
      {std::string(79, '!') + "abc", "a"},
      {"Erreur→é", "Erreur"},
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(ledger_field(text), field) << text;
}

// Unfinished is the number of distinct started ids less those with an end line. The kind=more line
// is no fault of its own, so the fourth text counts 3 faults and not 4, and the fault part is left
// out when there are none.
TEST(LedgerSummaryText, CountsSessionsEndsAndFaults) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "session ledger: this is the first session recorded"},
      {"# only a comment\n\n", "session ledger: this is the first session recorded"},
      {"t start s-1 version=1\nt start s-2 version=1\nt end s-1\n",
       "session ledger: 2 session(s) recorded, 1 ended cleanly, 1 unfinished"},
      // One id on two start lines is one session; an end without a start counts for nothing.
      {"t start s-1 version=1\nt start s-1 version=1\nt end s-9\n",
       "session ledger: 1 session(s) recorded, 0 ended cleanly, 1 unfinished"},
      {"t start s-1 v\nt fault s-1 kind=error name=A at=x.js:1:1\nt fault s-1 kind=rejection name=B at=x.js:1:1\n"
       "t fault s-1 kind=error name=C at=x.js:1:1\nt fault s-1 kind=more - later faults in this session were not "
       "recorded\nt end s-1\n",
       "session ledger: 1 session(s) recorded, 1 ended cleanly, 0 unfinished, 3 window fault(s) recorded"},
      // A file edited on Windows reads the same.
      {"t start s-1 version=1\r\nt  end\ts-1\r\n", "session ledger: 1 session(s) recorded, 1 ended cleanly, 0 unfinished"},
  };
  for (const auto& [text, sentence] : cases) EXPECT_EQ(summarise_ledger(text).sentence(), sentence) << text;
}

TEST_F(Ledger, FirstStartWritesTheHeaderAndAStartLine) {
  // Pins the header's length in bytes, so any rewording that changes it has to change this number
  // too.
  EXPECT_EQ(ledger_header().size(), 402u);
  const std::string id = open_ledger_session("1.1.0");
  EXPECT_TRUE(std::regex_match(id, std::regex("s-[0-9]+-" + std::to_string(::getpid()))));
  const std::vector<std::string> lines = text_lines(read_text(file));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], ledger_header());
  // The id can go into the pattern unescaped because it holds only letters, digits and hyphens;
  // the dots of the version need escaping.
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z start " + id +
                                                    " version=1\\.1\\.0")))
      << lines[1];

  LedgerSession session(id);
  session.end();
  EXPECT_THAT(text_lines(read_text(file)).back(), testing::EndsWith(" end " + id));
  EXPECT_EQ(summarise_ledger(read_text(file)).sentence(),
            "session ledger: 1 session(s) recorded, 1 ended cleanly, 0 unfinished");
}

TEST_F(Ledger, AStartTrimsALongFileToItsNewestRecords) {
  std::string text = std::string(ledger_header()) + "\n\n# a note\n";
  // 1001 records are one over the limit of 1000, so the start keeps the newest 500, s-502 to
  // s-1001. With the header and the new start line that makes 502 lines; the blank line and the
  // note are dropped.
  for (int n = 1; n <= 1001; ++n) text += "t start s-" + std::to_string(n) + " version=1\n";
  test::write_text(file, text);
  const std::string id = open_ledger_session("1.1.0");
  const std::vector<std::string> lines = text_lines(read_text(file));
  ASSERT_EQ(lines.size(), 502u);
  EXPECT_EQ(lines[0], ledger_header());
  EXPECT_EQ(lines[1], "t start s-502 version=1");
  EXPECT_EQ(lines[500], "t start s-1001 version=1");
  EXPECT_THAT(lines[501], HasSubstr(" start " + id + " version=1.1.0"));
}

TEST_F(Ledger, AFileOfAThousandRecordsIsLeftAsItIs) {
  std::string text = std::string(ledger_header()) + "\n\n";
  for (int n = 1; n <= 1000; ++n) text += "t start s-" + std::to_string(n) + " version=1\n";
  test::write_text(file, text);
  open_ledger_session("1.1.0");
  const std::string after = read_text(file);
  // At exactly 1000 records nothing is trimmed: the old text stays byte for byte, blank line
  // included, and one line is added.
  EXPECT_EQ(after.substr(0, text.size()), text);
  EXPECT_EQ(text_lines(after).size(), text_lines(text).size() + 1);
}

TEST_F(Ledger, FaultsKeepKindClassAndPlaceUpToTheLimit) {
  LedgerSession session("s-1-2");
  EXPECT_FALSE(session.record_fault("warning", "X", "a.js", 1, 1));
  EXPECT_FALSE(session.record_fault("Error", "X", "a.js", 1, 1));
  // A refused kind, which includes the wrong letter case, must not even create the file.
  EXPECT_FALSE(std::filesystem::exists(file));

  // The place keeps just the file name, without folders, query or fragment. The column is the
  // largest 32-bit unsigned value, which must not wrap or print as negative.
  EXPECT_TRUE(session.record_fault("error", "Type Error<script>", "kelvo-app://host/assets/index-Bx9.js?v=2#top", 12,
                                   4294967295u));
  EXPECT_TRUE(session.record_fault("rejection", "", "C:\\app\\main.js", 0, 0));
  // Two faults are already recorded, so counting from 3 to 20 fills the limit of twenty exactly.
  for (int n = 3; n <= 20; ++n) EXPECT_TRUE(session.record_fault("error", "E", "", 1, 2));
  EXPECT_TRUE(session.record_fault("error", "E", "x.js", 1, 2));   // the 21st: the limit line
  EXPECT_FALSE(session.record_fault("error", "E", "x.js", 1, 2));  // the 22nd: nothing

  const std::vector<std::string> lines = text_lines(read_text(file));
  // One header, twenty faults and the limit line. The first fault wrote the header, as no session
  // was opened through open_ledger_session here.
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[0], ledger_header());
  EXPECT_THAT(lines[1], testing::EndsWith(" fault s-1-2 kind=error name=TypeErrorscript at=index-Bx9.js:12:4294967295"));
  EXPECT_THAT(lines[2], testing::EndsWith(" fault s-1-2 kind=rejection name=unknown at=main.js:0:0"));
  EXPECT_THAT(lines[3], testing::EndsWith(" fault s-1-2 kind=error name=E at=unknown:1:2"));
  EXPECT_THAT(lines[21], testing::EndsWith(" fault s-1-2 kind=more - later faults in this session were not recorded"));
}

TEST_F(Ledger, FaultsArrivingTogetherStillStopAtTheLimit) {
  LedgerSession session("s-1-2");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&session] {
      // Forty calls compete for twenty places. Counting and writing must act as one step across
      // threads, or there would be extra faults or a second limit line.
      for (int n = 0; n < 10; ++n) session.record_fault("error", "E", "x.js", 1, 1);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string text = read_text(file);
  EXPECT_EQ(summarise_ledger(text).faults, 20u);
  std::size_t limit_lines = 0;
  for (const std::string& line : text_lines(text)) limit_lines += line.find("kind=more") != std::string::npos;
  EXPECT_EQ(limit_lines, 1u);
}

TEST(LedgerWithoutFolder, StillGivesASessionAndWritesNothing) {
  // All four variables are cleared so that the settings of the machine running the test cannot
  // supply a folder.
  test::EnvOverride dir("KELVO_LOG_DIR", std::nullopt);
  test::EnvOverride appdata("APPDATA", std::nullopt);
  test::EnvOverride xdg("XDG_CONFIG_HOME", std::nullopt);
  test::EnvOverride home("HOME", std::nullopt);
  EXPECT_EQ(ledger_path(), std::nullopt);
  EXPECT_FALSE(open_ledger_session("1.1.0").empty());
  EXPECT_FALSE(append_ledger_line("x"));
}

TEST_F(Ledger, AnUnwritableLedgerIsSkipped) {
  // A folder of that name makes opening the file fail even for a superuser, whom file permissions
  // would not stop.
  std::filesystem::create_directory(file);  // a folder where the file should be
  EXPECT_FALSE(open_ledger_session("1.1.0").empty());
  EXPECT_FALSE(append_ledger_line("x"));
}

}  // namespace
}  // namespace kelvo::shell::session_ledger
