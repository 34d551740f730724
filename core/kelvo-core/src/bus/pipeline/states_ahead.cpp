// The first edit of a document built by live commands would otherwise replay its whole recipe:
// live runs keep no states, as a live run and a replay of one record need not leave the same slot
// (numbers, history, the roads some commands take only live). Replaying the recipe while the core
// is idle keeps exactly the states that edit's own replay would keep, so it costs what later edits
// cost.
#include <exception>
#include <set>

#include "pipeline/command_runner.hpp"
#include "replay/rebuild_document.hpp"

namespace kelvo::bus {

bool CommandRunner::keep_states_ahead(const std::function<bool()>& stop) {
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
    try {
      // Cut short, it goes on from the last state it kept the next time the core is idle.
      if (!keep_rebuild_states(session, slot, registry, stop)) return true;
    } catch (const std::exception& failure) {
      // Only speed is lost: the edit's rebuild replays what was not kept.
      log.write(log::warning, "", std::string("keeping rebuild states ahead stopped: ") + failure.what());
    }
    kept_ahead[*id] = mark;
    log.write(log::debug, "", "kept the rebuild states of " + *id + " ahead of its next edit (" +
                                  std::to_string(mark.records) + " records)");
  }
  std::erase_if(kept_ahead, [&open](const auto& entry) { return open.count(entry.first) == 0; });
  return replayed;
}

}  // namespace kelvo::bus
