/*
 * Drives a WebSocket connection for tests: the caller's thread blocks in waits while a single io
 * thread does the reading and writing. Connecting and the handshake run on the caller's thread,
 * and only then is the io thread started. Incoming frames go into a queue guarded by a mutex, and
 * each wait takes its frame from there; sends are posted to the io thread and return at once. A
 * plain socket helper for raw HTTP requests stands apart from all this.
 */
#include "ws_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace kelvo::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// The mutex guards received, closed and binary_frames. The stream, outgoing and writing have no
// lock: once connect() has started the thread, only handlers on the io thread may touch them.
struct WsClient::Impl {
  asio::io_context ioc;
  // Keeps run() going when no operation is pending, for example after the read loop has ended,
  // until the destructor releases it.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  websocket::stream<beast::tcp_stream> ws{ioc};
  beast::flat_buffer buffer;
  std::thread thread;

  std::mutex mutex;
  std::condition_variable changed;
  // A frame is parsed the first time a wait looks at it, once: a test that never takes its events
  // would otherwise parse all of them again for every reply it waits for.
  struct Frame {
    // Stays intact after parsing, so next_text() and drain() can still hand out a frame that an
    // earlier wait looked at and left.
    std::string text;
    std::optional<json> parsed;
  };
  std::deque<Frame> received;
  // Set when a read fails for whatever reason, not only on a close frame; it also tells the waits
  // that nothing more will arrive.
  std::optional<CloseInfo> closed;
  std::size_t binary_frames = 0;

  // Writes run on the io thread, one at a time.
  std::deque<std::pair<std::string, bool>> outgoing;
  bool writing = false;

  // One read is under way at a time, and each message starts the next. An error records the close
  // and starts none, which ends the loop.
  void read_loop() {
    ws.async_read(buffer, [this](beast::error_code ec, std::size_t) {
      std::lock_guard lock(mutex);
      if (ec) {
        closed = CloseInfo{static_cast<std::uint16_t>(ws.reason().code), std::string(ws.reason().reason.c_str())};
        changed.notify_all();
        return;
      }
      received.push_back({beast::buffers_to_string(buffer.data()), std::nullopt});
      if (ws.got_binary()) ++binary_frames;
      // async_read appends to the buffer, so without this the next message would begin with this
      // one's bytes.
      buffer.consume(buffer.size());
      changed.notify_all();
      asio::post(ioc, [this] { read_loop(); });
    });
  }

  // Beast allows one async_write at a time. With three sends queued, the first starts, the other
  // two calls return at `writing`, and each completion starts the next.
  void pump() {
    if (writing || outgoing.empty()) return;
    writing = true;
    // asio::buffer only refers to the bytes, so the handler holds the frame until the write is
    // done.
    auto frame = std::make_shared<std::pair<std::string, bool>>(std::move(outgoing.front()));
    outgoing.pop_front();
    ws.binary(frame->second);
    ws.async_write(asio::buffer(frame->first), [this, frame](beast::error_code, std::size_t) {
      writing = false;
      pump();
    });
  }
};

WsClient::WsClient() : impl_(std::make_unique<Impl>()) {}

// After the closing handshake, or its time limit, the guard is released and the socket closed, so
// a read still pending fails and run() can return. The join comes before impl_ is destroyed,
// because the handlers hold a raw pointer to it.
WsClient::~WsClient() {
  close();
  impl_->work.reset();
  if (impl_->thread.joinable()) {
    asio::post(impl_->ioc, [impl = impl_.get()] {
      beast::error_code ignored;
      beast::get_lowest_layer(impl->ws).socket().close(ignored);
    });
    impl_->thread.join();
  }
}

// A failure returns before the thread exists, so close() and the destructor then find nothing to
// stop.
bool WsClient::connect(std::uint16_t port, const std::string& token, std::string* error, const std::string& target) {
  try {
    auto& lowest = beast::get_lowest_layer(impl_->ws);
    lowest.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    lowest.socket().set_option(tcp::no_delay(true));
    // Zero lifts Beast's limit on the size of a message.
    impl_->ws.read_message_max(0);
    impl_->ws.set_option(websocket::stream_base::decorator([token](websocket::request_type& request) {
      if (!token.empty()) request.set("x-kelvo-token", token);
    }));
    impl_->ws.handshake("127.0.0.1:" + std::to_string(port), target);
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    return false;
  }
  // The guard and the first read come before the thread, since run() returns at once when it has
  // no work. Calling read_loop() from here is allowed only because no io thread runs yet.
  impl_->work.emplace(impl_->ioc.get_executor());
  impl_->read_loop();
  impl_->thread = std::thread([impl = impl_.get()] { impl->ioc.run(); });
  return true;
}

