// The first edit of a document built by live commands would otherwise replay its whole recipe: a
// live run's state is kept as its record's only where it is shown to be the one a replay makes
// (the rule at the head of document_road.hpp), and a live run and a replay of one record need not
// leave the same slot elsewhere (numbers, history, the roads some commands take only live).
// Replaying the recipe while the document is idle keeps exactly the states that edit's own replay
// would keep, so it costs what later edits cost; a document whose changes were all kept so stands
// kept ahead already, and is passed over.
//
// The replay is the document's idle work and runs on its road, over a copy of its slot (which
// shares the records and the shapes) into a set forked from its kept states, published as it ends:
// the command thread only starts it and takes its end. Which records it replays is a rule, not a
// guess at their cost: all of them, as far as the kept states' memory bound and
// ServerOptions::keeping_records let them be kept. A change of the document that comes meanwhile
// waits for none of it: it publishes what the keeping kept so far at once, under the set's guard,
// and asks the keeping to end, which drops the record it has in flight at its kernel work's next
// step; the next idle spell walks the states kept so far without running their records and goes
// on from the first not kept.
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>

#include "base/console.hpp"
#include "bus/command/command_def.hpp"
#include "bus/session/document_road.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"
#include "kernel/operation_budget.hpp"
#include "pipeline/command_runner.hpp"
#include "replay/rebuild_cache.hpp"
#include "replay/rebuild_document.hpp"

namespace kelvo::bus {

namespace states_ahead_detail {

// Keepings under way at once, over all documents: many documents left idle together (a crowd of
// clients gone quiet) take turns rather than a worker each, which would leave the clients still
// working no processor to be answered on.
constexpr std::size_t keepings_at_once = 2;

// What one keeping works on: all its own, so that nothing of the live session is touched beside
// the command thread, and the road it publishes into.
struct Keeping {
  std::shared_ptr<DocumentRoad> road;
  SlotStanding mark;
  SlotState slot;
  std::unique_ptr<Session> scratch;
  std::shared_ptr<RebuildCache> states;
  std::shared_ptr<std::stop_source> stop;
  KeptAhead kept;
};

// What the keeping kept joins its document's states, unless a change published it already.
void give(DocumentRoad& road, RebuildCache& states) {
  const std::unique_lock<std::mutex> use = states.use();
  if (states.given()) return;
  states.guard->given = true;
  publish_states(road, states);
}

}  // namespace states_ahead_detail

void CommandRunner::keep_states_ahead(std::chrono::milliseconds quiet) {
  using namespace states_ahead_detail;
  if (options.keeping_records == 0 || !session.roads || !session.roads->enabled) return;
  std::size_t& under_way = session.work().states_ahead.under_way;
  // Each poll looks, after every command: it does nothing in proportion to the documents open
  // beyond comparing where each stands. None can start while as many as may run at once are under
  // way; a document changed meanwhile is seen standing still once one ends.
  if (under_way >= keepings_at_once) return;
  const auto now = std::chrono::steady_clock::now();
  for (DocumentSlot& slot : session.documents) {
    DocumentRoad* road = road_of(session, slot);
    if (!road) continue;
    DocumentRoad::Idle& idle = road->idle;
    const SlotStanding mark = standing_of(slot);
    if (idle.kept_at == mark || idle.under_way) continue;
    // Idle once it stood so for a while, whatever else the core answers meanwhile: a client that
    // changes it command after command does not have each command wait for a keeping to end.
    if (idle.seen != mark || idle.seen_since == std::chrono::steady_clock::time_point()) {
      idle.seen = mark;
      idle.seen_since = now;
      continue;
    }
    if (now - idle.seen_since < quiet) continue;
    // A change of it under way elsewhere keeps what it rebuilds; it is kept ahead once it landed.
    if (session.work().outside_read_into(road->document())) continue;
    if (under_way >= keepings_at_once) return;

    auto keeping = std::make_shared<Keeping>();
    keeping->road = slot.road;
    keeping->mark = mark;
    keeping->slot = static_cast<const SlotState&>(slot);
    keeping->scratch = make_scratch_session(session);
    keeping->states = RebuildCache::fork(road->states(), true);
    keeping->states->guard = std::make_shared<RebuildCache::Guard>();
    keeping->scratch->rebuild_cache = keeping->states;
    std::weak_ptr<RebuildCache> kept_so_far = keeping->states;
    keeping->stop = std::make_shared<std::stop_source>();
    const std::size_t most = options.keeping_records;
    PendingWork::Job job;
    job.kind = PendingWork::Kind::road;
    // The work may outlive this runner (a server torn down before its session, which joins the
    // work's thread): it holds only the registry, which outlives the session, and the finish,
    // which runs on the command thread only while the runner is there, holds the runner.
    job.work = [keeping, most, runner = this, &registry = registry]() -> PendingWork::Finish {
      {
        const kernel::OperationBudgetScope budget(
            {.client_left = keeping->stop->get_token(), .core_stopping = &console::stop_requested});
        std::size_t ran = 0;
        try {
          keeping->kept = keep_rebuild_states_in(*keeping->scratch, keeping->slot, registry,
                                                 [&](const journal::Record&) {
                                                   return keeping->stop->stop_requested() || ran++ >= most;
                                                 });
        } catch (const std::exception&) {
          // Only speed is lost: the edit's rebuild replays what was not kept.
        }
        // Ended by anything but a change of the document (the bound on records, a record that
        // cannot be kept, its kernel time), it is as done as it may be until the document changes.
        keeping->kept.whole = !keeping->stop->stop_requested();
      }
      // What it kept is the document's as soon as the keeping is done with it: a change coming
      // later reads it.
      give(*keeping->road, *keeping->states);
      keeping->scratch.reset();
      keeping->states.reset();
      keeping->slot = SlotState();
      return [keeping, runner] {
        --runner->session.work().states_ahead.under_way;
        DocumentRoad::Idle& idle = keeping->road->idle;
        if (idle.under_way == keeping->stop) {
          idle.under_way = nullptr;
          idle.give_back = nullptr;
        }
        idle.ran += keeping->kept.ran;
        if (!keeping->kept.whole) return;
        idle.kept_at = keeping->mark;
        idle.records = keeping->kept.records;
        idle.kept = keeping->kept.kept;
        runner->log.write(log::debug, "", "kept the rebuild states of " + keeping->road->document() +
                                              " ahead of its next edit (" + std::to_string(keeping->kept.kept) +
                                              " of " + std::to_string(keeping->kept.records) + " records, " +
                                              std::to_string(keeping->kept.ran) + " run)");
      };
    };
    job.cancel = [] {};
    job.abandon = [stop = keeping->stop] { stop->request_stop(); };
    if (session.work().pending_work.start(std::move(job)) != PendingWork::Started::started) return;
    ++under_way;
    idle.under_way = keeping->stop;
    idle.give_back = [kept_so_far, stop = keeping->stop, road = slot.road] {
      stop->request_stop();
      // Unless the keeping gave it already.
      if (const std::shared_ptr<RebuildCache> states = kept_so_far.lock()) give(*road, *states);
    };
  }
}

void CommandRunner::overtake_keeping(const std::string& client, const CommandDef& command) {
  if (command.readOnly || stays_on_command_thread(command.road)) return;
  DocumentSlot& slot = session.documents[session.slot_index_for(client)];
  if (!road_of(slot) || !slot.road->idle.give_back) return;
  std::exchange(slot.road->idle.give_back, nullptr)();
}

}  // namespace kelvo::bus
