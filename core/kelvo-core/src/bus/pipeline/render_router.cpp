/*
 * Keeps the provider list in step with clients that leave and counts the viewports offered by
 * others.
 */
#include "bus/render_router.hpp"

#include <algorithm>

namespace kelvo::bus {

bool RenderRouter::provider_disconnected(const std::string& client_id) {
  auto it = std::find_if(providers_.begin(), providers_.end(),
                         [&](const RenderProvider& provider) { return provider.id == client_id; });
  // An unknown id changes nothing; otherwise only the first entry with that id goes.
  if (it == providers_.end()) return false;
  providers_.erase(it);
  return true;
}

std::size_t RenderRouter::viewport_count_except(const std::string& client_id) const {
  return static_cast<std::size_t>(std::count_if(providers_.begin(), providers_.end(), [&](const RenderProvider& p) {
    return p.kind == "viewport" && p.id != client_id;
  }));
}

}  // namespace kelvo::bus
