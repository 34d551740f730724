#include "session_ledger.hpp"

#include <set>
#include <vector>

#include "host_log.hpp"
#include "platform.hpp"

namespace kelvo::shell::session_ledger {

namespace fs = std::filesystem;
using host_log::LogLevel;

namespace {

constexpr std::string_view ledger_header_text =
    "# Kelvo session ledger. One line per session start and per clean end, and one per unhandled error "
    "inside the window (its kind, its class and where in Kelvo's own script it was thrown - never its "
    "message). It records a time, a session id and the build only - no file names, no paths, no "
    "document contents. A start with no end is a session that did not finish: a crash, a kill, or a "
    "machine switched off.";

// A ledger can only be as large as its trimming lets it grow between two starts; this cap keeps a
// foreign giant file from being read whole.
constexpr std::size_t ledger_read_cap = std::size_t(64) << 20;

std::vector<std::string_view> ledger_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The first `count` blank-separated tokens of a line.
std::vector<std::string_view> leading_tokens(std::string_view line, std::size_t count) {
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  while (tokens.size() < count) {
    while (at < line.size() && is_blank_char(line[at])) ++at;
    if (at >= line.size()) break;
    std::size_t end = at;
    while (end < line.size() && !is_blank_char(line[end])) ++end;
    tokens.push_back(line.substr(at, end - at));
    at = end;
  }
  return tokens;
}

bool is_record_line(std::string_view line) { return !line.empty() && line.front() != '#'; }

std::string read_ledger_text(const std::optional<fs::path>& path) {
  if (!path) return {};
  platform::FileRead read = platform::read_file(*path, ledger_read_cap);
  return read.ok() ? std::move(read.text) : std::string();
}

// Cuts the file back to its newest records when it has grown past the limit; failures are ignored.
void trim_ledger(const fs::path& path, std::string_view text) {
  std::vector<std::string_view> records;
  for (std::string_view line : ledger_lines(text)) {
    if (is_record_line(line)) records.push_back(line);
  }
  if (records.size() <= max_records) return;
  std::string trimmed(ledger_header_text);
  trimmed += '\n';
  for (std::size_t i = records.size() - kept_records; i < records.size(); ++i) {
    trimmed += records[i];
    trimmed += '\n';
  }
  platform::replace_file_contents(path, trimmed);
}

}  // namespace

std::string_view ledger_header() { return ledger_header_text; }

std::optional<fs::path> ledger_path() {
  std::optional<fs::path> folder = host_log::log_folder();
  if (!folder) return std::nullopt;
  return *folder / "sessions.log";
}

std::string make_session_id(std::int64_t milliseconds, std::uint32_t pid) {
  return "s-" + std::to_string(milliseconds < 0 ? 0 : milliseconds) + "-" + std::to_string(pid);
}

std::string ledger_field(std::string_view text) {
  std::string kept;
  const std::string_view head = text.substr(0, max_field_length);
  for (char c : head) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if (letter || digit || c == '$' || c == '.' || c == '_' || c == '-') kept += c;
  }
  return kept.empty() ? std::string("unknown") : kept;
}

bool append_ledger_line(std::string_view line) {
  std::optional<fs::path> path = ledger_path();
  if (!path) return false;
  if (platform::make_directories(path->parent_path()) != 0) return false;
  std::error_code ec;
  const bool existed = fs::exists(*path, ec);
  platform::File file = platform::open_append(*path);
  if (!file.is_open()) return false;
  if (!existed) {
    std::string header(ledger_header_text);
    header += '\n';
    if (platform::write_all(file.fd(), header) != 0) return false;
  }
  std::string text(line);
  text += '\n';
  return platform::write_all(file.fd(), text) == 0;
}

std::string LedgerSummary::sentence() const {
  if (recorded == 0) return "session ledger: this is the first session recorded";
  std::string text = "session ledger: " + std::to_string(recorded) + " session(s) recorded, " +
                     std::to_string(ended_cleanly) + " ended cleanly, " + std::to_string(recorded - ended_cleanly) +
                     " unfinished";
  if (faults > 0) text += ", " + std::to_string(faults) + " window fault(s) recorded";
  return text;
}

LedgerSummary summarise_ledger(std::string_view text) {
  LedgerSummary summary;
  std::set<std::string_view> started;
  std::set<std::string_view> ended;
  for (std::string_view line : ledger_lines(text)) {
    const std::vector<std::string_view> tokens = leading_tokens(line, 3);
    if (tokens.size() < 2) continue;
    if (tokens[1] == "fault") {
      if (line.find(" kind=more") == std::string_view::npos) ++summary.faults;
    } else if (tokens.size() == 3 && tokens[1] == "start") {
      started.insert(tokens[2]);
    } else if (tokens.size() == 3 && tokens[1] == "end") {
      ended.insert(tokens[2]);
    }
  }
  summary.recorded = started.size();
  for (std::string_view id : started) {
    if (ended.count(id)) ++summary.ended_cleanly;
  }
  return summary;
}

std::string open_ledger_session(std::string_view version) {
  const std::optional<fs::path> path = ledger_path();
  const std::string text = read_ledger_text(path);
  host_log::log_message(LogLevel::info, {}, summarise_ledger(text).sentence());
  if (path) trim_ledger(*path, text);
  std::string id = make_session_id(host_log::milliseconds_since_epoch(), platform::process_id());
  append_ledger_line(host_log::log_timestamp() + " start " + id + " version=" + std::string(version));
  return id;
}

bool LedgerSession::record_fault(std::string_view kind, std::string_view name, std::string_view source,
                                 std::uint32_t line_number, std::uint32_t column) {
  std::lock_guard lock(mutex_);
  if (kind != "error" && kind != "rejection") return false;
  if (faults_ > max_faults_per_session) return false;
  std::string line = host_log::log_timestamp() + " fault " + id_;
  if (faults_ < max_faults_per_session) {
    std::string_view file = source.substr(0, source.find_first_of("?#"));
    const std::size_t slash = file.find_last_of("/\\");
    if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
    line += " kind=" + std::string(kind) + " name=" + ledger_field(name) + " at=" + ledger_field(file) + ":" +
            std::to_string(line_number) + ":" + std::to_string(column);
  } else {
    line += " kind=more - later faults in this session were not recorded";
  }
  ++faults_;
  host_log::log_message(LogLevel::warn, {}, "window " + line);
  return append_ledger_line(line);
}

void LedgerSession::end() const { append_ledger_line(host_log::log_timestamp() + " end " + id_); }

}  // namespace kelvo::shell::session_ledger
