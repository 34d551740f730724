#include "replay/session_recovery.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "base/journal_reader.hpp"
#include "bus/command/ai_control.hpp"
#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "replay/checkpoint.hpp"
#include "replay/replay_connection.hpp"
#include "schema/handler_runner.hpp"

namespace kelvo::bus {

namespace session_recovery_detail {

// Every line that names one document, the first of which made it.
struct History {
  std::size_t start = 0;
  std::vector<std::size_t> lines;
  std::string name;
};

struct Built {
  RecoveredDocument document;
  std::string failure;  // empty when it was rebuilt
  json failure_payload;
};

void add_counts(ReplayCounts& into, const ReplayCounts& more) {
  into.replayed += more.replayed;
  into.reused += more.reused;
  into.failed += more.failed;
  into.notices.insert(into.notices.end(), more.notices.begin(), more.notices.end());
  if (into.first_failure.empty() && !more.first_failure.empty()) {
    into.first_failure = more.first_failure;
    into.first_failure_payload = more.first_failure_payload;
  }
}

// What the line that saved a document did to it: it belongs to the file written, under the name
// the save gave it.
void take_save(DocumentSlot& slot, const journal::Placement& place) {
  if (!slot.document) return;
  slot.file_path = std::filesystem::path(place.savedAs);
  slot.digest_mismatch.reset();
  if (!place.name.empty()) slot.document->keep_name(place.name);
}

class Recovery {
public:
  Recovery(const std::vector<journal::Record>& records, const Registry& registry, const Session& live,
           std::filesystem::path journal)
      : records_(records), registry_(registry), live_(live), journal_(std::move(journal)) {
    for (std::size_t i = 0; i < records_.size(); ++i) note(i);
  }

  SessionRecovery recover() {
    SessionRecovery recovery;
    for (const std::string& id : open_at_the_end()) {
      const auto found = histories_.find(id);
      if (found == histories_.end()) {
        recovery.lost.push_back({id, "", "no line of the recording opened it", nullptr});
        continue;
      }
      if (recovery.documents.size() == max_recovered_documents) {
        recovery.lost.push_back({id, found->second.name,
                                 "a recovery brings back at most " + std::to_string(max_recovered_documents) +
                                     " documents",
                                 nullptr});
        continue;
      }
      Built built = build(id, records_.size(), 0);
      if (!built.failure.empty()) {
        recovery.lost.push_back({id, found->second.name, std::move(built.failure), std::move(built.failure_payload)});
        continue;
      }
      recovery.documents.push_back(std::move(built.document));
    }
    return recovery;
  }

private:
  void note(std::size_t index) {
    journal::Record& record = records_[index];
    journal::Placement& place = record.place;
    std::optional<std::vector<std::string>> tabs_before = last_tabs_;
    if (place.tabs) last_tabs_ = *place.tabs;
    if (place.document.empty()) return;
    bool continues = false;
    if (!histories_.contains(place.document) && !aliases_.contains(place.document)) {
      if (std::optional<std::string> continued = continued_document(record, tabs_before)) {
        aliases_[place.document] = *continued;
        continues = true;
      }
    }
    place.document = canonical(place.document);
    if (!place.copyOf.empty()) place.copyOf = canonical(place.copyOf);
    const auto [found, made] = histories_.try_emplace(place.document);
    History& history = found->second;
    if (made) {
      history.start = index;
      order_.push_back(place.document);
      const auto name = record.args.find("name");
      if (name != record.args.end() && name->is_string()) history.name = name->get<std::string>();
    }
    history.lines.push_back(index);
    // A line that changed the tabs without opening its document, or carrying it on, closed one.
    if (place.tabs && !made && !continues) closes_.insert(index);
    if (!place.savedAs.empty()) history.name = place.name;
  }

  std::string canonical(const std::string& id) const {
    const auto found = aliases_.find(id);
    return found == aliases_.end() ? id : found->second;
  }

  // A command that needs a document to act on made none from nothing: where one gave the document
  // of its tab a new id (a branch opened in place), the document it names is the one it ran in.
  std::optional<std::string> continued_document(const journal::Record& record,
                                                const std::optional<std::vector<std::string>>& tabs_before) const {
    const CommandDef* command = registry_.find(record.command);
    if (!command || !command->needs_document || !record.place.tabs || !tabs_before) return std::nullopt;
    const std::vector<std::string>& after = *record.place.tabs;
    const std::vector<std::string>& before = *tabs_before;
    const auto at = std::find(after.begin(), after.end(), record.place.document);
    const std::size_t tab = static_cast<std::size_t>(at - after.begin());
    if (at == after.end() || tab >= before.size()) return std::nullopt;
    const std::string& was = before[tab];
    if (std::find(after.begin(), after.end(), was) != after.end()) return std::nullopt;
    return canonical(was);
  }

