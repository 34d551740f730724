#pragma once
// Rebuilding the open document from its recipe with a change applied, for the commands that
// change something earlier in the timeline. The slot changes only when every record replayed;
// a failed rebuild leaves the document, its recipe, its undo history and its counters as they
// were and says what refused. The rebuild records no undo step and sends no event: each caller
// records its own step, then answers with `rebuilt_document_answer`.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/document_slot.hpp"
#include "bus/command/outcome.hpp"
#include "document/timeline.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"
#include "replay/rebuild_with_edits.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::kernel {
class CommandBudget;
}  // namespace kelvo::kernel

namespace kelvo::bus {

struct Context;
struct DocumentSlot;
struct SlotState;
class Registry;
class RebuildCache;
class Session;

inline constexpr MessageTemplate rebuild_no_open_document{"rebuild.no_open_document",
                                                          "There is no open document to rebuild."};
// A replay that did not make again the steps the history holds: the history would lie about the model.
inline constexpr MessageTemplate rebuild_lost_history{
    "rebuild.history_lost_step", "Rebuilding did not make again every step of this document's undo history."};

// What a rebuild carries of the undo history: only the applied steps, for a command about to
// record a step of its own, which discards the redo tail as any new step does; or all of it, so
// that an undo, a redo or a jump keeps the redo tail. Keeping it, the rebuild still leaves out
// the records of steps an earlier new step discarded, and the moves across them. Discarding, the recipe is rebuilt as it
// stands applied (see settle_records): the records of undone steps leave it, so none is built again
// at the new values, and a record the command moves cannot land before a recorded undo or jump that
// would take it away again.
enum class RedoTail : std::uint8_t { kept, discarded };

// The records without the moves through the history (undo, redo, jumps) and without those of the
// steps `kept` does not name (a record of no step stays), numbered from 1: the recipe as it
// stands with every kept step applied and nothing else made.
std::vector<journal::Record> settle_records(std::vector<journal::Record> records, const std::set<std::uint64_t>& kept,
                                            const Registry& registry);
// The replay numbers of the document's applied steps.
std::set<std::uint64_t> applied_operations(const doc::Document& document);
// The replay numbers of the first `count` steps the document's history holds, applied or undone.
std::set<std::uint64_t> history_operations(const doc::Document& document, std::size_t count);
// The slot's recipe as its applied steps made it: settle_records of its timeline.
std::vector<journal::Record> applied_recipe(const SlotState& slot, const Registry& registry);
// The step a recipe's jump names to land where the document stands: the applied one whose first
// record stands last in the timeline (a reorder puts records out of the order of their steps);
// 0 when none is applied.
std::uint64_t jump_target(const RecordList& timeline, const doc::Document& document);

struct RebuildReport {
  bool ok = false;
  std::string message;  // the failure sentence; empty on success
  json payload;         // the same sentence as a message object; null when none
  std::uint64_t first_failure_index = 0;  // the refused record's sequence number; 0 when none refused
  std::string failed_command;
  std::uint64_t failed_feature = 0;
  std::vector<std::string> failure_ids;  // the ids the refused record's refusal named
  std::vector<std::string> missing_ids;  // those the replayed document did not hold then
  std::uint64_t replayed = 0;            // on success, the records replayed: those run and those reused
  std::uint64_t reused = 0;              // the records whose kept states were taken, run none
  std::uint64_t ran = 0;                 // the records whose commands ran again: none on a kept road
  // On success, the slot as the rebuild found it, and the kept world it put back in its place
  // when it replayed nothing (see rebuild_from_kept_world).
  std::shared_ptr<const SlotState> replaced;
  std::optional<std::uint64_t> kept_world;
  // Of rebuild_with_history, on success: what the records said for whoever replays them
  // (Outcome::replayNotice, an import's skipped solids), each with its "operation", its place in
  // the recipe from 1.
  std::vector<json> notices;

