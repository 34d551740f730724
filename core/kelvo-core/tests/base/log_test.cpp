/*
 * Fixes how log lines are worded, which ones get written, how files rotate and how they are read
 * back. Wording and environment handling are checked on plain strings, while the Logger and
 * read_back tests work on real files in a TempDir of their own. Those tests build expected text
 * and sizes with format_line, so they depend on the layout that the LogLine test spells out
 * literally.
 */
#include <gtest/gtest.h>

#include "base/log.hpp"
#include "test_support.hpp"

namespace kelvo::log {
namespace {

using test::read_text;
using test::TempDir;

// Switch and level words match in either case. An empty KELVO_LOG, or a word that is neither a
// switch nor a level such as "chatty", leaves logging on at info.
TEST(LogEnvironment, SwitchLevelAndFolder) {
  struct Case {
    std::string value;
    bool enabled;
    int level;
  } cases[] = {{"off", false, info}, {"No", false, info},   {"0", false, info},     {"FALSE", false, info},
               {"", true, info},     {"chatty", true, info}, {"WARN", true, warning}, {"debug", true, debug},
               {"error", true, error}};
  for (const Case& c : cases) {
    EnvSnapshot env({{"KELVO_LOG", c.value}});
    EXPECT_EQ(logging_enabled(env), c.enabled) << c.value;
    EXPECT_EQ(level_from_env(env), c.level) << c.value;
  }
  // An empty KELVO_LOG_DIR counts as unset and falls back to a folder under HOME; a filled one is
  // used as it stands, without needing HOME.
  EXPECT_EQ(log_folder(EnvSnapshot({{"KELVO_LOG_DIR", ""}, {"HOME", "/h"}})), "/h/.config/Kelvo/logs");
  EXPECT_EQ(log_folder(EnvSnapshot({{"KELVO_LOG_DIR", "/l"}})), "/l");
}

TEST(LogLine, FormatEscapesControlBytes) {
  EXPECT_EQ(format_line("2026-11-08T09:15:02.417Z", info, "core", 4242, "app-7", "feature.fillet ok in 38 ms"),
            "2026-11-08T09:15:02.417Z INFO  core[4242] id=app-7 feature.fillet ok in 38 ms");
  // Newline, tab and the escape byte become visible text, so one record stays on one line, while
  // the UTF-8 bytes C3 A9 pass through. An empty id is written as "-".
  EXPECT_EQ(format_line("T", warning, "core", -3, "", "a\nb\tc\x1b\xC3\xA9"),
            "T WARN  core[-3] id=- a\\nb\\tc\\x1B\xC3\xA9");
  // An unknown level borrows the info name, padded to five characters so that the columns line up.
  EXPECT_EQ(level_name(7), "INFO ");
  // The empty part is skipped rather than leaving a double space.
  EXPECT_EQ(start_line("kelvo-core", "1.1.0+1.gabc", "b", {"commands=2", "", "kernel=on"}, warning),
            "starting kelvo-core 1.1.0+1.gabc build=b commands=2 kernel=on log=warn");
}

TEST(Logger, WritesAtOrAboveItsLevel) {
  TempDir dir;
  Logger logger(LogOptions{"core", dir.path(), 5'242'880, 5, 77, warning});
  ASSERT_EQ(logger.last_error(), "");
  logger.log(info, "quiet");
  logger.log(error, "loud", "r-1");
  std::string text = read_text(dir / "core.log");
  EXPECT_EQ(text.find("quiet"), std::string::npos);
  // The timestamp differs on every run, so only the end of the line is compared. It also proves
  // that nothing follows the error record.
  EXPECT_TRUE(text.ends_with(" ERROR core[77] id=r-1 loud\n")) << text;
}

TEST(Logger, RotatesExactlyAtTheLimitAndKeepsFive) {
  TempDir dir;
  const std::string sample = format_line("2026-11-08T09:15:02.417Z", info, "core", 1, "", "x");
  // The extra byte is the newline. The fixed timestamp stands in for the live one because both
  // have the same width.
  const std::int64_t line_bytes = static_cast<std::int64_t>(sample.size()) + 1;
  Logger logger(LogOptions{"core", dir.path(), 3 * line_bytes, 5, 1, info});
  for (int i = 0; i < 3; ++i) logger.log(info, "x");
  EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(dir / "core.log")), 3 * line_bytes);
  // A file filled exactly to its limit stays current; rotation waits for the line that would take
  // it past.
  EXPECT_FALSE(std::filesystem::exists(dir / "core.1.log"));
  logger.log(info, "x");
  EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(dir / "core.1.log")), 3 * line_bytes);
  EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(dir / "core.log")), line_bytes);

  // The current file starts each round with one line: two more fill it and the third rotates it.
  // With the first rotation that makes seven, so the two oldest files have been dropped by the
  // end.
  for (int rotation = 0; rotation < 6; ++rotation) {
    for (int i = 0; i < 3; ++i) logger.log(info, "x");
  }
  for (int n = 1; n <= 5; ++n) EXPECT_TRUE(std::filesystem::exists(dir / ("core." + std::to_string(n) + ".log")));
  EXPECT_FALSE(std::filesystem::exists(dir / "core.6.log"));
}

