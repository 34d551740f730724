#pragma once
// The core draws no picture itself: every screenshot, path-traced render and video frame is drawn
// by a render provider, a client connection that declared itself able to draw. The router keeps
// the providers, picks one for each request, sends it `render.requested`, and hands its answer (or
// the reason there is none: a time-out, a closed connection, shutdown) to whoever asked, exactly
// once. Everything runs on the core's main thread; completions run inside the router's own calls,
// after the request has left its lists, so a completion may call the router again.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

enum class ProviderKind : std::int32_t { viewport = 0, headless = 1 };

// Exactly "viewport" or "headless"; nothing for any other text.
std::optional<ProviderKind> parse_provider_kind(std::string_view text);
std::string_view provider_kind_name(ProviderKind kind);

inline constexpr std::string_view screenshot_capability = "screenshot";
inline constexpr std::string_view render_capability = "render";

struct ProviderInfo {
  std::string provider_id;  // rp:<n>, new on every registration
  std::string name;
  ProviderKind kind = ProviderKind::headless;
  std::string since;  // UTC time stamp of the registration
  std::vector<std::string> capabilities{std::string(screenshot_capability)};
};

bool has_capability(const ProviderInfo& info, std::string_view capability);
std::vector<std::string> default_capabilities();
// {providerId, name, kind, capabilities}; `since` stays out.
json provider_json(const ProviderInfo& info);

struct RenderProvider {
  std::string client_id;
  ProviderInfo info;
  // Let a request time out and has not answered one since: chosen only when nothing better is there.
  bool passed_over = false;
};

struct RenderAsk {
  std::string capability{screenshot_capability};
  std::optional<std::int64_t> timeout_ms;  // the router's default when absent
};

// The picture a caller wants; the provider draws it from this alone.
struct RenderCallState {
  std::string view;           // a named view, used when there is no camera
  std::optional<json> camera; // the camera's JSON form, used verbatim when present
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string style;          // empty for a path-traced render
  json explode;               // resolved explode state, or null
  json section;               // resolved section state, or null
  json trace;                 // samples, bounces, exposure and seed of a path trace, or null
  std::string document_id;    // empty when the caller names none
};

struct RenderImage {
  std::string format{"png"};
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string data;  // base64 PNG bytes, passed on undecoded
};

struct RenderResult {
  bool ok = false;
  std::string format{"png"};
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string data;
  ProviderInfo provider;  // default when no provider answered
  Error error;            // when not ok
};

using RenderCompletion = std::function<void(const RenderResult&)>;

class RenderRouter {
public:
  struct Hooks {
    // One event to the connection with that client id alone; nothing when it is not open.
    std::function<void(const std::string& client_id, const Event& event)> send_to_client;
    std::function<void(const Event& event)> broadcast;
    // The document the connection is on; nothing when its slot holds none.
    std::function<std::optional<std::string>(const std::string& client_id)> document_of_client;
  };

  RenderRouter();

  // The bus server installs them while it runs; with none installed nothing is sent and windows are
  // not filtered by document.
  void set_hooks(Hooks hooks) { hooks_ = std::move(hooks); }
  // Monotonic nanoseconds; tests move it by hand to pass deadlines without waiting.
  void set_clock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }
  std::int64_t now() const { return clock_(); }
  std::int64_t default_timeout_ms() const { return default_timeout_ms_; }

  // Registers the connection, or registers it again under a new id in its old place. Never refuses:
  // who may register which kind is the command's business.
  ProviderInfo register_provider(const std::string& client_id, std::string name, ProviderKind kind,
                                 std::vector<std::string> capabilities);
  // Sends the request to the chosen provider and writes its id to `request_id`; or writes the
  // refusal to `refusal` and returns false, having recorded and sent nothing.
  bool request(const RenderCallState& wanted, RenderCompletion completion, Error& refusal,
               std::string* request_id = nullptr, const RenderAsk& ask = {});
  // A provider's answer: nothing when it was accepted (the caller has been answered), else why not.
  std::optional<Error> provide_image(const std::string& client_id, const std::string& request_id,
                                     std::optional<RenderImage> image, std::optional<Error> failure);
  // Ends the waits and requests whose deadline is not after `now_ns`.
  void expire_requests(std::int64_t now_ns);
  // True when the connection was a provider; its pending requests are answered as disconnected.
  bool provider_disconnected(const std::string& client_id);
  // Answers every wait and request as cancelled and forgets every provider; sends no event.
  void shut_down();
  // Calls `callback` with true as soon as a headless provider with the capability registers, with
  // false at the deadline or at shutdown.
  void wait_for_provider(std::function<void(bool)> callback, std::int64_t timeout_ms, std::string capability);

  bool has_headless_provider(std::string_view capability) const;
  std::optional<ProviderInfo> find_provider(std::string_view client_id) const;
  // Windows other than the given connection's that draw for this core.
  std::size_t count_other_windows(std::string_view client_id) const;
  json providers_json() const;
  const std::vector<RenderProvider>& providers() const { return providers_; }
  std::size_t pending_count() const { return pending_.size(); }

private:
  struct RenderRequest {
    std::string request_id;
    std::string provider_id;
    std::string provider_name;
    std::string capability;
    std::string document_id;
    std::int64_t deadline = 0;
    std::int64_t timeout_ms = 0;
    RenderCompletion completion;
  };
  struct ProviderWaiter {
    std::string capability;
    std::int64_t deadline = 0;
    std::function<void(bool)> callback;
  };

  const RenderProvider* choose_provider(std::string_view capability, std::string_view document_id) const;
  std::string next_id(std::string_view prefix);
  void announce_providers() const;

  std::vector<RenderProvider> providers_;
  std::vector<RenderRequest> pending_;
  std::vector<ProviderWaiter> waiters_;
  Hooks hooks_;
  std::function<std::int64_t()> clock_;
  std::int64_t default_timeout_ms_ = 15000;
  std::uint64_t next_number_ = 0;
};

}  // namespace kelvo::bus
