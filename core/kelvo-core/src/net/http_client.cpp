/*
 * Makes one plain HTTP request per call on a connection of its own, and can also test whether a
 * port accepts connections. The URL and headers are checked and the host resolved before a socket
 * is opened. Connect, write, header and body then run as a chain of handlers on the calling
 * thread, each starting the next only if it succeeded. Three optional error codes record how far
 * the chain got, and are turned into an answer or a failure text once the loop ends.
 */
#include <fcntl.h>

#include <chrono>
#include <optional>
#include <utility>  // before Asio: its 1.74 headers use std::exchange without including it
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "base/credential_store.hpp"
#include "base/wait_bound.hpp"
#include "net/http.hpp"
#include "net/tls.hpp"
#include "socket_link.hpp"

namespace kelvo::net {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

constexpr std::string_view request_not_made = "the request could not be made";

struct HttpTarget {
  std::string host;       // without the brackets of an IPv6 address
  std::string authority;  // as written, for the Host header
  int port = 80;
  std::string path;       // "/" when the URL names none
};

// Bytes that would end a header line or the request line early, or that no header may hold.
bool holds_control_byte(std::string_view text) {
  // The byte is unsigned so that UTF-8 bytes from 0x80 up do not turn negative and count as
  // control bytes. A tab is let through.
  for (unsigned char byte : text) {
    if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return true;
  }
  return false;
}

bool is_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char byte : name) {
    if (byte <= 0x20 || byte >= 0x7f || byte == ':') return false;
  }
  return true;
}

// Accepts only the plain http scheme, in lower case. After the scheme, "host:8080?x=1" gives
// authority "host:8080", host "host", port 8080 and path "/?x=1".
std::optional<HttpTarget> split_url(const std::string& url) {
  constexpr std::string_view scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  const std::string rest = url.substr(scheme.size());
  const std::size_t end = rest.find_first_of("/?");
  HttpTarget target;
  target.authority = rest.substr(0, end);
  target.path = end == std::string::npos ? "/" : rest.substr(end);
  if (!target.path.empty() && target.path.front() == '?') target.path.insert(0, "/");
  std::string port_text;
  // The colons inside an IPv6 address are not port separators, so a port is looked for only after
  // the closing bracket.
  if (!target.authority.empty() && target.authority.front() == '[') {
    const std::size_t close = target.authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    target.host = target.authority.substr(1, close - 1);
    const std::string after = target.authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port_text = after.substr(1);
    }
  } else {
    const std::size_t colon = target.authority.find(':');
    target.host = target.authority.substr(0, colon);
    if (colon != std::string::npos) port_text = target.authority.substr(colon + 1);
  }
  // A space in the path would split the request line, so such a URL is turned down, not escaped.
  if (target.host.empty() || target.path.find(' ') != std::string::npos || holds_control_byte(url)) return std::nullopt;
  if (!port_text.empty()) {
    // Five digits at most keep std::stoi from overflowing; 99999 gets this far and then fails the
    // range check. A colon with nothing after it keeps port 80.
    if (port_text.size() > 5 || port_text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    target.port = std::stoi(port_text);
    if (target.port < 1 || target.port > 65535) return std::nullopt;
  }
  return target;
}

HttpAnswer failed(std::string failure) {
  HttpAnswer answer;
  answer.failure = std::move(failure);
  return answer;
}

std::string transfer_failure(const error_code& ec) {
  if (ec == beast::error::timeout) return std::string(no_answer_in_time);
  // The device closed the connection before a byte of an answer.
  if (ec == http::error::end_of_stream) return "no response";
  std::string text = ec.message();
  return text.empty() ? "no HTTP answer" : text;
}

