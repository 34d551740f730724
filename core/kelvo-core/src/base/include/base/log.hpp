#pragma once
// The core's plain-text log: one shared file for every core process, one line per record, each
// naming the process and the bus command in scope.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/build_info.hpp"
#include "base/platform.hpp"

namespace kelvo::log {

enum Level : int { debug = 0, info = 1, warning = 2, error = 3 };

struct Record {
  int level = info;
  std::string source;  // the request id in scope; empty for none
  std::string message;
  std::int64_t unix_ns = 0;  // when it happened, for a record written later; 0: when it is written
};

// The time to stamp a record with that may be written later.
std::int64_t unix_ns_now();

struct LogOptions {
  std::string name = "core";
  std::filesystem::path folder;
  std::int64_t max_bytes = 5'242'880;
  int keep = 5;
  int pid = 0;
  int level = info;
};

bool logging_enabled(const EnvSnapshot& env);
int level_from_env(const EnvSnapshot& env);
std::filesystem::path log_folder(const EnvSnapshot& env);

// "DEBUG", "INFO ", "WARN ", "ERROR".
std::string_view level_name(int level);
// The same without its padding, lower case: "debug", "info", "warn" or "error".
std::string level_word(int level);
// The line text of a record, without its line feed.
std::string format_line(std::string_view timestamp, int level, std::string_view name, std::int64_t pid,
                        std::string_view source, std::string_view message);
std::string start_line(std::string_view program, std::string_view version, std::string_view build,
                       const std::vector<std::string>& facts, int level);

class Logger {
public:
  explicit Logger(LogOptions options);
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  void write(const Record& record);
  // The records in one write to the file (two when the file is rotated among them).
  void write(std::span<const Record> records);
  void log(int level, std::string_view message, std::string_view source = {});
  std::string last_error() const;
  int level() const;
  std::filesystem::path path() const;

private:
  void open_file(bool truncate);
  void rotate();
  std::filesystem::path rotated_path(int n) const;

  mutable std::mutex mutex_;
  LogOptions options_;
  std::filesystem::path path_;
  platform::File file_;
  std::int64_t size_ = 0;
  std::string last_error_;
};

struct ReadBackQuery {
  std::uint64_t max_lines = 200;
  std::string command_id;  // empty: no filter
  std::int64_t pid = 0;    // 0: no filter
};

struct ReadBackResult {
  std::vector<std::string> lines;  // oldest first
  std::uint64_t matched = 0;
  std::string error;
};

ReadBackResult read_back(const std::filesystem::path& path, const ReadBackQuery& query);

}  // namespace kelvo::log