  // The tabs the last line that changed them left; a journal without one keeps every document it
  // names, in the order it made them.
  std::vector<std::string> open_at_the_end() const {
    if (!last_tabs_) return order_;
    std::vector<std::string> open;
    for (const std::string& id : *last_tabs_) open.push_back(canonical(id));
    return open;
  }

  // Lines that only moved between documents, saved or closed one run no handler of their own: what
  // they did is the structure the recovery follows.
  bool runs_in_document(std::size_t index) const {
    const journal::Record& record = records_[index];
    if (closes_.contains(index) || journal::is_checkpoint(record)) return false;
    const CommandDef* command = registry_.find(record.command);
    // A command this core does not know is the replay's to refuse, and to count.
    return !command || is_replayable_command(*command);
  }

  // The document as it stood before line `upto`: rebuilt from the newest of its checkpoints that
  // comes back, else made again by its first line (a copy made again of the document it was copied
  // from, as that stood then), then every line after that ran in it, in order. A file holds the
  // recipe alone, never the undo history the lines after a save need, so a save is no place to
  // start from: the lines that saved it give it the name and the file they gave it, where they stand.
  Built build(const std::string& id, std::size_t upto, int depth) {
    Built built;
    RecoveredDocument& document = built.document;
    document.recorded_id = id;
    const History& history = histories_.at(id);
    std::vector<std::size_t> lines;
    for (std::size_t index : history.lines) {
      if (index < upto) lines.push_back(index);
    }
    std::size_t next = lines.size();
    bool unsaved = true;
    std::shared_ptr<JournalStates> walk;
    std::string not_restored;
    for (std::size_t k = lines.size(); k-- > 0;) {
      const journal::Record& line = records_[lines[k]];
      if (!journal::is_checkpoint(line)) continue;
      std::unique_ptr<Session> scratch = make_scratch_session(live_);
      // Only the newest checkpoint that comes back is ever read whole.
      journal::Record taken = line;
      std::string failure;
      if (!journal_.empty()) {
        if (std::string lost = journal::take_back_kept_apart(taken.place.checkpoint, journal_); !lost.empty()) {
          failure = "its checkpoint could not be read back: " + lost;
        }
      }
      std::vector<json> notices;
      if (failure.empty()) failure = restore_checkpoint(taken.place.checkpoint, registry_, *scratch, notices);
      if (!failure.empty()) {
        if (not_restored.empty()) not_restored = std::move(failure);
        continue;
      }
      document.scratch = std::move(scratch);
      // What the imports its recipe ran again left out, as an open of that recipe says it.
      document.counts.notices = std::move(notices);
      unsaved = checkpoint_unsaved(taken.place.checkpoint);
      document.lines.push_back(std::move(taken));
      ++document.commands;
      ++document.counts.replayed;
      next = k + 1;
      break;
    }
    if (!document.scratch) {
      document.scratch = make_scratch_session(live_);
      const journal::Record& first = records_[history.start];
      if (journal::is_checkpoint(first)) {
        built.failure = not_restored;
        return built;
      }
      next = 0;
      if (!first.place.copyOf.empty()) {
        if (!copy_again(built, first, history.start, depth)) return built;
        next = 1;
      }
      // The line that made or opened it is no work of its own; a copy holds the work it copied.
      unsaved = !first.place.copyOf.empty();
      // Made by its first line, it walks the kept states of its records as their recipe's replay
      // would, so a recovery of work an open document also holds runs none of it twice.
      if (first.place.copyOf.empty()) walk = journal_states(*document.scratch, registry_);
    }
    std::vector<journal::Record> run;
    const auto replay_run = [&] {
      if (run.empty()) return;
      add_counts(document.counts, replay_journal(run, registry_, *document.scratch, walk.get()));
      document.commands += run.size();
      document.lines.insert(document.lines.end(), run.begin(), run.end());
      run.clear();
    };
    for (std::size_t k = next; k < lines.size(); ++k) {
      const journal::Record& line = records_[lines[k]];
      if (!line.place.savedAs.empty()) {
        replay_run();
        take_save(document.scratch->documents.front(), line.place);
        document.lines.push_back(line);
        unsaved = false;
      } else if (runs_in_document(lines[k])) {
        run.push_back(line);
        if (k > 0) unsaved = true;
      }
    }
    replay_run();
    document.unsaved = unsaved;
    // What the last reply left, where the lines say it: the replay cannot tell a tab opened beside
    // another of the same file from one saved onto it, nor an edit from one that made no work.
    for (std::size_t k = lines.size(); k-- > 0;) {
      const journal::Placement& place = records_[lines[k]].place;
      if (!place.unsaved) continue;
      document.unsaved = *place.unsaved;
      document.read_only = place.readOnly;
      break;
    }
    DocumentSlot& slot = document.scratch->documents.front();
    if (!slot.document) {
      built.failure = document.counts.first_failure.empty() ? "no line of the recording made a document of it"
                                                            : document.counts.first_failure;
      if (!document.counts.first_failure.empty()) built.failure_payload = document.counts.first_failure_payload;
      return built;
    }
    // The file it belongs to now is the one its last save wrote, which an open would have locked.
    if (!slot.file_path.empty() && slot.lock.document_path() != slot.file_path) slot.lock.acquire(slot.file_path, false);
    return built;
  }

