#pragma once
// The window program's sockets and pipes: a WebSocket client and a line reader, all driven by one
// network thread of their own, so that no command thread and no window thread ever waits on the
// network except where a command waits for its own result.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform.hpp"

namespace kelvo::shell::net {

// Owns the network thread. Everything started on it stops when it is destroyed.
class Runtime {
public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  // Stops the thread; handlers not yet run never run. Later calls do nothing.
  void stop();

  struct Impl;
  Impl& impl() { return *impl_; }

private:
  std::unique_ptr<Impl> impl_;
};

// The opening request of a WebSocket client: where to connect and what to ask for.
struct ClientRequest {
  std::string host;
  std::uint16_t port = 0;
  std::string target;  // the path, "/" at least
  std::vector<std::pair<std::string, std::string>> headers;
};

// Reads "ws://host:port/path"; false with the reason when the address cannot be dialled.
bool parse_ws_address(std::string_view address, ClientRequest& request, std::string& error);

// What a connection hands its reader, on the network thread, in the order the frames came.
struct FrameHandlers {
  std::function<void(std::string)> on_text;
  std::function<void(std::string)> on_binary;
  // Once, when the read side ends by itself (end of stream, close frame or error).
  std::function<void()> on_end;
};

// An open client WebSocket with its outgoing queue. Control frames are answered by the client and
// never handed on.
class Connection {
public:
  struct Impl;
  explicit Connection(std::shared_ptr<Impl> impl);
  // Aborts.
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Starts reading; the handlers are dropped once the read side has ended or been aborted.
  void start(FrameHandlers handlers);
  // Queues one text message for sending in queue order, without waiting. False once the writer has
  // stopped because a send failed; what was queued then is dropped.
  bool queue_text(std::string text);
  // Stops reading and writing at once and closes the socket without a close frame; no handler runs
  // afterwards.
  void abort();
  // Sends one close frame without code or reason and waits, at most the limit, until it has gone;
  // its outcome does not matter to the caller.
  void close_frame(std::chrono::milliseconds limit);

private:
  std::shared_ptr<Impl> impl_;
};

struct DialResult {
  std::unique_ptr<Connection> connection;
  std::string error;  // the client's error text when there is no connection
};

// Opens the TCP connection and performs the opening handshake, giving up after the limit, which
// covers both. Blocks the calling thread, which must not be the network thread.
DialResult dial(Runtime& runtime, const ClientRequest& request, std::chrono::milliseconds limit);

// Reads a pipe line by line (the line end, "\n" or "\r\n", removed) through a buffer of the given
// size, on the network thread. A line longer than `max_line_bytes` is handed on in pieces of that
// size. Reading stops at end of stream or at the first read error, and also when `on_line`
// answers false; then `on_end` runs once. A last line without a line end is handed on at end of
// stream.
void read_lines(Runtime& runtime, platform::File pipe, std::size_t buffer_bytes, std::size_t max_line_bytes,
                std::function<bool(std::string_view line)> on_line, std::function<void()> on_end);

}  // namespace kelvo::shell::net
