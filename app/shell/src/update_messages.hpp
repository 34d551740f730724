#pragma once
// Every sentence the window program says about updates, word for word, with its ids.
#include <string>

#include "messages.hpp"

namespace kelvo::shell::updater {

// The heading of a failed check carries the page's own id, so that the page's fallback heading
// and this one always translate alike.
inline constexpr messages::Template UNAVAILABLE{"app.settings.updates.fallback", "Update check unavailable."};

messages::HostMessage not_configured_message();
messages::HostMessage endpoint_malformed_message(std::string error);
messages::HostMessage check_not_started_message(std::string error);
messages::HostMessage check_unavailable_message(std::string detail);
messages::HostMessage region_refused_message();
messages::HostMessage up_to_date_message();
messages::HostMessage install_failed_message(std::string error);

}  // namespace kelvo::shell::updater
