// The only source of the window program that includes Asio and Beast.
#include "net.hpp"

#include <utility>  // before Asio: its 1.74 headers use std::exchange without including it

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <charconv>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace kelvo::shell::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// The largest message the client takes from a peer. The bus carries meshes as single binary
// messages, so the bound is generous; it only keeps a broken peer from exhausting memory.
constexpr std::size_t max_incoming_message_bytes = std::size_t(256) << 20;

// A timeout is reported first, because the error code then only says that the operation was
// aborted. The HTTP status is added when the server did answer but refused the upgrade, as in "
// (HTTP 403 Forbidden)".
std::string dial_error_text(const error_code& ec, const websocket::response_type& response, bool timed_out,
                            std::chrono::milliseconds limit) {
  if (timed_out) return "no answer within " + std::to_string(limit.count()) + " ms";
  std::string text = ec.message();
  if (ec == websocket::error::upgrade_declined && response.result_int() != 0) {
    text += " (HTTP " + std::to_string(response.result_int()) + " " + std::string(response.reason()) + ")";
  }
  return text;
}

}  // namespace

// The order of the members matters: the thread starts running io as soon as it is constructed, so
// io and the work guard must exist before it. Without the guard, run() would return at once for
// lack of work.
struct Runtime::Impl {
  asio::io_context io{1};
  asio::executor_work_guard<asio::io_context::executor_type> keep_running = asio::make_work_guard(io);
  std::thread thread{[this] { io.run(); }};
};

Runtime::Runtime() : impl_(std::make_unique<Impl>()) {}

Runtime::~Runtime() { stop(); }

// A handler already running is finished before the join returns. Must not be called from the
// network thread, which cannot join itself.
void Runtime::stop() {
  impl_->keep_running.reset();
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

bool parse_ws_address(std::string_view address, ClientRequest& request, std::string& error) {
  constexpr std::string_view scheme = "ws://";
  if (address.substr(0, scheme.size()) != scheme) {
    error = "the address " + std::string(address) + " is not a ws:// address";
    return false;
  }
  std::string_view rest = address.substr(scheme.size());
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  request.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  const std::size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) {
    request.host = std::string(authority);
    request.port = 80;
  } else {
    request.host = std::string(authority.substr(0, colon));
    std::string_view port = authority.substr(colon + 1);
    unsigned value = 0;
    auto [end, problem] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is no digit, so the end is compared to refuse
    // "80x". Numbers too large for unsigned show up in problem, and the bound of 65535 keeps the
    // cast below from cutting bits off.
    if (port.empty() || problem != std::errc() || end != port.data() + port.size() || value > 65535) {
      error = "the address " + std::string(address) + " has no valid port";
      return false;
    }
    request.port = static_cast<std::uint16_t>(value);
  }
  if (request.host.empty()) {
    error = "the address " + std::string(address) + " names no host";
    return false;
  }
  return true;
}

// Lives as long as a Connection or a pending operation refers to it, since every completion
// handler holds a shared pointer. The stream, timer and incoming buffer belong to the network
// thread; other threads touch only the aborted flag and, under queue_mutex, the queue with its two
// flags.
struct Connection::Impl : std::enable_shared_from_this<Connection::Impl> {
  explicit Impl(asio::io_context& io_) : io(io_), ws(io_), timer(io_) { ws.read_message_max(max_incoming_message_bytes); }

  asio::io_context& io;
  websocket::stream<tcp::socket> ws;
  asio::steady_timer timer;
  beast::flat_buffer incoming;
  FrameHandlers handlers;  // touched on the network thread only
  std::atomic<bool> aborted{false};

  std::mutex queue_mutex;
  std::deque<std::string> outgoing;
  // True from the moment write_next is posted until it finds the queue empty. This keeps a single
  // write in flight, as Beast requires.
  bool writing = false;
  bool writer_stopped = false;
  std::string sending;  // the message being written; network thread only

  void read_next() {
    ws.async_read(incoming, [self = shared_from_this()](const error_code& ec, std::size_t) { self->on_read(ec); });
  }

  void on_read(const error_code& ec) {
    // Tested before anything is handed on, so a frame that completes after abort() is dropped.
    if (aborted) return;
    if (ec) {
      // Taken out and cleared before the call, so on_end cannot run a second time and the other
      // closures release what they hold.
      std::function<void()> end = std::move(handlers.on_end);
      handlers = {};
      if (end) end();
      return;
    }
    std::string data = beast::buffers_to_string(incoming.data());
    // The next read appends to this buffer; left full, it would deliver the old message again in
    // front of the new one.
    incoming.consume(incoming.size());
    if (ws.got_text()) {
      if (handlers.on_text) handlers.on_text(std::move(data));
    } else if (handlers.on_binary) {
      handlers.on_binary(std::move(data));
    }
    // The handler may have called abort() itself, in which case no further read is started.
    if (!aborted) read_next();
  }

