#pragma once
// A WebSocket client for tests that speaks to the real bus over a real socket; and a raw HTTP
// exchange for the handshake gate. Beast stays inside ws_client.cpp.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/json.hpp"
#include "test_support.hpp"

namespace kelvo::test {

struct CloseInfo {
  std::uint16_t code = 0;
  std::string reason;
};

// A wait for a frame lasts as long as the test may (patience()): it only guards against a core
// that never answers. A test that expects nothing passes its own short wait.
class WsClient {
public:
  WsClient();
  ~WsClient();
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  // Connects to 127.0.0.1:port/bus presenting the token; false with the reason on failure.
  bool connect(std::uint16_t port, const std::string& token, std::string* error = nullptr,
               const std::string& target = "/bus");
  void send_text(std::string text);
  void send_binary(std::string bytes);
  void send(const json& value) { send_text(dump_json(value)); }
  // The next text frame, or nothing when none arrives in time.
  std::optional<std::string> next_text(std::chrono::milliseconds timeout = patience());
  std::optional<json> next_json(std::chrono::milliseconds timeout = patience());
  // The next frame that is the reply to `id` (events before it are kept for next_json).
  std::optional<json> reply_to(const std::string& id, std::chrono::milliseconds timeout = patience());
  // The next event of that type (frames before it are kept for next_json).
  std::optional<json> next_event(const std::string& type, std::chrono::milliseconds timeout = patience());
  // Binary frames arrive in order among the text frames, as their bytes; this counts them.
  std::size_t binary_frames_received() const;
  // Every text frame received so far and not yet taken.
  std::vector<std::string> drain();
  // Waits until the server closes the connection; its close frame's code and reason.
  std::optional<CloseInfo> wait_closed(std::chrono::milliseconds timeout = patience());
  void close();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Sends the request bytes over a plain socket and returns everything the server answers until it
// closes the connection, the answer holds `until` (when not empty; a connection that stays open,
// such as an accepted upgrade, ends there), or no byte comes for the timeout.
std::string http_exchange(std::uint16_t port, const std::string& request,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5), std::string_view until = {});

}  // namespace kelvo::test
