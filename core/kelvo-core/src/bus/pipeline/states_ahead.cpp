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
#include <string_view>

#include "bus/session/session.hpp"
#include "pipeline/command_runner.hpp"
#include "replay/rebuild_cache.hpp"
#include "replay/rebuild_document.hpp"

namespace kelvo::bus {

namespace states_ahead_detail {

std::size_t mixed(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

// A hash of the arguments, walked in place. The large texts the record's digest stands for are
// counted by their length alone: that digest tells them apart.
std::size_t arguments_hash(const json& value, bool texts_digested) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (texts_digested && text.size() >= journal::kept_apart_text) return text.size();
    return std::hash<std::string_view>{}(text);
  }
  if (!value.is_structured()) return std::hash<json>{}(value);
  std::size_t seed = mixed(value.size(), static_cast<std::size_t>(value.type()));
  for (auto member = value.begin(); member != value.end(); ++member) {
    if (value.is_object()) seed = mixed(seed, std::hash<std::string_view>{}(member.key()));
    seed = mixed(seed, arguments_hash(*member, texts_digested));
  }
  return seed;
}

std::string cost_key(const std::string& document_id, const journal::Record& record) {
  // Arguments may carry a whole file, which the digest its import made tells apart; a record read
  // from elsewhere comes without one, and the walk hashes its bytes where they lie. A collision
  // only misjudges how long one replay takes.
  const std::string& digest = record.textsDigest.text;
  const std::size_t arguments = arguments_hash(record.args, !digest.empty());
  return document_id + '\x1f' + record.command + '\x1f' + digest + '\x1f' + std::to_string(arguments);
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
