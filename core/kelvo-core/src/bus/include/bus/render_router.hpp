#pragma once
// Routing of render and screenshot requests to render providers. The providers register through
// the render commands; until those exist the router holds no provider and no request.
#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::bus {

struct RenderProvider {
  std::string id;    // the client id of the connection that registered it
  std::string name;
  std::string kind;  // "viewport" (a window) or "headless"
};

class RenderRouter {
public:
  // A request that names no time-out of its own expires this long after it was queued.
  std::int64_t default_timeout_ms() const { return default_timeout_ms_; }
  const std::vector<RenderProvider>& providers() const { return providers_; }
  // Fails every pending render whose deadline has passed.
  void expire_requests(std::int64_t now_ns) { (void)now_ns; }
  // True when the client was a render provider; its unanswered render is failed.
  bool provider_disconnected(const std::string& client_id);
  // Answers every pending render request as cancelled.
  void shut_down() {}
  // Windows other than the given client's that draw for this core.
  std::size_t viewport_count_except(const std::string& client_id) const;

private:
  std::vector<RenderProvider> providers_;
  std::int64_t default_timeout_ms_ = 15000;
};

}  // namespace kelvo::bus
