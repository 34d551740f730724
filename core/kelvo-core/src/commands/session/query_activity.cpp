// query.activity: what other clients are changing right now, computed as the bus computes the
// ai.activity_changed event, so that a client that connects mid-command can ask once and then listen.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"

namespace kelvo::bus {
namespace query_activity_detail {

Outcome report_activity(Context& context) {
  const Session& session = *context.session;
  return Outcome::success(
      activity_payload(activity_view(session.work().activity, context.connection->client_id(), session.identities)));
}

}  // namespace query_activity_detail

CommandDef query_activity() {
  using namespace query_activity_detail;
  return {
      .name = "query.activity",
      .summary = "Whether anyone else is changing the document right now, what they are running, who they are, and "
                 "which document (documentId) it is in. The same fields the ai.activity_changed event carries, so a "
                 "client that connected in the middle of a long command can ask once and then listen.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = report_activity,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
