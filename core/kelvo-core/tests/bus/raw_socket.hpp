#pragma once
// A plain socket to the bus for tests that must speak to it below any WebSocket library: stall a
// handshake, never read, or send frames a library would refuse to send.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace kelvo::bus::test {

// A connected socket to 127.0.0.1:port, or -1; a receive buffer other than 0 is set before the
// connection is made, so a client that never reads lets little pile up in the kernel.
inline int connect_raw(std::uint16_t port, int receive_buffer = 0) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline std::string upgrade_request(const std::string& token) {
  return "GET /bus HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nx-kelvo-token: " +
         token + "\r\n\r\n";
}

inline void send_raw(int fd, const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

// Sends the upgrade request and reads the answer's head; true when the bus switched protocols.
inline bool upgrade_raw(int fd, const std::string& token) {
  send_raw(fd, upgrade_request(token));
  std::string answer;
  char c = 0;
  while (!answer.ends_with("\r\n\r\n") && ::recv(fd, &c, 1, 0) == 1) answer += c;
  return answer.starts_with("HTTP/1.1 101");
}

}  // namespace kelvo::bus::test
