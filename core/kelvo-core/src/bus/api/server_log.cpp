/*
 * Hands log records to the sink, either one at a time or as a batch of kept lines. A line is kept
 * only when a sink exists, so a batch waiting to go out always has somewhere to go.
 */
#include "api/server_log.hpp"

#include <chrono>

#include "bus/command/command_thread.hpp"

namespace kelvo::bus {

std::int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool ServerLog::on_command_thread() const {
  const CommandThreadRole role = command_thread_role(this);
  return role == CommandThreadRole::command_thread || role == CommandThreadRole::lent;
}

void ServerLog::write(int level, const std::string& source, std::string message) {
  if (!sink_) return;
  log::Record record{level, source, std::move(message)};
  // Lines already kept are older, so this one joins the end of the batch and the whole batch goes
  // out at once.
  if (on_command_thread() && !kept_.empty()) {
    record.unix_ns = log::unix_ns_now();
    kept_.push_back(std::move(record));
    write_kept();
    return;
  }
  sink_(std::span<const log::Record>(&record, 1));
}

void ServerLog::after_reply(int level, const std::string& source, std::string message) {
  if (!on_command_thread()) {
    write(level, source, std::move(message));
    return;
  }
  if (!sink_) return;
  // Age counts from the first line of a batch; later lines do not restart it.
  if (kept_.empty()) kept_since_ = steady_ns();
  kept_.push_back(log::Record{level, source, std::move(message), log::unix_ns_now()});
}

void ServerLog::write_kept() {
  if (kept_.empty()) return;
  sink_(kept_);
  kept_.clear();
}

// A single line is due after 20 ms, and 64 lines are due at once.
bool ServerLog::kept_due() const {
  return !kept_.empty() && (kept_.size() >= max_kept || steady_ns() - kept_since_ >= max_kept_ns);
}

}  // namespace kelvo::bus
