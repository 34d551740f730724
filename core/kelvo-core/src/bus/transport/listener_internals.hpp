#pragma once
// What the listener's own sources share, Beast and Asio inside, so that only they include it: the
// byte budget connections share with their listener, a connection as the listener holds it, the
// request being read before the upgrade, and the listener's insides.
#include <fcntl.h>

#include <atomic>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>  // before Asio: its 1.74 headers use std::exchange without including it
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <vector>

#include "transport/websocket_listener.hpp"

namespace kelvo::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using Request = http::request<http::string_body>;

// Asio does not open sockets close-on-exec; a child process must never inherit the bus's sockets.
inline void set_close_on_exec(int fd) {
  if (fd >= 0) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

// What connections share with their listener: the bytes queued for every client together, and the
// one who decides which client goes when there are too many.
class SendBudget {
public:
  virtual ~SendBudget() = default;
  virtual void over_budget() = 0;
  virtual void connection_ended() = 0;
  std::atomic<std::size_t> total{0};
};

// An open connection as its listener holds it (websocket_connection.cpp).
class AcceptedConnection : public WebSocketConnection {
public:
  // Its thread has ended and may be joined.
  virtual bool finished() const = 0;
  // On the accept thread, in the order requests passed the gate, so ids and the roster follow it;
  // before the handshake is answered, so that a client that has read the answer hears everything
  // sent to it since. What is sent meanwhile waits behind the answer.
  virtual void open() = 0;
  // The handshake was answered on the socket `fd`: what waited is written, and the thread starts.
  virtual void attach(int fd) = 0;
  // The handshake failed: the connection ends as a failed one, never having been read.
  virtual void abandon(std::string failure) = 0;
  virtual void join() = 0;
  // Closes the socket whatever the connection is doing; its thread then ends.
  virtual void force_close() = 0;
  // Bytes that count toward the shared budget; 0 once the connection is closing.
  virtual std::size_t counted_bytes() const = 0;
  // Closes a client that lets too much pile up: what it has not been sent yet is dropped at once,
  // so its memory comes back without waiting for it to read.
  virtual void shed(std::string reason) = 0;
};

// A connection whose socket is being upgraded; its thread starts with attach().
std::shared_ptr<AcceptedConnection> make_connection(const ListenerOptions& options, SendBudget& budget,
                                                    std::shared_ptr<FrameBudget> frames);

// A connection before its request has passed the gate. It lives on the accept thread and costs a
// socket and a small buffer, no thread.
struct PendingHandshake {
  explicit PendingHandshake(asio::io_context& context) : stream(context) {}
  beast::tcp_stream stream;
  beast::flat_buffer buffer;
  http::request_parser<http::string_body> parser;
  bool evicted = false;
};

// A request that passed the gate, while the handshake's answer is written.
struct Upgrade {
  Upgrade(Request r, beast::tcp_stream stream) : request(std::move(r)), ws(std::move(stream)) {}
  Request request;
  websocket::stream<beast::tcp_stream> ws;
};

struct WebSocketListener::Impl final : SendBudget {
  explicit Impl(ListenerOptions opts)
      : options(std::move(opts)), frame_budget(std::make_shared<FrameBudget>(options.frame_budget)) {}

  ListenerOptions options;
  // Shared with every frame read, which may outlive the listener in its owner's hands.
  std::shared_ptr<FrameBudget> frame_budget;
  asio::io_context accept_context{1};
  tcp::acceptor acceptor{accept_context};
  std::thread accept_thread;
  // Oldest first; the accept thread only.
  std::list<std::shared_ptr<PendingHandshake>> pending;
  std::list<std::shared_ptr<Upgrade>> upgrading;
  std::atomic<std::size_t> open_slots_taken{0};
  std::mutex connections_mutex;
  std::vector<std::shared_ptr<AcceptedConnection>> connections;
  std::uint16_t bound_port = 0;
  bool started = false;

  // The request being read (websocket_handshake.cpp).
  void read_request(tcp::socket socket);
  void drop(const std::shared_ptr<PendingHandshake>& handshake);
  HttpRequest parsed_request(const Request& message) const;
  void apply_gate(const std::shared_ptr<PendingHandshake>& handshake);
  std::optional<HttpResponse> key_refusal(const HttpRequest& request) const;
  void write_refusal(const std::shared_ptr<PendingHandshake>& handshake, const HttpResponse& refusal);

  // The listener (websocket_listener.cpp).
  void accept_next();
  // The WebSocket handshake, on this thread too; only an upgraded socket gets a thread.
  void upgrade(const std::shared_ptr<PendingHandshake>& handshake);
  bool take_open_slot();
  // Threads of connections that have ended are joined as new ones arrive, so they never pile up.
  void join_finished();
  void connection_ended() override;
  // Closes the clients with the most unsent bytes until all of them together are within bounds.
  void over_budget() override;
};

}  // namespace kelvo::net
