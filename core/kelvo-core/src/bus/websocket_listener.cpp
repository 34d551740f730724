/*
 * Serves WebSocket clients with one thread and one io_context per connection. The accept thread
 * admits a socket and starts its thread, whose run() drives a chain of handlers: read the request,
 * ask the gate, upgrade, then read messages and write queued frames. Other threads reach a
 * connection through a mutex-guarded queue and work posted to its context, so the stream itself is
 * used on one thread. end() closes the socket, the context runs out of work, and run() reports the
 * close. The last part holds a loopback port until a listener can bind it.
 */
#include "bus/websocket_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <utility>  // before Asio: its 1.74 headers use std::exchange without including it
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvo::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

// Asio does not open sockets close-on-exec; a child process must never inherit the bus's sockets.
void set_close_on_exec(int fd) {
  // The present flags are read first so that adding FD_CLOEXEC keeps the others.
  if (fd >= 0) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

constexpr std::size_t read_chunk = 1u << 20;
// Applied to the header and to the body separately, 16384 bytes each.
constexpr std::size_t request_limit = 16u << 10;

}  // namespace

// Names are stored lower-cased, so the caller must pass one in lower case. The pointer is into
// this request and lasts no longer than it does.
const std::string* HttpRequest::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  return it == headers.end() ? nullptr : &it->second;
}

// ---- One connection ---------------------------------------------------------------------------

class Connection final : public WebSocketConnection, public std::enable_shared_from_this<Connection> {
public:
  explicit Connection(const ListenerOptions& options) : options_(options) {}

  asio::io_context& context() { return ioc_; }
  tcp::socket& accepted_socket() { return accepted_; }
  bool finished() const { return finished_.load(); }

