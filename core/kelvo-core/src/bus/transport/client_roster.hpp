#pragma once
// The connections of the bus as the transport holds them: each client over its WebSocket, and the
// inbox between the connection threads, which bring frames, arrivals and departures, and the
// command thread, which takes them in batches.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "api/client.hpp"
#include "api/server_log.hpp"
#include "pipeline/frame_reading.hpp"
#include "transport/websocket_listener.hpp"

namespace kelvo::bus {

class BusClient final : public Client {
public:
  BusClient(std::string id, std::weak_ptr<net::WebSocketConnection> socket)
      : id_(std::move(id)), socket_(std::move(socket)) {}

  const std::string& client_id() const override { return id_; }
  void send_event(const Event& event) override { send_json(event.to_json()); }
  std::uint64_t send_binary(std::string bytes) override;
  std::uint64_t binaries_sent() const override { return binary_frames_; }
  void send_text(std::string text) override;
  void send_shared(const SharedText& text) override;
  void close(std::uint16_t code, std::string reason);
  std::size_t buffered_bytes() const;
  // The socket, while it lasts.
  std::shared_ptr<net::WebSocketConnection> socket() const { return socket_.lock(); }
  std::stop_token departure() const override { return departed_.get_token(); }
  void mark_departed() { departed_.request_stop(); }

private:
  std::string id_;
  std::weak_ptr<net::WebSocketConnection> socket_;
  std::atomic<std::uint64_t> binary_frames_{0};
  std::stop_source departed_;
};

using BusClientPtr = std::shared_ptr<BusClient>;

// One thing a connection thread hands the command thread: a text frame, read there (read_frame),
// or a client's arrival or departure with the clients to tell (those connected before it, or still
// connected).
struct InboxItem {
  BusClientPtr client;
  ReadFrame frame;
  bool disconnected = false;
  bool connected = false;
  std::vector<std::string> peers;
};

// The core's threads, as this class hands frames between them:
//
// - Each connection has a thread of its own (websocket_connection.cpp) that reads its frames. It
//   answers a ping and a close itself, at once, whatever any command is doing; it gives each text
//   frame its first handling (read_frame: the parse, the envelope, the command, the arguments'
//   check), holding no right to run commands meanwhile, so that however long the frame no other
//   client waits on it; it puts frames, arrivals and departures in the inbox here; and it finishes
//   writes its socket could not take at once. What frames hold from their first byte until the
//   command thread has begun them is bounded for each connection and for all (net::FrameBudget):
//   one past either is read on without being kept, and refused.
// - The command thread, the one that calls Server::poll, takes the inbox in arrival order and runs
//   its frames one at a time. Every document and all session state belong to whichever thread
//   holds the right to run commands (this one, or a connection thread it lent it to). It writes each
//   reply straight to its socket under the connection's lock; events for other clients wait for the
//   command's end and leave in one write each (net::WriteBatch), control frames never do.
// - While the command thread waits with the inbox empty, it lends its right to run commands: a
//   frame that arrives then runs on the connection thread that read it, which writes its reply
//   itself. Commands still run one at a time in arrival order: one thread holds the right, and the
//   command thread takes it back before it takes the inbox. Should the lent frame run past
//   lent_serve_after, the command thread reads that connection for it, so its pings and its close
//   are still answered; a data frame it meets there waits for the connection's own thread. This saves the hand-over's wake-up, which on one or two cores costs about a
//   third of a quick command's whole round trip (bus_bench's BM_QueryDocumentsBesideBareEcho).
// - Beside them, the session's pending work: every other way off the command thread, what runs
//   there, how it keeps its document still and what its client's leaving does, is the table at the
//   head of bus/session/pending_work.hpp. What it finds is finished on the command thread, after
//   the frames of each poll's batch, or, while the command thread waits with nothing queued, on
//   the worker that found it, which takes the lent right as a connection's thread does for a frame
//   (run_if_lent_here); a connection whose own change is pending has its later frames kept for
//   their turn (CommandRunner::handle_frame).
//
// Which of these threads the caller is has one answer: bus/command/command_thread.hpp.
class ClientRoster final : public ClientDirectory {
public:
  using RunHere = std::function<void(InboxItem&)>;

  // Frames are read against `registry`; a text longer than `max_message_bytes` closes its connection.
  ClientRoster(ServerLog& log, const Registry& registry, std::size_t max_message_bytes)
      : log_(log), registry_(registry), max_message_bytes_(max_message_bytes) {}

