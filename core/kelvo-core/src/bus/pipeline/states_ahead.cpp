// The first edit of a document built by live commands would otherwise replay its whole recipe:
// live runs keep no states, as a live run and a replay of one record need not leave the same slot
// (numbers, history, the roads some commands take only live). Replaying the recipe while the core
// is idle keeps exactly the states that edit's own replay would keep, so it costs what later edits
// cost.
//
// A record cannot be left halfway (a kernel call runs to its end), and a command that arrives
// while one replays waits for it: so the keeping runs only records seen to run quickly, and keeps
// a document up to the first record that is not, where an edit after it replays from there as it
// would have without any keeping.
#include <exception>
#include <functional>
#include <set>

#include "bus/session/session.hpp"
#include "pipeline/command_runner.hpp"
#include "replay/rebuild_cache.hpp"
#include "replay/rebuild_document.hpp"

namespace kelvo::bus {

namespace states_ahead_detail {

std::string cost_key(const std::string& document_id, const journal::Record& record) {
  // Arguments may carry a whole file; their hash is enough to tell records apart, and a collision
  // only misjudges how long one replay takes.
  const std::size_t arguments = std::hash<std::string>{}(record.args.dump(-1, ' ', false, json::error_handler_t::replace));
  return document_id + '\x1f' + record.command + '\x1f' + std::to_string(arguments);
}

std::string milliseconds_text(std::chrono::nanoseconds took) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
}

}  // namespace states_ahead_detail

void RecordCosts::note(const std::string& document_id, const journal::Record& record, std::chrono::nanoseconds took) {
  std::string key = states_ahead_detail::cost_key(document_id, record);
  const auto found = longest_.find(key);
  if (found != longest_.end()) {
    found->second = std::max(found->second, took);
    return;
  }
  if (longest_.size() >= capacity) longest_.clear();
  longest_.emplace(std::move(key), took);
}

std::optional<std::chrono::nanoseconds> RecordCosts::of(const std::string& document_id,
                                                        const journal::Record& record) const {
  const auto found = longest_.find(states_ahead_detail::cost_key(document_id, record));
  if (found == longest_.end()) return std::nullopt;
  return found->second;
}

void CommandRunner::note_live_cost(const DocumentSlot& slot, std::size_t records_before,
                                   std::chrono::nanoseconds took) {
  const std::string* id = slot.document_id();
  if (!id || slot.timeline.size() != records_before + 1) return;
  record_costs.note(*id, slot.timeline.back(), took);
}

bool CommandRunner::keep_states_ahead(const std::function<bool()>& stop) {
  using namespace states_ahead_detail;
  using clock = std::chrono::steady_clock;
  bool replayed = false;
  std::set<std::string, std::less<>> open;
  for (const DocumentSlot& slot : session.documents) {
    const std::string* id = slot.document_id();
    if (!id) continue;
    open.insert(*id);
    const KeptAheadMark mark{slot.generation, slot.document->revision(), slot.timeline.size()};
    const auto kept = kept_ahead.find(*id);
    if (kept != kept_ahead.end() && kept->second == mark) continue;
    if (stop()) return replayed;
    replayed = true;
    // Each record's replay is timed from the question before it to the next one.
    const journal::Record* running = nullptr;
    clock::time_point started;
    std::optional<std::string> declined;
    bool wanted = false;
    const auto next_record = [&](const journal::Record& next) {
      if (running) record_costs.note(*id, *running, clock::now() - started);
      running = nullptr;
      if ((wanted = stop())) return true;
      const std::optional<std::chrono::nanoseconds> cost = record_costs.of(*id, next);
      if (!cost || *cost >= options.keeping_record_limit) {
        declined = cost ? next.command + ", which ran for " + milliseconds_text(*cost) + " ms"
                        : next.command + ", whose running time is not known";
        return true;
      }
      running = &next;
      started = clock::now();
      return false;
    };
    try {
      // Cut short for a command, it goes on from the last state it kept the next time the core is
      // idle; ended at a record it may not run, it is done until the document changes.
      const DocumentStatesScope states(session, *id);
      if (!keep_rebuild_states(session, slot, registry, next_record) && wanted) return true;
    } catch (const std::exception& failure) {
      // Only speed is lost: the edit's rebuild replays what was not kept.
      log.write(log::warning, "", std::string("keeping rebuild states ahead stopped: ") + failure.what());
    }
    kept_ahead[*id] = mark;
    log.write(log::debug, "", "kept the rebuild states of " + *id + " ahead of its next edit (" +
                                  std::to_string(mark.records) + " records" +
                                  (declined ? ", up to " + *declined : std::string()) + ")");
  }
  std::erase_if(kept_ahead, [&open](const auto& entry) { return open.count(entry.first) == 0; });
  if (session.kept_states) session.kept_states->keep_only(open);
  return replayed;
}

}  // namespace kelvo::bus