  void start_thread() {
    // The thread holds a reference, so the object outlives its own loop. Whoever drops it from the
    // listener's list must join first: destroying a joinable std::thread terminates the process.
    thread_ = std::thread([self = shared_from_this()] { self->run(); });
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // Closes the socket whatever phase the connection is in; every pending operation then ends.
  void force_close() {
    // Posted, because the socket belongs to the connection's thread. It sits in accepted_ until
    // the request is read, in stream_ until the upgrade and in ws_ from then on. The caller must
    // keep its reference until join(), as the work holds a bare pointer.
    asio::post(ioc_, [this] {
      error_code ignored;
      if (ws_) beast::get_lowest_layer(*ws_).socket().close(ignored);
      else if (stream_) stream_->socket().close(ignored);
      else accepted_.close(ignored);
    });
  }

  void send_text(std::string text) override { enqueue(std::move(text), false); }
  void send_binary(std::string bytes) override { enqueue(std::move(bytes), true); }

  void close(std::uint16_t code, std::string reason) override {
    {
      std::lock_guard lock(mutex_);
      if (accepting_closed_) return;
      // Set at once on the calling thread, so later sends are dropped and a second close changes
      // nothing: the first code and reason win.
      accepting_closed_ = true;
    }
    post_to_self([code, reason = std::move(reason)](Connection& self) {
      self.close_reason_ = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
      self.close_requested_ = true;
      self.pump_writes();
    });
  }

  // end() clears the queue without lowering buffered_, so the count means nothing once the
  // connection has ended.
  std::size_t buffered_bytes() const override { return ended_.load() ? 0 : buffered_.load(); }

private:
  struct Outgoing {
    std::string data;
    bool binary = false;
  };

  template <typename F>
  void post_to_self(F work) {
    // A weak pointer, since a strong one would make a cycle: the connection owns ioc_, which owns
    // the queued work, which would own the connection.
    asio::post(ioc_, [weak = weak_from_this(), work = std::move(work)]() mutable {
      if (auto self = weak.lock()) work(*self);
    });
  }

  void enqueue(std::string data, bool binary) {
    // Taken before data is moved into the queue, which leaves it without its length.
    const std::size_t size = data.size();
    bool overflow = false;
    {
      std::lock_guard lock(mutex_);
      if (accepting_closed_ || ended_.load()) return;
      // Counted before the hand-over, so a flush right after a send sees the bytes.
      if (buffered_.load() > 0 && buffered_.load() + size > options_.max_buffered_bytes) {
        // A frame is refused only when others already wait, so one frame larger than the limit can
        // still go. With a limit of 100, a frame of 300 is queued on an empty connection, and a
        // further byte sent before it is written closes the client.
        overflow = true;
      } else {
        queue_.push_back(Outgoing{std::move(data), binary});
        buffered_ += size;
      }
    }
    if (overflow) {
      // Called after the lock is released, because close() takes the same mutex, which is not
      // recursive.
      close(1008, "the client stopped reading its messages while more than " +
                      std::to_string(options_.max_buffered_bytes) + " bytes piled up");
      return;
    }
    post_to_self([](Connection& self) { self.pump_writes(); });
  }

  void run() {
    // Starts the first asynchronous read, without which ioc_.run() would find no work and return
    // at once.
    read_request();
    ioc_.run();
    // A refused or failed handshake never reaches end(), so the flag is set here for that path
    // too.
    ended_ = true;
    finished_ = true;
    // A client that never opened gets no on_close. finished_ is already set by now, so a join made
    // after seeing it still waits for this handler to return.
    if (opened_ && handlers_.on_close) handlers_.on_close(failed_, failure_reason_);
  }

  // ---- Handshake --------------------------------------------------------------------------------

  void read_request() {
    set_close_on_exec(accepted_.native_handle());
    stream_.emplace(std::move(accepted_));
    // The deadline counts from here and is not renewed by arriving bytes, so a client that
    // trickles its request gains no time. It also covers writing a refusal.
    stream_->expires_after(options_.handshake_timeout);
    parser_.header_limit(request_limit);
    parser_.body_limit(request_limit);
    http::async_read(*stream_, buffer_, parser_, [self = shared_from_this()](error_code ec, std::size_t) {
      if (ec) {
        if (self->options_.warn) self->options_.warn("handshake refused: " + ec.message());
        self->shutdown_socket();
        return;
      }
      self->apply_gate();
    });
  }

  HttpRequest parsed_request() const {
    const auto& message = parser_.get();
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    for (const auto& field : message) {
      // emplace keeps the first value when a field is repeated.
      request.headers.emplace(lower_ascii(std::string(field.name_string())), std::string(field.value()));
    }
    return request;
  }

  void apply_gate() {
    std::optional<HttpResponse> refusal = options_.gate ? options_.gate(parsed_request()) : std::nullopt;
    if (refusal) {
      write_refusal(*refusal);
      return;
    }
    upgrade();
  }

  void write_refusal(const HttpResponse& refusal) {
    // Shared with the completion handler, because async_write reads the response until it is done.
    auto response = std::make_shared<http::response<http::string_body>>();
    response->result(static_cast<unsigned>(refusal.status));
    response->reason(refusal.reason);
    response->set(http::field::content_type, "text/plain; charset=utf-8");
    response->set(http::field::connection, "close");
    response->body() = refusal.body;
    // Works out Content-Length from the body, so it must follow the body's assignment.
    response->prepare_payload();
    http::async_write(*stream_, *response, [self = shared_from_this(), response](error_code, std::size_t) {
      self->shutdown_socket();
    });
  }

  void upgrade() {
    // From here the websocket stream's own time-outs apply; the request's deadline would otherwise
    // cut off an open connection.
    stream_->expires_never();
    ws_.emplace(std::move(*stream_));
    stream_.reset();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = options_.handshake_timeout;
    // An open client may stay silent for as long as it likes; handshake_timeout still bounds the
    // handshake and the close.
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws_->set_option(timeouts);
    ws_->read_message_max(0);  // the limit is ours, so the close carries our own reason
    ws_->auto_fragment(false);
    // The handlers (and with them the client's number) are made before the handshake is answered:
    // a client that connects once another has its answer is numbered after it, however the
    // connection threads are scheduled.
    handlers_ = options_.on_connection ? options_.on_connection(shared_from_this()) : ConnectionHandlers{};
    // The request was already consumed from the socket by parser_, so it is passed in instead of
    // being read again.
    ws_->async_accept(parser_.get(), [self = shared_from_this()](error_code ec) {
      if (ec) {
        self->shutdown_socket();
        return;
      }
      self->open();
    });
  }

  void shutdown_socket() {
    error_code ignored;
    if (ws_) beast::get_lowest_layer(*ws_).socket().close(ignored);
    else if (stream_) stream_->socket().close(ignored);
  }

  // ---- Open connection ----------------------------------------------------------------------------

  void open() {
    // Until this is set pump_writes returns early, so frames sent during the handshake stay
    // queued.
    opened_ = true;
    if (handlers_.on_open) handlers_.on_open();
    read_some();
    // Sends what was queued before opening, or starts a close asked for by then; the pumps posted
    // for those did nothing.
    pump_writes();
  }

  void read_some() {
    // A read may bring only part of a message, so the parts gather in message_ until it is
    // complete. The next read is armed from on_read, which keeps one pending at a time.
    ws_->async_read_some(message_.prepare(read_chunk), [self = shared_from_this()](error_code ec, std::size_t n) {
      self->message_.commit(n);
      self->on_read(ec);
    });
  }

  void on_read(error_code ec) {
    if (ec) {
      end(ec);
      return;
    }
    if (ws_->got_binary()) {
      message_.clear();
      if (handlers_.on_binary) handlers_.on_binary();
      return;  // reading stops; the owner closes the connection
    }
    // Checked on each part, before the message is complete, so message_ holds at most the limit
    // plus one read_chunk. A message of exactly the limit passes.
    if (message_.size() > options_.max_message_bytes) {
      message_.clear();
      if (handlers_.on_oversized) handlers_.on_oversized();
      return;
    }
    if (ws_->is_message_done()) {
      std::string text = beast::buffers_to_string(message_.data());
      message_.clear();
      // Runs on the connection's thread, so its reads and writes wait until the handler returns.
      if (handlers_.on_text) handlers_.on_text(std::move(text));
    }
    // Reached after a whole message and after a part of one alike.
    read_some();
  }

  void pump_writes() {
    // Beast allows one message write at a time. A call made during a write is not lost, as the
    // write's completion pumps again.
    if (!opened_ || writing_ || ended_.load()) return;
    // A close goes ahead of the queue: the frame being written is finished, and those still
    // waiting are not sent.
    if (close_requested_) {
      start_close();
      return;
    }
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      // Held in a member because the write below refers to its bytes until it completes.
      current_ = std::move(queue_.front());
      queue_.pop_front();
    }
    writing_ = true;
    ws_->binary(current_.binary);
    ws_->async_write(asio::buffer(current_.data), [self = shared_from_this()](error_code ec, std::size_t) {
      self->writing_ = false;
      // Must come before current_ is reset, which would make the size 0.
      self->buffered_ -= self->current_.data.size();
      self->current_ = {};
      if (ec) {
        self->end(ec);
        return;
      }
      self->pump_writes();
    });
  }

