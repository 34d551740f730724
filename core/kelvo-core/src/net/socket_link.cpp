#include "socket_link.hpp"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>

#include <algorithm>
#include <boost/asio/ip/address.hpp>

#include "base/wait_bound.hpp"
#include "net/tls.hpp"

namespace kelvo::net {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

std::string unknown_name_failure(const std::string& host) {
  return "the name " + host + " could not be found on this network";
}

std::chrono::seconds wait_limit(int timeout_seconds) { return std::chrono::seconds(std::max(timeout_seconds, 1)); }

std::vector<std::string> system_resolve(const std::string& host) {
  asio::io_context io;
  tcp::resolver resolver(io);
  error_code ec;
  // The service is a number, so nothing but the host is looked up; the port is set per address.
  // Every address counts, not only those of a family some interface is configured for: a printer
  // on loopback or link-local is as real as one behind a router.
  const auto results = resolver.resolve(host, "0", tcp::resolver::numeric_service, ec);
  std::vector<std::string> addresses;
  if (ec) return addresses;
  for (const auto& entry : results) {
    std::string address = entry.endpoint().address().to_string();
    if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) addresses.push_back(address);
  }
  return addresses;
}

SocketLink::SocketLink() : socket_(io_), timer_(io_) {}

SocketLink::Wait SocketLink::wait(asio::socket_base::wait_type type, std::chrono::steady_clock::duration limit) {
  // A plain poll on the connected socket: a large upload waits for room thousands of times, and an
  // event loop's registration and timer cost more than each wait itself. Beside it, the bound of
  // the command the thread waits for, which ends the wait when its client has gone.
  const auto deadline = waits::wait_until(limit);
  const waits::Bound* bound = waits::current();
  pollfd wanted[2] = {{socket_.native_handle(), static_cast<short>(type == tcp::socket::wait_read ? POLLIN : POLLOUT), 0},
                      {bound ? bound->descriptor() : -1, POLLIN, 0}};
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Wait::timed_out;
    const int ready = ::poll(wanted, 2, static_cast<int>(std::min<std::int64_t>(left.count(), 1 << 30)));
    if (ready > 0 && wanted[1].revents != 0) return Wait::failed;
    if (ready > 0) return (wanted[0].revents & (POLLIN | POLLOUT | POLLHUP | POLLERR)) ? Wait::ready : Wait::failed;
    if (ready == 0) return Wait::timed_out;
    if (errno != EINTR) return Wait::failed;
  }
}

bool SocketLink::connect(const std::vector<std::string>& addresses, int port, std::chrono::milliseconds per_address,
                         std::chrono::steady_clock::time_point deadline, std::string& failure) {
  failure = refused_or_no_route;
  for (const std::string& text : addresses) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline || now >= waits::deadline()) {
      failure = no_answer_in_time;
      break;
    }
    error_code ec;
    const asio::ip::address address = asio::ip::make_address(text, ec);
    if (ec) continue;
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    socket_.open(endpoint.protocol(), ec);
    if (ec) continue;
    // Asio does not open sockets close-on-exec; a program the core starts must never inherit one.
    ::fcntl(socket_.native_handle(), F_SETFD, ::fcntl(socket_.native_handle(), F_GETFD) | FD_CLOEXEC);
    bool expired = false;
    error_code connected = asio::error::would_block;
    io_.restart();
    socket_.async_connect(endpoint, [&](const error_code& result) {
      connected = result;
      timer_.cancel();
    });
    timer_.expires_at(std::min({now + per_address, deadline, waits::deadline()}));
    timer_.async_wait([&](const error_code& result) {
      if (result) return;
      expired = true;
      socket_.cancel();
    });
    {
      const waits::Bound* bound = waits::current();
      const waits::Bound::Hook stopping = bound ? bound->on_stop([this] { io_.stop(); }) : waits::Bound::Hook();
      io_.run();
    }
    if (waits::stopped()) {
      // The handlers still queued run now, while what they write to stands.
      socket_.close(ec);
      timer_.cancel();
      io_.restart();
      io_.run();
      failure = "the wait was given up";
      return false;
    }
    if (!connected) {
      socket_.non_blocking(true, ec);
      if (!ec) return true;
    }
    if (expired) failure = no_answer_in_time;
    socket_.close(ec);
  }
  return false;
}

SocketLink::Received SocketLink::receive_some(std::string& bytes, std::size_t max_bytes, int timeout_seconds,
                                              std::string& failure) {
  char chunk[max_receive_bytes];
  max_bytes = std::min(max_bytes, sizeof chunk);
  const auto deadline = std::chrono::steady_clock::now() + wait_limit(timeout_seconds);
  for (;;) {
    error_code ec;
    const std::size_t count = socket_.receive(asio::buffer(chunk, max_bytes), 0, ec);
    if (!ec) {
      if (count == 0) return Received::closed;
      bytes.append(chunk, count);
      return Received::data;
    }
    if (ec == asio::error::eof) return Received::closed;
    if (ec != asio::error::would_block) {
      failure = "the connection was lost";
      return Received::failed;
    }
    const Wait outcome = wait(tcp::socket::wait_read, deadline - std::chrono::steady_clock::now());
    if (outcome == Wait::timed_out) {
      failure = no_answer_in_time;
      return Received::failed;
    }
    if (outcome == Wait::failed) {
      failure = "the connection was lost";
      return Received::failed;
    }
  }
}

bool SocketLink::send_all(std::string_view bytes, int timeout_seconds, std::string& failure) {
  while (!bytes.empty()) {
    error_code ec;
    const std::size_t piece = std::min(bytes.size(), max_send_bytes);
    const std::size_t sent = socket_.send(asio::buffer(bytes.data(), piece), 0, ec);
    if (ec == asio::error::would_block) {
      if (wait(tcp::socket::wait_write, wait_limit(timeout_seconds)) != Wait::ready) {
        failure = "the printer stopped taking data";
        return false;
      }
      continue;
    }
    if (ec || sent == 0) {
      failure = "the connection was lost while sending";
      return false;
    }
    bytes.remove_prefix(sent);
  }
  return true;
}

void SocketLink::close() {
  error_code ec;
  socket_.close(ec);
}

}  // namespace kelvo::net
