/*
 * Joins the ids of live connections with what each client said of itself; the event carries the
 * whole list, not a difference.
 */
#include "bus/session/connections.hpp"

#include "bus/session/session.hpp"

namespace kelvo::bus {

json connected_clients_json(const Session& session) {
  json clients = json::array();
  // Without the hook there is no one to list, and calling an empty std::function would throw.
  if (!session.connected_clients) return clients;
  for (const std::string& id : session.connected_clients()) {
    json record = {{"clientId", id}, {"kind", nullptr}, {"name", nullptr}};
    auto identity = session.identities.find(id);
    if (identity != session.identities.end()) {
      record["kind"] = identity->second.kind;
      if (!identity->second.name.empty()) record["name"] = identity->second.name;
    }
    clients.push_back(std::move(record));
  }
  return clients;
}

Event connections_changed_event(const Session& session) {
  return Event{"connections.changed", json{{"clients", connected_clients_json(session)}}};
}

}  // namespace kelvo::bus