  void start_close() {
    if (close_started_) return;
    close_started_ = true;
    ws_->async_close(close_reason_, [self = shared_from_this()](error_code ec) {
      self->end(ec ? ec : error_code(websocket::error::closed));
    });
  }

  void end(error_code ec) {
    // A read, a write and a close may each report an end; the first decides the outcome and later
    // ones are ignored.
    if (ended_.exchange(true)) return;
    // Once this side has started a close, whatever error follows it counts as a clean end.
    const bool clean = ec == websocket::error::closed || close_started_;
    failed_ = !clean;
    if (failed_) failure_reason_ = ec.message();
    {
      std::lock_guard lock(mutex_);
      accepting_closed_ = true;
      // current_ is left alone, since a write in progress may still refer to it.
      queue_.clear();
    }
    // Makes the remaining operations complete with an error, after which ioc_.run() returns.
    shutdown_socket();
  }

  // Refers to the options inside the listener's Impl, which must outlive the connection; stop()
  // joins the threads before Impl goes.
  const ListenerOptions& options_;
  // Declared before the socket and streams so that it is built before them and destroyed after
  // them.
  asio::io_context ioc_{1};
  tcp::socket accepted_{ioc_};
  std::optional<beast::tcp_stream> stream_;
  std::optional<websocket::stream<beast::tcp_stream>> ws_;
  beast::flat_buffer buffer_;
  http::request_parser<http::string_body> parser_;
  beast::flat_buffer message_;
  ConnectionHandlers handlers_;
  std::thread thread_;

  // Shared with other threads.
  mutable std::mutex mutex_;
  std::deque<Outgoing> queue_;
  bool accepting_closed_ = false;
  std::atomic<std::size_t> buffered_{0};
  std::atomic<bool> ended_{false};
  // Tells the listener that the loop has returned and the thread can be joined, whereas ended_
  // says that the connection takes and sends nothing more.
  std::atomic<bool> finished_{false};

  // The connection's own thread only.
  bool opened_ = false;
  bool writing_ = false;
  bool close_requested_ = false;
  bool close_started_ = false;
  bool failed_ = false;
  std::string failure_reason_;
  websocket::close_reason close_reason_;
  Outgoing current_;
};

// ---- The listener -------------------------------------------------------------------------------

struct WebSocketListener::Impl {
  explicit Impl(ListenerOptions opts) : options(std::move(opts)) {}

  ListenerOptions options;
  asio::io_context accept_context{1};
  tcp::acceptor acceptor{accept_context};
  std::thread accept_thread;
  std::mutex connections_mutex;
  std::vector<std::shared_ptr<Connection>> connections;
  std::uint16_t bound_port = 0;
  bool started = false;

  void accept_next() {
    auto connection = std::make_shared<Connection>(options);
    // The socket is bound to the connection's own context, so its later work runs on that thread,
    // while this handler runs on the accept thread.
    acceptor.async_accept(connection->accepted_socket(), [this, connection](error_code ec) {
      if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
      if (!ec) admit(connection);
      accept_next();
    });
  }

