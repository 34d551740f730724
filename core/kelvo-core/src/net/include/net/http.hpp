#pragma once
// One plain HTTP/1.1 request at a time to a device on the local network, made synchronously on the
// calling thread: a fresh connection per request, nothing kept between requests, no redirect
// followed (a 3xx comes back as it is), no compressed answer asked for. Whatever happens becomes
// one `HttpAnswer`; nothing throws.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace kelvo::net {

struct HttpAnswer {
  bool ok = false;     // an answer arrived, whatever its status
  int status = 0;      // meaningful only when `ok`
  std::string body;    // meaningful only when `ok`
  std::string failure;  // when not `ok`: a lower-case sentence without a final full stop
};

// A printer's key travels in a header: the request's own copy is wiped when it returns, the
// caller's map is the caller's to clear.
using HttpHeaders = std::map<std::string, std::string>;

// The largest answer read, its header and its body; a longer one ends the request with the
// library's own failure text ("header limit exceeded", "body limit exceeded").
inline constexpr std::uint32_t max_http_header_bytes = 16 * 1024;
inline constexpr std::size_t max_http_answer_bytes = std::size_t(16) << 20;

// A GET of an "http://host[:port]/path" URL; the one time-out bounds the whole of it, the connect
// (every address together) and the exchange after it.
HttpAnswer http_get(const std::string& url, const HttpHeaders& headers, int timeoutSeconds);
// A request with a body; only "POST" and "PUT" are made, any other method fails with "the request
// could not be made" without touching the network. The transfer time-out bounds sending the
// request and reading the answer together.
HttpAnswer http_send(const std::string& method, const std::string& url, const HttpHeaders& headers,
                     const std::string& body, int connectTimeoutSeconds, int transferTimeoutSeconds);

// Opens a TCP connection to the host and port and closes it again at once; one time limit covers
// the name lookup and every attempt together. False with `failure` written.
bool tcp_reachable(const std::string& host, int port, int timeoutSeconds, std::string& failure);

}  // namespace kelvo::net
