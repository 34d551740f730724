#pragma once
// The window program's own log, host.log: the same line format as the other processes' logs, so
// one command can be followed through all of them by its id. Every module writes through
// log_message, which never fails its caller.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform.hpp"

namespace kelvo::shell::host_log {

enum class LogLevel : int { debug = 0, info = 1, warn = 2, error = 3 };

// The five-character name written into a line: "DEBUG", "INFO ", "WARN ", "ERROR".
std::string_view level_name(LogLevel level);

// KELVO_LOG, read now: debug, warn and error by name (any letter case); everything else is info.
LogLevel log_level_from_env();
// KELVO_LOG_DIR when set and not empty, else the data folder's "logs"; nothing when neither exists.
std::optional<std::filesystem::path> log_folder();
// Whether KELVO_LOG switches the log file off ("0", "no", "off", "false", any letter case).
bool log_switched_off();

struct UtcDateTime {
  std::int64_t year = 1970;
  unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
// The calendar date and time of a moment given in seconds since 1970; earlier moments read as 1970.
UtcDateTime utc_date_time(std::int64_t seconds_since_epoch);

// YYYY-MM-DDTHH:MM:SS.mmmZ in UTC; a time before 1970 reads as 1970-01-01T00:00:00.000Z.
std::string format_timestamp(std::int64_t milliseconds_since_epoch);
std::int64_t milliseconds_since_epoch();
std::string log_timestamp();

// One line of the log, without its line feed. The message is escaped so that a line is always one
// line; the id is written as given, "-" when it is empty.
std::string format_line(std::string_view timestamp, LogLevel level, std::string_view name, std::uint32_t pid,
                        std::string_view id, std::string_view message);

struct HostLogSettings {
  std::filesystem::path folder;
  std::string name = "host";
  std::uint64_t max_bytes = 5'242'880;
  int kept_files = 5;
  std::uint32_t pid = 0;
  LogLevel min_level = LogLevel::info;
};

class HostLog {
public:
  // Creates the folder and opens the file; a log that could not do so is still made, writes
  // nothing, and says why in status().
  explicit HostLog(HostLogSettings settings);
  HostLog(const HostLog&) = delete;
  HostLog& operator=(const HostLog&) = delete;

  void write(LogLevel level, std::string_view id, std::string_view message);

  const std::filesystem::path& path() const { return path_; }
  std::string status() const;
  LogLevel min_level() const { return settings_.min_level; }

private:
  std::filesystem::path numbered_path(int number) const;
  void roll_over();

  const HostLogSettings settings_;
  const std::filesystem::path path_;
  mutable std::mutex mutex_;
  platform::File file_;
  std::string status_;
  std::uint64_t size_ = 0;
};

// The log the environment asks for: nothing when KELVO_LOG switches it off or there is no folder.
std::unique_ptr<HostLog> open_host_log_from_env();

// The process's log, made on the first call; nothing when there is none.
HostLog* process_log();

// Copies the message to standard error when its level passes KELVO_LOG, then writes it to the file.
void log_message(LogLevel level, std::string_view id, std::string_view message);
// The same without the standard-error copy, for lines too frequent to show on a console.
void log_to_file_only(LogLevel level, std::string_view id, std::string_view message);

}  // namespace kelvo::shell::host_log
