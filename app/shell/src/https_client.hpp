#pragma once
// One-shot HTTPS GET requests, for the update feed. Every request verifies the server's
// certificate chain and host name, follows redirects only to https addresses, and runs on the
// calling thread with a private event loop, so that a slow download never holds the bus's network
// thread.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "web_address.hpp"

namespace kelvo::shell::net {

struct HttpsOptions {
  // PEM certificates to trust instead of the system's store (tests bring their own authority).
  std::optional<std::string> trusted_certificates;
  // The whole exchange, redirects included; zero for no limit.
  std::chrono::milliseconds total_limit{0};
  // Any one step (connecting, a handshake, a read or a write) that takes longer fails.
  std::chrono::milliseconds idle_limit{30'000};
  int max_redirects = 10;
  // An http:// proxy that tunnels the connection (CONNECT), or none.
  std::optional<WebAddress> proxy;
};

enum class BodyUse {
  skip,     // only the status matters; the body is not read
  keep,     // kept in `body`
  to_file,  // written to `body_fd` as it arrives
};

struct HttpsRequest {
  WebAddress address;
  std::vector<std::pair<std::string, std::string>> headers;
  BodyUse body = BodyUse::skip;
  std::uint64_t max_body_bytes = 0;
  int body_fd = -1;
};

struct HttpsResponse {
  bool answered = false;  // a status line came (from the last address of a redirect chain)
  unsigned status = 0;
  std::string reason;
  std::string body;
  std::string error;  // why there is no answer, or why its body could not be taken

  bool ok() const { return answered && error.empty(); }
};

HttpsResponse https_get(const HttpsRequest& request, const HttpsOptions& options);

// The proxy the environment names for the address (https_proxy, HTTPS_PROXY, all_proxy,
// ALL_PROXY, unless no_proxy or NO_PROXY exempts the host); nothing when there is none. A named
// proxy that is not an http:// address is a fault.
std::optional<WebAddress> proxy_from_environment(const WebAddress& address, std::string& fault);

// "404 Not Found": the status and its standard reason phrase, or the number alone.
std::string status_text(unsigned status);

}  // namespace kelvo::shell::net
