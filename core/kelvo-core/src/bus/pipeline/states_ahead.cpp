// The first edit of a document built by live commands would otherwise replay its whole recipe:
// live runs keep no states, as a live run and a replay of one record need not leave the same slot
// (numbers, history, the roads some commands take only live). Replaying the recipe while the
// document is idle keeps exactly the states that edit's own replay would keep, so it costs what
// later edits cost.
//
// The replay is the document's idle work and runs on its road, over a copy of its slot (which
// shares the records and the shapes) into its kept states, lent: the command thread only starts it
// and takes its end. Which records it replays is a rule, not a guess at their cost: all of them,
// as far as the kept states' memory bound and ServerOptions::keeping_records let them be kept. A
// change of the document that comes meanwhile waits for none of it: it takes the states kept so
// far home at once, under their guard, and asks the keeping to end, which drops the record it has
// in flight at its kernel work's next step; the next idle spell walks the states kept so far
// without running their records and goes on from the first not kept.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <utility>

#include "base/bit_mix.hpp"
#include "base/console.hpp"
#include "bus/command/command_def.hpp"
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

StatesAhead::Mark mark_of(const DocumentSlot& slot) {
  return {slot.generation, slot.document->revision(), slot.timeline.size()};
}

// What one keeping works on: all its own, so that nothing of the live session is touched beside
// the command thread.
struct Keeping {
  std::string document;
  StatesAhead::Mark mark;
  SlotState slot;
  std::unique_ptr<Session> scratch;
  std::shared_ptr<std::stop_source> stop;
  KeptAhead kept;
};

}  // namespace states_ahead_detail

void CommandRunner::forget_states_ahead_of_closed() {
  StatesAhead& ahead = session.work().states_ahead;
  // Every idle poll looks: while the same documents stand open and nothing more is kept for any,
  // none closed since the last look forgot them, whatever number are open.
  const auto standing = [&] {
    std::uint64_t folded = bits::mix64(session.documents.size());
    for (const DocumentSlot& slot : session.documents) {
      const std::string* id = slot.document_id();
      folded = bits::mix64(folded ^ (id ? std::hash<std::string>{}(*id) : 0));
    }
    folded = bits::mix64(folded ^ ahead.kept.size());
    folded = bits::mix64(folded ^ ahead.seen.size());
    return bits::mix64(folded ^ (session.kept_states ? session.kept_states->documents() : 0));
  };
  if (ahead.forgotten_at && *ahead.forgotten_at == standing()) return;
  std::set<std::string, std::less<>> open;
  for (const DocumentSlot& slot : session.documents) {
    if (const std::string* id = slot.document_id()) open.insert(*id);
  }
  std::erase_if(ahead.kept, [&open](const auto& entry) { return open.count(entry.first) == 0; });
  std::erase_if(ahead.seen, [&open](const auto& entry) { return open.count(entry.first) == 0; });
  if (session.kept_states) session.kept_states->keep_only(open);
  ahead.forgotten_at = standing();
}

void CommandRunner::keep_states_ahead(std::chrono::milliseconds quiet) {
  using namespace states_ahead_detail;
  if (options.keeping_records == 0 || !session.kept_states || !session.kept_states->enabled()) return;
  StatesAhead& ahead = session.work().states_ahead;
  // Each poll looks, after every command: it does nothing in proportion to the documents open
  // beyond comparing where each stands. None can start while as many as may run at once are under
  // way; a document changed meanwhile is seen standing still once one ends.
  if (ahead.under_way.size() >= keepings_at_once) return;
  const auto now = std::chrono::steady_clock::now();
  for (const DocumentSlot& slot : session.documents) {
    if (!slot.document || slot.held) continue;
    const StatesAhead::Mark mark = mark_of(slot);
    if (slot.states_kept_ahead_at == mark) continue;
    const std::string* id = slot.document_id();
    if (!id || ahead.under_way_for(*id)) continue;
    const auto kept = ahead.kept.find(*id);
    if (kept != ahead.kept.end() && kept->second.mark == mark) continue;
    // Idle once it stood so for a while, whatever else the core answers meanwhile: a client that
    // changes it command after command does not have each command wait for a keeping to end.
    StatesAhead::Seen& seen = ahead.seen[*id];
    if (seen.mark != mark || seen.since == std::chrono::steady_clock::time_point()) {
      seen = {mark, now};
      continue;
    }
    if (now - seen.since < quiet) continue;
    // A change of it under way elsewhere has its states; it is kept ahead once they are home.
    if (session.kept_states->lent(*id)) continue;
    if (ahead.under_way.size() >= keepings_at_once) return;

    auto keeping = std::make_shared<Keeping>();
    keeping->document = *id;
    keeping->mark = mark;
    keeping->slot = static_cast<const SlotState&>(slot);
    keeping->scratch = make_scratch_session(session);
    keeping->scratch->rebuild_cache = session.kept_states->lend(*id);
    keeping->scratch->rebuild_cache->guard = std::make_shared<RebuildCache::Guard>();
    std::weak_ptr<RebuildCache> lent = keeping->scratch->rebuild_cache;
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
      // The states go home as soon as the keeping is done with them: a change waiting for them
      // takes them when it runs.
      keeping->scratch.reset();
      keeping->slot = SlotState();
      return [keeping, runner] {
        StatesAhead& ahead = runner->session.work().states_ahead;
        const auto mine = ahead.under_way.find(keeping->document);
        if (mine != ahead.under_way.end() && mine->second.stop == keeping->stop) ahead.under_way.erase(mine);
        if (!keeping->kept.whole) return;
        ahead.kept[keeping->document] = {keeping->mark, keeping->kept.records, keeping->kept.kept};
        for (DocumentSlot& slot : runner->session.documents) {
          const std::string* id = slot.document_id();
          if (id && *id == keeping->document) slot.states_kept_ahead_at = keeping->mark;
        }
        runner->log.write(log::debug, "", "kept the rebuild states of " + keeping->document + " ahead of its next edit (" +
                                      std::to_string(keeping->kept.kept) + " of " +
                                      std::to_string(keeping->kept.records) + " records)");
      };
    };
    job.cancel = [] {};
    job.abandon = [stop = keeping->stop] { stop->request_stop(); };
    if (session.work().pending_work.start(std::move(job)) != PendingWork::Started::started) return;
    ahead.under_way[*id] = {keeping->stop, [lent, stop = keeping->stop, kept_states = session.kept_states] {
                              stop->request_stop();
                              // Unless the keeping let go of them already: then they are home.
                              const std::shared_ptr<RebuildCache> states = lent.lock();
                              if (!states) return;
                              const std::unique_lock<std::mutex> use = states->use();
                              kept_states->take_back(states);
                            }};
  }
}

void CommandRunner::overtake_keeping(const std::string& client, const CommandDef& command) {
  if (command.readOnly || stays_on_command_thread(command.road)) return;
  const std::string* document = session.documents[session.slot_index_for(client)].document_id();
  if (!document) return;
  const auto found = session.work().states_ahead.under_way.find(*document);
  if (found == session.work().states_ahead.under_way.end() || !found->second.give_back) return;
  std::exchange(found->second.give_back, nullptr)();
}

}  // namespace kelvo::bus
