/*
 * Checks the host's log from the text of one line up to the set of files on disk. The pure parts
 * come first: line layout, timestamps, and the level, switch and folder read from environment
 * variables. The file tests then build a HostLog from explicit settings, write through it and read
 * the folder back, covering appending, rolling over and failure to open. The last test covers the
 * copy that goes to standard error. The tests share no state of their own; those that touch files
 * use a fresh temporary folder, and environment changes are scoped to a block or test.
 */
#include "host_log.hpp"

#include <gtest/gtest.h>

#include "shell_test_support.hpp"

namespace kelvo::shell::host_log {
namespace {

using test::read_text;
using test::TempFolder;

// The default limit is 5 MiB (5 * 1024 * 1024). The process id is fixed so that tests can compare
// the host[4312] part of a line literally.
HostLogSettings settings_in(const TempFolder& folder, std::uint64_t max_bytes = 5'242'880,
                            LogLevel min_level = LogLevel::info) {
  HostLogSettings settings;
  settings.folder = folder.path();
  settings.pid = 4312;
  settings.max_bytes = max_bytes;
  settings.min_level = min_level;
  return settings;
}

// The level is padded to five characters so that the columns line up, and an empty id is written
// as a dash. In the escape case the input literal is split after \x07 and \x1b, because a hex
// escape swallows all hex digits that follow and the next letters, e and f, are hex digits.
TEST(HostLogLine, HasTheSharedLayoutAndStaysOnOneLine) {
  EXPECT_EQ(format_line("2026-11-08T09:14:03.512Z", LogLevel::info, "host", 4312, "",
                        "session ledger: this is the first session recorded"),
            "2026-11-08T09:14:03.512Z INFO  host[4312] id=- session ledger: this is the first session recorded");
  EXPECT_EQ(format_line("T", LogLevel::warn, "host", 7, "req-9", "x"), "T WARN  host[7] id=req-9 x");
  EXPECT_EQ(format_line("T", LogLevel::debug, "host", 7, "", "x"), "T DEBUG host[7] id=- x");
  EXPECT_EQ(format_line("T", LogLevel::error, "host", 7, "", "x"), "T ERROR host[7] id=- x");

  // Control characters are written as escapes; a backslash, DEL and non-ASCII text are not.
  EXPECT_EQ(format_line("T", LogLevel::info, "host", 1, "", "a\nb\tc\rd\x07" "e\x1b" "f\\g\x7f é →"),
            "T INFO  host[1] id=- a\\nb\\tc\\rd\\x07e\\x1Bf\\g\x7f é →");
}

// Times before 1970 are held at the epoch instead of giving a negative date. The others cover a
// leap day in a century year (2000 divides by 400) and the last millisecond that fits a four-digit
// year.
TEST(HostLogLine, TimestampsAreUtcWithMilliseconds) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {-5000, "1970-01-01T00:00:00.000Z"},
      {1794215643512, "2026-11-09T09:14:03.512Z"},
      {951782400007, "2000-02-29T00:00:00.007Z"},
      {253402300799999, "9999-12-31T23:59:59.999Z"},
  };
  for (const auto& [milliseconds, text] : cases) EXPECT_EQ(format_timestamp(milliseconds), text) << milliseconds;
}

// Values match without regard to case but are not trimmed, so " debug" counts as unknown and falls
// back to info. The words that switch the log off also report info as their level, so the level
// alone does not tell a caller that logging is off; log_switched_off has to be asked as well.
TEST(HostLogEnvironment, LevelAndSwitch) {
  const std::tuple<std::optional<std::string>, LogLevel, bool> cases[] = {
      {std::nullopt, LogLevel::info, false}, {"", LogLevel::info, false},      {"Debug", LogLevel::debug, false},
      {"verbose", LogLevel::info, false},    {"WARN", LogLevel::warn, false},  {"error", LogLevel::error, false},
      {" debug", LogLevel::info, false},     {"OFF", LogLevel::info, true},    {"0", LogLevel::info, true},
      {"No", LogLevel::info, true},          {"false", LogLevel::info, true},  {"info", LogLevel::info, false},
  };
  for (const auto& [value, level, off] : cases) {
    test::EnvOverride env("KELVO_LOG", value);
    EXPECT_EQ(log_level_from_env(), level) << value.value_or("<unset>");
    EXPECT_EQ(log_switched_off(), off) << value.value_or("<unset>");
  }
}

