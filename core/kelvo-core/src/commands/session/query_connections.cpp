// query.connections: who has a socket open on this bus right now, in the order they connected.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/session/connections.hpp"

namespace kelvo::bus {
namespace query_connections_detail {

// Takes self from the calling connection and clients from the session. The list is not filtered
// here, so the caller finds its own entry by matching self against the ids in clients. Both halves
// go out in one answer, which spares the client a second call to learn its own id.
Outcome list_connections(Context& context) {
  return Outcome::success(
      {{"self", context.connection->client_id()}, {"clients", connected_clients_json(*context.session)}});
}

}  // namespace query_connections_detail

// The empty object schema means the call takes no arguments. It is on Road::session because the
// handler needs just the connection and the session and does not touch a document slot, so it has
// an answer with nothing open.
CommandDef query_connections() {
  using namespace query_connections_detail;
  return {
      .name = "query.connections",
      .summary =
          "Who has a socket open on this bus right now, and what each of them says it is. This is live: a client "
          "appears here when it connects and is gone when its socket closes, which is what makes it the honest answer "
          "to whether an AI actually reached Kelvo. kind is human or ai as that client declared with core.identify, "
          "or null if it never declared - there is no third value and nothing is guessed - and name is the label it "
          "chose, or null. self is the clientId of the connection asking, which is in clients like any other, so a "
          "caller can tell itself from everybody else. The order is the order they connected. This is NOT "
          "query.activity, which reports who is running a command and leaves the caller out, and it is not the "
          "identity table behind query.history, which keeps a departed client's badge for ever so that its work "
          "stays attributed. It says nothing about the open document and never fails.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_connections,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