// With `one_deadline`, the transfer's time-out counts from the start, the connect's time included.
HttpAnswer exchange(http::verb verb, const std::string& url, const HttpHeaders& headers, const std::string& body,
                    int connect_timeout, int transfer_timeout, bool one_deadline) {
  // Taken before the name lookup, so with one_deadline the time spent resolving counts too.
  const auto started = std::chrono::steady_clock::now();
  const std::optional<HttpTarget> target = split_url(url);
  if (!target) return failed(std::string(request_not_made));
  // The body is sent from the caller's bytes, never copied: an upload may be a large file. The
  // header fields may carry a printer's key, so their storage is wiped when the request goes.
  http::request<http::span_body<const char>, http::basic_fields<platform::WipingAllocator<char>>> request{
      verb, target->path, 11};
  request.set(http::field::host, target->authority);
  request.set(http::field::user_agent, "Kelvo");
  // These are set after Host and User-Agent, and set replaces a field, so a caller's header of the
  // same name wins.
  for (const auto& [name, value] : headers) {
    if (!is_header_name(name) || holds_control_byte(value)) return failed(std::string(request_not_made));
    request.set(name, value);
  }
  // The request only points at the caller's bytes, which must stay alive until the loop below has
  // ended. prepare_payload comes after this because it works out the Content-Length from the body.
  if (verb != http::verb::get) request.body() = {body.data(), body.size()};
  request.prepare_payload();

  std::vector<tcp::endpoint> endpoints;
  for (const std::string& text : system_resolve(target->host)) {
    error_code ec;
    const auto address = asio::ip::make_address(text, ec);
    // An address that does not parse is skipped, and the request fails only when none is left.
    if (!ec) endpoints.emplace_back(address, static_cast<unsigned short>(target->port));
  }
  if (endpoints.empty()) return failed(std::string(refused_or_no_route));

  asio::io_context io;
  beast::tcp_stream stream(io);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.header_limit(max_http_header_bytes);
  parser.body_limit(max_http_answer_bytes);
  // No value means the step never finished, a zero code means success, and any other code is the
  // reason it failed.
  std::optional<error_code> connected, sent, received;

  // Neither part outlasts the bound of the command the thread waits for.
  stream.expires_at(waits::wait_until(wait_limit(connect_timeout)));
  // The handlers hold references to the locals of this function, which is sound only because
  // io.run() is called here and returns before they go out of scope.
  stream.async_connect(endpoints, [&](const error_code& ec, const tcp::endpoint&) {
    connected = ec;
    if (ec) return;
    // The socket is opened during the connect, so the close-on-exec flag can be set only now. It
    // keeps programs started by this process from inheriting the connection.
    const int fd = stream.socket().native_handle();
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    // With a time-out of 10 seconds and 4 already used, one_deadline leaves 6 for the transfer;
    // otherwise the transfer gets its full time from here. In both cases the thread's own bound
    // still applies.
    if (one_deadline) {
      stream.expires_at(std::min(started + wait_limit(transfer_timeout), waits::deadline()));
    } else {
      stream.expires_at(waits::wait_until(wait_limit(transfer_timeout)));
    }
    http::async_write(stream, request, [&](const error_code& ec, std::size_t) {
      sent = ec;
      if (ec) return;
      // The header first: read together with the body, Beast 1.74 loses a body limit the
      // Content-Length already breaks.
      http::async_read_header(stream, buffer, parser, [&](const error_code& ec, std::size_t) {
        received = ec;
        if (ec) return;
        http::async_read(stream, buffer, parser, [&](const error_code& ec, std::size_t) { received = ec; });
      });
    });
  });
  {
    // A caller that has gone ends the exchange at once: the socket is closed below.
    const waits::Bound* bound = waits::current();
    // The hook refers to io, so the block ends its life as soon as the loop returns, before the
    // socket is closed.
    const waits::Bound::Hook stopping = bound ? bound->on_stop([&io] { io.stop(); }) : waits::Bound::Hook();
    io.run();
  }
  error_code ignored;
  // Errors are ignored here: the device may have closed its end already, and the result is
  // recorded by now.
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream.close();

  // A connect that was stopped before it finished has no code and is reported like a refused one;
  // only Beast's own time-out gets the time-out text.
  if (!connected || *connected) {
    return failed(connected && *connected == beast::error::timeout ? std::string(no_answer_in_time)
                                                                     : std::string(refused_or_no_route));
  }
  if (!sent || *sent) return failed(transfer_failure(sent.value_or(error_code{})));
  if (!received || *received) return failed(transfer_failure(received.value_or(error_code{})));
  HttpAnswer answer;
  // ok says that an answer arrived, not that the device agreed: a 404 is also ok, with 404 in
  // status.
  answer.ok = true;
  answer.status = static_cast<int>(parser.get().result_int());
  answer.body = std::move(parser.get().body());
  return answer;
}

}  // namespace

// The time-out covers the whole request, from name lookup to the last byte of the body.
HttpAnswer http_get(const std::string& url, const HttpHeaders& headers, int timeoutSeconds) {
  return exchange(http::verb::get, url, headers, {}, timeoutSeconds, timeoutSeconds, true);
}

// The connect and the transfer have separate limits, so a slow upload is not charged for the time
// taken to connect. Methods other than POST and PUT fail before anything is sent.
HttpAnswer http_send(const std::string& method, const std::string& url, const HttpHeaders& headers,
                     const std::string& body, int connectTimeoutSeconds, int transferTimeoutSeconds) {
  if (method != "POST" && method != "PUT") return failed(std::string(request_not_made));
  return exchange(method == "POST" ? http::verb::post : http::verb::put, url, headers, body, connectTimeoutSeconds,
                  transferTimeoutSeconds, false);
}

// Opens a connection and closes it again without sending any data. The failure text is written
// only when the result is false.
bool tcp_reachable(const std::string& host, int port, int timeoutSeconds, std::string& failure) {
  // The deadline is set before the name lookup, so a slow lookup leaves less time for the connect.
  const auto deadline = std::chrono::steady_clock::now() + wait_limit(timeoutSeconds);
  const std::vector<std::string> addresses = system_resolve(host);
  if (addresses.empty()) {
    failure = unknown_name_failure(host);
    return false;
  }
  SocketLink link;
  if (!link.connect(addresses, port, wait_limit(timeoutSeconds), deadline, failure)) {
    // Callers can count on a reason being given, even if the link left none.
    if (failure.empty()) failure = "the connection could not be opened";
    return false;
  }
  link.close();
  return true;
}

}  // namespace kelvo::net
