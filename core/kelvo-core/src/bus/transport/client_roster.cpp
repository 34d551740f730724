#include "transport/client_roster.hpp"

#include <algorithm>
#include <thread>

#include "base/platform.hpp"

namespace kelvo::bus {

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
  handlers.on_binary = [this, client] {
    client->close(1008, "binary frames are not part of the command bus yet");
    detach_client(client);
  };
  handlers.on_oversized = [this, client] {
    client->close(1009, "the bus accepts messages up to " + std::to_string(max_message_bytes_) + " bytes");
    detach_client(client);
  };
  handlers.on_text = [this, client](std::string text) {
    InboxItem frame;
    frame.client = client;
    frame.text = std::move(text);
    push(std::move(frame));
  };
  return handlers;
}

void ClientRoster::register_client(const BusClientPtr& client) {
  std::vector<std::string> peers;
  {
    std::lock_guard lock(clients_mutex_);
    for (const auto& other : clients_) peers.push_back(other->client_id());
    clients_.push_back(client);
  }
  push(InboxItem{client, "", false, true, std::move(peers)});
}

void ClientRoster::detach_client(const BusClientPtr& client) {
  std::vector<std::string> remaining;
  {
    std::lock_guard lock(clients_mutex_);
    auto it = std::find(clients_.begin(), clients_.end(), client);
    if (it == clients_.end()) return;
    clients_.erase(it);
    for (const auto& other : clients_) remaining.push_back(other->client_id());
  }
  push(InboxItem{client, "", true, false, std::move(remaining)});
}

void ClientRoster::push(InboxItem item) {
  std::unique_lock lock(inbox_mutex_);
  not_full_.wait(lock, [this] { return inbox_closed_ || inbox_.size() < inbox_capacity; });
  if (inbox_closed_) return;
  inbox_.push_back(std::move(item));
  inbox_ready_.store(true, std::memory_order_release);
  lock.unlock();
  not_empty_.notify_one();
}

// ---- The command thread -------------------------------------------------------------------------

void ClientRoster::take(std::vector<InboxItem>& batch, int period_ms, bool awake) {
  // A client that sends its next command the moment it has an answer finds this thread still up:
  // woken from the wait below instead, each of its commands would cost another thread's wake-up,
  // as much as the rest of a short command's round trip. Only right after work, and only briefly.
  // First it spins on the flag, which sees a frame within a fraction of a microsecond; a system
  // call per look (a yield costs over a microsecond) would be most of the hand-off. Then it offers
  // the processor to other threads while it looks: on a busy machine a thread that kept it would
  // hold off the very connection thread that brings the next frame.
  if (awake && period_ms != 0) {
    const auto start = std::chrono::steady_clock::now();
    while (!inbox_ready_.load(std::memory_order_acquire)) {
      for (int i = 0; i < 16 && !inbox_ready_.load(std::memory_order_relaxed); ++i) platform::cpu_relax();
      const auto waited = std::chrono::steady_clock::now() - start;
      if (waited >= stay_awake_after_work) break;
      if (waited >= spin_after_work) std::this_thread::yield();
    }
  }
  {
    std::unique_lock lock(inbox_mutex_);
    auto ready = [this] { return inbox_closed_ || !inbox_.empty(); };
    if (inbox_.empty() && period_ms < 0) {
      not_empty_.wait(lock, ready);
    } else if (inbox_.empty() && period_ms > 0) {
      not_empty_.wait_for(lock, std::chrono::milliseconds(period_ms), ready);
    }
    batch.swap(inbox_);
    inbox_ready_.store(false, std::memory_order_relaxed);
  }
  if (!batch.empty()) not_full_.notify_all();
}

std::vector<BusClientPtr> ClientRoster::snapshot() const {
  std::lock_guard lock(clients_mutex_);
  return clients_;
}

std::vector<ClientPtr> ClientRoster::clients() const {
  std::lock_guard lock(clients_mutex_);
  return {clients_.begin(), clients_.end()};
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
