// The AI pause queue, the rate limit and the activity announcements of the command thread.
#include <algorithm>
#include <chrono>

#include "bus/command/ai_control.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"
#include "kelvo/messages.hpp"
#include "pipeline/command_runner.hpp"

namespace kelvo::bus {

namespace command_pause_detail {

// Commands that arrive while AI control is paused wait in one queue shared by all clients, each
// with a stamp of its client's document taken on arrival. On release a command runs, joins the
// waiting turns, or is refused because its stamp no longer matches; at shutdown whatever is left
// is refused as cancelled. Apart from that, a token bucket per client id decides how long a caller
// must hold off, and running commands are counted per client to decide who is sent an activity
// event. The pause and activity state sits in session.work(), so changes to the queue and the
// counts are written there too.
constexpr Refusal shut_down_while_paused{ErrorCode::cancelled, "bus_server.shut_down_while_paused",
                                         "The core shut down while AI control was paused, so this command never ran.",
                                         "Re-send it once Kelvo is running again; the document is unchanged."};

std::string revision_text(const std::optional<std::uint64_t>& revision) {
  return revision ? std::to_string(*revision) : std::string("none");
}

// A missing revision becomes JSON null, so a client can tell it from revision 0.
json revision_json(const std::optional<std::uint64_t>& revision) {
  return revision ? json(*revision) : json(nullptr);
}

Error plain_error(ErrorCode code, std::string message, std::string hint, json details = nullptr) {
  Error error;
  error.code = code;
  error.message = std::move(message);
  error.hint = std::move(hint);
  error.details = std::move(details);
  return error;
}

}  // namespace command_pause_detail

void CommandRunner::hold_command(const ClientPtr& client, const std::string& request_id, const CommandDef& command_def,
                                json args, json record_args) {
  using namespace command_pause_detail;
  // The queue is shared, so a client's share is counted by scanning it; one client reaching its
  // limit does not stop another from queueing.
  const std::uint64_t count = static_cast<std::uint64_t>(
      std::count_if(held.begin(), held.end(), [&](const HeldCommand& command) { return command.client == client; }));
  if (count >= held_command_limit) {
    ++refused_paused;
    log.write(log::warning, request_id,
        command_def.name + " refused: PAUSED_BY_USER (" + client->client_id() + " already has " + std::to_string(count) +
            " queued)");
    refuse(client, request_id,
           plain_error(ErrorCode::paused_by_user,
                       "AI control is paused and this client already has " + std::to_string(count) +
                           " commands queued.",
                       "Stop sending and wait for the ai.pause_changed event; the queued work still runs when the "
                       "human resumes."));
    return;
  }
  ++held_total;
  // Counts this command as well: with two already waiting, the client is told 3.
  const std::uint64_t queued = count + 1;
  log.write(log::info, request_id,
      command_def.name + " held: AI control is paused (" + std::to_string(queued) + " queued for " + client->client_id() + ")");
  // The entry keeps a pointer to the command definition, which must outlive the wait. The stamp
  // taken here is what release_held later compares to decide whether the command may still run.
  held.push_back(HeldCommand{client, request_id, &command_def, std::move(args), std::move(record_args), steady_ns(),
                             document_stamp(client->client_id())});
  // Mirrors the queue length for readers of the session, so every push, pop or clear of the queue
  // has to update it.
  session.work().pause.held = held.size();
  json payload = {{"commandId", request_id}, {"cmd", command_def.name}, {"queued", queued}, {"queueLimit", held_command_limit}};
  if (!session.work().pause.pausedBy.empty()) payload["pausedBy"] = session.work().pause.pausedBy;
  if (!session.work().pause.reason.empty()) payload["reason"] = session.work().pause.reason;
  client->send_event(Event{"ai.command_queued", std::move(payload)});
}

void CommandRunner::release_held() {
  // A command run from the loop below may lead back here. The nested call returns at once, and the
  // outer loop sees any change because it tests the pause and the queue again each round.
  if (releasing) return;
  releasing = true;
  // Stamps are taken once per client, before anything runs, so that released commands do not make
  // each other stale. If two are held at revision 7 and the first moves the document to 8, the
  // second is still compared with 7 and runs.
  std::map<std::string, DocumentStamp, std::less<>> baselines;
  for (const HeldCommand& command : held) {
    const std::string& id = command.client->client_id();
    if (!baselines.contains(id)) baselines.emplace(id, document_stamp(id));
  }
  // The pause is read again each round: if it returns midway, the remaining commands stay queued
  // in their order.
  while (!session.work().pause.paused && !held.empty()) {
    // Taken out of the queue before it runs, so the queue and its published length are already
    // right for anything the command triggers.
    HeldCommand command = std::move(held.front());
    held.pop_front();
    session.work().pause.held = held.size();
    auto baseline = baselines.find(command.client->client_id());
    const DocumentStamp current = baseline != baselines.end() ? baseline->second : DocumentStamp{};
    if (command.stamp == current) {
      // Nanoseconds to whole milliseconds: 2,500,000,000 ns is logged as 2500 ms.
      log.write(log::info, command.requestId,
          command.command->name + " released after " + std::to_string((steady_ns() - command.heldAt) / 1'000'000) +
              " ms paused");
      const ClientPtr client = command.client;
      // A client that already has a frame waiting must queue behind it even if this command could
      // run now, or its commands would run out of order.
      const bool waits = waits_for_work(command) ||
                         std::any_of(waiting_turn.begin(), waiting_turn.end(),
                                     [&](const WaitingFrame& frame) { return frame.client == client; });
      if (waits) {
        waiting_turn.push_back(WaitingFrame{client, {}, std::move(command)});
        continue;
      }
      execute_command(command.client, command.requestId, *command.command, std::move(command.args),
                      std::move(command.recordArgs));
    } else {
      refuse_model_changed(command, current);
    }
  }
  releasing = false;
}

bool CommandRunner::waits_for_work(const HeldCommand& command) const {
  const std::string& client = command.client->client_id();
  if (works_elsewhere(client)) return true;
  // Past this point only a journaled command can wait, and only while an outside read into its
  // client's document is under way; with no document there is nothing to wait for.
  if (!is_journaled_command(*command.command)) return false;
  const std::string* document = session.documents[session.slot_index_for(client)].document_id();
  return document && session.work().outside_read_into(*document);
}

void CommandRunner::refuse_model_changed(const HeldCommand& command, const DocumentStamp& current) {
  using namespace command_pause_detail;
  ++refused_model_changed;
  const std::string& name = command.command->name;
  Error error = plain_error(
      ErrorCode::model_changed, "The document changed while AI control was paused, so " + name + " was not run.",
      "Re-read the model (query.tree) and decide again \u2014 the plan this command was part of may no longer apply.",
      json{{"heldAtRevision", revision_json(command.stamp.revision)},
           {"currentRevision", revision_json(current.revision)},
           {"documentReplaced", command.stamp.generation != current.generation}});
  log.write(log::warning, command.requestId,
      name + " refused: MODEL_CHANGED (held at revision " + revision_text(command.stamp.revision) +
          ", document now at " + revision_text(current.revision) + ")");
  refuse(command.client, command.requestId, error);
}

void CommandRunner::cancel_held() {
  using namespace command_pause_detail;
  for (const HeldCommand& command : held) {
    log.write(log::warning, command.requestId,
        command.command->name + " cancelled: the core shut down while AI control was paused");
    refuse(command.client, command.requestId, make_error(shut_down_while_paused, json::object()));
  }
  held.clear();
  session.work().pause.held = 0;
  // Before the last replies are flushed, so that a command still waiting on a peer hears why.
  session.work().pending_work.shut_down();
  // After the changes they waited for have had their answers, in the order they were sent.
  cancel_waiting_turns();
}

// Returns the milliseconds to wait, with 0 meaning go ahead. Commands starting with "core." pass
// without touching the bucket, while an unparsed frame, which has no command name, is charged like
// any other.
std::int64_t CommandRunner::retry_after_ms(const std::string& client_id, const std::string* command) {
  if (!options.rate_limit) return 0;
  if (command && command->starts_with("core.")) return 0;
  const std::int64_t now = options.clock_ms ? options.clock_ms()
                                            : std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now().time_since_epoch())
                                                  .count();
  auto bucket = buckets.find(client_id);
  if (bucket == buckets.end()) {
    bucket = buckets.emplace(client_id, TokenBucket{options.bucket_capacity, options.refill_per_second,
                                                    options.bucket_capacity, now})
                 .first;
  }
  return bucket->second.take(now);
}

