/*
 * Plays a WebSocket peer at /bus: one thread accepts loopback connections and starts a thread for
 * each, which reads the HTTP upgrade, checks path and token, and then answers text frames until
 * the connection ends. One mutex guards both the script set by the test and the records it reads
 * back, and the condition variable wakes waiting tests when a frame arrives or a connection ends.
 * Destruction shuts the sockets down to unblock these threads and then joins them.
 */
#include "scripted_core.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <utility>  // before Asio: its 1.74 headers use std::exchange without including it

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <fstream>

#include "shell_test_support.hpp"

namespace kelvo::shell::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;

ScriptedCore::ScriptedCore(std::string token) : token_(std::move(token)) {
  listener_ = listen_on_loopback(port_);
  acceptor_ = std::thread([this] { accept_loop(); });
}

ScriptedCore::~ScriptedCore() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock that accept_loop takes after accepting, so a late connection either is in
    // open_fds_ and gets shut down here, or sees stopping_ and is closed without a session.
    stopping_ = true;
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  ::shutdown(listener_, SHUT_RDWR);
  // Joined before sessions_ is taken, because the acceptor thread is the one that adds to it.
  acceptor_.join();
  ::close(listener_);
  std::vector<std::thread> sessions;
  {
    std::lock_guard lock(mutex_);
    // Moved out so that the joins run without the lock, which a session still needs in finish().
    sessions = std::move(sessions_);
  }
  for (std::thread& session : sessions) session.join();
}

void ScriptedCore::publish(const std::filesystem::path& file, std::uint32_t pid, std::string core_version) {
  std::filesystem::create_directories(file.parent_path());
  json record = {{"version", 1}, {"host", "127.0.0.1"}, {"port", port_}, {"token", token_},
                 {"pid", pid},   {"coreVersion", core_version}, {"startedAt", "2026-01-01T00:00:00.000Z"}};
  // The temporary stream is closed at the end of the statement, so the record is completely
  // written before publish returns.
  std::ofstream(file, std::ios::trunc) << record.dump(2) << "\n";
  std::lock_guard lock(mutex_);
  published_ = file;
}

void ScriptedCore::refuse_handshakes_after(int accepted) {
  std::lock_guard lock(mutex_);
  // A negative limit, the default, means no limit. With 2, two handshakes succeed and the third is
  // refused; refused ones do not raise the count.
  accept_limit_ = accepted;
}

void ScriptedCore::on_shutdown(Shutdown mode, json result) {
  std::lock_guard lock(mutex_);
  shutdown_mode_ = mode;
  declined_result_ = std::move(result);
}

std::vector<std::string> ScriptedCore::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

bool ScriptedCore::wait_received(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return received_.size() >= count; });
}

std::vector<std::size_t> ScriptedCore::close_frames() const {
  std::lock_guard lock(mutex_);
  return close_frames_;
}

int ScriptedCore::handshakes() const {
  std::lock_guard lock(mutex_);
  return handshakes_;
}

bool ScriptedCore::wait_connections_ended(int count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // Connections refused or dropped before the handshake count too, since each return from serve()
  // passes through finish().
  return changed_.wait_for(lock, limit, [&] { return ended_ >= count; });
}

void ScriptedCore::accept_loop() {
  while (true) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    std::lock_guard lock(mutex_);
    if (fd < 0 || stopping_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    open_fds_.push_back(fd);
    sessions_.emplace_back([this, fd] { serve(fd); });
  }
}