  void write_next() {
    {
      std::lock_guard lock(queue_mutex);
      // The empty test and the reset of writing happen under one lock. A text queued before it is
      // found here; one queued after it sees writing as false and posts a new write_next.
      if (aborted || outgoing.empty()) {
        writing = false;
        return;
      }
      // async_write refers to the bytes without copying them, so the message moves to a member
      // that stays unchanged until the write completes.
      sending = std::move(outgoing.front());
      outgoing.pop_front();
    }
    ws.text(true);
    ws.async_write(asio::buffer(sending), [self = shared_from_this()](const error_code& ec, std::size_t) {
      if (!ec) {
        self->write_next();
        return;
      }
      // A failed write ends the writer for good: queue_text answers false from now on. The read
      // side carries on until it meets its own error.
      std::lock_guard lock(self->queue_mutex);
      self->writer_stopped = true;
      self->writing = false;
      self->outgoing.clear();
    });
  }

  // Network thread only. Closing the socket makes pending reads and writes complete with an error,
  // which releases their hold on this object.
  void close_socket() {
    error_code ignored;
    timer.cancel();
    ws.next_layer().close(ignored);
  }
};

Connection::Connection(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

Connection::~Connection() { abort(); }

void Connection::start(FrameHandlers handlers) {
  // Posted so that handlers are set on the thread that uses them. A connection aborted before this
  // runs never starts reading.
  asio::post(impl_->io, [impl = impl_, handlers = std::move(handlers)]() mutable {
    if (impl->aborted) return;
    impl->handlers = std::move(handlers);
    impl->read_next();
  });
}

bool Connection::queue_text(std::string text) {
  std::lock_guard lock(impl_->queue_mutex);
  if (impl_->writer_stopped || impl_->aborted) return false;
  impl_->outgoing.push_back(std::move(text));
  // Only the call that finds the writer idle wakes it; later texts are picked up by the chain of
  // write_next calls.
  if (!impl_->writing) {
    impl_->writing = true;
    asio::post(impl_->io, [impl = impl_] { impl->write_next(); });
  }
  return true;
}

void Connection::abort() {
  // The flag works at once, and only the first call posts the closing. Posting also matters when a
  // handler calls abort(): clearing the handlers directly would destroy the function that is still
  // running.
  if (impl_->aborted.exchange(true)) return;
  asio::post(impl_->io, [impl = impl_] {
    impl->close_socket();
    impl->handlers = {};
  });
}

// Must not be called on the network thread, which would wait for itself, and needs that thread
// running, as the promise is fulfilled there.
void Connection::close_frame(std::chrono::milliseconds limit) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  asio::post(impl_->io, [impl = impl_, done, limit] {
    auto over = std::make_shared<bool>(false);
    impl->timer.expires_after(limit);
    impl->timer.async_wait([impl, over](const error_code& ec) {
      // A timer that expired just before its cancel still arrives without an error, so the flag is
      // checked too. Closing the socket makes async_close complete with an error, so the promise
      // is fulfilled in one place in either case.
      if (ec || *over) return;
      error_code ignored;
      impl->ws.next_layer().close(ignored);
    });
    impl->ws.async_close(websocket::close_reason{}, [impl, done, over](const error_code&) {
      *over = true;
      impl->timer.cancel();
      done->set_value();
    });
  });
  finished.wait();
}

