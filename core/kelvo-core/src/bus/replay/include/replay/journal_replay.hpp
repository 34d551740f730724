#pragma once
// Replaying recorded commands through their handlers into the first document slot of a session:
// crash recovery, and every command that rebuilds a document from its recorded operations.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/journal.hpp"
#include "bus/command/recording.hpp"
#include "document/timeline.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::bus {
class Registry;
class Session;
}  // namespace kelvo::bus

namespace kelvo::journal {

struct ReplayResult {
  // The records that ran, and of those the ones whose state came from a kept one.
  std::uint64_t replayed = 0;
  std::uint64_t reused = 0;
  std::uint64_t refused = 0;
  std::uint64_t firstFailureSeq = 0;
  std::string firstFailure;  // empty while nothing was refused
  json firstFailurePayload;
  std::vector<std::string> failureEntities;
  std::vector<std::string> goneEntities;
  // One entry per input record, also for records that were not replayed.
  std::vector<std::uint64_t> features;
  std::vector<std::vector<std::uint64_t>> createdBodies;
  std::vector<RefsItem> references;
  std::vector<std::uint64_t> undoSteps;
  // The replay number each record keeps (see Record::replayNumber): of the step it made or joined,
  // or an undo's or a redo's of the step it crossed; 0 for none.
  std::vector<std::uint64_t> operations;
  // The arguments a handler asked to keep in the recipe in place of those it ran with.
  std::vector<std::optional<json>> recordedArgs;
  // The handler asked that its run not enter the timeline (it rewrote the timeline itself).
  std::vector<bool> unrecorded;
  // The feature of the failed step a refused record left in its place; 0 for a record that ran, or
  // one that refused where no step stands in for it (a move through the history, no document yet).
  std::vector<std::uint64_t> failedSteps;
  // A failed step stands in the refused record's place: one holding the feature of failedSteps, or,
  // for a record that made no feature when it ran, a step holding none.
  std::vector<bool> keptFailed;
  // What the run said for the replay to pass on (Outcome::replayNotice).
  std::vector<std::optional<json>> notices;
  // It broke off before its last record because its command's time was up, its client had gone or
  // the core was stopping: what it made is a part of the recipe's work, with nothing refused.
  bool cut_short = false;
};

// Replays nested inside a replay (a document that links or derives from another) stop this deep,
// so a file that reaches itself cannot exhaust the stack.
inline constexpr int max_replay_nesting = 16;

// Runs the records in order against the session's first slot until a "feature.rollback_marker".
// Records come from files: only commands that change models and write no file run, and each
// record's arguments go the road a live command's go (expressions, then its recorded element ids
// re-resolved, defaults and the schema) before its handler runs. A record is refused when its
// command is unknown to this core. A refused record, or one whose handler threw (which leaves the
// document as it was), is counted and the replay goes on; replay itself never throws for one. A
// refused record of a step stays in the document as a failed step: a step of its own, under the
// record's numbers, holding a feature that says why and builds nothing (or, for a record that made
// no feature, saying so itself).
// `parameters`, when not empty, is the table argument expressions resolve against.
// `recovering_journal` marks the records as a command journal's (see bus::ReplayContext). A
// replay run only for the states the rebuild cache keeps is given `stop`: asked with each record
// that would run, before it runs, a true ends the replay there; it also ends where the cache can
// keep no more (a refused record, a linked file, the cache off).
ReplayResult replay(const std::vector<Record>& records, const bus::Registry& registry, bus::Session& session,
                    const std::vector<doc::DocumentParameter>& parameters = {}, bool recovering_journal = false,
                    const std::function<bool(const Record& next)>& stop = {});
// How many replays this thread has started so far: a command whose run started one read another
// recipe, so what it made depends on more than its own record.
std::uint64_t replays_started_on_this_thread();
// The name a record of a new document (doc.new) gives it: its own, else its command's default. A
// state kept of that record may hold another's, which a replay taking it gives back.
std::string new_document_name(const Record& record, const bus::Registry& registry);
// What the states a recipe replay of `records` keeps are keyed by besides the records: what their
// commands read of the session (its settings, the registry) and the parameter renames among them.
std::string kept_states_setting(const bus::Session& session, const bus::Registry& registry,
                                const std::vector<Record>& records);
// The same over records that lie elsewhere (a slot's shared recipe), walked where they are.
ReplayResult replay(const std::vector<const Record*>& records, const bus::Registry& registry, bus::Session& session,
                    const std::vector<doc::DocumentParameter>& parameters = {}, bool recovering_journal = false,
                    const std::function<bool(const Record& next)>& stop = {});

}  // namespace kelvo::journal