  void admit(const std::shared_ptr<Connection>& connection) {
    set_close_on_exec(connection->accepted_socket().native_handle());
    // Replies are small frames written at once: waiting to coalesce them only adds latency.
    error_code ignored;
    connection->accepted_socket().set_option(tcp::no_delay(true), ignored);
    std::lock_guard lock(connections_mutex);
    // Done before the count, so ended connections take no place: with a limit of 2, one live and
    // one finished, a new client gets in.
    join_finished();
    if (connections.size() >= options.max_connections) {
      error_code ignored;
      connection->accepted_socket().close(ignored);
      return;
    }
    connections.push_back(connection);
    connection->start_thread();
  }

  // Threads of connections that have ended are joined as new ones arrive, so they never pile up.
  void join_finished() {
    // The caller holds connections_mutex. Live connections keep their order and finished ones move
    // to the end: live A, finished B, live C becomes A, C, B, and B is joined and erased.
    auto done = std::stable_partition(connections.begin(), connections.end(),
                                      [](const auto& c) { return !c->finished(); });
    for (auto it = done; it != connections.end(); ++it) (*it)->join();
    connections.erase(done, connections.end());
  }
};

WebSocketListener::WebSocketListener(ListenerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

WebSocketListener::~WebSocketListener() { stop(); }

bool WebSocketListener::listen(std::string& error) {
  error_code ec;
  // Takes a numeric address and looks up no names, so "localhost" fails here.
  tcp::endpoint endpoint(asio::ip::make_address(impl_->options.host, ec), impl_->options.port);
  if (ec) {
    error = ec.message();
    return false;
  }
  auto& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  // Each step runs only while ec is clear, so the error reported is that of the first step to
  // fail.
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
  // Read back from the socket because port 0 lets the kernel choose.
  impl_->bound_port = acceptor.local_endpoint(ec).port();
  return true;
}

std::uint16_t WebSocketListener::port() const { return impl_->bound_port; }

void WebSocketListener::start() {
  if (impl_->started) return;
  impl_->started = true;
  // Gives the context work before the thread calls run(), which would otherwise return
  // immediately.
  impl_->accept_next();
  impl_->accept_thread = std::thread([impl = impl_.get()] { impl->accept_context.run(); });
}

void WebSocketListener::stop() {
  if (!impl_) return;
  asio::post(impl_->accept_context, [impl = impl_.get()] {
    error_code ignored;
    // Aborts the waiting accept, whose handler then does not arm another, so the accept thread's
    // run() returns.
    impl->acceptor.close(ignored);
  });
  if (impl_->accept_thread.joinable()) impl_->accept_thread.join();
  // Without an accept thread the work posted above never runs, so the acceptor is closed directly.
  if (!impl_->started) {
    error_code ignored;
    impl_->acceptor.close(ignored);
  }
  std::vector<std::shared_ptr<Connection>> remaining;
  {
    std::lock_guard lock(impl_->connections_mutex);
    // The accept thread has ended, so nothing is added after this. Swapping lets the joins run
    // without the lock.
    remaining.swap(impl_->connections);
  }
  // All are told to close before any is joined, so they wind down together and not one after
  // another.
  for (const auto& connection : remaining) connection->force_close();
  for (const auto& connection : remaining) connection->join();
}

// ---- Port reservation ---------------------------------------------------------------------------

namespace {

// Returns a descriptor the caller must close, or -1 with nothing left open. Port 0 asks the kernel
// for a free one; bound receives the port actually taken.
int bind_probe(std::uint16_t port, bool reuse, std::uint16_t& bound) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  if (reuse && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
    ::close(fd);
    return -1;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  bound = ntohs(address.sin_port);
  return fd;
}

}  // namespace

bool PortReservation::reserve(std::uint16_t wanted, std::string& error, bool& in_use) {
  in_use = false;
  // A reservation still held from an earlier call would make the probe collide with itself.
  release();
  std::uint16_t bound = 0;
  // Binds without address reuse first, so a port held by another socket shows up as taken.
  int probe = bind_probe(wanted, false, bound);
  if (probe < 0) {
    if (wanted != 0) {
      error = "127.0.0.1:" + std::to_string(wanted) + " is already in use";
      in_use = true;
    } else {
      error = "could not bind 127.0.0.1 to reserve a port";
    }
    return false;
  }
  ::close(probe);
  std::uint16_t again = 0;
  // Bound again with address reuse, which on Linux lets the listener, whose acceptor sets the same
  // option, bind this port while it is held without listening. If wanted was 0 and the kernel gave
  // 40001, this asks for 40001 by number.
  int held = bind_probe(bound, true, again);
  // Another process may take the port between the two binds; reserve then fails and leaves fd_ at
  // -1.
  if (held < 0 || again != bound) {
    if (held >= 0) ::close(held);
    error = "lost 127.0.0.1:" + std::to_string(bound) + " while reserving it";
    return false;
  }
  fd_ = held;
  port_ = bound;
  return true;
}

void PortReservation::release() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a repeated release harmless; port_ keeps its last value.
  fd_ = -1;
}

}  // namespace kelvo::net
