#pragma once
// One TCP connection of a client, with the event loop its waits run on: every wait for the socket
// is an Asio wait raced against a timer, and every read and write a non-blocking call between
// them. Owned by the one thread that uses it.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>  // before Asio: its 1.74 headers use std::exchange without including it
#include <vector>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

namespace kelvo::net {

class SocketLink {
public:
  SocketLink();
  SocketLink(const SocketLink&) = delete;
  SocketLink& operator=(const SocketLink&) = delete;

  // Tries the addresses in order, each for at most `per_address` and none past `deadline`. False
  // with the sentence of the last failure: a time-out on one address and a refusal on the next
  // leave the time-out's.
  bool connect(const std::vector<std::string>& addresses, int port, std::chrono::milliseconds per_address,
               std::chrono::steady_clock::time_point deadline, std::string& failure);

  enum class Received { data, closed, failed };
  // Waits up to the time-out for the socket to be readable and appends at most `max_bytes`.
  Received receive_some(std::string& bytes, std::size_t max_bytes, int timeout_seconds, std::string& failure);
  // Sends every byte, at most `max_send_bytes` a call, each wait for the socket at most the time-out.
  bool send_all(std::string_view bytes, int timeout_seconds, std::string& failure);

  bool is_open() const { return socket_.is_open(); }
  void close();

private:
  enum class Wait { ready, timed_out, failed };
  Wait wait(boost::asio::socket_base::wait_type type, std::chrono::steady_clock::duration limit);

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer timer_;
};

// The failure sentences every client of the library shares.
inline constexpr std::string_view no_answer_in_time = "it did not answer in time";
inline constexpr std::string_view refused_or_no_route = "the connection was refused or there is no route to it";
std::string unknown_name_failure(const std::string& host);

// Whole seconds, at least one: a time-out of 0 or less would never let a socket be read.
std::chrono::seconds wait_limit(int timeout_seconds);

}  // namespace kelvo::net
