// Holding a port of 127.0.0.1 bound, without listening, until the listener takes it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "transport/websocket_listener.hpp"

namespace kelvo::net {

namespace port_reservation_detail {

// Returns a bound socket that the caller must close, or -1 with nothing left open; `bound` is
// written only on success. For port 0 the kernel picks one, and getsockname reads it back.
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

}  // namespace port_reservation_detail

bool PortReservation::reserve(std::uint16_t wanted, std::string& error, bool& in_use) {
  using namespace port_reservation_detail;
  in_use = false;
  // An earlier reservation goes first: its own socket would make the probe below fail if the same
  // port were wanted again.
  release();
  std::uint16_t bound = 0;
  // Without SO_REUSEADDR this bind fails even if the other holder set the option and isn't
  // listening.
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
  // With SO_REUSEADDR here, Linux lets a listener that also sets it bind the port while this
  // socket still holds it. If `wanted` was 0 and the kernel picked 40001, 40001 is now asked for
  // by number.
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
  // A second call then closes nothing, not even a descriptor that has since reused the number.
  fd_ = -1;
}

}  // namespace kelvo::net
