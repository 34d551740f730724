#include "transport/client_roster.hpp"

#include <algorithm>
#include <thread>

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
    if (!run_if_lent(frame)) push(std::move(frame));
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

// ---- Lending the command thread's right (connection threads) ------------------------------------

// A frame that finds the command thread waiting and nothing queued is run by the connection
// thread that read it: handing it over would cost a wake-up of the command thread, and on a busy
// machine its wait for a processor, as much as the rest of a short command's round trip. Commands
// still run one at a time, in the order they arrived: only one thread holds the right, the inbox
// must be empty, and the command thread takes back the right before it takes the inbox.
bool ClientRoster::run_if_lent(InboxItem& item) {
  {
    std::lock_guard lock(inbox_mutex_);
    if (!lent_ || running_here_ || inbox_closed_ || !inbox_.empty()) return false;
    running_here_ = true;
  }
  struct Returned {
    ClientRoster& roster;
    ~Returned() {
      bool taking_back = false;
      {
        std::lock_guard lock(roster.inbox_mutex_);
        roster.running_here_ = false;
        roster.ran_here_ = true;
        taking_back = !roster.lent_;
      }
      // The command thread is woken only when it waits for the right to come back; otherwise it
      // sees the run at the end of its slice of the wait (see take).
      if (taking_back) roster.not_empty_.notify_one();
    }
  } returned{*this};
  run_here_(item);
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
        const auto slice_end = std::chrono::steady_clock::now() + lent_wait_slice;
        if (period_ms < 0) {
          not_empty_.wait_until(lock, slice_end);
        } else {
          if (std::chrono::steady_clock::now() >= deadline) break;
          not_empty_.wait_until(lock, std::min(deadline, slice_end));
        }
      }
      lent_ = false;
      // A frame being run on its connection's thread ends before anything queued behind it starts.
      not_empty_.wait(lock, [this] { return !running_here_; });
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