void WsClient::send_text(std::string text) {
  asio::post(impl_->ioc, [impl = impl_.get(), text = std::move(text)]() mutable {
    impl->outgoing.emplace_back(std::move(text), false);
    impl->pump();
  });
}

// Text and binary share one queue, so frames sent in turn from one thread leave in that order.
void WsClient::send_binary(std::string bytes) {
  asio::post(impl_->ioc, [impl = impl_.get(), bytes = std::move(bytes)]() mutable {
    impl->outgoing.emplace_back(std::move(bytes), true);
    impl->pump();
  });
}

// The queue is looked at before the closed state matters, so frames that came before the close are
// still delivered. Binary frames come out here too.
std::optional<std::string> WsClient::next_text(std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mutex);
  // A closed connection brings no more frames.
  impl_->changed.wait_for(lock, timeout, [&] { return !impl_->received.empty() || impl_->closed; });
  if (impl_->received.empty()) return std::nullopt;
  std::string text = std::move(impl_->received.front().text);
  impl_->received.pop_front();
  return text;
}

// Text that is not JSON gives a discarded value instead of an exception; nullopt means that no
// frame came.
std::optional<json> WsClient::next_json(std::chrono::milliseconds timeout) {
  std::optional<std::string> text = next_text(timeout);
  if (!text) return std::nullopt;
  return json::parse(*text, nullptr, false);
}

namespace {

// Takes the first received frame that matches, waiting for one until the deadline or until the
// connection has closed, after which none comes.
template <typename Frames, typename Match>
std::optional<json> take_matching(std::mutex& mutex, std::condition_variable& changed, Frames& received,
                                  const std::optional<CloseInfo>& closed, std::chrono::milliseconds timeout,
                                  Match match) {
  // The deadline is fixed once, so frames that do not match cannot prolong the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex);
  while (true) {
    // Frames that do not match stay in place and in order for later waits, so a reply can be taken
    // ahead of events that came first.
    for (auto it = received.begin(); it != received.end(); ++it) {
      if (!it->parsed) it->parsed = json::parse(it->text, nullptr, false);
      if (it->parsed->is_object() && match(*it->parsed)) {
        json frame = std::move(*it->parsed);
        received.erase(it);
        return frame;
      }
    }
    // Reached only after a full scan, so a match that arrived before the close is still found.
    if (closed || changed.wait_until(lock, deadline) == std::cv_status::timeout) return std::nullopt;
  }
}

}  // namespace

// The "ok" key marks a reply: {"id":"7","ok":true} answers reply_to("7"), while a frame without
// "ok" is left for next_event().
std::optional<json> WsClient::reply_to(const std::string& id, std::chrono::milliseconds timeout) {
  return take_matching(impl_->mutex, impl_->changed, impl_->received, impl_->closed, timeout, [&](const json& frame) {
    return frame.contains("ok") && frame.value("id", std::string()) == id;
  });
}

std::optional<json> WsClient::next_event(const std::string& type, std::chrono::milliseconds timeout) {
  return take_matching(impl_->mutex, impl_->changed, impl_->received, impl_->closed, timeout, [&](const json& frame) {
    return !frame.contains("ok") && frame.value("type", std::string()) == type;
  });
}

std::size_t WsClient::binary_frames_received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->binary_frames;
}

// Takes what is there without waiting.
std::vector<std::string> WsClient::drain() {
  std::lock_guard lock(impl_->mutex);
  std::vector<std::string> all;
  all.reserve(impl_->received.size());
  for (Impl::Frame& frame : impl_->received) all.push_back(std::move(frame.text));
  impl_->received.clear();
  return all;
}

std::optional<CloseInfo> WsClient::wait_closed(std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->changed.wait_for(lock, timeout, [&] { return impl_->closed.has_value(); })) return std::nullopt;
  return impl_->closed;
}

// The read loop receives the server's answer to the close frame and sets closed, which ends the
// wait; a silent server costs two seconds. Once closed is set, a further call returns without
// delay.
void WsClient::close() {
  if (!impl_->thread.joinable()) return;
  asio::post(impl_->ioc, [impl = impl_.get()] {
    if (!impl->ws.is_open()) return;
    impl->ws.async_close(websocket::close_code::normal, [](beast::error_code) {});
  });
  wait_closed(std::chrono::seconds(2));
}

// Returns whatever arrived, which is nothing if the connection failed. An empty `until` reads
// until the server closes or a receive times out.
std::string http_exchange(std::uint16_t port, const std::string& request, std::chrono::milliseconds timeout,
                          std::string_view until) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000. The limit holds
  // for each receive, not for the whole exchange.
  timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>((timeout.count() % 1000) * 1000)};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char chunk[4096];
    ssize_t got;
    while ((until.empty() || answer.find(until) == std::string::npos) &&
           (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0) {
      answer.append(chunk, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  return answer;
}

}  // namespace kelvo::test