// KELVO_LOG_DIR is taken as it stands, without Kelvo/logs added, and an empty value counts as
// unset. XDG_CONFIG_HOME is set from the start, so the APPDATA block also shows which of the two
// wins.
TEST(HostLogEnvironment, FolderComesFromLogDirElseTheSettingsFolder) {
  test::EnvOverride xdg("XDG_CONFIG_HOME", "/xdg");
  {
    test::EnvOverride dir("KELVO_LOG_DIR", "/somewhere/logs");
    EXPECT_EQ(log_folder(), std::filesystem::path("/somewhere/logs"));
  }
  {
    test::EnvOverride dir("KELVO_LOG_DIR", "");
    test::EnvOverride appdata("APPDATA", "/appdata");
    EXPECT_EQ(log_folder(), std::filesystem::path("/appdata/Kelvo/logs"));
  }
  test::EnvOverride dir("KELVO_LOG_DIR", std::nullopt);
  test::EnvOverride appdata("APPDATA", std::nullopt);
  EXPECT_EQ(log_folder(), std::filesystem::path("/xdg/Kelvo/logs"));
  test::EnvOverride no_xdg("XDG_CONFIG_HOME", std::nullopt);
  test::EnvOverride home("HOME", std::nullopt);
  EXPECT_EQ(log_folder(), std::nullopt);
}

TEST(HostLogEnvironment, SwitchedOffOrFolderlessMeansNoLog) {
  TempFolder folder;
  test::EnvOverride dir("KELVO_LOG_DIR", folder.path().string());
  {
    test::EnvOverride off("KELVO_LOG", "OFF");
    EXPECT_EQ(open_host_log_from_env(), nullptr);
    // Switching off must leave no trace, not even an empty file.
    EXPECT_FALSE(std::filesystem::exists(folder / "host.log"));
  }
  {
    test::EnvOverride debug("KELVO_LOG", "debug");
    auto log = open_host_log_from_env();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->path(), folder / "host.log");
    EXPECT_EQ(log->min_level(), LogLevel::debug);
  }
  // All four variables have to go, since any one of them would still yield a folder.
  test::EnvOverride no_dir("KELVO_LOG_DIR", std::nullopt);
  test::EnvOverride no_appdata("APPDATA", std::nullopt);
  test::EnvOverride no_xdg("XDG_CONFIG_HOME", std::nullopt);
  test::EnvOverride no_home("HOME", std::nullopt);
  EXPECT_EQ(open_host_log_from_env(), nullptr);
}

TEST(HostLogFile, AppendsLinesAtOrAboveItsLevel) {
  TempFolder folder;
  // Neither level of this path exists yet, so opening the log has to create both.
  std::filesystem::path logs = folder / "a" / "b";
  HostLogSettings settings = settings_in(folder, 5'242'880, LogLevel::warn);
  settings.folder = logs;
  HostLog log(settings);
  EXPECT_EQ(log.status(), "");
  log.write(LogLevel::info, "", "dropped");
  log.write(LogLevel::warn, "c-1", "kept");
  log.write(LogLevel::error, "", "also kept");
  // The first log is still open here, so both write to the same file, and the second must not
  // truncate it.
  HostLog again(settings);  // a second start appends
  again.write(LogLevel::warn, "", "third");
  const std::vector<std::string> lines = test::text_lines(read_text(logs / "host.log"));
  // The checks below index into the list, so a wrong count has to end the test here.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find(" WARN  host[4312] id=c-1 kept"), std::string::npos);
  EXPECT_NE(lines[1].find(" ERROR host[4312] id=- also kept"), std::string::npos);
  EXPECT_NE(lines[2].find(" third"), std::string::npos);
}

