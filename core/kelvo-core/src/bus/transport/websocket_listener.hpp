#pragma once
// The network side of the command bus: a listening socket, an HTTP gate before the WebSocket
// handshake (requests are read on the accept thread, in a bounded pool), and one thread per open
// connection. Beast and Asio stay inside the sources that include listener_internals.hpp.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "transport/frame_budget.hpp"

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

// A frame's bytes shared by every connection it goes to.
using SharedText = std::shared_ptr<const std::string>;

// One accepted WebSocket client. Every operation may be called from any thread. A send writes
// the frame to the socket at once when it can take it, and leaves the rest to the connection's own
// thread; inside a WriteBatch it waits for the batch to end.
class WebSocketConnection {
public:
  virtual ~WebSocketConnection() = default;
  virtual void send_text(SharedText text) = 0;
  virtual void send_binary(std::string bytes) = 0;
  virtual void close(std::uint16_t code, std::string reason) = 0;
  // Bytes handed over for sending and not yet written to the socket.
  virtual std::size_t buffered_bytes() const = 0;
  // Called from on_text: `work` runs on the connection's own thread once that frame is read, outside
  // the loop that reads the socket, so that another thread may serve the loop while it runs (see
  // serve_while_away). Nothing more is read until one of them does.
  virtual void run_outside_loop(std::function<void()> work) = 0;
  // While the connection's own thread runs work outside its loop, serves the loop on the calling
  // thread: frames are read and handed on, pings and closes answered, writes finished. Returns once
  // that work has ended, or when `enough` says so (asked between two frames), or at once when no
  // such work runs or another thread has served the loop during it.
  virtual void serve_while_away(const std::function<bool()>& enough) = 0;
};

// How a connection ended.
struct CloseNote {
  bool failed = false;      // the socket failed before a close handshake finished
  std::string failure;      // the system's text when it failed
  bool by_server = false;   // this side asked for the close
  std::uint16_t code = 0;   // the close code sent (by_server) or received; 0 when none
  std::string reason;       // its reason text
};

// Text and binary frames sent from this thread while a batch lives wait, and leave when it ends:
// what one command sends to one client goes out in one write, and the clients are written to in
// parallel by their own threads. A pong, a close or a close's answer never waits for a batch: it
// is written past the frames that wait. Batches on one thread do not nest; an inner one joins the
// outer.
class WriteBatch {
public:
  // Frames to `answered` (the client whose command the batch answers) are written by this thread
  // at once, without waiting for the batch; with none, every write is left to the connections'
  // threads when the batch ends, so this thread is free sooner.
  explicit WriteBatch(const WebSocketConnection* answered = nullptr);
  ~WriteBatch();
  WriteBatch(const WriteBatch&) = delete;
  WriteBatch& operator=(const WriteBatch&) = delete;

private:
  friend class Connection;
  WriteBatch* outer_;
  const WebSocketConnection* answered_;
  std::vector<std::shared_ptr<WebSocketConnection>> touched_;
};

// on_open is called on the accept thread, in the order requests passed the gate, before the
// handshake is answered; the others on the thread serving the connection's loop (its own, or the one
// serving it while its own runs work outside it), but on_close on the connection's own thread, or
// on the accept thread when the handshake fails.
struct ConnectionHandlers {
  std::function<void()> on_open;
  // A whole text message, on the connection's own thread (never on one serving its loop for it), with
  // what it holds of the frame budget: the handler may take its time over it.
  std::function<void(std::string text, FrameHold hold)> on_text;
  std::function<void()> on_binary;     // a binary frame arrived; nothing of it is kept
  std::function<void()> on_oversized;  // a text message grew past the limit; reading stops
  // A text message the frame budget had no room for has been read to its end and dropped: its id
  // as a frame of its own ({"id":"..."}, empty when it gave none as text), how long it was, and the
  // bound it would have passed.
  std::function<void(std::string id_member, std::uint64_t bytes, FrameBudget::Taken past)> on_no_room;
  std::function<void(const CloseNote&)> on_close;
  // The connection has ended, heard on whichever thread runs its loop: its own, or the command
  // thread serving it while its own runs a command. on_close follows once its own thread is free.
  std::function<void()> on_gone;
};

struct ListenerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  // Connections the kernel holds until they are accepted (it caps this at net.core.somaxconn). A
  // short queue overflows in a burst of connections, and the kernel then drops a client's packets,
  // whose resending delays its request by seconds, past the handshake time-out; connections are
  // weighed in the pool of pending handshakes below, not by the kernel.
  int backlog = 4096;
  // Open connections: only a request that passed the gate takes one of these.
  std::size_t max_connections = 64;
  // Requests still being read. A new connection that finds this many waiting closes the oldest
  // that has sent part of its request, else the oldest, so stalled handshakes cannot keep a client
  // that sends its request out.
  std::size_t max_pending_handshakes = 64;
  // For the request, for the WebSocket handshake, and for a close the client does not answer.
  std::chrono::milliseconds handshake_timeout{3000};
  // The longest text message taken; the server gives the bus's own bound. A longer one is closed
  // with 1009 as soon as its length is known, none of it kept.
  std::size_t max_message_bytes = 0;
  // What text messages may hold while they are read and until their owner lets them go.
  FrameBudget::Bounds frame_budget;
  // A client that stops reading while this much piles up for it is closed instead of growing
  // memory without end.
  std::size_t max_buffered_bytes = 256u << 20;
  // The same for all clients together: past it, the client with the most unsent bytes is closed.
  std::size_t max_total_buffered_bytes = 512u << 20;
  // Returns a response to refuse the request with, or nothing to let the handshake go on.
  std::function<std::optional<HttpResponse>(const HttpRequest&)> gate;
  std::function<void(const std::string&)> warn;
  // Called on the accept thread once the request has passed the gate, before the handshake is
  // answered: what is sent to the connection from then on waits for the answer and follows it.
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
