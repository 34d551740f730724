// query.pause_state: whether AI control is paused, by whom and why, and how much is held.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"

namespace kelvo::bus {
namespace query_pause_state_detail {

// The first three keys are present in every answer. The other three are left out when their string
// is empty, so a client must test for the key rather than expect null or "". With paused false,
// held 0 and the strings empty, the answer is paused false, queued 0 and queueLimit alone.
Outcome report_pause_state(Context& context) {
  const PauseRecord& pause = context.session->work().pause;
  json result = {{"paused", pause.paused}, {"queued", pause.held}, {"queueLimit", held_command_limit}};
  // Each optional key depends on its own string and not on the paused flag, so one can appear
  // without the others.
  if (!pause.pausedBy.empty()) result["pausedBy"] = pause.pausedBy;
  if (!pause.pausedAt.empty()) result["pausedAt"] = pause.pausedAt;
  if (!pause.reason.empty()) result["reason"] = pause.reason;
  return Outcome::success(std::move(result));
}

}  // namespace query_pause_state_detail

CommandDef query_pause_state() {
  using namespace query_pause_state_detail;
  return {
      .name = "query.pause_state",
      .summary = "Whether the human has paused AI control, who paused it, and how much is held.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = report_pause_state,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
