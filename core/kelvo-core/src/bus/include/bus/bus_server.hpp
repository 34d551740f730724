#pragma once
// The command bus: a WebSocket server on 127.0.0.1 at /bus that only clients presenting the
// session token may join. Commands run one at a time and only inside poll: on the thread that
// polls, or, while it waits, on the connection thread that read the frame.
#include <filesystem>
#include <memory>
#include <string>

#include "base/discovery.hpp"
#include "bus/server_options.hpp"

namespace kelvo::bus {

class Registry;
class Session;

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