// The existing file leaves 80 bytes below the limit. The new line takes 100 bytes plus its line
// feed, which would bring the file to 5,242,901 bytes, so the old content has to move to
// host.1.log first. The file is written before the log opens, which means the size already on disk
// must be counted.
TEST(HostLogFile, RollsOverBeforeALineThatWouldPassTheLimit) {
  TempFolder folder;
  const std::string old_content(5'242'800, 'o');
  test::write_text(folder / "host.log", old_content);
  HostLog log(settings_in(folder));
  // The prefix is measured with an empty message. Its timestamp will differ from the one written
  // later, but the length is the same, so the message can fill the line up to exactly 100 bytes.
  const std::string prefix = format_line(log_timestamp(), LogLevel::info, "host", 4312, "", "");
  const std::string message(100 - prefix.size(), 'm');  // a 100-byte line
  log.write(LogLevel::info, "", message);
  EXPECT_EQ(read_text(folder / "host.1.log"), old_content);
  const std::string current = read_text(folder / "host.log");
  // 100 bytes of line and one line feed.
  EXPECT_EQ(current.size(), 101u);
  EXPECT_NE(current.find(message), std::string::npos);
}

// The line passes the 64-byte limit by itself, so rolling over could never make it fit. An empty
// file therefore takes it without rolling, and the line after it causes the roll-over.
TEST(HostLogFile, ALineLargerThanTheLimitGoesIntoAnEmptyFileWhole) {
  TempFolder folder;
  HostLog log(settings_in(folder, 64));
  const std::string long_message(200, 'x');
  log.write(LogLevel::info, "", long_message);
  EXPECT_FALSE(std::filesystem::exists(folder / "host.1.log"));
  log.write(LogLevel::info, "", "next");
  EXPECT_NE(read_text(folder / "host.1.log").find(long_message), std::string::npos);
  EXPECT_NE(read_text(folder / "host.log").find("next"), std::string::npos);
}

TEST(HostLogFile, KeepsFiveRolledFiles) {
  TempFolder folder;
  HostLog log(settings_in(folder, 64));
  // The 60 dots, together with the prefix, put each line above 64 bytes, so every write after the
  // first rolls the files.
  for (int n = 1; n <= 7; ++n) log.write(LogLevel::info, "", "line " + std::to_string(n) + std::string(60, '.'));
  // Seven lines, six roll-overs: the first line is gone, the second is the oldest kept.
  EXPECT_NE(read_text(folder / "host.log").find("line 7"), std::string::npos);
  for (int n = 1; n <= 5; ++n) {
    EXPECT_NE(read_text(folder / ("host." + std::to_string(n) + ".log")).find("line " + std::to_string(7 - n)),
              std::string::npos)
        << n;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "host.6.log"));
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) files += entry.is_regular_file();
  // The current file and five rolled ones; nothing else may be left in the folder.
  EXPECT_EQ(files, 6u);
}

TEST(HostLogFile, AFolderOrFileThatCannotBeMadeIsReportedAndNothingIsWritten) {
  TempFolder folder;
  test::write_text(folder / "plain", "a file where a folder should be");
  HostLogSettings under_file = settings_in(folder);
  // A path that runs through a regular file cannot be created, whatever rights the user running
  // the test has.
  under_file.folder = folder / "plain" / "logs";
  HostLog no_folder(under_file);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. The
  // rest of the message is left open because it varies.
  EXPECT_EQ(no_folder.status().rfind("could not create the log directory " + under_file.folder.string() + ": ", 0),
            0u)
      << no_folder.status();
  // Writing to a log that failed to open has to be harmless, since callers may not look at the
  // status.
  no_folder.write(LogLevel::error, "", "lost");

  // A directory that already has the log's name makes opening the file fail while the folder
  // itself is fine, which reaches the second message.
  std::filesystem::create_directory(folder / "host.log");
  HostLog no_file(settings_in(folder));
  EXPECT_EQ(no_file.status().rfind("could not open the log file " + (folder / "host.log").string() + ": ", 0), 0u)
      << no_file.status();
  no_file.write(LogLevel::error, "", "lost");
}

// The copy has the prefix "kelvo: " and no timestamp, level or id, and the tab stays a tab where
// the file would get an escape. One exact comparison covers all three calls: info is below the
// level, and log_to_file_only stays off standard error even for an error.
TEST(HostLogMessage, CopiesToStandardErrorWhatPassesTheLevelUnescaped) {
  test::EnvOverride level("KELVO_LOG", "warn");
  test::StderrCapture captured;
  log_message(LogLevel::info, "", "quiet");
  log_message(LogLevel::warn, "", "two\tparts");
  log_to_file_only(LogLevel::error, "", "file only");
  EXPECT_EQ(captured.text(), "kelvo: two\tparts\n");
}

}  // namespace
}  // namespace kelvo::shell::host_log
