#include "transport/client_roster.hpp"

#include <algorithm>
#include <thread>

#include "bus/command/command_thread.hpp"

namespace kelvo::bus {

namespace client_roster_detail {

// The command thread reads a connection whose frame runs on that connection's thread
// (serve_lent_connection).
bool serving_lent_connection(const ServerLog& log) {
  return command_thread_role(&log) == CommandThreadRole::reading_for_lent;
}

}  // namespace client_roster_detail

// ---- BusClient ----------------------------------------------------------------------------------

std::uint64_t BusClient::send_binary(std::string bytes) {
  const std::uint64_t count = ++binary_frames_;
  if (auto socket = socket_.lock()) socket->send_binary(std::move(bytes));
  return count;
}

void BusClient::send_text(std::string text) {
  if (auto socket = socket_.lock()) socket->send_text(std::make_shared<const std::string>(std::move(text)));
}

void BusClient::send_shared(const SharedText& text) {
  if (auto socket = socket_.lock()) socket->send_text(text);
}

void BusClient::close(std::uint16_t code, std::string reason) {
  if (auto socket = socket_.lock()) socket->close(code, std::move(reason));
}

std::size_t BusClient::buffered_bytes() const {
  auto socket = socket_.lock();
  return socket ? socket->buffered_bytes() : 0;
}

// ---- Connections (connection threads) -----------------------------------------------------------

net::ConnectionHandlers ClientRoster::attach(std::shared_ptr<net::WebSocketConnection> socket) {
  auto client = std::make_shared<BusClient>("cl:" + std::to_string(++next_client_), socket);
  net::ConnectionHandlers handlers;
  handlers.on_open = [this, client] {
    register_client(client);
    log_.write(log::info, "", "client " + client->client_id() + " connected");
  };
  handlers.on_close = [this, client](const net::CloseNote& note) {
    detach_client(client);
    const std::string who = "client " + client->client_id();
    if (note.by_server) {
      log_.write(log::warning, "",
                 who + " closed by the core with code " + std::to_string(note.code) + ": " + note.reason +
                     (note.failed ? " (it did not take the close in time, so the connection was cut)" : ""));
    } else if (note.failed) {
      log_.write(log::warning, "", who + " dropped: " + note.failure);
    } else if (note.code != 0 && (note.code != 1000 || !note.reason.empty())) {
      log_.write(log::info, "", who + " disconnected with code " + std::to_string(note.code) +
                                    (note.reason.empty() ? "" : ": " + note.reason));
    } else {
      log_.write(log::info, "", who + " disconnected");
    }
  };
  // The command thread may be inside the client's own command, on the thread that would report it.
  handlers.on_gone = [client] { client->mark_departed(); };
  handlers.on_binary = [this, client] {
    client->close(1008, "binary frames are not part of the command bus yet");
    detach_client(client);
  };
  handlers.on_oversized = [this, client] {
    client->close(1009, "the bus accepts messages up to " + std::to_string(max_message_bytes_) + " bytes");
    detach_client(client);
  };
  handlers.on_no_room = [this, client](std::string id_member, std::uint64_t bytes, net::FrameBudget::Taken past) {
    InboxItem frame;
    frame.client = client;
    frame.frame = unkept_frame(frame_id_or_unknown(id_member), bytes,
                               past.past == net::FrameBudget::Taken::Past::connection, past.held, past.limit);
    if (!run_if_lent(frame)) push(std::move(frame));
  };
  // Read here, before the right to run commands is asked for: the parse of a frame of megabytes
  // holds no other client.
  handlers.on_text = [this, client](std::string text, net::FrameHold hold) {
    InboxItem frame;
    frame.client = client;
    frame.frame = read_text(std::move(text), std::move(hold));
    if (!run_if_lent(frame)) push(std::move(frame));
  };
  return handlers;
}

ReadFrame ClientRoster::read_text(std::string text, net::FrameHold hold) const {
  // Read whole, a frame holds as much again: its parsed form beside the text, then, where its
  // command keeps its arguments, the copy it records in place of the text.
  const std::size_t size = text.size();
  if (const net::FrameBudget::Taken taken = hold.grow(size); !taken) {
    // What was held against the bound, this frame not counted.
    const bool of_connection = taken.past == net::FrameBudget::Taken::Past::connection;
    return unkept_frame(frame_id_or_unknown(text), size, of_connection,
                        of_connection ? taken.held - std::min(taken.held, size) : taken.held, taken.limit);
  }
  ReadFrame frame = read_frame(registry_, text);
  std::string().swap(text);
  if (frame.recorded.is_null()) hold.shrink(size);
  frame.held = std::make_shared<net::FrameHold>(std::move(hold));
  return frame;
}

void ClientRoster::register_client(const BusClientPtr& client) {
  std::vector<std::string> peers;
  {
    std::lock_guard lock(clients_mutex_);
    for (const auto& other : clients_) peers.push_back(other->client_id());
    clients_.push_back(client);
  }
  push(InboxItem{client, {}, false, true, std::move(peers)});
}

void ClientRoster::detach_client(const BusClientPtr& client) {
  client->mark_departed();
  std::vector<std::string> remaining;
  {
    std::lock_guard lock(clients_mutex_);
    auto it = std::find(clients_.begin(), clients_.end(), client);
    if (it == clients_.end()) return;
    clients_.erase(it);
    for (const auto& other : clients_) remaining.push_back(other->client_id());
  }
  push(InboxItem{client, {}, true, false, std::move(remaining)});
}

void ClientRoster::push(InboxItem item) {
  std::unique_lock lock(inbox_mutex_);
  // The command thread reading for a connection cannot wait for room that only it makes: what it
  // read goes in, and it stops reading once the inbox is past full (see serve_lent_connection).
  if (!client_roster_detail::serving_lent_connection(log_)) {
    not_full_.wait(lock, [this] { return inbox_closed_ || inbox_.size() < inbox_capacity; });
  }
  if (inbox_closed_) return;
  inbox_.push_back(std::move(item));
  inbox_ready_.store(true, std::memory_order_release);
  lock.unlock();
  not_empty_.notify_one();
}

// ---- Lending the command thread's right (connection threads) ------------------------------------

// A frame that finds the command thread waiting and nothing queued is run by the connection
// thread that read it: handing it over would cost a wake-up of the command thread, and on a busy
// machine its wait for a processor, as much as the rest of a short command's round trip. Commands
// still run one at a time, in the order they arrived: only one thread holds the right, the inbox
// must be empty, and the command thread takes back the right before it takes the inbox. The frame
// runs outside the connection's loop, which the command thread serves should it run long: the
// connection still answers its pings and its close.
bool ClientRoster::run_if_lent(InboxItem& item) {
  if (client_roster_detail::serving_lent_connection(log_)) return false;
  std::shared_ptr<net::WebSocketConnection> socket = item.client->socket();
  {
    std::lock_guard lock(inbox_mutex_);
    if (!socket || !lent_ || running_here_ || inbox_closed_ || !inbox_.empty()) return false;
    running_here_ = true;
    served_ = false;
    lent_at_ = std::chrono::steady_clock::now();
    lent_socket_ = socket;
  }
  socket->run_outside_loop([this, frame = std::move(item)]() mutable {
    run_here_(frame);
    give_back();
  });
  return true;
}

bool ClientRoster::run_if_lent_here(const std::function<void()>& work) {
  {
    std::lock_guard lock(inbox_mutex_);
    if (!lent_ || running_here_ || inbox_closed_ || !inbox_.empty()) return false;
    running_here_ = true;
    // No connection to read for it: the command thread waits for the right to come back.
    served_ = true;
    lent_at_ = std::chrono::steady_clock::now();
    lent_socket_.reset();
  }
  work();
  give_back();
  return true;
}

void ClientRoster::give_back() {
  bool taking_back = false;
  {
    std::lock_guard lock(inbox_mutex_);
    running_here_ = false;
    ran_here_ = true;
    lent_socket_.reset();
    taking_back = !lent_;
  }
  // The command thread is woken only when it waits for the right to come back; otherwise it sees
  // the run at the end of its slice of the wait (see take), or once the loop it serves is taken back.
  if (taking_back) not_empty_.notify_one();
}

bool ClientRoster::serve_lent_connection(std::unique_lock<std::mutex>& lock) {
  if (!running_here_ || served_ || std::chrono::steady_clock::now() < lent_at_ + lent_serve_after) return false;
  served_ = true;
  const std::shared_ptr<net::WebSocketConnection> socket = lent_socket_;
  lock.unlock();
  {
    const CommandThreadScope reading(CommandThreadRole::reading_for_lent, &log_);
    // Past full only by what this thread read itself: others wait for room at the capacity.
    socket->serve_while_away([this] {
      std::lock_guard inbox(inbox_mutex_);
      return inbox_.size() > inbox_capacity;
    });
  }
  lock.lock();
  return true;
}

// ---- The command thread -------------------------------------------------------------------------

bool ClientRoster::take(std::vector<InboxItem>& batch, int period_ms) {
  bool ran_elsewhere = false;
  {
    std::unique_lock lock(inbox_mutex_);
    const auto arrived = [this] { return inbox_closed_ || woken_ || !inbox_.empty(); };
    if (!arrived() && period_ms != 0) {
      lent_ = static_cast<bool>(run_here_);
      // The wait goes on in slices, so that a poll during which frames were run elsewhere still
      // returns soon after them without a wake-up per frame.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(period_ms);
      while (!arrived() && !(ran_here_ && !running_here_)) {
        if (serve_lent_connection(lock)) continue;
        const auto now = std::chrono::steady_clock::now();
        auto wake_at = now + lent_wait_slice;
        if (running_here_ && !served_) wake_at = std::min(wake_at, lent_at_ + lent_serve_after);
        if (period_ms >= 0) {
          if (now >= deadline) break;
          wake_at = std::min(wake_at, deadline);
        }
        not_empty_.wait_until(lock, wake_at);
      }
      lent_ = false;
      // A frame being run on its connection's thread ends before anything queued behind it starts.
      while (running_here_) {
        if (serve_lent_connection(lock)) continue;
        if (served_) {
          not_empty_.wait(lock);
        } else {
          not_empty_.wait_until(lock, lent_at_ + lent_serve_after);
        }
      }
    }
    ran_elsewhere = ran_here_;
    ran_here_ = false;
    woken_ = false;
    batch.swap(inbox_);
    inbox_ready_.store(false, std::memory_order_relaxed);
  }
  if (!batch.empty()) not_full_.notify_all();
  return ran_elsewhere;
}

void ClientRoster::wake() {
  {
    std::lock_guard lock(inbox_mutex_);
    woken_ = true;
  }
  not_empty_.notify_one();
}

bool ClientRoster::lent() const {
  std::lock_guard lock(inbox_mutex_);
  return lent_ && inbox_.empty() && !running_here_;
}

std::vector<BusClientPtr> ClientRoster::snapshot() const {
  std::lock_guard lock(clients_mutex_);
  return clients_;
}

std::vector<ClientPtr> ClientRoster::clients() const {
  std::lock_guard lock(clients_mutex_);
  return {clients_.begin(), clients_.end()};
}

bool ClientRoster::connected(std::string_view client_id) const {
  std::lock_guard lock(clients_mutex_);
  return std::any_of(clients_.begin(), clients_.end(), [&](const BusClientPtr& client) { return client->client_id() == client_id; });
}

std::size_t ClientRoster::size() const {
  std::lock_guard lock(clients_mutex_);
  return clients_.size();
}

bool ClientRoster::flush(int timeout_ms) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeout_ms));
  while (true) {
    std::size_t pending = 0;
    for (const auto& client : snapshot()) pending += client->buffered_bytes();
    if (pending == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void ClientRoster::close_inbox() {
  {
    std::lock_guard lock(inbox_mutex_);
    inbox_closed_ = true;
  }
  not_empty_.notify_all();
  not_full_.notify_all();
}

void ClientRoster::clear() {
  std::lock_guard lock(clients_mutex_);
  clients_.clear();
}

}  // namespace kelvo::bus
