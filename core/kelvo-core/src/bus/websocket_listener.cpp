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
#include <list>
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
  if (fd >= 0) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

constexpr std::size_t read_chunk = 1u << 20;
constexpr std::size_t request_limit = 16u << 10;

}  // namespace

const std::string* HttpRequest::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  return it == headers.end() ? nullptr : &it->second;
}

// ---- One connection ---------------------------------------------------------------------------

// What connections share with their listener: the bytes queued for every client together, and the
// one who decides which client goes when there are too many.
class SendBudget {
public:
  virtual ~SendBudget() = default;
  virtual void over_budget() = 0;
  virtual void connection_ended() = 0;
  std::atomic<std::size_t> total{0};
};

using Request = http::request<http::string_body>;

// An open connection: its request passed the gate and it holds one of the open slots until its
// thread ends.
class Connection final : public WebSocketConnection, public std::enable_shared_from_this<Connection> {
public:
  Connection(const ListenerOptions& options, SendBudget& budget, tcp::socket::native_handle_type fd, Request request)
      : options_(options), budget_(budget), request_(std::move(request)) {
    tcp::socket socket(ioc_);
    error_code ignored;
    socket.assign(tcp::v4(), fd, ignored);
    ws_.emplace(std::move(socket));
  }

  bool finished() const { return finished_.load(); }

  void start_thread() {
    thread_ = std::thread([self = shared_from_this()] { self->run(); });
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // Closes the socket whatever phase the connection is in; every pending operation then ends.
  void force_close() {
    asio::post(ioc_, [this] { shutdown_socket(); });
  }

  void send_text(SharedText text) override { enqueue(std::move(text), false); }
  void send_binary(std::string bytes) override {
    enqueue(std::make_shared<const std::string>(std::move(bytes)), true);
  }

  void close(std::uint16_t code, std::string reason) override {
    {
      std::lock_guard lock(mutex_);
      if (accepting_closed_) return;
      accepting_closed_ = true;
    }
    request_close(code, std::move(reason));
  }

  std::size_t buffered_bytes() const override { return ended_.load() ? 0 : buffered_.load(); }

  // Bytes that count toward the shared budget; 0 once the connection is closing.
  std::size_t counted_bytes() const {
    std::lock_guard lock(mutex_);
    return counted_ ? buffered_.load() : 0;
  }

  // Closes a client that lets too much pile up: what it has not been sent yet is dropped at once,
  // so its memory comes back without waiting for it to read.
  void shed(std::string reason) {
    {
      std::lock_guard lock(mutex_);
      if (accepting_closed_) return;
      accepting_closed_ = true;
      std::size_t dropped = 0;
      for (const Outgoing& frame : queue_) dropped += frame.data->size();
      queue_.clear();
      // The frame being written stays in buffered_ until its write ends, but no longer counts
      // against the other clients.
      if (counted_) budget_.total -= buffered_.load();
      counted_ = false;
      buffered_ -= dropped;
    }
    request_close(1008, std::move(reason));
  }

private:
  struct Outgoing {
    SharedText data;
    bool binary = false;
  };

  template <typename F>
  void post_to_self(F work) {
    asio::post(ioc_, [weak = weak_from_this(), work = std::move(work)]() mutable {
      if (auto self = weak.lock()) work(*self);
    });
  }

  void request_close(std::uint16_t code, std::string reason) {
    post_to_self([code, reason = std::move(reason)](Connection& self) mutable {
      self.note_.by_server = true;
      self.note_.code = code;
      self.note_.reason = reason;
      self.close_reason_ = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
      self.close_requested_ = true;
      // A client that reads nothing lets neither the frame being written nor the close frame
      // through: after the deadline the socket is closed under it.
      self.close_deadline_.expires_after(self.options_.handshake_timeout);
      self.close_deadline_.async_wait([weak = self.weak_from_this()](error_code ec) {
        if (auto connection = weak.lock(); connection && !ec) connection->shutdown_socket();
      });
      self.pump_writes();
    });
  }

  void enqueue(SharedText data, bool binary) {
    const std::size_t size = data->size();
    bool overflow = false;
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      if (accepting_closed_ || ended_.load()) return;
      // Counted before the hand-over, so a flush right after a send sees the bytes.
      if (buffered_.load() > 0 && buffered_.load() + size > options_.max_buffered_bytes) {
        overflow = true;
      } else {
        queue_.push_back(Outgoing{std::move(data), binary});
        buffered_ += size;
        budget_.total += size;
        wake = !wake_posted_;
        wake_posted_ = true;
      }
    }
    if (overflow) {
      shed("the client stopped reading its messages while more than " + std::to_string(options_.max_buffered_bytes) +
           " bytes piled up");
      return;
    }
    if (wake) {
      post_to_self([](Connection& self) {
        {
          std::lock_guard lock(self.mutex_);
          self.wake_posted_ = false;
        }
        self.pump_writes();
      });
    }
    if (budget_.total.load() > options_.max_total_buffered_bytes) budget_.over_budget();
  }

