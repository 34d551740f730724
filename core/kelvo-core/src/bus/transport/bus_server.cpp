#include "bus/bus_server.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/build_info.hpp"
#include "base/platform.hpp"
#include "bus/command/connections.hpp"
#include "transport/bus_server_impl.hpp"

namespace kelvo::bus {

namespace bus_server_detail {

constexpr const char* bus_path = "/bus";
constexpr const char* token_header = "x-kelvo-token";

// The server whose poll runs on this thread, if any: the thread that runs its commands.
thread_local const Server::Impl* polling = nullptr;

net::HttpResponse make_text_response(int status, std::string reason, std::string body) {
  return net::HttpResponse{status, std::move(reason), std::move(body)};
}

// Lets the handshake accept "WebSocket" as well as "websocket" in the Upgrade header, without
// depending on the locale.
std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string bind_failure(const std::string& detail) {
  return "the command bus could not bind 127.0.0.1: " + detail +
         ". Another kelvo-core may already own the port named in the discovery file \u2014 close it, or "
         "delete the discovery file and try again.";
}

}  // namespace bus_server_detail

// ---- BusClient ----------------------------------------------------------------------------------

std::uint64_t BusClient::send_binary(std::string bytes) {
  // Counted before the socket is looked up, so the number goes up even when the connection is gone
  // and nothing is sent.
  const std::uint64_t count = ++binary_frames_;
  if (auto socket = socket_.lock()) socket->send_binary(std::move(bytes));
  return count;
}

void BusClient::send_text(std::string text) {
  // The socket is held weakly: once the connection is gone, sending quietly does nothing.
  if (auto socket = socket_.lock()) socket->send_text(std::make_shared<const std::string>(std::move(text)));
}

// Takes text that is already shared, so a broadcast makes one string for all clients instead of a
// copy for each.
void BusClient::send_shared(const SharedText& text) {
  if (auto socket = socket_.lock()) socket->send_text(text);
}

void BusClient::close(std::uint16_t code, std::string reason) {
  if (auto socket = socket_.lock()) socket->close(code, std::move(reason));
}

std::size_t BusClient::buffered_bytes() const {
  auto socket = socket_.lock();
  // A connection that is gone counts as 0, so flush does not wait for it.
  return socket ? socket->buffered_bytes() : 0;
}

// ---- Server -------------------------------------------------------------------------------------

Server::Server(Registry& registry, Session& session, ServerOptions options)
    : impl_(std::make_unique<Impl>(registry, session, std::move(options))) {}

// Teardown runs while Impl is still whole, because the listener's callbacks point into it.
Server::~Server() { impl_->teardown(); }

bool Server::start(std::string& error) { return impl_->start(error); }
bool Server::poll(int period_ms, std::string& error) { return impl_->poll(period_ms, error); }
std::string Server::url() const {
  using namespace bus_server_detail;
  return "ws://127.0.0.1:" + std::to_string(impl_->discovery.port) + bus_path;
}
std::size_t Server::client_count() const {
  std::lock_guard lock(impl_->clients_mutex);
  return impl_->clients.size();
}
SummaryCounts Server::refusal_counts() const {
  // The server has no mesh cache figures of its own, so the first two counts go out as 0.
  return SummaryCounts{0, 0, impl_->held_total, impl_->refused_paused, impl_->refused_model_changed,
                       impl_->refused_rate_limited};
}
void Server::cancel_held() { impl_->cancel_held(); }
bool Server::flush(int timeout_ms) { return impl_->flush(timeout_ms); }
const DiscoveryInfo& Server::discovery() const { return impl_->discovery; }
const std::filesystem::path& Server::discovery_file() const { return impl_->discovery_written; }

std::string session_summary_text(const SummaryCounts& c) {
  const std::uint64_t lookups = c.mesh_hits + c.mesh_misses;
  std::string text = "session summary: mesh cache ";
  if (lookups == 0) {
    text += "unused (nothing was tessellated)";
  } else {
    // Adding half the divisor rounds to the nearest percent: 2 hits and 1 miss give (200 + 1) / 3
    // = 67. The branch above keeps zero lookups away from the division.
    const std::uint64_t percent = (c.mesh_hits * 100 + lookups / 2) / lookups;
    text += std::to_string(c.mesh_hits) + " hits, " + std::to_string(c.mesh_misses) + " misses (" +
            std::to_string(percent) + "% of " + std::to_string(lookups) + " lookups)";
  }
  text += "; " + std::to_string(c.held) + " commands held by a pause, " + std::to_string(c.refused_paused) +
          " refused PAUSED_BY_USER, " + std::to_string(c.refused_model_changed) + " refused MODEL_CHANGED, " +
          std::to_string(c.refused_rate_limited) + " refused RATE_LIMITED";
  return text;
}

// ---- Start and gate -----------------------------------------------------------------------------

void Server::Impl::log(int level, const std::string& source, std::string message) {
  if (!options.log_sink) return;
  log::Record record{level, source, std::move(message)};
  // Going straight to the sink would put this line ahead of older ones still being kept, so it
  // joins them and the whole run is written in order.
  if (bus_server_detail::polling == this && !kept_log.empty()) {
    record.unix_ns = log::unix_ns_now();
    kept_log.push_back(std::move(record));
    write_kept_log();
    return;
  }
  options.log_sink(std::span<const log::Record>(&record, 1));
}

void Server::Impl::log_after_reply(int level, const std::string& source, std::string message) {
  // kept_log has no lock and belongs to the polling thread, so any other thread logs at once.
  if (bus_server_detail::polling != this) {
    log(level, source, std::move(message));
    return;
  }
  if (!options.log_sink) return;
  // Marks the age of the oldest kept line, which kept_log_due measures against its limit.
  if (kept_log.empty()) kept_log_since = steady_ns();
  kept_log.push_back(log::Record{level, source, std::move(message), log::unix_ns_now()});
}

void Server::Impl::write_kept_log() {
  if (kept_log.empty()) return;
  // Lines are kept only when a sink is set, so a non-empty kept_log means the sink can be called.
  // It gets them all in one call.
  options.log_sink(kept_log);
  kept_log.clear();
}

bool Server::Impl::kept_log_due() const {
  // Limited by count and by age, so that a steady stream of commands cannot hold lines back
  // indefinitely.
  return !kept_log.empty() && (kept_log.size() >= max_kept_log || steady_ns() - kept_log_since >= max_kept_log_ns);
}

bool Server::Impl::start(std::string& error) {
  using namespace bus_server_detail;
  // With port 0 the system picks the port, so a failed try may succeed with another one. A port
  // asked for by number gets a single try.
  const int attempts = options.port == 0 ? 5 : 1;
  std::string last_failure;
  for (int attempt = 0; attempt < attempts && !listener; ++attempt) {
    net::PortReservation reservation;
    bool in_use = false;
    if (!reservation.reserve(options.port, last_failure, in_use)) {
      // A port in use ends the start at once, while other reservation failures use up one attempt.
      if (in_use) {
        error = bind_failure(last_failure);
        return false;
      }
      continue;
    }
    net::ListenerOptions listen_options;
    listen_options.port = reservation.port();
    listen_options.max_message_bytes = options.max_message_bytes;
    listen_options.max_buffered_bytes = options.max_buffered_bytes;
    listen_options.max_total_buffered_bytes = options.max_total_buffered_bytes;
    // This callback and the two below capture the Impl, so the listener has to be stopped before
    // the Impl goes away.
    listen_options.gate = [this](const net::HttpRequest& request) { return gate(request); };
    if (options.log_sink) listen_options.warn = [this](const std::string& text) { log(log::warning, "", text); };
    listen_options.on_connection = [this](std::shared_ptr<net::WebSocketConnection> socket) {
      return attach(std::move(socket));
    };
    auto candidate = std::make_unique<net::WebSocketListener>(std::move(listen_options));
    if (candidate->listen(last_failure)) {
      discovery.port = candidate->port();
      listener = std::move(candidate);
    }
  }
  if (!listener) {
    error = bind_failure(last_failure);
    return false;
  }

  discovery.host = "127.0.0.1";
  discovery.pid = platform::current_pid();
  discovery.coreVersion = options.version_text;
  discovery.startedAt = utc_timestamp_now();
  try {
    // The token has to exist before listener->start(), because gate compares each handshake with
    // it. If it cannot be made, dropping the listener gives the port up again.
    discovery.token = random_hex(32);
  } catch (const std::exception& failure) {
    error = std::string("the session token could not be generated: ") + failure.what() +
            ". The bus will not start without one.";
    listener.reset();
    return false;
  }
  // Started before the discovery file is written, so a client that finds the file finds a running
  // listener behind it.
  listener->start();

  if (options.write_discovery) {
    std::filesystem::path path =
        options.discovery_path.empty() ? discovery_file_path(environment_snapshot()) : options.discovery_path;
    std::string reason;
    if (!write_discovery_file(path, discovery, reason)) {
      error = "the discovery file could not be written (" + reason +
              "). Clients find the core through that file, so startup stops here. Check that " +
              path_to_utf8(path.parent_path()) + " is writable.";
      listener->stop();
      listener.reset();
      return false;
    }
    // Set only after a successful write: a non-empty path is what tells upkeep_discovery and
    // teardown that there is a file to look after.
    discovery_written = path;
  }
  install_hooks();
  // Frames can arrive before this point; they wait in the inbox, since poll refuses to run until
  // the flag is set.
  started = true;
  log(log::info, "", "bus listening on 127.0.0.1:" + std::to_string(discovery.port) + bus_path);
  return true;
}

// Returning no response admits the handshake. The request's form is judged first, then its path,
// then its token, so a proper upgrade to another path gets 404 whatever token it carries.
std::optional<net::HttpResponse> Server::Impl::gate(const net::HttpRequest& request) {
  using namespace bus_server_detail;
  const std::string* upgrade = request.header("upgrade");
  if (request.method != "GET" || !upgrade || lower_ascii(*upgrade) != "websocket") {
    return make_text_response(400, "Bad Request",
                              std::string("kelvo-core speaks a WebSocket command bus at ") + bus_path + ".\n");
  }
  if (request.target != bus_path) {
    return make_text_response(404, "Not Found", std::string("The command bus is at ") + bus_path + ".\n");
  }
  const std::string* token = request.header(token_header);
  // An empty header never matches. The comparison is constant-time, so its duration does not tell
  // how much of the token was right.
  if (token && !token->empty() && constant_time_equal(*token, discovery.token)) return std::nullopt;
  log(log::warning, "", "handshake refused: bad or missing session token");
  return make_text_response(401, "Unauthorized",
                            std::string("Present the session token from the Kelvo discovery file in the ") +
                                token_header + " header.\n");
}

// ---- Connections (connection threads) -----------------------------------------------------------

net::ConnectionHandlers Server::Impl::attach(std::shared_ptr<net::WebSocketConnection> socket) {
  // The handlers share ownership of the client, and the client holds the socket only weakly, so
  // handlers kept by the socket form no ownership cycle.
  auto client = std::make_shared<BusClient>("cl:" + std::to_string(++next_client), socket);
  net::ConnectionHandlers handlers;
  handlers.on_open = [this, client] {
    register_client(client);
    log(log::info, "", "client " + client->client_id() + " connected");
  };
  handlers.on_close = [this, client](const net::CloseNote& note) {
    // The client may already have been detached by the binary or oversized handler, in which case
    // this does nothing.
    detach_client(client);
    const std::string who = "client " + client->client_id();
    if (note.by_server) {
      log(log::warning, "", who + " closed by the core with code " + std::to_string(note.code) + ": " + note.reason +
                                (note.failed ? " (it did not take the close in time, so the connection was cut)" : ""));
    } else if (note.failed) {
      log(log::warning, "", who + " dropped: " + note.failure);
    } else if (note.code != 0 && (note.code != 1000 || !note.reason.empty())) {
      log(log::info, "", who + " disconnected with code " + std::to_string(note.code) +
                             (note.reason.empty() ? "" : ": " + note.reason));
    } else {
      // Code 0, or 1000 without a reason, ends here as an ordinary goodbye; other codes are named
      // in the log.
      log(log::info, "", who + " disconnected");
    }
  };
  handlers.on_binary = [this, client] {
    // 1008 is the WebSocket code for a policy violation. Detaching right away ends broadcasts to
    // this client without waiting for the close to complete.
    client->close(1008, "binary frames are not part of the command bus yet");
    detach_client(client);
  };
  handlers.on_oversized = [this, client] {
    client->close(1009, "the bus accepts messages up to " + std::to_string(options.max_message_bytes) + " bytes");
    detach_client(client);
  };
  handlers.on_text = [this, client](std::string text) {
    InboxItem frame;
    frame.client = client;
    frame.text = std::move(text);
    push_inbox(std::move(frame));
  };
  return handlers;
}

void Server::Impl::register_client(const ClientPtr& client) {
  std::vector<std::string> peers;
  {
    std::lock_guard lock(clients_mutex);
    // Read under the same lock as the insertion, so the list names exactly the clients that were
    // there before this one.
    for (const auto& other : clients) peers.push_back(other->client_id());
    clients.push_back(client);
  }
  // Queued after the lock is released: push_inbox can block on a full inbox, and the polling
  // thread that would empty it needs clients_mutex for its snapshots. Holding the lock here could
  // stop both.
  push_inbox(InboxItem{client, "", false, true, std::move(peers)});
}

void Server::Impl::detach_client(const ClientPtr& client) {
  std::vector<std::string> remaining;
  {
    std::lock_guard lock(clients_mutex);
    auto it = std::find(clients.begin(), clients.end(), client);
    // A second call for the same client stops here, so each client queues at most one disconnect.
    if (it == clients.end()) return;
    clients.erase(it);
    for (const auto& other : clients) remaining.push_back(other->client_id());
  }
  push_inbox(InboxItem{client, "", true, false, std::move(remaining)});
}

void Server::Impl::push_inbox(InboxItem item) {
  std::unique_lock lock(inbox_mutex);
  // A full inbox makes the connection thread wait until poll takes the queue, which slows the
  // sender down instead of dropping frames. Closing the inbox ends the wait, and the item is then
  // discarded.
  not_full.wait(lock, [this] { return inbox_closed || inbox.size() < inbox_capacity; });
  if (inbox_closed) return;
  inbox.push_back(std::move(item));
  // Set while the lock is held, as is the reset in poll, so a reset cannot wipe out the signal of
  // a later push.
  inbox_ready.store(true, std::memory_order_release);
  // Unlocked first, so that the woken thread does not run straight into a held mutex.
  lock.unlock();
  not_empty.notify_one();
}

// ---- Poll (main thread) -------------------------------------------------------------------------

bool Server::Impl::poll(int period_ms, std::string& error) {
  if (!started) {
    error = "the bus was polled before start() succeeded";
    return false;
  }
  // Restores the previous value on every way out, including an exception, so a poll nested on the
  // same thread leaves the outer one marked.
  struct Polling {
    explicit Polling(const Impl* server) : outer(bus_server_detail::polling) { bus_server_detail::polling = server; }
    ~Polling() { bus_server_detail::polling = outer; }
    const Impl* outer;
  } polling_here(this);
  // A client that sends its next command the moment it has an answer finds this thread still up:
  // woken from the wait below instead, each of its commands would cost another thread's wake-up,
  // as much as the rest of a short command's round trip. Only right after work, and only briefly.
  // First it spins on the flag, which sees a frame within a fraction of a microsecond; a system
  // call per look (a yield costs over a microsecond) would be most of the hand-off. Then it offers
  // the processor to other threads while it looks: on a busy machine a thread that kept it would
  // hold off the very connection thread that brings the next frame.
  if (awake_after_work && period_ms != 0) {
    const auto start = std::chrono::steady_clock::now();
    while (!inbox_ready.load(std::memory_order_acquire)) {
      // These quick looks can be relaxed, because the loop condition loads the flag again with
      // acquire before moving on.
      for (int i = 0; i < 16 && !inbox_ready.load(std::memory_order_relaxed); ++i) platform::cpu_relax();
      const auto waited = std::chrono::steady_clock::now() - start;
      if (waited >= stay_awake_after_work) break;
      if (waited >= spin_after_work) std::this_thread::yield();
    }
  }
  {
    std::unique_lock lock(inbox_mutex);
    auto ready = [this] { return inbox_closed || !inbox.empty(); };
    // A negative period waits until an item arrives or the inbox closes, a positive one waits at
    // most that many milliseconds, and 0 takes what is there.
    if (inbox.empty() && period_ms < 0) {
      not_empty.wait(lock, ready);
    } else if (inbox.empty() && period_ms > 0) {
      not_empty.wait_for(lock, std::chrono::milliseconds(period_ms), ready);
    }
    // Takes the whole queue in one step and leaves `batch`, emptied by the previous pass, in its
    // place, so the lock is not held while commands run.
    batch.swap(inbox);
    inbox_ready.store(false, std::memory_order_relaxed);
  }
  // All waiters are woken, since the whole capacity has come free at once.
  if (!batch.empty()) not_full.notify_all();
  upkeep_discovery();
  for (std::size_t i = 0; i < batch.size(); ++i) {
    // What one item sends to one client leaves in one write when it is done. The reply is written
    // from here as soon as it is made when nothing else waits; otherwise the connection's thread
    // writes it while this one goes on with the next command.
    const bool last = i + 1 == batch.size() && !inbox_ready.load(std::memory_order_acquire);
    {
      const std::shared_ptr<net::WebSocketConnection> sender = last ? batch[i].client->socket() : nullptr;
      net::WriteBatch writes(sender.get());
      run_item(batch[i]);
    }
    if (kept_log_due()) write_kept_log();
  }
  // When more frames are already waiting, the kept lines stay for a later pass, unless their count
  // or age made them due above.
  if (!inbox_ready.load(std::memory_order_acquire)) write_kept_log();
  awake_after_work = !batch.empty();
  batch.clear();
  // Runs on idle passes too, so how promptly a request expires depends on how often poll returns.
  session.render_router.expire_requests(session.render_router.now());
  return true;
}

void Server::Impl::run_item(InboxItem& item) {
  if (item.connected) {
    notify_peers(item.peers);
  } else if (item.disconnected) {
    handle_disconnect(item);
  } else {
    handle_frame(item.client, item.text);
  }
}

void Server::Impl::notify_peers(const std::vector<std::string>& peers) {
  if (peers.empty()) return;
  // Serialized once and shared. A peer that has left since its name was noted is not in the
  // snapshot and is passed over.
  const auto event = std::make_shared<const std::string>(dump_json(connections_changed_event(session).to_json()));
  for (const auto& client : clients_snapshot()) {
    if (std::find(peers.begin(), peers.end(), client->client_id()) != peers.end()) client->send_shared(event);
  }
}

void Server::Impl::handle_disconnect(const InboxItem& item) {
  const std::string& id = item.client->client_id();
  if (session.render_router.provider_disconnected(id)) log(log::info, "", "render provider on " + id + " disconnected");
  buckets.erase(id);
  // The leaving client's held commands are dropped before the recount and the release, so none of
  // them is run for a client that is gone. If 2 of 5 held commands were its own, 3 remain.
  std::erase_if(held, [&](const HeldCommand& command) { return command.client == item.client; });
  session.pause.held = held.size();
  // A pause ends with the client that set it, or the commands held for others would wait for
  // somebody who can no longer resume.
  if (session.pause.paused && session.pause.pausedBy == id) {
    const std::uint64_t released = session.pause.held;
    session.pause.clear();
    // The count is saved across clear() and put back, so that the event and release_held both see
    // the number still held.
    session.pause.held = released;
    broadcast(pause_changed_event(session.pause, released));
    release_held();
  }
  forget_client(id);
  announce_activity();
  // Comes after forget_client, because the event is built from the session as it stands now.
  notify_peers(item.peers);
}

std::vector<ClientPtr> Server::Impl::clients_snapshot() const {
  // A copy is returned so that callers send without holding clients_mutex; the shared pointers
  // keep each client alive meanwhile.
  std::lock_guard lock(clients_mutex);
  return clients;
}

ClientSnapshot Server::Impl::reply_channels() const {
  // The snapshot is taken when the returned function is called, not when it is made. It captures
  // the server and must not outlive it.
  return [this] {
    std::vector<std::shared_ptr<ReplyChannel>> channels;
    for (auto& client : clients_snapshot()) channels.push_back(client);
    return channels;
  };
}

void Server::Impl::broadcast(const Event& event) {
  const auto frame = std::make_shared<const std::string>(dump_json(event.to_json()));
  for (const auto& client : clients_snapshot()) client->send_shared(frame);
}

void Server::Impl::send_to(const std::string& client_id, const Event& event) {
  // An event for a client that is no longer connected is dropped.
  for (const auto& client : clients_snapshot()) {
    if (client->client_id() == client_id) {
      client->send_json(event.to_json());
      return;
    }
  }
}

std::optional<std::string> Server::Impl::client_document(const std::string& client_id) const {
  const std::string* id = session.documents[session.slot_index_for(client_id)].document_id();
  return id ? std::optional<std::string>(*id) : std::nullopt;
}

DocumentStamp Server::Impl::document_stamp(const std::string& client_id) const {
  const DocumentSlot& slot = session.documents[session.slot_index_for(client_id)];
  // Without an open document the revision stays empty and only the generation identifies the
  // slot's state.
  DocumentStamp stamp{slot.generation, std::nullopt};
  if (slot.document) stamp.revision = slot.document->revision();
  return stamp;
}

void Server::Impl::install_hooks() {
  session.send_to_client = [this](const std::string& client_id, const Event& event) { send_to(client_id, event); };
  session.broadcast = [this](const Event& event) { broadcast(event); };
  session.client_document = [this](const std::string& client_id) { return client_document(client_id); };
  session.connected_clients = [this] {
    std::vector<std::string> ids;
    for (const auto& client : clients_snapshot()) ids.push_back(client->client_id());
    return ids;
  };
  // The router gets copies of the hooks, so they have to be assigned first, and teardown has to
  // clear the router's set as well as the session's.
  session.render_router.set_hooks({session.send_to_client, session.broadcast, session.client_document});
}

void Server::Impl::upkeep_discovery() {
  if (discovery_written.empty()) return;
  const std::int64_t now = steady_ns();
  // Looks at the disk at most once every two seconds, counted in nanoseconds. A zero last check
  // means none has been made, so the first poll looks straight away.
  if (last_discovery_check != 0 && now - last_discovery_check < 2'000'000'000) return;
  last_discovery_check = now;
  std::error_code ec;
  auto status = std::filesystem::symlink_status(discovery_written, ec);
  // Only a definite "not found" leads to a rewrite. Any other status, such as one that could not
  // be read, leaves things as they are.
  if (status.type() != std::filesystem::file_type::not_found) return;
  std::string reason;
  if (write_discovery_file(discovery_written, discovery, reason)) {
    log(log::info, "", "the discovery file was missing and has been written again: " + path_to_utf8(discovery_written));
  } else {
    log(log::info, "", "the discovery file is missing and could not be written again (" + reason +
                           "); a second Kelvo launch will not find this core.");
  }
}

bool Server::Impl::flush(int timeout_ms) {
  // A negative timeout counts as 0, which still allows one look: with nothing buffered the result
  // is true even then.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeout_ms));
  while (true) {
    std::size_t pending = 0;
    for (const auto& client : clients_snapshot()) pending += client->buffered_bytes();
    if (pending == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void Server::Impl::teardown() {
  // Written first, so that lines kept from the last poll are not lost with the server.
  write_kept_log();
  session.write_held_log = nullptr;
  session.render_router.shut_down();
  session.render_router.set_hooks({});
  // Done while the listener and its connections still exist, before the inbox is closed.
  cancel_held();
  {
    std::lock_guard lock(inbox_mutex);
    // Changed under the lock, so a thread that has just tested the condition cannot miss the
    // notification and sleep on.
    inbox_closed = true;
  }
  not_empty.notify_all();
  // Releases connection threads blocked in push_inbox before the listener is stopped; with the
  // inbox closed they drop their item and return.
  not_full.notify_all();
  if (listener) listener->stop();
  listener.reset();
  {
    std::lock_guard lock(clients_mutex);
    clients.clear();
  }
  // Every hook refers to this server: none may outlive it.
  session.send_to_client = nullptr;
  session.broadcast = nullptr;
  session.client_document = nullptr;
  session.connected_clients = nullptr;
  std::error_code ec;
  // Nothing to remove when no file was written or it has already gone. symlink_status looks at the
  // entry itself, not at what a link points to.
  if (discovery_written.empty() || !std::filesystem::exists(std::filesystem::symlink_status(discovery_written, ec))) {
    return;
  }
  if (!discovery_file_names(discovery_written, discovery)) {
    // Another core on the same data folder wrote its own since: removing it would hide that core.
    log(log::info, "", "the discovery file at " + path_to_utf8(discovery_written) +
                           " now names another core and is left in place");
  } else if (!remove_file_retrying(discovery_written)) {
    log(log::warning, "", "could not remove the discovery file at " + path_to_utf8(discovery_written) +
                              "; another process is holding it open. Delete it by hand if the next launch is "
                              "slow to find the core.");
  }
}

}  // namespace kelvo::bus
