// core.resume: lifts the pause; the bus then runs what it held, in the order it arrived.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"

namespace kelvo::bus {
namespace core_resume_detail {

// Ends the session's pause and tells everyone how many held commands that frees. The client that
// set the pause may lift it freely, while any other must pass confirm. The handler runs none of
// the held commands itself: it clears the record, and the bus acts on that after the reply.
constexpr Refusal pause_not_yours{ErrorCode::pause_not_yours, "session.pause_not_yours",
                                  "AI control was paused by {client}.",
                                  "Pass confirm: true to resume it anyway \u2014 a human clicking Resume always may."};

struct ResumeArguments {
  BoolField confirm{"confirm",
                    "Resume a pause this client did not set. The human clicking Resume always may; an AI has to say so "
                    "deliberately.",
                    false};
};

Outcome resume_ai_control(Context& context) {
  PauseRecord& pause = context.session->work().pause;
  // Resuming with no pause in place succeeds and sends no event, so a repeated resume does no harm
  // and needs no confirm.
  if (!pause.paused) return Outcome::success({{"paused", false}, {"wasPaused", false}, {"released", 0}});
  // If A paused, A passes on the first test and confirm is not read. B without confirm is refused
  // with A's client id, and the pause stays.
  if (pause.pausedBy != context.connection->client_id() &&
      !argument_fields<ResumeArguments>().confirm.read(context.args)) {
    return Outcome::failure(pause_not_yours, {{"client", pause.pausedBy}});
  }
  // The held commands run after this reply, when the bus sees the pause gone.
  const std::uint64_t released = pause.held;
  // The count is copied out first because the record is about to be reset. With 3 commands held,
  // both the reply and the event say 3.
  pause.clear();
  return Outcome::success({{"paused", false}, {"wasPaused", true}, {"released", released}},
                          {pause_changed_event(pause, released)});
}

}  // namespace core_resume_detail

CommandDef core_resume() {
  using namespace core_resume_detail;
  return {
      .name = "core.resume",
      .summary = "Lift the pause and run everything it held, in the order it arrived. Refuses another client's pause "
                 "unless confirm is true.",
      .schema = object_schema({argument_fields<ResumeArguments>().confirm}),
      .handler = resume_ai_control,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