// Runs resolve, connect and handshake as a chain of callbacks on the network thread while the
// caller waits on a future. The future carries the error text, and an empty one means the
// connection is open. Reading begins only with Connection::start.
DialResult dial(Runtime& runtime, const ClientRequest& request, std::chrono::milliseconds limit) {
  asio::io_context& io = runtime.impl().io;
  auto impl = std::make_shared<Connection::Impl>(io);
  struct Attempt {
    explicit Attempt(asio::io_context& io_) : resolver(io_) {}
    tcp::resolver resolver;
    websocket::response_type response;
    std::promise<std::string> done;
    bool finished = false;
    bool timed_out = false;
  };
  auto attempt = std::make_shared<Attempt>(io);
  std::future<std::string> outcome = attempt->done.get_future();

  asio::post(io, [impl, attempt, request, limit] {
    auto finish = [impl, attempt, limit](const error_code& ec) {
      // The first outcome decides; setting the promise a second time would throw.
      if (attempt->finished) return;
      attempt->finished = true;
      impl->timer.cancel();
      attempt->done.set_value(ec ? dial_error_text(ec, attempt->response, attempt->timed_out, limit) : std::string());
    };
    impl->timer.expires_after(limit);
    impl->timer.async_wait([impl, attempt](const error_code& ec) {
      if (ec || attempt->finished) return;
      // Set before the cancelling, so that the step now failing is reported as a timeout. This
      // handler does not finish the attempt itself: the aborted step calls finish with its error.
      attempt->timed_out = true;
      attempt->resolver.cancel();
      error_code ignored;
      impl->ws.next_layer().close(ignored);
    });
    attempt->resolver.async_resolve(
        request.host, std::to_string(request.port),
        [impl, attempt, request, finish](const error_code& ec, const tcp::resolver::results_type& endpoints) {
          // The resolver may have succeeded just before the time ran out. Going on would open the
          // socket again with no timer left to end it.
          if (ec || attempt->timed_out) return finish(ec ? ec : asio::error::operation_aborted);
          asio::async_connect(
              impl->ws.next_layer(), endpoints, [impl, attempt, request, finish](const error_code& ec, const tcp::endpoint&) {
                if (ec) return finish(ec);
                // Envelopes are small and each waits for its answer: no coalescing delay.
                error_code ignored;
                impl->ws.next_layer().set_option(tcp::no_delay(true), ignored);
                // Has to be set before the handshake, which builds the request. A header of the
                // same name already in the request is replaced.
                impl->ws.set_option(websocket::stream_base::decorator([headers = request.headers](websocket::request_type& req) {
                  for (const auto& [name, value] : headers) req.set(name, value);
                }));
                impl->ws.async_handshake(attempt->response, request.host + ":" + std::to_string(request.port),
                                         request.target, [finish](const error_code& ec) { finish(ec); });
              });
        });
  });

  DialResult result;
  result.error = outcome.get();
  if (result.error.empty()) {
    result.connection = std::make_unique<Connection>(std::move(impl));
  } else {
    // The socket is closed on the network thread, and the posted handler keeps the object alive
    // until then.
    asio::post(io, [impl] { impl->close_socket(); });
  }
  return result;
}

namespace {

// Owned by its own pending read: each handler holds a shared pointer, and once finish() has run
// with no new read started, the reader is destroyed.
struct LineReader : std::enable_shared_from_this<LineReader> {
  LineReader(asio::io_context& io, int fd, std::size_t buffer_bytes, std::size_t max_line_bytes_)
      : pipe(io, fd), buffer(buffer_bytes), max_line_bytes(max_line_bytes_) {}

  asio::posix::stream_descriptor pipe;
  std::vector<char> buffer;
  std::size_t max_line_bytes;
  std::string partial;
  std::function<bool(std::string_view)> on_line;
  std::function<void()> on_end;

  void read_next() {
    pipe.async_read_some(asio::buffer(buffer), [self = shared_from_this()](const error_code& ec, std::size_t got) {
      self->on_read(ec, got);
    });
  }

  bool hand_on(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return on_line(line);
  }

  void on_read(const error_code& ec, std::size_t got) {
    if (ec) {
      // Only a regular end of stream hands on the unfinished line; after any other read error it
      // is dropped.
      if (ec == asio::error::eof && !partial.empty()) hand_on(partial);
      return finish();
    }
    std::string_view data(buffer.data(), got);
    while (!data.empty()) {
      const std::size_t end = data.find('\n');
      if (end == std::string_view::npos) {
        partial.append(data);
        break;
      }
      partial.append(data.substr(0, end));
      data.remove_prefix(end + 1);
      if (!hand_on(partial)) return finish();
      partial.clear();
    }
    // With a limit of 4, an unfinished "abcdefghij" goes out as "abcd" and "efgh", and "ij" waits
    // for more. These pieces skip hand_on, so a "\r" at the end of one is kept. The limit must be
    // above 0, or this loop would not end.
    while (partial.size() >= max_line_bytes) {
      if (!on_line(std::string_view(partial).substr(0, max_line_bytes))) return finish();
      partial.erase(0, max_line_bytes);
    }
    read_next();
  }

  // Both callbacks are emptied before on_end is called, so what on_line holds is already released
  // by then and on_end cannot run twice.
  void finish() {
    error_code ignored;
    pipe.close(ignored);
    on_line = {};
    std::function<void()> end = std::move(on_end);
    on_end = {};
    if (end) end();
  }
};

}  // namespace

void read_lines(Runtime& runtime, platform::File pipe, std::size_t buffer_bytes, std::size_t max_line_bytes,
                std::function<bool(std::string_view line)> on_line, std::function<void()> on_end) {
  asio::io_context& io = runtime.impl().io;
  // From here the raw descriptor belongs to the posted task, and then to the reader's stream
  // descriptor, which closes it.
  const int fd = pipe.release();
  asio::post(io, [&io, fd, buffer_bytes, max_line_bytes, on_line = std::move(on_line), on_end = std::move(on_end)]() mutable {
    auto reader = std::make_shared<LineReader>(io, fd, buffer_bytes, max_line_bytes);
    reader->on_line = std::move(on_line);
    reader->on_end = std::move(on_end);
    reader->read_next();
  });
}

}  // namespace kelvo::shell::net
