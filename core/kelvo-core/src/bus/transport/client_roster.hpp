#pragma once
// The connections of the bus as the transport holds them: each client over its WebSocket, and the
// inbox between the connection threads, which bring frames, arrivals and departures, and the
// command thread, which takes them in batches.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/client.hpp"
#include "api/server_log.hpp"
#include "transport/websocket_listener.hpp"

namespace kelvo::bus {

class BusClient final : public Client {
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

using BusClientPtr = std::shared_ptr<BusClient>;

// One thing a connection thread hands the command thread: a text frame, or a client's arrival or
// departure with the clients to tell (those connected before it, or still connected).
struct InboxItem {
  BusClientPtr client;
  std::string text;
  bool disconnected = false;
  bool connected = false;
  std::vector<std::string> peers;
};

class ClientRoster final : public ClientDirectory {
public:
  ClientRoster(ServerLog& log, std::size_t max_message_bytes) : log_(log), max_message_bytes_(max_message_bytes) {}

  // What the listener calls on a new connection's thread.
  net::ConnectionHandlers attach(std::shared_ptr<net::WebSocketConnection> socket);
  // Waits up to `period_ms` (0: not at all, negative: until something arrives) and moves
  // everything that arrived into `batch`. Right after a batch that did work it first looks for the
  // next frame itself for a moment (see the .cpp), when `awake` says so.
  void take(std::vector<InboxItem>& batch, int period_ms, bool awake);
  // Something arrived since the last take.
  bool waiting() const { return inbox_ready_.load(std::memory_order_acquire); }
  std::vector<ClientPtr> clients() const override;
  std::size_t size() const;
  // Waits until no connection holds unsent bytes; false when the time ran out first.
  bool flush(int timeout_ms) const;
  // No more items are taken in; connection threads waiting to hand one over give up.
  void close_inbox();
  void clear();

  // How long the command thread looks for the next frame itself after a batch that did work,
  // before it waits to be woken, and how much of that it spins without a system call: about two of
  // a quick client's turn-arounds on the loopback.
  static constexpr std::chrono::microseconds stay_awake_after_work{250};
  static constexpr std::chrono::microseconds spin_after_work{50};
  static constexpr std::size_t inbox_capacity = 256;

private:
  void register_client(const BusClientPtr& client);
  void detach_client(const BusClientPtr& client);
  void push(InboxItem item);
  std::vector<BusClientPtr> snapshot() const;

  ServerLog& log_;
  std::size_t max_message_bytes_;
  std::atomic<std::uint64_t> next_client_{0};
  mutable std::mutex clients_mutex_;
  std::vector<BusClientPtr> clients_;
  std::mutex inbox_mutex_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  std::vector<InboxItem> inbox_;
  bool inbox_closed_ = false;
  // Set with every push, so the command thread can look without the lock.
  std::atomic<bool> inbox_ready_{false};
};

}  // namespace kelvo::bus
