#pragma once
// The network side of the command bus: a listening socket, an HTTP gate before the WebSocket
// handshake, and one thread per connection. Beast and Asio stay inside websocket_listener.cpp.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kelvo::net {

struct HttpRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names lower-cased
  const std::string* header(const std::string& lower_name) const;
};

struct HttpResponse {
  int status = 200;
  std::string reason;
  std::string body;
};

// One accepted WebSocket client. Every operation may be called from any thread: sends only queue
// the frame, and the connection's own thread writes it.
class WebSocketConnection {
public:
  virtual ~WebSocketConnection() = default;
  virtual void send_text(std::string text) = 0;
  virtual void send_binary(std::string bytes) = 0;
  virtual void close(std::uint16_t code, std::string reason) = 0;
  // Bytes handed over for sending and not yet written to the socket.
  virtual std::size_t buffered_bytes() const = 0;
};

// Called on the connection's own thread.
struct ConnectionHandlers {
  std::function<void()> on_open;
  std::function<void(std::string text)> on_text;
  std::function<void()> on_binary;     // a binary frame arrived; nothing of it is kept
  std::function<void()> on_oversized;  // a text frame grew past the limit; reading stops
  std::function<void(bool failed, std::string reason)> on_close;
};

struct ListenerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  int backlog = 32;
  std::size_t max_connections = 64;
  std::chrono::milliseconds handshake_timeout{3000};
  std::size_t max_message_bytes = 33554432;
  // A client that stops reading while this much piles up for it is closed instead of growing
  // memory without end.
  std::size_t max_buffered_bytes = 256u << 20;
  // Returns a response to refuse the request with, or nothing to let the handshake go on.
  std::function<std::optional<HttpResponse>(const HttpRequest&)> gate;
  std::function<void(const std::string&)> warn;
  // Called once the request has passed the gate, before the handshake is answered; the handlers'
  // on_open follows once the handshake is complete, before any frame is read. A connection whose
  // handshake then fails gets no other call.
  std::function<ConnectionHandlers(std::shared_ptr<WebSocketConnection>)> on_connection;
};

class WebSocketListener {
public:
  explicit WebSocketListener(ListenerOptions options);
  ~WebSocketListener();
  WebSocketListener(const WebSocketListener&) = delete;
  WebSocketListener& operator=(const WebSocketListener&) = delete;

  // Binds (with address reuse) and listens; false with the system's text on failure.
  bool listen(std::string& error);
  std::uint16_t port() const;
  // Starts the accept thread.
  void start();
  // Stops accepting, closes every connection and joins every thread.
  void stop();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A probe of whether 127.0.0.1:port can be bound: the socket stays bound (not listening) while the
// reservation lives, so nothing else takes the port before the listener has it.
class PortReservation {
public:
  PortReservation() = default;
  ~PortReservation() { release(); }
  PortReservation(const PortReservation&) = delete;
  PortReservation& operator=(const PortReservation&) = delete;

  bool reserve(std::uint16_t wanted, std::string& error, bool& in_use);
  std::uint16_t port() const { return port_; }
  void release();

private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace kelvo::net
