#pragma once
// The command bus: a WebSocket server on 127.0.0.1 at /bus that only clients presenting the
// session token may join. Commands run one at a time and only inside poll: on the thread that
// polls, or, while it waits, on the connection thread that read the frame.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "base/discovery.hpp"
#include "base/journal.hpp"
#include "base/log.hpp"

namespace kelvo::bus {

class Registry;
class Session;

struct ServerOptions {
  std::uint16_t port = 0;
  std::filesystem::path discovery_path;  // empty: core.json in the data folder
  bool write_discovery = true;
  std::string version_text;
  std::size_t max_message_bytes = 33'554'432;
  // Records in their order. The lines of finished commands come in batches, each stamped with its
  // time, when the thread that runs commands has a moment (see Server::Impl::log_after_reply).
  std::function<void(std::span<const log::Record>)> log_sink;
  int min_log_level = log::info;
  std::function<void(const journal::Record&)> journal_sink;
  // The fewest lines of one document the journal holds between two checkpoints of it (and never
  // fewer than its recipe holds records); see replay/checkpoint.hpp.
  std::uint64_t checkpoint_lines = journal::default_checkpoint_lines;
  bool rate_limit = true;
  double bucket_capacity = 300;
  double refill_per_second = 100;
  std::function<std::int64_t()> clock_ms;
  // A client that lets this much pile up unread is closed.
  std::size_t max_buffered_bytes = 256u << 20;
  // Past this much unread by all clients together, the client with the most is closed.
  std::size_t max_total_buffered_bytes = 512u << 20;
  // True once the core is asked to end: work a poll does while no command waits (keeping the
  // states the next edit's rebuild starts from) stops between records, as for a command.
  std::function<bool()> stopping;
  // That work replays only records whose longest run here, live or replayed, was under this, so a
  // command that arrives meanwhile waits about that long at most.
  std::chrono::nanoseconds keeping_record_limit = std::chrono::milliseconds(3);
};

struct SummaryCounts {
  std::uint64_t mesh_hits = 0;
  std::uint64_t mesh_misses = 0;
  std::uint64_t held = 0;
  std::uint64_t refused_paused = 0;
  std::uint64_t refused_model_changed = 0;
  std::uint64_t refused_rate_limited = 0;
};

std::string session_summary_text(const SummaryCounts& counts);

class Server {
public:
  Server(Registry& registry, Session& session, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool start(std::string& error);
  // Waits up to `period_ms` (0: not at all, negative: until something arrives) and runs
  // everything that arrived; frames that arrive while it waits may run on their connection's
  // thread, and it returns soon after them. False only before a successful start.
  bool poll(int period_ms, std::string& error);
  std::string url() const;
  std::size_t client_count() const;
  // A poll waits with its turn lent to the connection threads: a frame that arrives now runs on
  // the thread that read it. What a test waits for before sending one.
  bool lends_its_turn() const;
  SummaryCounts refusal_counts() const;
  void cancel_held();
  // Waits until no connection holds unsent bytes; false when the time ran out first.
  bool flush(int timeout_ms);
  const DiscoveryInfo& discovery() const;
  const std::filesystem::path& discovery_file() const;

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvo::bus
