#include "replay/live_states.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/journal_reader.hpp"
#include "bus/command/ai_control.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/outcome.hpp"
#include "bus/command/recording.hpp"
#include "bus/schema/arg_expressions.hpp"
#include "bus/session/document_road.hpp"
#include "bus/session/session.hpp"
#include "document/document.hpp"
#include "replay/journal_replay.hpp"
#include "replay/rebuild_document.hpp"

namespace kelvo::bus {

namespace live_states_detail {

// A command whose live run and a replay of its record run the same handler on the same document
// with the same arguments, and whose state a replay keeps: a recorded operation of the document's
// road that reads nothing from outside (no file, no other recipe, no copy of the core), moves
// nowhere in the history or the tabs, and declares nothing it does otherwise live.
bool replays_as_it_runs(const CommandDef& command) {
  return is_recorded_command(command) && is_replayable_command(command) && command.road == Road::document &&
         !command.differs_when_replayed && !command.moves_through_history && !command.builds_document &&
         !command.copies_document && !command.closes_tabs && !command.keeps_held_documents && !command.reads_ahead;
}

// A record whose key a replay makes of more than the record itself: the parameter values its
// expressions read, the renames of the recipe it belongs to, a linked file.
bool keyed_by_more_than_itself(const journal::Record& record) {
  if (journal::is_link_record(record) || configuration_inputs(record)) return true;
  if (record.args.is_object()) {
    const auto expressions = record.args.find("expressions");
    if (expressions != record.args.end() && !expressions->empty()) return true;
  }
  return !journal::parameter_renames(std::vector<const journal::Record*>{&record}).empty();
}

// What the slot holds besides its document is what the replay's holds, and the run left it: the
// same document in the same generation, no history to redo, no rollback, no other branch, the
// recipe, the view and the file as they were.
bool plain_around_the_document(const SlotState& before, const SlotState& after) {
  if (!before.document || !after.document || before.document->id() != after.document->id()) return false;
  const auto no_redo = [](const doc::Document& document) {
    return document.undo_position() == document.undo_steps().size();
  };
  return after.generation == before.generation && !before.held && !after.held && !before.rolled_back &&
         !after.rolled_back && before.other_branches.empty() && after.other_branches.empty() &&
         after.timeline == before.timeline && after.selection == before.selection && after.camera == before.camera &&
         after.file_path == before.file_path && no_redo(*before.document) && no_redo(*after.document);
}

// What a kept state is claimed to be, the document the live slot holds, told by what every number
// it hands out next and every list a replay grows depend on: two that differ in one are not one.
bool same_counts(const doc::Document& kept, const doc::Document& live) {
  return kept.features().size() == live.features().size() && kept.bodies().size() == live.bodies().size() &&
         kept.sketches().size() == live.sketches().size() && kept.parameters().size() == live.parameters().size() &&
         kept.undo_steps().size() == live.undo_steps().size() && kept.undo_position() == live.undo_position() &&
         kept.step_counter() == live.step_counter() && kept.operation_counter() == live.operation_counter() &&
         kept.feature_number_mark() == live.feature_number_mark() &&
         kept.body_number_mark() == live.body_number_mark() &&
         kept.issued_body_numbers().size() == live.issued_body_numbers().size() &&
         kept.kind_counters() == live.kind_counters();
}

// The kept state of the slot's applied recipe, walked as its next edit's rebuild walks the recipe,
// every state on the way kept of a run by whom its record names, when it is the slot's document as
// far as its counts tell; with the records it stands for. Why not, else.
struct KeptRecipe {
  RebuildCache::Place place = nullptr;
  std::size_t records = 0;
  std::string why_not;
};
KeptRecipe kept_state_of_recipe(RebuildCache& set, const Session& scratch, const SlotState& slot,
                                const Registry& registry) {
  KeptRecipe found;
  const WalkedRecipe walked = walk_applied_recipe(slot, registry);
  if (walked.records.size() != slot.timeline.size()) {
    found.why_not = "its recipe holds more than its applied steps";
    return found;
  }
  const doc::ParameterList& table = slot.document->parameters();
  const std::vector<RebuildCache::Place> places = kept_places_along(
      set, scratch, registry, walked.records, std::vector<doc::DocumentParameter>(table.begin(), table.end()), true);
  if (places.empty() || places.size() != walked.records.size()) {
    found.why_not = "the states of its recipe are not all kept";
    return found;
  }
  const SlotState& kept = RebuildCache::state(places.back());
  if (!kept.document || !same_counts(*kept.document, *slot.document)) {
    found.why_not = "the kept state of its recipe is another document than the one it stands on";
    return found;
  }
  found.place = places.back();
  found.records = places.size();
  return found;
}

// The document stands as the kept state of its recipe from now: its next change is watched, and
// the idle keeping has nothing to run for it.
void stands_kept(DocumentRoad& road, const DocumentSlot& slot, std::size_t records) {
  road.live.kept_at = standing_of(slot);
  road.idle.kept_at = road.live.kept_at;
  road.idle.records = records;
  road.idle.kept = records;
}

// A new document's first record, which the command thread ran (a new document builds nothing):
// replayed there into a set of the road's, whose state stands for it once it holds what the live
// document holds.
std::string keep_new_document(Session& live, DocumentRoad& road, DocumentSlot& slot, const CommandDef& command,
                              const Registry& registry) {
  if (road.live.kept_at || road.states() || !slot.document || slot.timeline.size() != 1) return {};
  const journal::Record& record = slot.timeline.front();
  if (record.command != command.name || !stays_on_command_thread(command.road) || !is_recorded_command(command) ||
      command.differs_when_replayed || command.builds_document || command.copies_document ||
      keyed_by_more_than_itself(record)) {
    return {};
  }
  const std::unique_ptr<Session> scratch = make_scratch_session(live);
  scratch->rebuild_cache = RebuildCache::fork(nullptr, true);
  const std::vector<const journal::Record*> records{&record};
  {
    // The replay's document is no new document of the session's: it takes no number.
    const doc::KeptIdScope unnumbered(slot.document->id());
    const journal::ReplayResult replayed = journal::replay(records, registry, *scratch);
    if (replayed.refused != 0) return "its first record is not kept: its replay was refused";
  }
  const std::vector<RebuildCache::Place> kept = kept_places_along(*scratch->rebuild_cache, *scratch, registry, records,
                                                                  {}, true);
  if (kept.size() != 1 || !RebuildCache::state(kept.front()).document ||
      !same_counts(*RebuildCache::state(kept.front()).document, *slot.document)) {
    return "its first record is not kept: its replay made another document";
  }
  publish_states(road, *scratch->rebuild_cache);
  stands_kept(road, slot, 1);
  return "kept the state of " + road.document() + "'s first record; it stands kept ahead of its next edit";
}

}  // namespace live_states_detail

std::shared_ptr<LiveRun> LiveRun::watch(Session& live, DocumentSlot& slot, const CommandDef& command) {
  using namespace live_states_detail;
  DocumentRoad* road = road_of(live, slot);
  if (!road || !road->keeps_states() || road->live.kept_at != standing_of(slot) || !replays_as_it_runs(command)) {
    return nullptr;
  }
  auto run = std::make_shared<LiveRun>();
  run->snapshot_ = road->states();
  run->before_ = static_cast<const SlotState&>(slot);
  return run;
}

void LiveRun::begins() { replays_before_ = journal::replays_started_on_this_thread(); }

std::string LiveRun::let_go(std::string why) {
  why_not_ = std::move(why);
  snapshot_.reset();
  set_.reset();
  before_ = SlotState();
  state_ = SlotState();
  return why_not_;
}

void LiveRun::ended(const Session& scratch, const Registry& registry, const Outcome& outcome) {
  using namespace live_states_detail;
  // A run that asked to be recorded otherwise, or wrote its own lines, ran otherwise than a replay.
  if (!outcome.ok || outcome.deferred || outcome.unrecorded || outcome.recordedArgs || outcome.recordedNumber ||
      !outcome.journaledInstead.empty()) {
    let_go("it answered otherwise than a replay of its record does");
    return;
  }
  if (journal::replays_started_on_this_thread() != replays_before_) {
    let_go("it replayed another recipe");
    return;
  }
  if (scratch.documents.size() != 1 || !plain_around_the_document(before_, scratch.documents.front())) {
    let_go("it changed more of the slot than its document");
    return;
  }
  const SlotState& after = scratch.documents.front();
  // The state the slot stood as.
  set_ = RebuildCache::fork(snapshot_, true);
  snapshot_.reset();
  const KeptRecipe stood = kept_state_of_recipe(*set_, scratch, before_, registry);
  if (!stood.place) {
    let_go(stood.why_not);
    return;
  }
  // The slot as the replay left it, holding what the run made of it; display meshes are made again
  // when asked for.
  state_ = RebuildCache::state(stood.place);
  state_.document = *after.document;
  state_.document->mesh_cache() = doc::DisplayMeshCache{};
  if (const std::optional<journal::TopStep> made =
          journal::step_made(journal::top_done_step(*before_.document), journal::top_done_step(*after.document))) {
    undo_step_ = made->number;
  }
  notice_ = outcome.replayNotice;
  at_ = stood.place;
  set_->own_way_to(at_);
  expect_ = {after.generation, after.document->revision(), before_.timeline.size()};
  records_ = stood.records + 1;
  before_ = SlotState();
}

void LiveRun::lands(Session& live, DocumentSlot& slot) {
  if (DocumentRoad* road = road_of(live, slot)) road->live.landing = shared_from_this();
}

std::string LiveRun::keep(DocumentRoad& road, DocumentSlot& slot, const CommandDef& command) {
  using namespace live_states_detail;
  const std::string lead = "its live run's state is not kept as its record's: ";
  if (!set_) return lead + why_not_;
  const SlotStanding now = standing_of(slot);
  if (now.generation != expect_.generation || now.revision != expect_.revision || now.records != expect_.records + 1) {
    return lead + let_go("the slot moved on");
  }
  const journal::Record& record = slot.timeline.back();
  if (record.command != command.name || keyed_by_more_than_itself(record)) {
    return lead + let_go("the record is keyed by more than itself");
  }
  journal::RefsItem references;
  references.refs = record.refs;
  KeptRecordResult result{record.feature, record.bodies, std::move(references), undo_step_, record.replayNumber,
                          std::nullopt, false, std::move(notice_)};
  if (!set_->keep(at_, slot.timeline.share(slot.timeline.size() - 1), {}, state_, std::move(result),
                  command.names_its_author)) {
    return lead + let_go("the kept states are at their bound");
  }
  publish_states(road, *set_);
  let_go({});
  stands_kept(road, slot, records_);
  return "kept the state its live run left as its record's; " + road.document() +
         " stands kept ahead of its next edit (" + std::to_string(records_) + " records, none run)";
}

std::optional<std::size_t> kept_recipe_state(RebuildCache& work, const Session& scratch, const SlotState& slot,
                                             const Registry& registry) {
  using namespace live_states_detail;
  if (!work.enabled || !plain_around_the_document(slot, slot)) return std::nullopt;
  const KeptRecipe kept = kept_state_of_recipe(work, scratch, slot, registry);
  if (!kept.place) return std::nullopt;
  return kept.records;
}

void stands_as_kept_state(Session& live, DocumentSlot& slot, std::size_t records) {
  DocumentRoad* road = road_of(live, slot);
  if (road && road->keeps_states() && road->states()) live_states_detail::stands_kept(*road, slot, records);
}

std::string keep_live_state(Session& live, DocumentSlot& slot, const CommandDef& command, const Registry& registry,
                            bool landed) {
  DocumentRoad* road = road_of(live, slot);
  if (!road) return {};
  const std::shared_ptr<LiveRun> run = std::exchange(road->live.landing, nullptr);
  if (!landed || !road->keeps_states()) return {};
  if (run) return run->keep(*road, slot, command);
  return live_states_detail::keep_new_document(live, *road, slot, command, registry);
}

}  // namespace kelvo::bus