void ScriptedCore::serve(int fd) {
  asio::io_context io;
  tcp::socket socket(io);
  beast::error_code ec;
  socket.assign(tcp::v4(), fd, ec);
  auto finish = [&] {
    std::lock_guard lock(mutex_);
    std::erase(open_fds_, fd);
    ++ended_;
    changed_.notify_all();
  };

  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  http::read(socket, buffer, request, ec);
  if (ec) return finish();
  bool allowed = false;
  {
    std::lock_guard lock(mutex_);
    allowed = accept_limit_ < 0 || handshakes_ < accept_limit_;
  }
  if (!allowed || !websocket::is_upgrade(request) || request.target() != "/bus" ||
      request["x-kelvo-token"] != token_) {
    http::response<http::string_body> refusal{http::status::unauthorized, request.version()};
    refusal.body() = "Present the session token.\n";
    refusal.prepare_payload();
    http::write(socket, refusal, ec);
    socket.shutdown(tcp::socket::shutdown_both, ec);
    return finish();
  }

  websocket::stream<tcp::socket> ws(std::move(socket));
  // Zero lifts Beast's limit on message size.
  ws.read_message_max(0);
  // The upgrade request was already read above, so it is handed over; a plain accept() would wait
  // for another one.
  ws.accept(request, ec);
  if (ec) return finish();
  {
    std::lock_guard lock(mutex_);
    ++handshakes_;
  }
  auto reply = [&](const json& value) {
    ws.text(true);
    ws.write(asio::buffer(value.dump()), ec);
  };

  while (true) {
    beast::flat_buffer in;
    ws.read(in, ec);
    if (ec == websocket::error::closed) {
      const websocket::close_reason& reason = ws.reason();
      std::lock_guard lock(mutex_);
      // A close payload is a two-byte code followed by the reason: a bare 1000 gives 2, and 1000
      // with "bye" gives 5. It is recorded before finish(), so a test woken by
      // wait_connections_ended finds it.
      close_frames_.push_back(reason.code == websocket::close_code::none ? 0 : 2 + reason.reason.size());
    }
    if (ec) break;
    if (!ws.got_text()) continue;
    const std::string text = beast::buffers_to_string(in.data());
    {
      std::lock_guard lock(mutex_);
      received_.push_back(text);
      changed_.notify_all();
    }
    // Parsing without exceptions yields a discarded value for bad JSON, which is no object and
    // gets no answer, though the text stays in received().
    const json envelope = json::parse(text, nullptr, false);
    if (!envelope.is_object()) continue;
    const json id = envelope.value("id", json());
    const std::string cmd = envelope.value("cmd", std::string());
    const json args = envelope.value("args", json::object());

    if (cmd == "core.shutdown") {
      Shutdown mode;
      json declined;
      std::optional<std::filesystem::path> published;
      {
        // The script is copied under the lock so that the socket writes below run without it.
        std::lock_guard lock(mutex_);
        mode = shutdown_mode_;
        declined = declined_result_;
        published = published_;
      }
      if (mode == Shutdown::accept) {
        reply({{"id", id}, {"ok", true}, {"result", {{"stopping", true}}}});
        // The record is removed before the close frame goes out, so a client that sees the
        // connection close no longer finds the file.
        if (published) std::filesystem::remove(*published);
        ws.close(websocket::close_code::going_away, ec);
      } else if (mode == Shutdown::decline) {
        declined["stopping"] = false;
        reply({{"id", id}, {"ok", true}, {"result", declined}});
      } else if (mode == Shutdown::refuse) {
        // With Shutdown::ignore no branch runs: the client gets no answer and the connection stays
        // open.
        reply({{"id", id}, {"ok", false}, {"error", {{"code", "UNKNOWN_COMMAND"}, {"message", "No such command."}}}});
      }
    } else if (cmd == "test.say") {
      for (const json& said : args.value("text", json::array())) {
        ws.text(true);
        ws.write(asio::buffer(said.get<std::string>()), ec);
      }
      for (const json& said : args.value("binary", json::array())) {
        ws.binary(true);
        ws.write(asio::buffer(said.get<std::string>()), ec);
      }
      reply({{"id", id}, {"ok", true}, {"result", {{"cmd", cmd}}}});
    } else if (cmd == "test.close") {
      ws.close(static_cast<std::uint16_t>(args.value("code", 1000)), ec);
    } else {
      reply({{"id", id}, {"ok", true}, {"result", {{"cmd", cmd}}}});
    }
  }
  finish();
}

}  // namespace kelvo::shell::test