  // For a caller that fails without a replay: the sentence and its payload.
  void set_message(const MessageTemplate& message, json args);
  // Takes a failed rebuild's sentence, record and ids.
  void take_failure(RebuildResult& result);
};

// Replays the slot's recipe with the changes in a scratch session and, when every record
// replayed, puts the rebuilt document (under the old id and name) and the edited recipe into the
// slot, with the undo history's rebuild steps and step times carried over. `parameters`, when not
// empty, replaces the document's parameters for the replay. An edit's `record` is its place in the
// slot's recipe. Every command that rebuilds records a step of its own, so the redo tail goes,
// unless the rebuild is a move through the history, which keeps it. A move that goes on to take
// back applied steps (a jump back) names how many stay applied, `stays_applied`: those above them
// are undone by it, and leave the redo tail as undone ones do when they cannot be built.
void rebuild_current_document(RebuildReport& report, Context& context, const Registry& registry,
                              std::vector<FeatureEdit> edits, std::vector<FeatureMove> reorders,
                              std::vector<doc::DocumentParameter> parameters, std::vector<LinkRetarget> link_paths,
                              std::vector<ParameterRename> renames, RedoTail tail = RedoTail::discarded,
                              std::optional<std::size_t> stays_applied = std::nullopt);

// A rebuild of a slot worked out apart from it: the rebuilt document, its recipe, and what the
// report says, to be put into the slot by put_found_rebuild. find_rebuild reads only the slot it is
// given and the settings and kept states of `live`, so it may run beside the command thread over
// a copy of the slot (RebuildApart) while the command thread goes on.
struct FoundRebuild {
  RebuildReport report;  // without `replaced`, which the put fills
  std::optional<doc::Document> document;
  RecordList timeline;
  bool taken_back = false;  // the recipe ends with a jump to where the document stood
  // The slot's generation and its document's revision it was found from.
  std::pair<std::uint64_t, std::uint64_t> mark{0, 0};
};
FoundRebuild find_rebuild(const SlotState& slot, const Session& live, const Registry& registry,
                          std::vector<FeatureEdit> edits, std::vector<FeatureMove> reorders,
                          std::vector<doc::DocumentParameter> parameters, std::vector<LinkRetarget> link_paths,
                          std::vector<ParameterRename> renames, RedoTail tail = RedoTail::discarded,
                          std::optional<std::size_t> stays_applied = std::nullopt);
// Puts what was found into the caller's slot, as rebuild_current_document does, at the cost of a
// swap: the document and its recipe are moved in, nothing of the model is walked. False, changing
// nothing, when the slot is no longer the one the rebuild was found from.
bool put_found_rebuild(RebuildReport& report, Context& context, FoundRebuild found);

// The kept states work beside the command thread reads for the caller's document: a set of its own
// forked from that document's as they stand (DocumentRoad::states), which it never takes from
// them. In a session no bus runs, its rebuild cache.
std::shared_ptr<RebuildCache> caller_states(Context& context);
// The same for work that builds a document of its own (an open, a recovery, a copy): forked from
// the states of the open document in `from` (built from much the same records: opened from the same
// file, the original of a copy), or an empty set when none is given.
std::shared_ptr<RebuildCache> states_for_new(Session& live, DocumentSlot* from);
// The kept states of the open documents that hold a file, as they stand, with that file: for work
// that learns which file its records were saved to or opened from only beside the command thread
// (a recovery, once it has read its recording), which then forks the set it works on from them
// (states_forked_from). None in a session no bus runs.
struct KeptOfFile {
  std::filesystem::path file;
  std::shared_ptr<const RebuildCache> states;
};
std::vector<KeptOfFile> kept_states_of_files(Session& live);
// A set of its own forked from `states` (none: an empty one), on any thread.
std::shared_ptr<RebuildCache> states_forked_from(const std::shared_ptr<const RebuildCache>& states, bool enabled);
// On the command thread, once the work landed: what `work` kept joins the kept states of the
// document `slot` holds now (its road's). Nothing in a session no bus runs.
void keep_states_in(Session& live, DocumentSlot& slot, RebuildCache& work);
// For work that built the document `slot` holds by replaying its recipe into `work` (an open,
// beside the command thread): how many records `work` holds the states of, when the last of them is
// that document as it stands, the states of its applied recipe walked as its next edit's rebuild
// walks them; none when it is not shown so.
std::optional<std::size_t> kept_recipe_state(RebuildCache& work, const Session& scratch, const SlotState& slot,
                                             const Registry& registry);
// Once that document is in `slot` with those states (keep_states_in), on the command thread: it
// stands as the kept state of its recipe, so that its next change's live state may be kept as its
// record's (the rule at the head of bus/session/document_road.hpp), and is kept ahead.
void stands_as_kept_state(Session& live, DocumentSlot& slot, std::size_t records);

// Runs a replay beside the command thread with every kernel operation in it bounded as a command's
// are, and ended at its next step once `stop` is asked (nobody waits for the result any more).
void replay_bounded(std::stop_token stop, const std::function<void()>& replay);
// The handler's return for a command that rebuilds the caller's document: `find` (find_rebuild
// with the command's change), then `rest`, which finds the slot rebuilt as rebuild_current_document
// leaves it, with its report, and records the step and words the reply. Answered live, the whole
// command runs on its document's road (CommandDef::road); `find` reads only the slot and the
// session it is given.
using FindRebuild = std::function<FoundRebuild(const SlotState& slot, const Session& live)>;
using RebuildRest = std::function<Outcome(Context& context, RebuildReport& report)>;
Outcome rebuild_then(Context& context, FindRebuild find, RebuildRest rest);

void rebuild_with_feature_edit(RebuildReport& report, Context& context, const Registry& registry,
                               std::uint64_t feature, json arguments, std::string command,
                               RedoTail tail = RedoTail::discarded);
void rebuild_with_edits_list(RebuildReport& report, Context& context, const Registry& registry,
                             std::vector<FeatureEdit> edits, RedoTail tail = RedoTail::discarded);
void rebuild_with_reorder(RebuildReport& report, Context& context, const Registry& registry, std::uint64_t feature,
                          std::uint64_t after, std::optional<std::uint64_t> behind = std::nullopt,
                          RedoTail tail = RedoTail::discarded);
void rebuild_with_link_path(RebuildReport& report, Context& context, const Registry& registry, std::string old_path,
                            std::string new_path, RedoTail tail = RedoTail::discarded);

// A move over `step` of the slot's history (an undo when `undo`) that reaches a state the slot
// already stood in, put back whole from the rebuild cache's worlds: true, with the report filled as
// a rebuild's and nothing replayed; false, changing nothing, when no kept world holds it or its
// history does not fit the slot's.
bool rebuild_from_kept_world(RebuildReport& report, Context& context, std::uint64_t step, bool undo);
// The same for a move over a change of parameters, which keeps the slot's recipe: true when the
// document the move reaches was kept (see RebuildCache::parameter_document_reached).
bool rebuild_from_kept_parameters(RebuildReport& report, Context& context, std::uint64_t step, bool undo);
// After a command changed parameters by rebuilding the slot (`report`) and made or moved over
// `step` (an undo when `undo`): keeps the document as the rebuild found it, for the move back.
void keep_parameter_move(Context& context, const RebuildReport& report, std::uint64_t step, bool undo);
// The same with the kept document given: the slot's document as it would stand over `step` had the
// rebuild not run, holding the step where the slot's does.
void keep_parameter_document(Context& context, doc::Document back, std::uint64_t step, bool undo);
// After a command rebuilt the slot (its report, which carried the redo tail as `tail` says) and
// made or moved over `step` (an undo when `undo`): keeps the slot as the rebuild found it and as it
// now stands, for the moves back.
void keep_worlds_of_move(Context& context, const RebuildReport& report, std::uint64_t step, bool undo,
                         RedoTail tail);

// Builds into the first slot of `scratch` (a fresh scratch session) the document `recipe` makes with
// `carry`'s history on it, as a move through the history rebuilds one: every step the history holds
// built, the redo tail kept, each record's expressions read against `parameters`, then the
// history's numbers, texts and authors, and the steps of its timeline edits, put on what the replay
// made. The slot holds the document and the recipe as given, or nothing when a record refused (but
// one that leaves failed a step of `still_failing`'s) or the replay did not make again a step the
// history holds.
RebuildReport rebuild_with_history(Session& scratch, const Registry& registry, std::vector<journal::Record> recipe,
                                   const doc::HistoryCarry& carry,
                                   const std::vector<doc::DocumentParameter>& parameters,
                                   const std::filesystem::path& document_path,
                                   const FailingSteps& still_failing);

// The records applied_recipe and resolve_recipe_paths make of the slot's recipe, which the replay
// below runs, as they lie in it: a record keeps its place unless the settling gives it another
// number, or it links a file by a path relative to the document's, which are copied with the change.
struct WalkedRecipe {
  std::vector<const journal::Record*> records;
  std::deque<journal::Record> changed;
};
WalkedRecipe walk_applied_recipe(const SlotState& slot, const Registry& registry);

// Replays the slot's recipe as the next edit's rebuild of it starts (its applied steps, at the
// document's parameters) into `scratch`, a fresh scratch session whose rebuild cache is the
// document's, only for the states that cache keeps on the way: that edit then runs the records from
// the one it changes. The states are those a rebuild makes, by the same replay, so a rebuild that
// takes them leaves what it would have left without them. The records are walked where the slot
// keeps them; only one whose number or linked path the settling changes is copied. Nothing of the
// slot changes. `stop`, asked with each record that would run, before it runs, cuts it short.
struct KeptAhead {
  bool whole = true;         // not cut short by `stop`
  std::size_t records = 0;   // the records the next edit's rebuild replays
  std::size_t kept = 0;      // of them, those whose states the cache now holds
  std::size_t ran = 0;       // of those, the ones whose commands ran rather than a kept state taken
};
KeptAhead keep_rebuild_states_in(Session& scratch, const SlotState& slot, const Registry& registry,
                                 const std::function<bool(const journal::Record& next)>& stop = {});
// The same into a scratch session of `live`'s with its rebuild cache, for a caller on the command
// thread; false when it was cut short.
bool keep_rebuild_states(const Session& live, const SlotState& slot, const Registry& registry,
                         const std::function<bool(const journal::Record& next)>& stop = {});
// The same as a part of a command whose work began at `began`, under its kernel time `time` (none:
// the default limit): a kernel operation that time stops would refuse the whole command, so no
// record starts once half of it is gone.
bool keep_rebuild_states_within(const Session& live, const SlotState& slot, const Registry& registry,
                                const std::shared_ptr<kernel::CommandBudget>& time,
                                std::chrono::steady_clock::time_point began);

// What a rebuild's reply says it did, as every rebuild's and every move's through the history says
// it: `replayed`, the records of the recipe made again; of them `ran`, those whose commands ran,
// and `reused`, those whose kept states were taken in their place.
void write_rebuild_counts(json& result, std::uint64_t ran, std::uint64_t reused);

// The answer of a command that rebuilt the document and recorded its step: its own members, then
// documentId, the rebuild's counts (write_rebuild_counts) and the number of the step just recorded,
// with document.changed. The slot on either side of the step is kept for its undo
// (keep_worlds_of_move).
Outcome rebuilt_document_answer(json result, Context& context, const RebuildReport& report);

// Copies a failed report into a refusal's details ("firstFailureIndex", "failedCommand",
// "failedFeature") and entities (each id once); writes nothing when no record refused.
void write_rebuild_failure(const RebuildReport& report, json& details, std::vector<std::string>& entities);

}  // namespace kelvo::bus