// A batch is one write, yet it rotates exactly where the same records written one by one would,
// skips what is below the level, and stamps each line with its record's own time.
TEST(Logger, ABatchRotatesWhereSingleLinesWouldAndKeepsEachRecordsTime) {
  TempDir dir;
  const std::string sample = format_line(utc_timestamp(0), info, "core", 1, "", "x");
  const std::int64_t line_bytes = static_cast<std::int64_t>(sample.size()) + 1;
  Logger logger(LogOptions{"core", dir.path(), 3 * line_bytes, 5, 1, info});
  logger.log(info, "x");
  const std::int64_t second = 1'000'000'000;
  // The debug record is below the level, leaving four to write after the line already there. That
  // line and the 2 s and 4 s records fill core.1.log; the 5 s record and the unstamped one go to
  // core.log.
  const Record batch[] = {{info, "", "x", 2 * second}, {debug, "", "y", 3 * second}, {info, "", "x", 4 * second},
                          {info, "", "x", 5 * second}, {info, "", "x", 0}};
  logger.write(batch);
  const std::string rotated = read_text(dir / "core.1.log");
  EXPECT_EQ(static_cast<std::int64_t>(rotated.size()), 3 * line_bytes);
  EXPECT_NE(rotated.find(format_line(utc_timestamp(2 * second), info, "core", 1, "", "x") + "\n" +
                         format_line(utc_timestamp(4 * second), info, "core", 1, "", "x") + "\n"),
            std::string::npos)
      << rotated;
  const std::string current = read_text(dir / "core.log");
  EXPECT_EQ(static_cast<std::int64_t>(current.size()), 2 * line_bytes);
  EXPECT_TRUE(current.starts_with(format_line(utc_timestamp(5 * second), info, "core", 1, "", "x") + "\n"));
  // Unstamped: the time it was written.
  EXPECT_FALSE(current.ends_with(format_line(utc_timestamp(0), info, "core", 1, "", "x") + "\n")) << current;
}

TEST(Logger, OverlongLineGoesToAnEmptyFileWhole) {
  TempDir dir;
  // The 50-byte limit is smaller than the first line. An empty file takes such a line anyway,
  // since rotating first would gain nothing; the next line then rotates it out whole.
  Logger logger(LogOptions{"core", dir.path(), 50, 2, 1, info});
  logger.log(info, std::string(200, 'y'));
  EXPECT_GT(std::filesystem::file_size(dir / "core.log"), 200u);
  logger.log(info, "next");
  EXPECT_GT(std::filesystem::file_size(dir / "core.1.log"), 200u);
}

TEST(Logger, UnusableFolderIsReportedNotThrown) {
  TempDir dir;
  test::write_text(dir / "file", "");
  // A regular file stands where the parent folder should be, so the directory can't be created.
  // The constructor keeps the reason in last_error, and later log calls must still return
  // normally.
  Logger logger(LogOptions{"core", dir / "file/logs", 100, 5, 1, info});
  EXPECT_EQ(logger.last_error().rfind("could not create the log directory ", 0), 0u);
  logger.log(error, "dropped");
}

TEST(ReadBack, FiltersByExactCommandIdAndProcess) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 1000; ++i) text += format_line("T", info, "core", 10, "app-1", "line " + std::to_string(i)) + "\n";
  // The carriage return must be stripped for the "longer id" check below to hold, and the blank
  // line after it isn't counted as a record.
  text += format_line("T", info, "core", 10, "app-10", "longer id") + "\r\n\n";
  text += format_line("T", info, "core", 11, "app-1", "other process") + "\n";
  text += "no id here\n";
  test::write_text(dir / "core.log", text);

  // The id must match whole, so "app-1" leaves out "app-10". The count covers all 1000 matches
  // although just the last 200 lines, 800 to 999, are returned.
  ReadBackResult result = read_back(dir / "core.log", ReadBackQuery{200, "app-1", 10});
  EXPECT_EQ(result.matched, 1000u);
  ASSERT_EQ(result.lines.size(), 200u);
  EXPECT_TRUE(result.lines.front().ends_with("line 800"));
  EXPECT_TRUE(result.lines.back().ends_with("line 999"));

  // 1001 matches through a ring of 5: the newest five, still oldest first.
  ReadBackResult any_process = read_back(dir / "core.log", ReadBackQuery{5, "app-1", 0});
  EXPECT_EQ(any_process.matched, 1001u);
  ASSERT_EQ(any_process.lines.size(), 5u);
  const char* endings[] = {"line 996", "line 997", "line 998", "line 999", "other process"};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(any_process.lines[i].ends_with(endings[i])) << any_process.lines[i];
  // A limit of 0 still counts matches but returns no lines. An empty id and process 0 switch those
  // filters off, so even the line without an id is included: 1000 + 1 + 1 + 1.
  ReadBackResult all = read_back(dir / "core.log", ReadBackQuery{0, "", 0});
  EXPECT_EQ(all.matched, 1003u);
  EXPECT_TRUE(all.lines.empty());
  EXPECT_TRUE(read_back(dir / "core.log", ReadBackQuery{9, "app-10", 0}).lines.front().ends_with("longer id"));

  // A log that doesn't exist yet reads as empty, without an error; a path that exists but can't be
  // read as a file, like the folder below, does report one.
  ReadBackResult missing = read_back(dir / "absent.log", ReadBackQuery{});
  EXPECT_EQ(missing.matched, 0u);
  EXPECT_EQ(missing.error, "");

  // A record with no command in scope is written "id=-", which no filter keeps.
  test::write_text(dir / "unscoped.log", format_line("T", info, "core", 10, "", "started") + "\n");
  EXPECT_EQ(read_back(dir / "unscoped.log", ReadBackQuery{9, "-", 0}).matched, 0u);
  EXPECT_EQ(read_back(dir / "unscoped.log", ReadBackQuery{9, "", 0}).matched, 1u);

  std::filesystem::create_directory(dir / "folder.log");
  ReadBackResult unreadable = read_back(dir / "folder.log", ReadBackQuery{});
  EXPECT_EQ(unreadable.error, "could not open the log file " + (dir / "folder.log").string() + " for reading");
  EXPECT_TRUE(unreadable.lines.empty());
}

}  // namespace
}  // namespace kelvo::log