bool CommandRunner::refuse_if_rate_limited(const ClientPtr& client, const std::string& request_id,
                                          const std::string* command) {
  using namespace command_pause_detail;
  // Ask once per frame, since asking also takes from the client's bucket.
  const std::int64_t retry = retry_after_ms(client->client_id(), command);
  if (retry < 1) return false;
  const std::string what = command ? *command + " was not run" : std::string("the frame was not processed");
  ++refused_rate_limited;
  log.write(log::warning, request_id,
      (command ? *command : std::string("(unparsed frame)")) + " refused: RATE_LIMITED (" + client->client_id() +
          ", retry after " + std::to_string(retry) + " ms)");
  refuse(client, request_id,
         plain_error(ErrorCode::rate_limited, "Too many commands in too short a window; " + what + ".",
                     "Wait " + std::to_string(retry) + " ms, then resume. A sustained rate under " +
                         plain_number_text(options.refill_per_second) + " commands a second is never limited.",
                     json{{"retryAfterMs", retry}}));
  return true;
}

void CommandRunner::announce_activity() {
  for (const auto& client : clients.clients()) {
    const std::string& id = client->client_id();
    const ActivityView view = activity_view(session.work().activity, id, session.identities);
    auto last = announced.find(id);
    // A client never told anything counts as having been told 0, so an idle newcomer gets no
    // event. Only the active count is compared: going from 0 to 1 sends one, a different command
    // at the same count does not.
    const std::uint64_t before = last == announced.end() ? 0 : last->second;
    if (view.active == before) continue;
    announced[id] = view.active;
    client->send_event(Event{"ai.activity_changed", activity_payload(view)});
  }
}

void CommandRunner::begin_activity(const std::string& client_id, const std::string& command,
                                  const std::string& document_id) {
  // The count must change before the announcement, which reads it.
  ++session.work().activity.running[client_id];
  session.work().activity.current = CurrentActivity{client_id, command, document_id};
  announce_activity();
}

void CommandRunner::end_activity(const std::string& client_id) {
  auto running = session.work().activity.running.find(client_id);
  // Entries are erased at zero, so an empty map means nothing is running. Going from 2 to 1 keeps
  // the entry, from 1 to 0 removes it. An end that arrives after forget_client finds no entry and
  // leaves the counts alone.
  if (running != session.work().activity.running.end() && --running->second == 0) session.work().activity.running.erase(running);
  if (session.work().activity.running.empty()) session.work().activity.current.reset();
  announce_activity();
}

void CommandRunner::forget_client(const std::string& client_id) {
  // Drops the client's whole count, however many of its commands were running.
  session.work().activity.running.erase(client_id);
  if (session.work().activity.running.empty()) session.work().activity.current.reset();
  // If the same id connects again, it starts from 0 as a new client would.
  announced.erase(client_id);
}

}  // namespace kelvo::bus
