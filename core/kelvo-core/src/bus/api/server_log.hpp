#pragma once
// The bus's lines for the log. The line of a finished command, written on the thread that runs
// commands, is kept rather than written: written at once, its writes (file and console) would stand
// between a quick client and its next command whenever that client runs on this thread's
// processor, as it does on a busy machine. Kept lines go out together, each with its own time, when
// the thread finds no frame waiting, or once there are `max_kept` of them or the oldest is
// `max_kept_ns` old; any other line written meanwhile goes out after them, so the order holds.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/log.hpp"

namespace kelvo::bus {

class ServerLog {
public:
  using Sink = std::function<void(std::span<const log::Record>)>;
  ServerLog(Sink sink, int min_level) : sink_(std::move(sink)), min_level_(min_level) {}

  bool enabled() const { return static_cast<bool>(sink_); }
  bool wants(int level) const { return sink_ && min_level_ <= level; }
  // Writes the record, after the kept lines when there are any.
  void write(int level, const std::string& source, std::string message);
  // The line of a finished command: kept on the command thread, written at once elsewhere.
  void after_reply(int level, const std::string& source, std::string message);
  void write_kept();
  bool kept_due() const;

  static constexpr std::size_t max_kept = 64;
  static constexpr std::int64_t max_kept_ns = 20'000'000;

private:
  // The caller holds the right to run commands of the bus this log is the log of (a
  // CommandThreadScope made with it as owner): the command thread, or a thread it lent the right to.
  bool on_command_thread() const;

  Sink sink_;
  int min_level_;
  std::vector<log::Record> kept_;
  std::int64_t kept_since_ = 0;
};

// The monotonic clock in nanoseconds, which held commands and kept lines are timed on.
std::int64_t steady_ns();

}  // namespace kelvo::bus
