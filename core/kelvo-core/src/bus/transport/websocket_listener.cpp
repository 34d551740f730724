/*
 * Accepts sockets on one accept thread and hands them to read_request; a request that passes the
 * checks there comes back through upgrade, which registers a connection, answers the handshake and
 * gives that connection the bare descriptor. The pending and upgrading lists are touched on the
 * accept thread, which is why stop() posts its closing work there, while connections is guarded by
 * connections_mutex. listen() comes before start(), and stop() ends the accept thread before it
 * closes and joins the connections.
 */
#include "transport/websocket_listener.hpp"

#include <algorithm>

#include "transport/listener_internals.hpp"

namespace kelvo::net {

void WebSocketListener::Impl::accept_next() {
  acceptor.async_accept([this](error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) read_request(std::move(socket));
    accept_next();
  });
}

void WebSocketListener::Impl::upgrade(const std::shared_ptr<PendingHandshake>& handshake) {
  // The websocket stream keeps its own time-outs, set below; the deadline left from reading the
  // request would otherwise still run against it.
  handshake->stream.expires_never();
  auto state = std::make_shared<Upgrade>(handshake->parser.release(), std::move(handshake->stream));
  upgrading.push_back(state);
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = options.handshake_timeout;
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  state->ws.set_option(timeouts);
  // The client is known before the answer leaves: once it has read the answer, it hears every
  // frame sent to the clients since.
  auto connection = make_connection(options, *this, frame_budget);
  {
    std::lock_guard lock(connections_mutex);
    join_finished();
    connections.push_back(connection);
  }
  connection->open();
  state->ws.async_accept(state->request, [this, state, connection](error_code ec) {
    upgrading.remove(state);
    auto& socket = beast::get_lowest_layer(state->ws).socket();
    error_code ignored;
    if (ec) {
      socket.close(ignored);
      connection->abandon("the handshake failed: " + ec.message());
      return;
    }
    beast::get_lowest_layer(state->ws).expires_never();
    // Asio gives up the descriptor here without closing it, so that closing it no longer falls to
    // state, which dies with this handler.
    const auto fd = socket.release(ignored);
    set_close_on_exec(fd);
    connection->attach(fd);
  });
}

bool WebSocketListener::Impl::take_open_slot() {
  // A failed exchange reloads taken, so the bound is checked again before the next try. With a
  // limit of 64, two threads that both read 63 cannot both win: one stores 64, the other then sees
  // 64 and gets false.
  std::size_t taken = open_slots_taken.load();
  while (taken < options.max_connections) {
    if (open_slots_taken.compare_exchange_weak(taken, taken + 1)) return true;
  }
  return false;
}

void WebSocketListener::Impl::join_finished() {
  auto done = std::stable_partition(connections.begin(), connections.end(),
                                    [](const auto& c) { return !c->finished(); });
  for (auto it = done; it != connections.end(); ++it) (*it)->join();
  connections.erase(done, connections.end());
}

void WebSocketListener::Impl::connection_ended() { --open_slots_taken; }

void WebSocketListener::Impl::over_budget() {
  std::lock_guard lock(connections_mutex);
  // The total is read again after each shed. With a bound of 100 and clients holding 70 and 50,
  // the one with 70 goes first; on a tie the earlier in the list goes, and one holding nothing is
  // not picked.
  while (total.load() > options.max_total_buffered_bytes) {
    AcceptedConnection* largest = nullptr;
    std::size_t most = 0;
    for (const auto& connection : connections) {
      const std::size_t bytes = connection->counted_bytes();
      if (bytes > most) {
        most = bytes;
        largest = connection.get();
      }
    }
    if (!largest) return;
    largest->shed("the clients together left more than " + std::to_string(options.max_total_buffered_bytes) +
                  " bytes unread, and this client the most of them");
  }
}

WebSocketListener::WebSocketListener(ListenerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

WebSocketListener::~WebSocketListener() { stop(); }

bool WebSocketListener::listen(std::string& error) {
  error_code ec;
  tcp::endpoint endpoint(asio::ip::make_address(impl_->options.host, ec), impl_->options.port);
  if (ec) {
    error = ec.message();
    return false;
  }
  auto& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) set_close_on_exec(acceptor.native_handle());
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(impl_->options.backlog, ec);
  if (ec) {
    error = ec.message();
    error_code ignored;
    acceptor.close(ignored);
    return false;
  }
  impl_->bound_port = acceptor.local_endpoint(ec).port();
  return true;
}

std::uint16_t WebSocketListener::port() const { return impl_->bound_port; }

void WebSocketListener::start() {
  if (impl_->started) return;
  impl_->started = true;
  // Queued before the thread starts, since run() returns at once when its context has no work.
  impl_->accept_next();
  impl_->accept_thread = std::thread([impl = impl_.get()] { impl->accept_context.run(); });
}

void WebSocketListener::stop() {
  if (!impl_) return;
  asio::post(impl_->accept_context, [impl = impl_.get()] {
    error_code ignored;
    impl->acceptor.close(ignored);
    // Closing a socket does not run its handler inline, so the list is not changed under this
    // loop; evicted keeps the aborted reads from being logged.
    for (const auto& handshake : impl->pending) {
      handshake->evicted = true;
      handshake->stream.socket().close(ignored);
    }
    impl->pending.clear();
    for (const auto& upgrade : impl->upgrading) beast::get_lowest_layer(upgrade->ws).socket().close(ignored);
  });
  if (impl_->accept_thread.joinable()) impl_->accept_thread.join();
  if (!impl_->started) {
    error_code ignored;
    impl_->acceptor.close(ignored);
  }
  std::vector<std::shared_ptr<AcceptedConnection>> remaining;
  {
    std::lock_guard lock(impl_->connections_mutex);
    // Swapped out so that the joins below run without the mutex, which a connection's thread may
    // still need in order to finish.
    remaining.swap(impl_->connections);
  }
  for (const auto& connection : remaining) connection->force_close();
  for (const auto& connection : remaining) connection->join();
}

}  // namespace kelvo::net