  // Makes the copy line `at` made, of its source as that stood then, the first document of `built`.
  bool copy_again(Built& built, const journal::Record& line, std::size_t at, int depth) {
    const std::string& source_id = line.place.copyOf;
    const CommandDef* command = registry_.find(line.command);
    if (!command || !command->copies_document) {
      built.failure = "it was copied by " + line.command + ", which this core cannot run";
      return false;
    }
    if (depth >= max_copy_depth) {
      built.failure = "it was copied from copies more than " + std::to_string(max_copy_depth) + " deep";
      return false;
    }
    if (!histories_.contains(source_id)) {
      built.failure = "it was copied from a document no line of the recording opened";
      return false;
    }
    Built source = build(source_id, at, depth + 1);
    if (!source.failure.empty()) {
      built.failure = "it was copied from a document that could not be rebuilt: " + source.failure;
      return false;
    }
    RecoveredDocument& document = built.document;
    document.lines = std::move(source.document.lines);
    document.lines.push_back(line);
    ++document.commands;
    const HandlerRunner& road = registry_.runner();
    Session& from = *source.document.scratch;
    PreparedArguments prepared = road.prepare(*command, line.args, from.documents.front(), nullptr, {});
    if (!prepared.ok) {
      built.failure = "its copy could not be made again: " + prepared.error.message;
      return false;
    }
    ReplayConnection connection(journal::file_client_id(line.clientId));
    Context context;
    context.args = std::move(prepared.args);
    context.session = &from;
    context.connection = &connection;
    context.registry = &registry_;
    const HandlerRun copied = road.run(*command, context);
    const std::size_t copy = from.slot_index_for(connection.client_id());
    if (copied.thrown || !copied.outcome.ok || copy == 0) {
      built.failure = "its copy could not be made again: " +
                      (copied.thrown ? *copied.thrown : copied.outcome.error.message);
      return false;
    }
    ++document.counts.replayed;
    document.scratch->documents.front() = std::move(from.documents[copy]);
    return true;
  }

  // The lines, their documents named by the ids their histories go by.
  std::vector<journal::Record> records_;
  const Registry& registry_;
  const Session& live_;
  const std::filesystem::path journal_;
  std::map<std::string, History, std::less<>> histories_;
  std::set<std::size_t> closes_;
  // A later id of a document to the id its history goes by.
  std::map<std::string, std::string, std::less<>> aliases_;
  std::vector<std::string> order_;
  std::optional<std::vector<std::string>> last_tabs_;
};

}  // namespace session_recovery_detail

bool names_documents(const std::vector<journal::Record>& records) {
  return std::any_of(records.begin(), records.end(),
                     [](const journal::Record& record) { return !record.place.empty(); });
}

SessionRecovery recover_documents(const std::vector<journal::Record>& records, const Registry& registry,
                                  const Session& live, const std::filesystem::path& journal) {
  return session_recovery_detail::Recovery(records, registry, live, journal).recover();
}

RecoveredDocument recover_unnamed_document(const std::vector<journal::Record>& records, const Registry& registry,
                                           const Session& live) {
  RecoveredDocument document;
  document.scratch = make_scratch_session(live);
  document.counts = replay_journal(records, registry, *document.scratch);
  document.commands = records.size();
  document.lines = records;
  return document;
}

}  // namespace kelvo::bus
