#pragma once
// Who is connected, as clients see it: the roster event sent when clients come and go.
#include "bus/command/outcome.hpp"

namespace kelvo::bus {

class Session;

// One record per live connection, in connection order: clientId, kind and name (null when the
// client never identified, or identified without a name).
json connected_clients_json(const Session& session);
Event connections_changed_event(const Session& session);

}  // namespace kelvo::bus
