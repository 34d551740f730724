/*
 * Plays a printer's HTTP side on the loopback interface from one thread of its own, a connection
 * at a time. The constructor opens the listener and starts serve, which accepts a client and hands
 * it to answer; that reads the request, records it, picks the reply by target and sends it. The
 * test's thread shares the routes and the record with it under mutex_. Waits for input watch the
 * stop pipe as well, so one byte written at destruction ends whichever is under way.
 */
#include "http_test_server.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace kelvo::test {

FakeHttpPrinter::FakeHttpPrinter() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so the kernel picks a free one, and getsockname puts it into the same
  // address for host() to give out.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe(stop_) != 0) {
    throw std::runtime_error("the fake printer could not listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

FakeHttpPrinter::~FakeHttpPrinter() {
  // The byte is not read back, so the pipe stays readable and later waits end at once too. The
  // thread must be joined before the descriptors it polls are closed.
  const char byte = 0;
  (void)!::write(stop_[1], &byte, 1);
  thread_.join();
  ::close(listener_);
  ::close(stop_[0]);
  ::close(stop_[1]);
}

void FakeHttpPrinter::route(const std::string& target, Answer answer) {
  std::lock_guard lock(mutex_);
  routes_[target] = std::move(answer);
}

std::vector<FakeHttpPrinter::Request> FakeHttpPrinter::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeHttpPrinter::forget_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// Waits for the socket or the stop; false on the stop.
bool FakeHttpPrinter::wait_for(int fd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
  return ::poll(fds, 2, -1) > 0 && !(fds[1].revents & POLLIN);
}

void FakeHttpPrinter::serve() {
  while (wait_for(listener_)) {
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    answer(client);
    ::close(client);
  }
}

void FakeHttpPrinter::answer(int client) {
  std::string text;
  char buffer[4096];
  while (text.find("\r\n\r\n") == std::string::npos && text.size() < 65536) {
    if (!wait_for(client)) return;
    const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  Request request;
  std::istringstream lines(text.substr(0, text.find("\r\n\r\n")));
  std::string line;
  std::getline(lines, line);
  std::istringstream(line) >> request.method >> request.target;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) request.headers[line.substr(0, colon)] = line.substr(colon + 2);
  }
  const std::size_t length = std::min<std::size_t>(
      std::strtoull(request.headers.count("Content-Length") ? request.headers["Content-Length"].c_str() : "0", nullptr,
                    10),
      std::size_t{64} << 20);
  // The reads for the head may have brought the start of the body along, so the loop below asks
  // just for the rest.
  request.body = text.substr(text.find("\r\n\r\n") + 4);
  while (request.body.size() < length) {
    if (!wait_for(client)) return;
    const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    request.body.append(buffer, static_cast<std::size_t>(got));
  }
  Answer reply{404, "{}"};
  {
    // Held just for the record and a copy of the reply, so that a silent or dripped answer does
    // not block route() or requests() meanwhile.
    std::lock_guard lock(mutex_);
    if (requests_.size() < 4096) requests_.push_back(request);
    if (auto found = routes_.find(request.target); found != routes_.end()) reply = found->second;
  }
  if (reply.silent) {
    while (wait_for(client) && ::recv(client, buffer, sizeof buffer, 0) > 0) {
    }
    return;
  }
  const std::string bytes = "HTTP/1.1 " + std::to_string(reply.status) +
                            " Whatever\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                            std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
  if (reply.drip_ms <= 0) {
    (void)!::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return;
  }
  for (const char byte : bytes) {
    if (::send(client, &byte, 1, MSG_NOSIGNAL) != 1) return;
    pollfd fds[2] = {{client, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    // The wait for input doubles as the pause between bytes: 0 means that drip_ms passed with
    // nothing heard.
    const int ready = ::poll(fds, 2, reply.drip_ms);
    // Stopped, or the client wrote or left: a client that has its answer says nothing more.
    if (ready != 0) return;
  }
}

}  // namespace kelvo::test
