#pragma once
// The session ledger, sessions.log beside host.log: a start line per session, an end line per
// clean exit, so a start without an end is a session that did not finish. Faults inside the
// window's page are kept by kind, class and place only, never by message.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::shell::session_ledger {

inline constexpr std::size_t max_records = 1000;
inline constexpr std::size_t kept_records = 500;
inline constexpr std::uint32_t max_faults_per_session = 20;
inline constexpr std::size_t max_field_length = 80;

// The first line of every ledger file.
std::string_view ledger_header();

// Where the ledger lives; nothing when there is no log folder.
std::optional<std::filesystem::path> ledger_path();

// "s-<milliseconds since 1970>-<process id>".
std::string make_session_id(std::int64_t milliseconds_since_epoch, std::uint32_t pid);

// At most the first 80 characters, only ASCII letters, digits and "$._-"; "unknown" when none.
std::string ledger_field(std::string_view text);

// Appends one line, writing the header first into a new file; whether the line was written.
bool append_ledger_line(std::string_view line);

// What a ledger's text says about earlier sessions.
struct LedgerSummary {
  std::size_t recorded = 0;
  std::size_t ended_cleanly = 0;
  std::size_t faults = 0;
  std::string sentence() const;
};
LedgerSummary summarise_ledger(std::string_view text);

// Logs the summary of the sessions so far, keeps the file short, appends the start line and
// answers the new session's id, also when the ledger cannot be read or written.
std::string open_ledger_session(std::string_view version);

class LedgerSession {
public:
  explicit LedgerSession(std::string id) : id_(std::move(id)) {}
  LedgerSession(const LedgerSession&) = delete;
  LedgerSession& operator=(const LedgerSession&) = delete;

  const std::string& id() const { return id_; }
  // Records a fault of kind "error" or "rejection"; whether a line was written.
  bool record_fault(std::string_view kind, std::string_view name, std::string_view source, std::uint32_t line,
                    std::uint32_t column);
  // The clean end of the session.
  void end() const;

private:
  const std::string id_;
  std::mutex mutex_;
  std::uint32_t faults_ = 0;
};

}  // namespace kelvo::shell::session_ledger