  // How a connection thread runs a frame itself while the command thread waits in take() (see
  // there). Set before the first connection arrives; without it every frame goes to the inbox.
  void run_frames_here(RunHere run) { run_here_ = std::move(run); }
  // What the listener calls on a new connection's thread.
  net::ConnectionHandlers attach(std::shared_ptr<net::WebSocketConnection> socket);
  // Waits up to `period_ms` (0: not at all, negative: until something arrives) and moves
  // everything that arrived into `batch`. While it waits, the right to run commands is lent to the
  // connection threads; it returns once a frame run on one of them has finished, with the right
  // back, so nothing runs between two takes but what the caller runs itself. Meanwhile, once that
  // frame has run for lent_serve_after, the caller reads that frame's connection for it. True when
  // frames were run on connection threads meanwhile.
  bool take(std::vector<InboxItem>& batch, int period_ms);
  // What a thread of no connection (a worker that found a job's answer) runs with the lent right,
  // as run_if_lent runs a frame: at once on the calling thread, true, when the command thread waits
  // in take with nothing queued and no one else holds the right; otherwise false, and nothing ran.
  // It has no connection for the command thread to read meanwhile, so it must be short.
  bool run_if_lent_here(const std::function<void()>& work);
  // Ends a take that waits, as an arrival does, with nothing put in the inbox: work done elsewhere
  // waits for the command thread. Any thread may call it.
  void wake();
  // Something arrived since the last take.
  bool waiting() const { return inbox_ready_.load(std::memory_order_acquire); }
  // The command thread waits in take() with its right lent: a frame that arrives now runs on its
  // connection's thread.
  bool lent() const;
  std::vector<ClientPtr> clients() const override;
  std::size_t size() const;
  // The client's connection is open still: its departure is not yet in the inbox.
  bool connected(std::string_view client_id) const;
  // Waits until no connection holds unsent bytes; false when the time ran out first.
  bool flush(int timeout_ms) const;
  // No more items are taken in; connection threads waiting to hand one over give up.
  void close_inbox();
  void clear();

  static constexpr std::size_t inbox_capacity = 256;
  // How long after a frame run on a connection thread the command thread's take returns at most.
  static constexpr std::chrono::milliseconds lent_wait_slice{20};
  // How long a frame runs on its connection's thread before the command thread reads that
  // connection for it: longer than a quick command takes, so that those cost no hand-over, and far
  // below any client's wait for a pong.
  static constexpr std::chrono::milliseconds lent_serve_after{20};

private:
  void register_client(const BusClientPtr& client);
  // A whole text frame's first handling, on its connection's thread; what it holds kept with it.
  ReadFrame read_text(std::string text, net::FrameHold hold) const;
  void detach_client(const BusClientPtr& client);
  void push(InboxItem item);
  // Runs a frame on the calling connection thread when the command thread has lent its right and
  // nothing is queued ahead of it; false when the frame must go to the inbox instead.
  bool run_if_lent(InboxItem& item);
  void give_back();
  // Under the lock, on the command thread: reads the connection of the frame that has run elsewhere
  // for a while, until it ends; true when it did.
  bool serve_lent_connection(std::unique_lock<std::mutex>& lock);
  std::vector<BusClientPtr> snapshot() const;

  ServerLog& log_;
  const Registry& registry_;
  std::size_t max_message_bytes_;
  std::atomic<std::uint64_t> next_client_{0};
  mutable std::mutex clients_mutex_;
  std::vector<BusClientPtr> clients_;
  mutable std::mutex inbox_mutex_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  std::vector<InboxItem> inbox_;
  bool inbox_closed_ = false;
  bool woken_ = false;  // under inbox_mutex_
  RunHere run_here_;
  // Under inbox_mutex_: the command thread waits in take() and lends its right (lent_), a
  // connection thread is using it (running_here_), and one has used it since the wait began.
  bool lent_ = false;
  bool running_here_ = false;
  bool ran_here_ = false;
  // Under inbox_mutex_: the connection of the frame running elsewhere, since when it runs, and
  // whether the command thread has read that connection for it yet.
  std::shared_ptr<net::WebSocketConnection> lent_socket_;
  std::chrono::steady_clock::time_point lent_at_;
  bool served_ = false;
  // Set with every push, so the command thread can look without the lock.
  std::atomic<bool> inbox_ready_{false};
};

}  // namespace kelvo::bus
