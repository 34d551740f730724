// core.pause: holds the document-changing commands of every other client until the pause is lifted.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"

namespace kelvo::bus {
namespace core_pause_detail {

// Puts the session's single pause record into the paused state and reports it. The handler notes
// whether a pause was already there, calls pause, and then answers from the record, so a second
// caller reads who paused first and when. Only the call that starts a pause sends an event.
struct PauseArguments {
  TextField reason{"reason",
                   "Shown in the activity feed and returned to held callers, so an AI can say something useful instead "
                   "of just waiting. Empty means none given.",
                   {.fallback = ""}};
};

Outcome pause_ai_control(Context& context) {
  PauseRecord& pause = context.session->work().pause;
  // Has to be read before pause() is called, because afterwards the record is paused either way.
  const bool already_paused = pause.paused;
  // Whoever asks again, the first pause stands; the answer describes that one.
  pause.pause(context.connection->client_id(), argument_fields<PauseArguments>().reason.read(context.args), "");
  // The values come from the record and not from this caller. If A paused and B asks again, B gets
  // alreadyPaused true and pausedBy A.
  json result = {{"paused", true},
                 {"alreadyPaused", already_paused},
                 {"pausedBy", pause.pausedBy},
                 {"pausedAt", pause.pausedAt},
                 {"queued", pause.held}};
  // The key is left out when there is no reason. On a repeated call this is the first pause's
  // reason, not the one just sent.
  if (!pause.reason.empty()) result["reason"] = pause.reason;
  std::vector<Event> events;
  // A repeated pause changes nothing, so nothing is announced. The 0 stands where core.resume
  // passes its count of released commands.
  if (!already_paused) events.push_back(pause_changed_event(pause, 0));
  return Outcome::success(std::move(result), std::move(events));
}

}  // namespace core_pause_detail

CommandDef core_pause() {
  using namespace core_pause_detail;
  return {
      .name = "core.pause",
      .summary = "Hold AI edits so the human can inspect or take over. Queued, not killed \u2014 held commands run "
                 "when core.resume lifts the pause.",
      .schema = object_schema({argument_fields<PauseArguments>().reason}),
      .handler = pause_ai_control,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