  void run() {
    set_close_on_exec(beast::get_lowest_layer(*ws_).socket().native_handle());
    upgrade();
    ioc_.run();
    ended_ = true;
    // The slot is free before anyone hears of the close, so a client told of it can take it.
    budget_.connection_ended();
    if (opened_ && handlers_.on_close) handlers_.on_close(note_);
    finished_ = true;
  }

  // ---- Handshake --------------------------------------------------------------------------------

  void upgrade() {
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = options_.handshake_timeout;
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws_->set_option(timeouts);
    ws_->read_message_max(0);  // the limit is ours, so the close carries our own reason
    ws_->auto_fragment(false);
    ws_->async_accept(request_, [self = shared_from_this()](error_code ec) {
      self->request_ = {};
      if (ec) {
        self->shutdown_socket();
        return;
      }
      self->open();
    });
  }

  void shutdown_socket() {
    error_code ignored;
    beast::get_lowest_layer(*ws_).socket().close(ignored);
  }

  // ---- Open connection ----------------------------------------------------------------------------

  void open() {
    handlers_ = options_.on_connection ? options_.on_connection(shared_from_this()) : ConnectionHandlers{};
    opened_ = true;
    if (handlers_.on_open) handlers_.on_open();
    read_some();
    pump_writes();
  }

  void read_some() {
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
    if (message_.size() > options_.max_message_bytes) {
      message_.clear();
      if (handlers_.on_oversized) handlers_.on_oversized();
      return;
    }
    if (ws_->is_message_done()) {
      std::string text = beast::buffers_to_string(message_.data());
      message_.clear();
      if (handlers_.on_text) handlers_.on_text(std::move(text));
    }
    read_some();
  }

  void pump_writes() {
    if (!opened_ || writing_ || ended_.load()) return;
    if (close_requested_) {
      start_close();
      return;
    }
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      current_ = std::move(queue_.front());
      queue_.pop_front();
    }
    writing_ = true;
    ws_->binary(current_.binary);
    ws_->async_write(asio::buffer(*current_.data), [self = shared_from_this()](error_code ec, std::size_t) {
      self->writing_ = false;
      {
        std::lock_guard lock(self->mutex_);
        const std::size_t size = self->current_.data->size();
        self->buffered_ -= size;
        if (self->counted_) self->budget_.total -= size;
      }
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
    if (ended_.exchange(true)) return;
    const bool clean = ec == websocket::error::closed || close_started_;
    note_.failed = !clean;
    if (note_.failed) note_.failure = ec.message();
    if (!note_.by_server && ec == websocket::error::closed) {
      note_.code = static_cast<std::uint16_t>(ws_->reason().code);
      note_.reason = std::string(ws_->reason().reason.c_str());
    }
    {
      std::lock_guard lock(mutex_);
      accepting_closed_ = true;
      queue_.clear();
      if (counted_) budget_.total -= buffered_.load();
      counted_ = false;
    }
    close_deadline_.cancel();
    shutdown_socket();
  }

  const ListenerOptions& options_;
  SendBudget& budget_;
  asio::io_context ioc_{1};
  std::optional<websocket::stream<beast::tcp_stream>> ws_;
  Request request_;
  beast::flat_buffer message_;
  asio::steady_timer close_deadline_{ioc_};
  ConnectionHandlers handlers_;
  std::thread thread_;

  // Shared with other threads.
  mutable std::mutex mutex_;
  std::deque<Outgoing> queue_;
  bool accepting_closed_ = false;
  bool wake_posted_ = false;
  bool counted_ = true;  // its bytes are part of the budget's total
  std::atomic<std::size_t> buffered_{0};
  std::atomic<bool> ended_{false};
  std::atomic<bool> finished_{false};

  // The connection's own thread only.
  bool opened_ = false;
  bool writing_ = false;
  bool close_requested_ = false;
  bool close_started_ = false;
  CloseNote note_;
  websocket::close_reason close_reason_;
  Outgoing current_;
};

// ---- A request being read -------------------------------------------------------------------------

// A connection before its request has passed the gate. It lives on the accept thread and costs a
// socket and a small buffer, no thread.
struct PendingHandshake {
  explicit PendingHandshake(asio::io_context& context) : stream(context) {}
  beast::tcp_stream stream;
  beast::flat_buffer buffer;
  http::request_parser<http::string_body> parser;
  bool evicted = false;
};

// ---- The listener -------------------------------------------------------------------------------

struct WebSocketListener::Impl final : SendBudget {
  explicit Impl(ListenerOptions opts) : options(std::move(opts)) {}

  ListenerOptions options;
  asio::io_context accept_context{1};
  tcp::acceptor acceptor{accept_context};
  std::thread accept_thread;
  // Oldest first; the accept thread only.
  std::list<std::shared_ptr<PendingHandshake>> pending;
  std::atomic<std::size_t> open_slots_taken{0};
  std::mutex connections_mutex;
  std::vector<std::shared_ptr<Connection>> connections;
  std::uint16_t bound_port = 0;
  bool started = false;

  void accept_next() {
    acceptor.async_accept([this](error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
      if (!ec) read_request(std::move(socket));
      accept_next();
    });
  }

