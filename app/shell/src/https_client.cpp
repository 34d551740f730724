// The window program's second and last source that includes Asio and Beast: TLS clients for the
// update feed, kept apart from the bus's WebSocket code.
#include "https_client.hpp"

#include <utility>  // before Asio: its 1.74 headers use std::exchange without including it

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <openssl/ssl.h>

#include <algorithm>
#include <exception>
#include <limits>

#include "platform.hpp"

namespace kelvo::shell::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// Headers larger than this are no update server's.
constexpr std::uint32_t max_header_bytes = 64 * 1024;

struct HttpsFailure {
  std::string text;
};

bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool is_ip_literal(const std::string& host) {
  error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

std::string lower_ascii(std::string text) {
  for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

// One GET, redirects included, as a coroutine on a private event loop.
class HttpsExchange {
public:
  HttpsExchange(const HttpsRequest& request, const HttpsOptions& options)
      : request_(request), options_(options), context_(asio::ssl::context::tls_client) {
    if (options_.total_limit.count() > 0) deadline_ = std::chrono::steady_clock::now() + options_.total_limit;
  }

  HttpsResponse run() {
    std::string setup_error;
    if (!set_up_tls(setup_error)) {
      response_.error = setup_error;
      return response_;
    }
    asio::io_context io(1);
    asio::co_spawn(io, follow(), [this](std::exception_ptr failure) {
      if (!failure) return;
      try {
        std::rethrow_exception(failure);
      } catch (const HttpsFailure& known) {
        response_.error = known.text;
      } catch (const std::exception& other) {
        response_.error = other.what();
      }
    });
    io.run();
    return response_;
  }

private:
  bool set_up_tls(std::string& error) {
    error_code ec;
    SSL_CTX_set_min_proto_version(context_.native_handle(), TLS1_2_VERSION);
    if (options_.trusted_certificates) {
      context_.add_certificate_authority(asio::buffer(*options_.trusted_certificates), ec);
    } else {
      context_.set_default_verify_paths(ec);
    }
    if (ec) {
      error = "the trusted certificates could not be loaded: " + ec.message();
      return false;
    }
    context_.set_verify_mode(asio::ssl::verify_peer);
    return true;
  }

  // Arms the stream for its next step: the idle limit, cut short by the whole exchange's limit.
  void arm(beast::tcp_stream& stream) const {
    auto until = std::chrono::steady_clock::now() + options_.idle_limit;
    if (deadline_) until = std::min(until, *deadline_);
    stream.expires_at(until);
  }

  [[noreturn]] void fail(const std::string& step, const error_code& ec) const {
    if (ec == beast::error::timeout) throw HttpsFailure{step + ": timed out"};
    throw HttpsFailure{step + ": " + ec.message()};
  }

  asio::awaitable<void> follow() {
    WebAddress address = request_.address;
    for (int hop = 0;; ++hop) {
      if (address.scheme != "https") throw HttpsFailure{"only https:// addresses are fetched, not " + address.text};
      std::optional<std::string> location = co_await fetch(address);
      if (!location) co_return;
      if (hop >= options_.max_redirects) throw HttpsFailure{"too many redirects"};
      std::string fault;
      std::optional<WebAddress> next = resolve_web_address(address, *location, fault);
      if (!next) throw HttpsFailure{"the server redirected to an unusable address: " + fault};
      address = std::move(*next);
    }
  }

  // Answers the next address when the server redirects.
  asio::awaitable<std::optional<std::string>> fetch(const WebAddress& address) {
    auto executor = co_await asio::this_coro::executor;
    error_code ec;
    const WebAddress& dialled = options_.proxy ? *options_.proxy : address;
    tcp::resolver resolver(executor);
    auto endpoints = co_await resolver.async_resolve(dialled.host, std::to_string(dialled.port),
                                                     asio::redirect_error(asio::use_awaitable, ec));
    if (ec) fail("could not look up " + dialled.host, ec);

    beast::ssl_stream<beast::tcp_stream> stream(executor, context_);
    beast::tcp_stream& socket = beast::get_lowest_layer(stream);
    arm(socket);
    co_await socket.async_connect(endpoints, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) fail("could not connect to " + dialled.authority(true), ec);
    socket.socket().set_option(tcp::no_delay(true), ec);
    if (options_.proxy) co_await open_tunnel(socket, address);

    if (!is_ip_literal(address.host)) SSL_set_tlsext_host_name(stream.native_handle(), address.host.c_str());
    stream.set_verify_callback(asio::ssl::host_name_verification(address.host));
    arm(socket);
    co_await stream.async_handshake(asio::ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) fail("the secure connection to " + address.authority(true) + " failed", ec);

    http::request<http::empty_body> get{http::verb::get, address.target, 11};
    get.set(http::field::host, address.authority());
    get.set(http::field::connection, "close");
    for (const auto& [name, value] : request_.headers) get.set(name, value);
    arm(socket);
    co_await http::async_write(stream, get, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) fail("the request to " + address.authority(true) + " could not be sent", ec);

    beast::flat_buffer buffer;
    http::response_parser<http::buffer_body> parser;
    parser.header_limit(max_header_bytes);
    // Our own cap applies as the body arrives; "none" cannot be used here, as Beast 1.74 then
    // refuses every body with a length.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    arm(socket);
    co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) fail("no answer from " + address.authority(true), ec);

    const unsigned status = parser.get().result_int();
    auto location = parser.get().find(http::field::location);
    if (is_redirect(status) && location != parser.get().end()) {
      co_return std::string(location->value().data(), location->value().size());
    }
    response_.answered = true;
    response_.status = status;
    response_.reason = std::string(parser.get().reason().data(), parser.get().reason().size());
    // Only a success's body is wanted: an error page must not land in the download.
    if (request_.body == BodyUse::skip || status < 200 || status > 299) co_return std::nullopt;
    if (parser.content_length() && *parser.content_length() > request_.max_body_bytes) {
      response_.error = "the answer is larger than " + std::to_string(request_.max_body_bytes) + " bytes";
      co_return std::nullopt;
    }
    co_await read_body(stream, buffer, parser);
    co_return std::nullopt;
  }

  asio::awaitable<void> open_tunnel(beast::tcp_stream& socket, const WebAddress& address) {
    error_code ec;
    const std::string target = address.authority(true);
    http::request<http::empty_body> connect{http::verb::connect, target, 11};
    connect.set(http::field::host, target);
    arm(socket);
    co_await http::async_write(socket, connect, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) fail("the proxy " + options_.proxy->authority(true) + " took no request", ec);
    beast::flat_buffer buffer;
    http::response_parser<http::empty_body> parser;
    parser.skip(true);  // a CONNECT answer has no body: the tunnel follows
    arm(socket);
    co_await http::async_read_header(socket, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) fail("no answer from the proxy " + options_.proxy->authority(true), ec);
    if (parser.get().result_int() != 200) {
      throw HttpsFailure{"the proxy " + options_.proxy->authority(true) + " refused the tunnel (" +
                         status_text(parser.get().result_int()) + ")"};
    }
    if (buffer.size() != 0) throw HttpsFailure{"the proxy sent data before the tunnel opened"};
  }

  asio::awaitable<void> read_body(beast::ssl_stream<beast::tcp_stream>& stream, beast::flat_buffer& buffer,
                                  http::response_parser<http::buffer_body>& parser) {
    std::vector<char> piece(std::size_t(1) << 16);
    std::uint64_t taken = 0;
    while (!parser.is_done()) {
      parser.get().body().data = piece.data();
      parser.get().body().size = piece.size();
      error_code ec;
      arm(beast::get_lowest_layer(stream));
      co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
      if (ec && ec != http::error::need_buffer) {
        response_.error = "the answer from " + request_.address.authority(true) + " broke off: " +
                          (ec == beast::error::timeout ? std::string("timed out") : ec.message());
        response_.body.clear();
        co_return;
      }
      const std::size_t got = piece.size() - parser.get().body().size;
      taken += got;
      if (taken > request_.max_body_bytes) {
        response_.error = "the answer is larger than " + std::to_string(request_.max_body_bytes) + " bytes";
        response_.body.clear();
        co_return;
      }
      if (request_.body == BodyUse::keep) {
        response_.body.append(piece.data(), got);
      } else if (int error = platform::write_all(request_.body_fd, std::string_view(piece.data(), got))) {
        response_.error = "the download could not be written: " + platform::error_text(error);
        co_return;
      }
    }
  }

  const HttpsRequest& request_;
  const HttpsOptions& options_;
  asio::ssl::context context_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  HttpsResponse response_;
};

bool host_exempt_from_proxy(const std::string& host, std::string_view list) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::string_view entry = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
    while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
    if (entry == "*") return true;
    if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    if (entry.empty()) continue;
    const std::string wanted = lower_ascii(std::string(entry));
    if (host == wanted) return true;
    if (host.size() > wanted.size() && host.compare(host.size() - wanted.size(), wanted.size(), wanted) == 0 &&
        host[host.size() - wanted.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

}  // namespace

HttpsResponse https_get(const HttpsRequest& request, const HttpsOptions& options) {
  return HttpsExchange(request, options).run();
}

std::optional<WebAddress> proxy_from_environment(const WebAddress& address, std::string& fault) {
  std::optional<std::string> named;
  for (const char* variable : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    if ((named = platform::env_nonempty(variable))) break;
  }
  if (!named) return std::nullopt;
  for (const char* variable : {"no_proxy", "NO_PROXY"}) {
    if (auto exempt = platform::env_nonempty(variable); exempt && host_exempt_from_proxy(address.host, *exempt)) {
      return std::nullopt;
    }
  }
  std::string text = *named;
  if (text.find("://") == std::string::npos) text = "http://" + text;
  std::string parse_fault;
  std::optional<WebAddress> proxy = parse_web_address(text, parse_fault);
  if (!proxy) {
    fault = "the proxy " + *named + " is not a usable address: " + parse_fault;
    return std::nullopt;
  }
  if (proxy->scheme != "http") {
    fault = "the proxy " + *named + " is not an http:// proxy";
    return std::nullopt;
  }
  return proxy;
}

std::string status_text(unsigned status) {
  const auto reason = http::obsolete_reason(static_cast<http::status>(status));
  const std::string phrase(reason.data(), reason.size());
  if (phrase.empty() || phrase == "<unknown-status>") return std::to_string(status);
  return std::to_string(status) + " " + phrase;
}

}  // namespace kelvo::shell::net
