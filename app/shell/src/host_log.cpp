#include "host_log.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace kelvo::shell::host_log {

namespace fs = std::filesystem;

namespace {

std::string ascii_lower_text(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Days since 1970-01-01 to a proleptic Gregorian date (the era-based algorithm, exact for every
// day a 64-bit millisecond count reaches).
void civil_date(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;
  day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
}

void append_escaped_message(std::string& out, std::string_view message) {
  for (char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte < 0x20) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string_view level_name(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return "DEBUG";
    case LogLevel::warn: return "WARN ";
    case LogLevel::error: return "ERROR";
    case LogLevel::info: break;
  }
  return "INFO ";
}

LogLevel log_level_from_env() {
  std::optional<std::string> value = platform::env_value("KELVO_LOG");
  if (!value) return LogLevel::info;
  const std::string lowered = ascii_lower_text(*value);
  if (lowered == "debug") return LogLevel::debug;
  if (lowered == "warn") return LogLevel::warn;
  if (lowered == "error") return LogLevel::error;
  return LogLevel::info;
}

bool log_switched_off() {
  std::optional<std::string> value = platform::env_value("KELVO_LOG");
  if (!value) return false;
  const std::string lowered = ascii_lower_text(*value);
  return lowered == "0" || lowered == "no" || lowered == "off" || lowered == "false";
}

std::optional<fs::path> log_folder() {
  if (auto folder = platform::env_nonempty("KELVO_LOG_DIR")) return fs::path(*folder);
  if (auto base = platform::user_config_folder()) return *base / "Kelvo" / "logs";
  return std::nullopt;
}

UtcDateTime utc_date_time(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  UtcDateTime moment;
  civil_date(seconds / 86400, moment.year, moment.month, moment.day);
  const std::int64_t second_of_day = seconds % 86400;
  moment.hour = static_cast<unsigned>(second_of_day / 3600);
  moment.minute = static_cast<unsigned>(second_of_day / 60 % 60);
  moment.second = static_cast<unsigned>(second_of_day % 60);
  return moment;
}

std::string format_timestamp(std::int64_t milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  const UtcDateTime moment = utc_date_time(milliseconds / 1000);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02u.%03uZ", static_cast<long long>(moment.year),
                moment.month, moment.day, moment.hour, moment.minute, moment.second,
                static_cast<unsigned>(milliseconds % 1000));
  return text;
}

std::int64_t milliseconds_since_epoch() {
  using namespace std::chrono;
  const std::int64_t count = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return count < 0 ? 0 : count;
}

std::string log_timestamp() { return format_timestamp(milliseconds_since_epoch()); }

std::string format_line(std::string_view timestamp, LogLevel level, std::string_view name, std::uint32_t pid,
                        std::string_view id, std::string_view message) {
  std::string line;
  line.reserve(timestamp.size() + name.size() + id.size() + message.size() + 32);
  line += timestamp;
  line += ' ';
  line += level_name(level);
  line += ' ';
  line += name;
  line += '[';
  line += std::to_string(pid);
  line += "] id=";
  line += id.empty() ? std::string_view("-") : id;
  line += ' ';
  append_escaped_message(line, message);
  return line;
}

HostLog::HostLog(HostLogSettings settings)
    : settings_(std::move(settings)), path_(settings_.folder / (settings_.name + ".log")) {
  if (int error = platform::make_directories(settings_.folder)) {
    status_ = "could not create the log directory " + settings_.folder.string() + ": " + platform::error_text(error);
    return;
  }
  file_ = platform::open_append(path_);
  if (!file_.is_open()) {
    status_ = "could not open the log file " + path_.string() + ": " + platform::error_text(errno);
    return;
  }
  size_ = platform::file_size(file_.fd()).value_or(0);
}

std::string HostLog::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

fs::path HostLog::numbered_path(int number) const {
  return settings_.folder / (settings_.name + "." + std::to_string(number) + ".log");
}

void HostLog::roll_over() {
  file_.close();
  std::error_code ignored;
  fs::remove(numbered_path(settings_.kept_files), ignored);
  for (int number = settings_.kept_files; number >= 2; --number) {
    if (fs::exists(numbered_path(number - 1), ignored)) fs::rename(numbered_path(number - 1), numbered_path(number), ignored);
  }
  fs::rename(path_, numbered_path(1), ignored);
  size_ = 0;
  file_ = platform::open_append(path_);
  if (!file_.is_open()) {
    status_ = "could not reopen the log file " + path_.string() + " after rotating it: " + platform::error_text(errno);
  }
}

void HostLog::write(LogLevel level, std::string_view id, std::string_view message) {
  if (level < settings_.min_level) return;
  // Everything but the size check and the write happens outside the lock.
  std::string line = format_line(log_timestamp(), level, settings_.name, settings_.pid, id, message);
  const std::uint64_t length = line.size() + 1;
  line += '\n';
  std::lock_guard lock(mutex_);
  if (!file_.is_open()) return;
  if (size_ > 0 && size_ + length > settings_.max_bytes) {
    roll_over();
    if (!file_.is_open()) return;
  }
  if (platform::write_all(file_.fd(), line) == 0) size_ += length;
}

std::unique_ptr<HostLog> open_host_log_from_env() {
  if (log_switched_off()) return nullptr;
  std::optional<fs::path> folder = log_folder();
  if (!folder) return nullptr;
  HostLogSettings settings;
  settings.folder = *folder;
  settings.pid = platform::process_id();
  settings.min_level = log_level_from_env();
  return std::make_unique<HostLog>(std::move(settings));
}

HostLog* process_log() {
  static std::once_flag made;
  static std::unique_ptr<HostLog> log;
  std::call_once(made, [] {
    log = open_host_log_from_env();
    if (log) {
      std::string status = log->status();
      if (!status.empty()) platform::write_stderr("kelvo: " + status + "\n");
    }
  });
  return log.get();
}

void log_message(LogLevel level, std::string_view id, std::string_view message) {
  if (level >= log_level_from_env()) {
    std::string copy = "kelvo: ";
    copy += message;
    copy += '\n';
    platform::write_stderr(copy);
  }
  log_to_file_only(level, id, message);
}

void log_to_file_only(LogLevel level, std::string_view id, std::string_view message) {
  if (HostLog* log = process_log()) log->write(level, id, message);
}

}  // namespace kelvo::shell::host_log