  void read_request(tcp::socket socket) {
    set_close_on_exec(socket.native_handle());
    // Replies are small frames written at once: waiting to coalesce them only adds latency.
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    if (pending.size() >= std::max<std::size_t>(options.max_pending_handshakes, 1)) {
      pending.front()->evicted = true;
      pending.front()->stream.socket().close(ignored);
      pending.pop_front();
    }
    auto handshake = std::make_shared<PendingHandshake>(accept_context);
    handshake->stream.socket() = std::move(socket);
    pending.push_back(handshake);
    handshake->stream.expires_after(options.handshake_timeout);
    handshake->parser.header_limit(request_limit);
    handshake->parser.body_limit(request_limit);
    http::async_read(handshake->stream, handshake->buffer, handshake->parser,
                     [this, handshake](error_code ec, std::size_t) {
                       if (ec) {
                         // One closed to make room is not worth a line each: a flood would fill the log.
                         if (!handshake->evicted && options.warn) options.warn("handshake refused: " + ec.message());
                         drop(handshake);
                         return;
                       }
                       apply_gate(handshake);
                     });
  }

  void drop(const std::shared_ptr<PendingHandshake>& handshake) {
    pending.remove(handshake);
    error_code ignored;
    handshake->stream.socket().close(ignored);
  }

  HttpRequest parsed_request(const Request& message) const {
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    for (const auto& field : message) {
      request.headers.emplace(lower_ascii(std::string(field.name_string())), std::string(field.value()));
    }
    return request;
  }

  void apply_gate(const std::shared_ptr<PendingHandshake>& handshake) {
    std::optional<HttpResponse> refusal =
        options.gate ? options.gate(parsed_request(handshake->parser.get())) : std::nullopt;
    if (!refusal && !take_open_slot()) {
      if (options.warn) {
        options.warn("handshake refused: " + std::to_string(options.max_connections) + " clients are already connected");
      }
      refusal = HttpResponse{503, "Service Unavailable",
                             "kelvo-core serves at most " + std::to_string(options.max_connections) +
                                 " clients at once; close one and try again.\n"};
    }
    if (refusal) {
      write_refusal(handshake, *refusal);
      return;
    }
    pending.remove(handshake);
    handshake->stream.expires_never();
    error_code ignored;
    const auto fd = handshake->stream.socket().release(ignored);
    auto connection = std::make_shared<Connection>(options, *this, fd, handshake->parser.release());
    std::lock_guard lock(connections_mutex);
    join_finished();
    connections.push_back(connection);
    connection->start_thread();
  }

  bool take_open_slot() {
    std::size_t taken = open_slots_taken.load();
    while (taken < options.max_connections) {
      if (open_slots_taken.compare_exchange_weak(taken, taken + 1)) return true;
    }
    return false;
  }

  void write_refusal(const std::shared_ptr<PendingHandshake>& handshake, const HttpResponse& refusal) {
    auto response = std::make_shared<http::response<http::string_body>>();
    response->result(static_cast<unsigned>(refusal.status));
    response->reason(refusal.reason);
    response->set(http::field::content_type, "text/plain; charset=utf-8");
    response->set(http::field::connection, "close");
    response->body() = refusal.body;
    response->prepare_payload();
    http::async_write(handshake->stream, *response,
                      [this, handshake, response](error_code, std::size_t) { drop(handshake); });
  }

  // Threads of connections that have ended are joined as new ones arrive, so they never pile up.
  void join_finished() {
    auto done = std::stable_partition(connections.begin(), connections.end(),
                                      [](const auto& c) { return !c->finished(); });
    for (auto it = done; it != connections.end(); ++it) (*it)->join();
    connections.erase(done, connections.end());
  }

  void connection_ended() override { --open_slots_taken; }

  // Closes the clients with the most unsent bytes until all of them together are within bounds.
  void over_budget() override {
    std::lock_guard lock(connections_mutex);
    while (total.load() > options.max_total_buffered_bytes) {
      Connection* largest = nullptr;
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
};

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
  impl_->accept_next();
  impl_->accept_thread = std::thread([impl = impl_.get()] { impl->accept_context.run(); });
}

void WebSocketListener::stop() {
  if (!impl_) return;
  asio::post(impl_->accept_context, [impl = impl_.get()] {
    error_code ignored;
    impl->acceptor.close(ignored);
    for (const auto& handshake : impl->pending) {
      handshake->evicted = true;
      handshake->stream.socket().close(ignored);
    }
    impl->pending.clear();
  });
  if (impl_->accept_thread.joinable()) impl_->accept_thread.join();
  if (!impl_->started) {
    error_code ignored;
    impl_->acceptor.close(ignored);
  }
  std::vector<std::shared_ptr<Connection>> remaining;
  {
    std::lock_guard lock(impl_->connections_mutex);
    remaining.swap(impl_->connections);
  }
  for (const auto& connection : remaining) connection->force_close();
  for (const auto& connection : remaining) connection->join();
}

// ---- Port reservation ---------------------------------------------------------------------------

namespace {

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
  release();
  std::uint16_t bound = 0;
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
  int held = bind_probe(bound, true, again);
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
  fd_ = -1;
}

}  // namespace kelvo::net
