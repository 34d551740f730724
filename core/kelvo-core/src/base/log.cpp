/*
 * Formats log records as single lines, appends them to a size-limited file with numbered older
 * copies, and reads matching lines back. Records pass from log through write to format_line, and
 * the finished lines are gathered and written under one mutex. The constructor opens the file; if
 * that fails, later writes return at once and last_error gives the reason. read_back depends on
 * the exact layout made by format_line, because it finds the process id and command id by the text
 * around them.
 */
#include "base/log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "base/journal.hpp"

namespace kelvo::log {

bool logging_enabled(const EnvSnapshot& env) {
  const std::string* value = env.find("KELVO_LOG");
  // An unset variable leaves logging on, and so does a value that is not one of the four off
  // words.
  if (!value) return true;
  std::string lowered = journal::ascii_lower(*value);
  return !(lowered == "off" || lowered == "0" || lowered == "false" || lowered == "no");
}

// Reads the same variable as logging_enabled, so a word meant for that function, such as "off",
// ends as info here, as does an unknown level.
int level_from_env(const EnvSnapshot& env) {
  const std::string* value = env.find("KELVO_LOG");
  if (!value) return info;
  std::string lowered = journal::ascii_lower(*value);
  if (lowered == "debug") return debug;
  if (lowered == "warn") return warning;
  if (lowered == "error") return error;
  return info;
}

std::filesystem::path log_folder(const EnvSnapshot& env) {
  if (const std::string* folder = env.find("KELVO_LOG_DIR")) return std::filesystem::path(*folder);
  return user_data_folder(env) / "logs";
}

// Names are padded to five characters so that the columns after them line up; level_word strips
// the blank again.
std::string_view level_name(int level) {
  switch (level) {
    case debug: return "DEBUG";
    case warning: return "WARN ";
    case error: return "ERROR";
    default: return "INFO ";
  }
}

namespace {

// Keeps a record on one line: control bytes below 32 become visible escapes, so byte 7 is written
// as \x07. Bytes from 128 up pass unchanged, which leaves UTF-8 text intact.
void append_escaped(std::string& out, std::string_view message) {
  for (char c : message) {
    // Unsigned, because a negative char would pass the test for bytes below 32.
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte < 32) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string level_word(int level) {
  std::string name(level_name(level));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return journal::ascii_lower(name);
}

// For level info, name core, pid 42, no source and the message ready, the timestamp is followed by
// "INFO  core[42] id=- ready". A change around "] id=" must be matched in line_command_id and
// line_pid.
std::string format_line(std::string_view timestamp, int level, std::string_view name, std::int64_t pid,
                        std::string_view source, std::string_view message) {
  std::string line;
  line.reserve(timestamp.size() + name.size() + source.size() + message.size() + 32);
  line += timestamp;
  line += ' ';
  line += level_name(level);
  line += ' ';
  line += name;
  line += '[';
  line += std::to_string(pid);
  line += "] id=";
  line += source.empty() ? std::string_view("-") : source;
  line += ' ';
  append_escaped(line, message);
  return line;
}

std::string start_line(std::string_view program, std::string_view version, std::string_view build,
                       const std::vector<std::string>& facts, int level) {
  std::string line = "starting ";
  line += program;
  line += ' ';
  line += version;
  line += " build=";
  line += build;
  for (const std::string& fact : facts) {
    if (!fact.empty()) line += " " + fact;
  }
  line += " log=" + level_word(level);
  return line;
}

Logger::Logger(LogOptions options) : options_(std::move(options)) {
  if (options_.name.empty()) options_.name = "core";
  if (options_.pid == 0) options_.pid = static_cast<int>(platform::current_pid());
  if (options_.folder.empty()) options_.folder = log_folder(environment_snapshot());
  path_ = options_.folder / (options_.name + ".log");
  if (int error = platform::make_directories(options_.folder, 0700)) {
    last_error_ = "could not create the log directory " + path_to_utf8(options_.folder) + ": " +
                  platform::error_text(error);
    return;
  }
  open_file(false);
  if (!file_.is_open()) {
    last_error_ = "could not open the log file " + path_to_utf8(path_) + "; Kelvo will run without a log";
    return;
  }
  last_error_.clear();
  // The file may hold lines from an earlier run, so the count starts at its present length;
  // otherwise the size limit would take effect too late.
  struct stat info{};
  size_ = ::fstat(file_.fd(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
}

void Logger::open_file(bool truncate) {
  // Append mode puts each write at the current end of the file, and mode 0600 gives a newly
  // created file to its owner alone.
  file_ = platform::open_regular_file(path_, O_WRONLY | O_CREAT | O_APPEND | (truncate ? O_TRUNC : 0), 0600);
}

std::filesystem::path Logger::rotated_path(int n) const {
  return options_.folder / (options_.name + "." + std::to_string(n) + ".log");
}

// Needs mutex_ held, as it is in write. With keep at 3, copy 3 is removed, 2 becomes 3, 1 becomes
// 2 and the current file becomes 1.
void Logger::rotate() {
  file_.close();
  ::unlink(rotated_path(options_.keep).c_str());
  // Runs from the highest number down, because renaming 1 to 2 first would replace the copy still
  // stored as 2.
  for (int n = options_.keep - 1; n >= 1; --n) {
    ::rename(rotated_path(n).c_str(), rotated_path(n + 1).c_str());
  }
  if (options_.keep >= 1) {
    ::rename(path_.c_str(), rotated_path(1).c_str());
  } else {
    ::unlink(path_.c_str());
  }
  size_ = 0;
  open_file(true);
  if (!file_.is_open()) {
    last_error_ = "could not reopen the log file " + path_to_utf8(path_) + " after rotating it";
  }
}

std::int64_t unix_ns_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void Logger::write(const Record& record) { write(std::span<const Record>(&record, 1)); }

void Logger::write(std::span<const Record> records) {
  std::lock_guard lock(mutex_);
  if (!file_.is_open()) return;
  // One clock reading serves the whole batch, so records without a time of their own share a
  // timestamp.
  const std::int64_t now = unix_ns_now();
  // Lines bound for the file as it is now; a failed write (disk full) is not detected.
  std::string pending;
  for (const Record& record : records) {
    if (record.level < options_.level) continue;
    const std::string line = format_line(utc_timestamp(record.unix_ns != 0 ? record.unix_ns : now), record.level,
                                         options_.name, options_.pid, record.source, record.message);
    const std::int64_t length = static_cast<std::int64_t>(line.size()) + 1;
    // An empty file takes a line of any length, since rotating would make no more room for it.
    // With max_bytes 100 and size_ 90, a 14-byte line and its newline would make 105, so the file
    // rotates first.
    if (size_ != 0 && size_ + length > options_.max_bytes) {
      // The gathered lines were counted for the present file, so they must reach it before rotate
      // closes the descriptor.
      platform::write_all(file_.fd(), pending);
      pending.clear();
      rotate();
      if (!file_.is_open()) return;
    }
    pending += line;
    pending += '\n';
    size_ += length;
  }
  if (!pending.empty()) platform::write_all(file_.fd(), pending);
}

void Logger::log(int level, std::string_view message, std::string_view source) {
  write(Record{level, std::string(source), std::string(message)});
}

std::string Logger::last_error() const {
  std::lock_guard lock(mutex_);
  return last_error_;
}

int Logger::level() const {
  std::lock_guard lock(mutex_);
  return options_.level;
}

std::filesystem::path Logger::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

namespace {

// The command id of a line: the text after its first " id=" up to the next blank; "-" is none.
std::string_view line_command_id(std::string_view line) {
  auto at = line.find(" id=");
  if (at == std::string_view::npos) return {};
  std::string_view rest = line.substr(at + 4);
  std::string_view id = rest.substr(0, rest.find(' '));
  return id == "-" ? std::string_view() : id;
}

// Returns 0 when no pid can be read, a value read_back uses for "no filter". In "core[42] id=-"
// the blank is at 8 and the opening bracket at 4, so substr(5, 2) gives 42.
std::int64_t line_pid(std::string_view line) {
  auto at = line.find(" id=");
  if (at == std::string_view::npos || at == 0 || line[at - 1] != ']') return 0;
  auto open = line.rfind('[', at - 1);
  if (open == std::string_view::npos) return 0;
  std::string_view digits = line.substr(open + 1, at - 1 - open - 1);
  // Eighteen digits fit in a signed 64-bit integer, so the sum below cannot overflow.
  if (digits.empty() || digits.size() > 18) return 0;
  std::int64_t pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

}  // namespace

ReadBackResult read_back(const std::filesystem::path& path, const ReadBackQuery& query) {
  ReadBackResult result;
  std::error_code ec;
  // A missing file counts as an empty log: no lines and no error.
  if (path.empty() || !std::filesystem::exists(path, ec)) return result;
  std::ifstream file(path, std::ios::binary);
  if (!file || std::filesystem::is_directory(path, ec)) {
    result.error = "could not open the log file " + path_to_utf8(path) + " for reading";
    return result;
  }
  // Line by line into a ring of the kept lines, so memory holds those and one more whatever the
  // file's size; the ring's strings and the line buffer keep their room, so a long file costs no
  // allocation per line once the ring is full.
  std::vector<std::string> ring;
  std::size_t oldest = 0;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (!query.command_id.empty() && line_command_id(line) != query.command_id) continue;
    if (query.pid != 0 && line_pid(line) != query.pid) continue;
    // Counts each match, including those that the ring later drops or that a max_lines of 0 keeps
    // out.
    ++result.matched;
    if (query.max_lines == 0) continue;
    if (ring.size() < query.max_lines) {
      ring.push_back(line);
    } else {
      ring[oldest].assign(line);
      oldest = (oldest + 1) % ring.size();
    }
  }
  // Puts the oldest kept line first. Five matches with max_lines 3 leave the ring as 4, 5, 3 with
  // oldest at 2, and the turn yields 3, 4, 5.
  std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(oldest), ring.end());
  result.lines = std::move(ring);
  return result;
}

}  // namespace kelvo::log
