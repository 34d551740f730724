// A request being read before the upgrade: read on the accept thread, in a bounded pool, and let
// through the gate or answered with a refusal.
#include "transport/listener_internals.hpp"

#include <algorithm>

namespace kelvo::net {
namespace websocket_handshake_detail {

constexpr std::size_t request_limit = 16u << 10;

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A handshake key is 16 bytes in base64: 22 digits and two pads. The rest of the handshake is left
// to Beast, which takes any key of up to 24 characters.
bool is_handshake_key(std::string_view key) {
  if (key.size() != 24 || key.substr(22) != "==") return false;
  return std::all_of(key.begin(), key.begin() + 22, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
  });
}

}  // namespace websocket_handshake_detail

const std::string* HttpRequest::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  return it == headers.end() ? nullptr : &it->second;
}

void WebSocketListener::Impl::read_request(tcp::socket socket) {
  using namespace websocket_handshake_detail;
  set_close_on_exec(socket.native_handle());
  // Replies are small frames written at once: waiting to coalesce them only adds latency.
  error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  if (pending.size() >= std::max<std::size_t>(options.max_pending_handshakes, 1)) {
    // One that began its request and stalled goes before one whose request has not yet come, which
    // may be on its way: a flood of new stalls must not push a slow client's request out.
    auto victim = std::find_if(pending.begin(), pending.end(),
                               [](const auto& waiting) { return waiting->parser.got_some(); });
    if (victim == pending.end()) victim = pending.begin();
    (*victim)->evicted = true;
    (*victim)->stream.socket().close(ignored);
    pending.erase(victim);
  }
  auto handshake = std::make_shared<PendingHandshake>(accept_context);
  handshake->stream.socket() = std::move(socket);
  pending.push_back(handshake);
  handshake->stream.expires_after(options.handshake_timeout);
  handshake->parser.header_limit(request_limit);
  handshake->parser.body_limit(request_limit);
  http::async_read(handshake->stream, handshake->buffer, handshake->parser,
                   [this, handshake](error_code ec, std::size_t) {
                     if (ec) {
                       // One closed to make room is not worth a line each: a flood would fill the log.
                       if (!handshake->evicted && options.warn) options.warn("handshake refused: " + ec.message());
                       drop(handshake);
                       return;
                     }
                     apply_gate(handshake);
                   });
}

void WebSocketListener::Impl::drop(const std::shared_ptr<PendingHandshake>& handshake) {
  pending.remove(handshake);
  error_code ignored;
  handshake->stream.socket().close(ignored);
}

HttpRequest WebSocketListener::Impl::parsed_request(const Request& message) const {
  using namespace websocket_handshake_detail;
  HttpRequest request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  for (const auto& field : message) {
    request.headers.emplace(lower_ascii(std::string(field.name_string())), std::string(field.value()));
  }
  return request;
}

void WebSocketListener::Impl::apply_gate(const std::shared_ptr<PendingHandshake>& handshake) {
  const HttpRequest request = parsed_request(handshake->parser.get());
  std::optional<HttpResponse> refusal = options.gate ? options.gate(request) : std::nullopt;
  if (!refusal) refusal = key_refusal(request);
  if (!refusal && !take_open_slot()) {
    if (options.warn) {
      options.warn("handshake refused: " + std::to_string(options.max_connections) +
                   " clients are already connected");
    }
    refusal = HttpResponse{503, "Service Unavailable",
                           "kelvo-core serves at most " + std::to_string(options.max_connections) +
                               " clients at once; close one and try again.\n"};
  }
  if (refusal) {
    write_refusal(handshake, *refusal);
    return;
  }
  pending.remove(handshake);
  upgrade(handshake);
}

std::optional<HttpResponse> WebSocketListener::Impl::key_refusal(const HttpRequest& request) const {
  using namespace websocket_handshake_detail;
  const std::string* key = request.header("sec-websocket-key");
  if (key && is_handshake_key(*key)) return std::nullopt;
  if (options.warn) options.warn("handshake refused: bad or missing Sec-WebSocket-Key");
  return HttpResponse{400, "Bad Request",
                      "A WebSocket handshake carries a Sec-WebSocket-Key of 16 bytes in base64.\n"};
}

void WebSocketListener::Impl::write_refusal(const std::shared_ptr<PendingHandshake>& handshake, const HttpResponse& refusal) {
  auto response = std::make_shared<http::response<http::string_body>>();
  response->result(static_cast<unsigned>(refusal.status));
  response->reason(refusal.reason);
  response->set(http::field::content_type, "text/plain; charset=utf-8");
  response->set(http::field::connection, "close");
  response->body() = refusal.body;
  response->prepare_payload();
  http::async_write(handshake->stream, *response,
                    [this, handshake, response](error_code, std::size_t) { drop(handshake); });
}

}  // namespace kelvo::net
