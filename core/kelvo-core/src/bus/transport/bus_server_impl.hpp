#pragma once
// Inside the bus server: clients, the inbox between connection threads and the main thread, the
// held-command queue and the rate buckets. Only the bus's own sources include this.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bus/bus_server.hpp"
#include "bus/command/ai_pause.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/registry.hpp"
#include "bus/command/session.hpp"
#include "pipeline/reply.hpp"
#include "transport/websocket_listener.hpp"

namespace kelvo::bus {

// Held commands and render requests are timed on the monotonic clock, in nanoseconds.
inline std::int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class BusClient final : public Connection, public ReplyChannel {
public:
  BusClient(std::string id, std::weak_ptr<net::WebSocketConnection> socket)
      : id_(std::move(id)), socket_(std::move(socket)) {}

  const std::string& client_id() const override { return id_; }
  void send_event(const Event& event) override { send_json(event.to_json()); }
  std::uint64_t send_binary(std::string bytes) override;
  void send_text(std::string text) override;
  void send_shared(const SharedText& text) override;
  void close(std::uint16_t code, std::string reason);
  std::size_t buffered_bytes() const;
  // The socket, while it lasts.
  std::shared_ptr<net::WebSocketConnection> socket() const { return socket_.lock(); }

private:
  std::string id_;
  std::weak_ptr<net::WebSocketConnection> socket_;
  std::atomic<std::uint64_t> binary_frames_{0};
};

using ClientPtr = std::shared_ptr<BusClient>;

struct InboxItem {
  ClientPtr client;
  std::string text;
  bool disconnected = false;
  bool connected = false;
  std::vector<std::string> peers;
};

// A client's document as it stood: the slot's generation and the document's revision.
struct DocumentStamp {
  std::uint64_t generation = 0;
  std::optional<std::uint64_t> revision;
  bool operator==(const DocumentStamp&) const = default;
};

struct HeldCommand {
  ClientPtr client;
  std::string requestId;
  const CommandDef* command = nullptr;
  json args;
  json recordArgs;
  std::int64_t heldAt = 0;
  DocumentStamp stamp;
};

struct Server::Impl {
  Impl(Registry& registry, Session& session, ServerOptions options)
      : registry(registry), session(session), options(std::move(options)) {
    this->session.write_held_log = [this] { write_kept_log(); };
  }

  // ---- Pause, rate limit and activity (main thread only) ----
  std::uint64_t held_total = 0;
  std::uint64_t refused_paused = 0;
  std::uint64_t refused_model_changed = 0;
  std::uint64_t refused_rate_limited = 0;
  std::deque<HeldCommand> held;
  std::map<std::string, std::uint64_t, std::less<>> announced;
  std::map<std::string, TokenBucket, std::less<>> buckets;
  bool releasing = false;

  Registry& registry;
  Session& session;
  ServerOptions options;
  DiscoveryInfo discovery;
  std::filesystem::path discovery_written;
  std::int64_t last_discovery_check = 0;
  std::unique_ptr<net::WebSocketListener> listener;
  bool started = false;

  // ---- Connections (connection threads and main thread) ----
  std::atomic<std::uint64_t> next_client{0};
  mutable std::mutex clients_mutex;
  std::vector<ClientPtr> clients;
  std::mutex inbox_mutex;
  std::condition_variable not_empty;
  std::condition_variable not_full;
  std::vector<InboxItem> inbox;
  bool inbox_closed = false;
  static constexpr std::size_t inbox_capacity = 256;
  // Set with every push, so the poll can look without the lock.
  std::atomic<bool> inbox_ready{false};
  // How long the poll looks for the next frame itself after a batch that did work, before it
  // waits to be woken (main thread only), and how much of that it spins without a system call:
  // about two of a quick client's turn-arounds on the loopback.
  static constexpr std::chrono::microseconds stay_awake_after_work{250};
  static constexpr std::chrono::microseconds spin_after_work{50};
  bool awake_after_work = false;
  // What one poll took from the inbox. The two trade places, so neither is allocated again.
  std::vector<InboxItem> batch;

  // Lines of finished commands not yet handed to the log sink, oldest first, and when the oldest
  // was kept (command thread only). Such a line follows its reply; written at once, its writes
  // (file and console) would stand between a quick client and its next command whenever that
  // client runs on this thread's processor, as it does on a busy machine. Kept instead, they go
  // out together, each with its own time, when the thread finds no frame waiting, or once there
  // are `max_kept_log` of them or the oldest is `max_kept_log_ns` old.
  std::vector<log::Record> kept_log;
  std::int64_t kept_log_since = 0;
  static constexpr std::size_t max_kept_log = 64;
  static constexpr std::int64_t max_kept_log_ns = 20'000'000;

  // Writes the record, after the kept lines when there are any.
  void log(int level, const std::string& source, std::string message);
  // The line of a finished command: kept on the command thread, written with the next batch.
  void log_after_reply(int level, const std::string& source, std::string message);
  void write_kept_log();
  bool kept_log_due() const;

  // bus_server.cpp
  bool start(std::string& error);
  std::optional<net::HttpResponse> gate(const net::HttpRequest& request);
  net::ConnectionHandlers attach(std::shared_ptr<net::WebSocketConnection> socket);
  void register_client(const ClientPtr& client);
  void detach_client(const ClientPtr& client);
  void push_inbox(InboxItem item);
  bool poll(int period_ms, std::string& error);
  void run_item(InboxItem& item);
  void handle_disconnect(const InboxItem& item);
  void notify_peers(const std::vector<std::string>& peers);
  std::vector<ClientPtr> clients_snapshot() const;
  ClientSnapshot reply_channels() const;
  void broadcast(const Event& event);
  void send_to(const std::string& client_id, const Event& event);
  std::optional<std::string> client_document(const std::string& client_id) const;
  DocumentStamp document_stamp(const std::string& client_id) const;
  void install_hooks();
  void upkeep_discovery();
  bool flush(int timeout_ms);
  void teardown();

  // command_execution.cpp
  void handle_frame(const ClientPtr& client, const std::string& text);
  void execute_command(const ClientPtr& client, const std::string& request_id, const CommandDef& command,
                       json args, json record_args);
  void refuse(const ClientPtr& client, const std::string& request_id, const Error& error);

  // server_pause.cpp
  void hold_command(const ClientPtr& client, const std::string& request_id, const CommandDef& command, json args,
                    json record_args);
  void release_held();
  void refuse_model_changed(const HeldCommand& command, const DocumentStamp& current);
  void cancel_held();
  std::int64_t retry_after_ms(const std::string& client_id, const std::string* command);
  bool refuse_if_rate_limited(const ClientPtr& client, const std::string& request_id, const std::string* command);
  void announce_activity();
  void begin_activity(const std::string& client_id, const std::string& command, const std::string& document_id);
  void end_activity(const std::string& client_id);
  void forget_client(const std::string& client_id);
};

}  // namespace kelvo::bus
