#include "replay/rebuild_document.hpp"

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "bus/session/document_road.hpp"
#include "replay/rebuild_cache.hpp"
#include "base/build_info.hpp"
#include "base/journal_reader.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "document/naming.hpp"
#include "kelvo/messages.hpp"
#include "kernel/operation_budget.hpp"

namespace kelvo::bus {

namespace rebuild_document_detail {

void append_entity_once(std::vector<std::string>& list, const std::string& id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

// The history a document rebuilt in this one's place takes over: its first `count` steps, those
// of them applied that are applied now.
doc::HistoryCarry carried_history(const doc::Document& document, std::size_t count) {
  doc::HistoryCarry carry;
  for (std::size_t i = 0; i < count; ++i) carry.steps.push_back(document.undo_steps().share(i));
  carry.applied = std::min(document.undo_position(), count);
  carry.step_counter = document.step_counter();
  carry.operation_counter = document.operation_counter();
  carry.features_seen_failing = document.features_seen_failing();
  carry.operations_seen_failing = document.operations_seen_failing();
  return carry;
}

// Settled records, and the place each had in the records they were settled from.
struct SettledRecords {
  std::vector<journal::Record> records;
  std::vector<std::size_t> places;
};

SettledRecords settle_with_places(std::vector<journal::Record> records, const std::set<std::uint64_t>& kept,
                                 const Registry& registry) {
  SettledRecords settled;
  for (std::size_t place = 0; place < records.size(); ++place) {
    journal::Record& record = records[place];
    const CommandDef* command = registry.find(record.command);
    if (command && command->moves_through_history) continue;
    if (record.replayNumber != 0 && kept.count(record.replayNumber) == 0) continue;
    settled.records.push_back(std::move(record));
    settled.places.push_back(place);
  }
  for (std::size_t i = 0; i < settled.records.size(); ++i) settled.records[i].seq = i + 1;
  return settled;
}

// The records of the steps the history still holds, applied or undone, and the moves that crossed
// only those: a step a new step discarded left the history, so neither its records nor an undo or
// redo across it may be built again (at other values they could be refused, and they made nothing
// that stays). Every step made while a discarded one stood applied was discarded with it, so the
// kept steps of any past history were its lowest: a jump that landed on a discarded step landed,
// as far as the kept steps go, above the newest kept step made by then. Records of no step stay.
SettledRecords drop_discarded_with_places(std::vector<journal::Record> records, const std::set<std::uint64_t>& kept,
                                          const Registry& registry) {
  SettledRecords settled;
  std::set<std::uint64_t> made;
  std::uint64_t newest_made = 0;  // the kept step whose first record stands last so far
  for (std::size_t place = 0; place < records.size(); ++place) {
    journal::Record& record = records[place];
    const CommandDef* command = registry.find(record.command);
    const bool move = command && command->moves_through_history;
    if (move && record.command == "doc.set_step") {
      const json* target = record.args.is_object() && record.args.contains("step") ? &record.args["step"] : nullptr;
      if (target && target->is_number_unsigned() && kept.count(target->get<std::uint64_t>()) == 0 &&
          target->get<std::uint64_t>() != 0) {
        record.args["step"] = newest_made;
      }
    } else if (record.replayNumber != 0 && kept.count(record.replayNumber) == 0) {
      continue;
    }
    if (!move && record.replayNumber != 0 && made.insert(record.replayNumber).second) newest_made = record.replayNumber;
    settled.records.push_back(std::move(record));
    settled.places.push_back(place);
  }
  for (std::size_t i = 0; i < settled.records.size(); ++i) settled.records[i].seq = i + 1;
  return settled;
}

// An edit's record, given by its place before the settling, given by its place among the records
// kept; or by nothing when it was not kept, so that the edit looks for it by number.
void place_edits_in(const std::vector<std::size_t>& places, std::vector<FeatureEdit>& edits) {
  for (FeatureEdit& edit : edits) {
    if (!edit.record) continue;
    const auto found = std::lower_bound(places.begin(), places.end(), *edit.record);
    edit.record = found != places.end() && *found == *edit.record
                      ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(found - places.begin()))
                      : std::nullopt;
  }
}

// The place in the history of the undone step (one the document holds above the `applied` ones,
// below `carried`) whose record the failed rebuild refused; `carried` when the refused record is of
// no such step.
std::size_t undone_step_of(const doc::Document& document, const std::vector<journal::Record>& recipe,
                           const RebuildResult& result, std::size_t applied, std::size_t carried) {
  if (result.failedSeq == 0) return carried;
  std::uint64_t number = 0;
  for (const std::vector<journal::Record>* list : {&result.timeline, &recipe}) {
    for (const journal::Record& record : *list) {
      if (record.seq == result.failedSeq) number = record.replayNumber;
    }
    if (number != 0) break;
  }
  if (number == 0) return carried;
  for (std::size_t i = applied; i < carried; ++i) {
    if (document.undo_steps()[i].operation_number == number) return i;
  }
  return carried;
}

// Takes the rebuilt document's steps back from the top until only steps of `applied` stand
// applied (carry_history tells whether those are its lowest); true when it took any back.
bool take_back_to(doc::Document& document, const std::set<std::uint64_t>& applied) {
  bool taken = false;
  while (document.undo_position() > 0 &&
         applied.count(document.undo_steps()[document.undo_position() - 1].operation_number) == 0) {
    document.undo_step();
    taken = true;
  }
  return taken;
}

// Puts the rebuilt document into the slot in place of its own, as the client knows it, with the
// recipe that built it.
void put_rebuilt_document(Context& context, DocumentSlot& slot, doc::Document rebuilt, RecordList timeline) {
  const doc::Document& old = *slot.document;
  context.session->add_mesh_cache_totals(old);
  // The recipe may no longer hold every record that made a number (a held record, or one of an
  // undone step, settled away).
  rebuilt.raise_number_marks(doc::FeatureNumber{old.feature_number_mark()}, doc::BodyNumber{old.body_number_mark()});
  // The client knows the document by its id and name, so replies and events after the rebuild
  // must name the same one.
  rebuilt.take_identity_of(old);
  rebuilt.count_revision_on_from(old);
  slot.document.reset();
  slot.document.emplace(std::move(rebuilt));
  slot.timeline = std::move(timeline);
  ++slot.generation;
  slot.raise_counters_over_branches();
}

}  // namespace rebuild_document_detail

std::vector<journal::Record> settle_records(std::vector<journal::Record> records, const std::set<std::uint64_t>& kept,
                                            const Registry& registry) {
  return rebuild_document_detail::settle_with_places(std::move(records), kept, registry).records;
}

std::set<std::uint64_t> applied_operations(const doc::Document& document) {
  std::set<std::uint64_t> applied;
  for (std::size_t i = 0; i < document.undo_position(); ++i) applied.insert(document.undo_steps()[i].operation_number);
  return applied;
}

std::set<std::uint64_t> history_operations(const doc::Document& document, std::size_t count) {
  std::set<std::uint64_t> numbers;
  for (std::size_t i = 0; i < count; ++i) {
    if (document.undo_steps()[i].operation_number != 0) numbers.insert(document.undo_steps()[i].operation_number);
  }
  return numbers;
}

std::vector<journal::Record> applied_recipe(const SlotState& slot, const Registry& registry) {
  return settle_records(plain_records(slot.timeline), applied_operations(*slot.document), registry);
}

std::uint64_t jump_target(const RecordList& timeline, const doc::Document& document) {
  const std::set<std::uint64_t> applied = applied_operations(document);
  std::uint64_t target = 0;
  std::set<std::uint64_t> opened;
  for (const journal::Record& record : timeline) {
    const std::uint64_t operation = record.replayNumber;
    if (operation != 0 && applied.count(operation) != 0 && opened.insert(operation).second) target = operation;
  }
  return target;
}

void RebuildReport::take_failure(RebuildResult& result) {
  message = std::move(result.message);
  payload = std::move(result.details);
  first_failure_index = result.failedSeq;
  failed_command = std::move(result.failedCommand);
  failed_feature = result.failedFeature;
  failure_ids = std::move(result.entities);
  missing_ids = std::move(result.missingEntities);
}

void RebuildReport::set_message(const MessageTemplate& failure, json args) {
  message = render_message(failure.text, args);
  payload = message_payload(message, failure.id, args);
}

FoundRebuild find_rebuild(const SlotState& slot, const Session& live, const Registry& registry,
                          std::vector<FeatureEdit> edits, std::vector<FeatureMove> reorders,
                          std::vector<doc::DocumentParameter> parameters, std::vector<LinkRetarget> link_paths,
                          std::vector<ParameterRename> renames, RedoTail tail,
                          std::optional<std::size_t> stays_applied) {
  using namespace rebuild_document_detail;
  FoundRebuild found;
  RebuildReport& report = found.report;
  if (!slot.document) {
    report.set_message(rebuild_no_open_document, json::object());
    return found;
  }
  const doc::Document& old = *slot.document;
  if (parameters.empty()) parameters.assign(old.parameters().begin(), old.parameters().end());

  // A move through the history keeps the redo tail: the steps it holds, from `carried` down.
  std::size_t carried = tail == RedoTail::kept ? old.undo_steps().size() : old.undo_position();
  // The recipe's moves through the history name the steps they land on by where those stand in it
  // (a jump lands behind the one whose record stands last of those it leaves applied, an undo takes
  // back the one on top), and a reorder moves a record among the others': after it they would land
  // elsewhere. Keeping the redo tail across one, the rebuild leaves them out, builds every step the
  // history holds and takes the document back to the steps applied now, and the recipe ends with
  // the one jump that lands there.
  const bool lands_again = tail == RedoTail::kept && !reorders.empty();
  // A step that did not build before may stay so, unless this is its edit: the edit must build it.
  // A move through the history reaches a state the document stood in, whose failed steps may fail
  // there again.
  FailingSteps still_failing = failed_steps(slot);
  if (tail == RedoTail::kept) {
    add_seen_failing(still_failing, old);
  } else {
    for (const FeatureEdit& edit : edits) still_failing.features.erase(edit.feature);
    still_failing.edits_build = true;
  }
  std::unique_ptr<Session> scratch;
  RebuildResult result;
  for (;;) {
    SettledRecords settled =
        tail == RedoTail::discarded
            ? settle_with_places(plain_records(slot.timeline), applied_operations(old), registry)
        : lands_again
            ? settle_with_places(plain_records(slot.timeline), history_operations(old, carried), registry)
            : drop_discarded_with_places(plain_records(slot.timeline), history_operations(old, carried), registry);
    std::vector<FeatureEdit> placed = edits;
    place_edits_in(settled.places, placed);
    std::vector<journal::Record> recipe = std::move(settled.records);
    // The scratch session, and the second document in it, live only for this call.
    scratch = make_scratch_session(live);
    result = rebuild_with_edits(recipe, registry, *scratch, std::move(placed), reorders, link_paths, slot.file_path,
                                renames, parameters, still_failing);
    if (result.ok) break;
    // An undo, a redo or a jump restores a state the document had, and is never refused because a
    // step it leaves undone cannot be built in that state (a drain hole made while the hole it
    // doubles was suppressed, say): that step leaves the redo tail, with every step above it.
    const std::size_t applied = std::min(old.undo_position(), stays_applied.value_or(old.undo_position()));
    const std::size_t failed =
        tail == RedoTail::kept ? undone_step_of(old, recipe, result, applied, carried) : carried;
    if (failed >= carried) {
      report.take_failure(result);
      return found;
    }
    carried = failed;
  }
  doc::Document rebuilt = std::move(*scratch->documents.front().document);
  found.taken_back = lands_again && take_back_to(rebuilt, applied_operations(old));
  if (!rebuilt.carry_history(carried_history(old, carried))) {
    report.set_message(rebuild_lost_history, json::object());
    return found;
  }
  found.document.emplace(std::move(rebuilt));
  found.timeline = shared_records(std::move(result.timeline));
  found.mark = {slot.generation, old.revision()};
  report.ok = true;
  report.replayed = result.replay.replayed;
  report.reused = result.replay.reused;
  report.ran = report.replayed - std::min(report.replayed, report.reused);
  return found;
}

bool put_found_rebuild(RebuildReport& report, Context& context, FoundRebuild found) {
  using namespace rebuild_document_detail;
  DocumentSlot& slot = context.document_slot();
  if (found.report.ok && (!slot.document || found.mark != std::pair{slot.generation, slot.document->revision()})) {
    return false;
  }
  report = std::move(found.report);
  if (!report.ok) return true;
  report.replaced = std::make_shared<const SlotState>(slot);
  put_rebuilt_document(context, slot, std::move(*found.document), std::move(found.timeline));
  if (found.taken_back) {
    journal::Record jump;
    jump.seq = slot.timeline.size() + 1;
    jump.at = utc_timestamp_now();
    jump.clientId = context.connection ? context.connection->client_id() : std::string();
    jump.command = "doc.set_step";
    jump.args = {{"step", jump_target(slot.timeline, *slot.document)}, {"confirm", false}};
    slot.timeline.push_back(std::move(jump));
  }
  return true;
}

void rebuild_current_document(RebuildReport& report, Context& context, const Registry& registry,
                              std::vector<FeatureEdit> edits, std::vector<FeatureMove> reorders,
                              std::vector<doc::DocumentParameter> parameters, std::vector<LinkRetarget> link_paths,
                              std::vector<ParameterRename> renames, RedoTail tail,
                              std::optional<std::size_t> stays_applied) {
  put_found_rebuild(report, context,
                    find_rebuild(context.document_slot(), *context.session, registry, std::move(edits),
                                 std::move(reorders), std::move(parameters), std::move(link_paths),
                                 std::move(renames), tail, stays_applied));
}

std::shared_ptr<RebuildCache> caller_states(Context& context) {
  Session& session = *context.session;
  if (!session.roads) return session.rebuild_cache;
  return states_for_new(session, &context.document_slot());
}

std::shared_ptr<RebuildCache> states_for_new(Session& live, DocumentSlot* from) {
  if (!live.roads) return live.rebuild_cache;
  const DocumentRoad* road = from ? road_of(live, *from) : nullptr;
  return RebuildCache::fork(road ? road->states() : nullptr, live.roads->enabled);
}

std::vector<KeptOfFile> kept_states_of_files(Session& live) {
  std::vector<KeptOfFile> kept;
  if (!live.roads) return kept;
  for (DocumentSlot& slot : live.documents) {
    if (slot.file_path.empty()) continue;
    if (const DocumentRoad* road = road_of(live, slot)) kept.push_back({slot.file_path, road->states()});
  }
  return kept;
}

std::shared_ptr<RebuildCache> states_forked_from(const std::shared_ptr<const RebuildCache>& states, bool enabled) {
  return RebuildCache::fork(states, enabled);
}

void keep_states_in(Session& live, DocumentSlot& slot, RebuildCache& work) {
  if (DocumentRoad* road = road_of(live, slot)) publish_states(*road, work);
}

Outcome rebuild_then(Context& context, FindRebuild find, RebuildRest rest) {
  RebuildReport report;
  put_found_rebuild(report, context, find(context.document_slot(), *context.session));
  return rest(context, report);
}

void replay_bounded(std::stop_token stop, const std::function<void()>& replay) {
  const kernel::OperationBudgetScope budget({.client_left = std::move(stop)});
  replay();
}

RebuildReport rebuild_with_history(Session& scratch, const Registry& registry, std::vector<journal::Record> recipe,
                                   const doc::HistoryCarry& carry,
                                   const std::vector<doc::DocumentParameter>& parameters,
                                   const std::filesystem::path& document_path,
                                   const FailingSteps& still_failing) {
  using namespace rebuild_document_detail;
  RebuildReport report;
  std::set<std::uint64_t> held;
  for (const doc::Shared<doc::UndoStep>& step : carry.steps) {
    if (step->operation_number != 0) held.insert(step->operation_number);
  }
  DocumentSlot& slot = scratch.documents.front();
  SettledRecords settled = drop_discarded_with_places(recipe, held, registry);
  RebuildResult result = rebuild_with_edits(settled.records, registry, scratch, {}, {}, {}, document_path, {},
                                            parameters, still_failing);
  if (!result.ok) {
    report.take_failure(result);
    slot.document.reset();
    return report;
  }
  if (!slot.document->carry_history(carry)) {
    report.set_message(rebuild_lost_history, json::object());
    slot.document.reset();
    return report;
  }
  // The recipe as it was, undone records and moves included: what it holds is what a save writes
  // and a copy replays, whose steps would otherwise come out under other numbers.
  slot.timeline = shared_records(std::move(recipe));
  report.ok = true;
  report.replayed = result.replay.replayed;
  report.reused = result.replay.reused;
  report.ran = report.replayed - std::min(report.replayed, report.reused);
  for (std::size_t i = 0; i < result.replay.notices.size() && i < settled.places.size(); ++i) {
    if (!result.replay.notices[i]) continue;
    json notice = *result.replay.notices[i];
    notice["operation"] = settled.places[i] + 1;
    report.notices.push_back(std::move(notice));
  }
  return report;
}

namespace rebuild_document_detail {

// The cache a kept road takes its states from: none while a replay runs, or for a slot held or
// empty, where only a replay may rebuild.
const RebuildCache* kept_road_cache(Context& context) {
  const DocumentSlot& slot = context.document_slot();
  const std::shared_ptr<RebuildCache>& cache = context.session->rebuild_cache;
  if (context.replay || !slot.document || slot.held || !cache) return nullptr;
  return cache.get();
}

// Puts a kept state in the slot's place, with the slot's history carried onto it and the recipe
// `recipe` makes of the history it carries, and reports it as a rebuild that ran nothing: false,
// changing nothing, when the history does not fit it.
bool put_back_kept(RebuildReport& report, Context& context, doc::Document kept,
                   const std::function<RecordList(std::size_t carried)>& recipe,
                   std::optional<std::uint64_t> kept_world) {
  DocumentSlot& slot = context.document_slot();
  const doc::Document& old = *slot.document;
  const std::size_t carried = old.undo_steps().size();
  if (!kept.carry_history(carried_history(old, carried))) return false;
  RecordList timeline = recipe(carried);
  report.replaced = std::make_shared<const SlotState>(slot);
  put_rebuilt_document(context, slot, std::move(kept), std::move(timeline));
  report.ok = true;
  report.ran = 0;
  report.reused = slot.timeline.size();
  report.replayed = report.reused;
  report.kept_world = kept_world;
  return true;
}

}  // namespace rebuild_document_detail

bool rebuild_from_kept_world(RebuildReport& report, Context& context, std::uint64_t step, bool undo) {
  using namespace rebuild_document_detail;
  report = RebuildReport{};
  const RebuildCache* cache = kept_road_cache(context);
  if (!cache) return false;
  const DocumentSlot& slot = context.document_slot();
  const std::optional<RebuildCache::Reached> reached = cache->world_reached(slot, step, undo);
  if (!reached) return false;
  // The history may have let steps go since the state was kept (a redo tail a replay could no
  // longer build): their records go with them.
  return put_back_kept(
      report, context, reached->world->document,
      [&](std::size_t carried) {
        return shared_records(drop_discarded_with_places(plain_records(reached->world->timeline),
                                                         history_operations(*slot.document, carried),
                                                         *context.registry)
                                  .records);
      },
      reached->number);
}

bool rebuild_from_kept_parameters(RebuildReport& report, Context& context, std::uint64_t step, bool undo) {
  using namespace rebuild_document_detail;
  report = RebuildReport{};
  const RebuildCache* cache = kept_road_cache(context);
  if (!cache) return false;
  const DocumentSlot& slot = context.document_slot();
  const doc::Document* kept = cache->parameter_document_reached(slot, step, undo);
  if (!kept) return false;
  return put_back_kept(report, context, *kept, [&](std::size_t) { return slot.timeline; }, std::nullopt);
}

void keep_parameter_move(Context& context, const RebuildReport& report, std::uint64_t step, bool undo) {
  if (!report.ok || !report.replaced || !report.replaced->document) return;
  // The move back carries the history as it stands now onto the kept document, which must hold
  // the step where now's does: the document as the rebuild found it, moved over the step the same
  // way by its own records (which take back or make again all but what the parameters drive).
  doc::Document back = *report.replaced->document;
  const doc::UndoStep* moved = undo ? back.undo_step() : back.redo_step();
  if (!moved || moved->step != step) return;
  keep_parameter_document(context, std::move(back), step, undo);
}

void keep_parameter_document(Context& context, doc::Document back, std::uint64_t step, bool undo) {
  const DocumentSlot& slot = context.document_slot();
  const std::shared_ptr<RebuildCache>& cache = context.session->rebuild_cache;
  if (context.replay || !cache || slot.held || !slot.document) return;
  cache->note_parameter_move(back, step, undo, slot);
}

void keep_worlds_of_move(Context& context, const RebuildReport& report, std::uint64_t step, bool undo,
                         RedoTail tail) {
  using namespace rebuild_document_detail;
  const DocumentSlot& slot = context.document_slot();
  const std::shared_ptr<RebuildCache>& cache = context.session->rebuild_cache;
  if (context.replay || !report.ok || !report.replaced || !cache || slot.held) return;
  if (cache->stands_in(*report.replaced)) {
    cache->note_move(*report.replaced, step, undo, slot, report.kept_world);
    return;
  }
  // A state first kept here is put back with its recipe as the move back's rebuild would leave
  // it, which is what the rebuild just made of it leaves out: the records of the steps it dropped,
  // and the moves across them or, where it dropped the redo tail, every move.
  SlotState before = *report.replaced;
  const doc::Document& document = *before.document;
  std::vector<journal::Record> records = plain_records(before.timeline);
  before.timeline = shared_records(
      tail == RedoTail::discarded
          ? settle_records(std::move(records), applied_operations(document), *context.registry)
          : drop_discarded_with_places(std::move(records), history_operations(document, document.undo_steps().size()),
                                       *context.registry)
                .records);
  cache->note_move(before, step, undo, slot, report.kept_world);
}

void rebuild_with_feature_edit(RebuildReport& report, Context& context, const Registry& registry,
                               std::uint64_t feature, json arguments, std::string command, RedoTail tail) {
  std::vector<FeatureEdit> edits;
  edits.push_back(FeatureEdit{feature, std::move(arguments), std::move(command), 0});
  rebuild_with_edits_list(report, context, registry, std::move(edits), tail);
}

void rebuild_with_edits_list(RebuildReport& report, Context& context, const Registry& registry,
                             std::vector<FeatureEdit> edits, RedoTail tail) {
  rebuild_current_document(report, context, registry, std::move(edits), {}, {}, {}, {}, tail);
}

void rebuild_with_reorder(RebuildReport& report, Context& context, const Registry& registry, std::uint64_t feature,
                          std::uint64_t after, std::optional<std::uint64_t> behind, RedoTail tail) {
  rebuild_current_document(report, context, registry, {}, {FeatureMove{feature, after, behind}}, {}, {}, {}, tail);
}

void rebuild_with_link_path(RebuildReport& report, Context& context, const Registry& registry, std::string old_path,
                            std::string new_path, RedoTail tail) {
  std::vector<LinkRetarget> link_paths{LinkRetarget{std::move(old_path), std::move(new_path)}};
  rebuild_current_document(report, context, registry, {}, {}, {}, std::move(link_paths), {}, tail);
}

WalkedRecipe walk_applied_recipe(const SlotState& slot, const Registry& registry) {
  WalkedRecipe walked;
  const std::set<std::uint64_t> applied = applied_operations(*slot.document);
  for (const journal::Record& record : slot.timeline) {
    const CommandDef* command = registry.find(record.command);
    if (command && command->moves_through_history) continue;
    if (record.replayNumber != 0 && applied.count(record.replayNumber) == 0) continue;
    const std::uint64_t seq = walked.records.size() + 1;
    if (record.seq == seq && !journal::is_link_record(record)) {
      walked.records.push_back(&record);
      continue;
    }
    journal::Record& copy = walked.changed.emplace_back(
        journal::is_link_record(record) ? journal::resolve_recipe_paths({record}, slot.file_path).front() : record);
    copy.seq = seq;
    walked.records.push_back(&copy);
  }
  return walked;
}

KeptAhead keep_rebuild_states_in(Session& scratch, const SlotState& slot, const Registry& registry,
                                 const std::function<bool(const journal::Record& next)>& stop) {
  KeptAhead kept;
  if (!slot.document || slot.held || !scratch.rebuild_cache || !scratch.rebuild_cache->enabled) return kept;
  const doc::Document& document = *slot.document;
  const std::vector<doc::DocumentParameter> parameters(document.parameters().begin(), document.parameters().end());
  const std::function<bool(const journal::Record&)> stop_here = [&stop, &kept](const journal::Record& next) {
    if (stop && stop(next)) kept.whole = false;
    return !kept.whole;
  };
  // As rebuild_with_edits replays a recipe it changed nothing of.
  const WalkedRecipe walked = walk_applied_recipe(slot, registry);
  kept.records = walked.records.size();
  const doc::KeptIdScope unnumbered(document.id());
  const journal::ReplayResult replayed = journal::replay(walked.records, registry, scratch, parameters, false, stop_here);
  kept.kept = replayed.replayed;
  kept.ran = replayed.replayed - std::min(replayed.replayed, replayed.reused);
  // A record that ended under a stop inside its kernel work was cut short too.
  if (kernel::budget_spent("the keeping")) kept.whole = false;
  return kept;
}

bool keep_rebuild_states(const Session& live, const SlotState& slot, const Registry& registry,
                         const std::function<bool(const journal::Record& next)>& stop) {
  if (!live.rebuild_cache) return true;
  const std::unique_ptr<Session> scratch = make_scratch_session(live);
  return keep_rebuild_states_in(*scratch, slot, registry, stop).whole;
}

bool keep_rebuild_states_within(const Session& live, const SlotState& slot, const Registry& registry,
                                const std::shared_ptr<kernel::CommandBudget>& time,
                                std::chrono::steady_clock::time_point began) {
  const std::chrono::milliseconds limit = time ? time->limit() : kernel::default_operation_time_limit_now();
  return keep_rebuild_states(live, slot, registry, [began, limit](const journal::Record&) {
    return std::chrono::steady_clock::now() - began > limit / 2;
  });
}

void write_rebuild_counts(json& result, std::uint64_t ran, std::uint64_t reused) {
  result["replayed"] = ran + reused;
  result["ran"] = ran;
  result["reused"] = reused;
}

Outcome rebuilt_document_answer(json result, Context& context, const RebuildReport& report) {
  const doc::Document& document = *context.document_slot().document;
  const std::uint64_t step = document.undo_steps()[document.undo_steps().size() - 1].step;
  keep_worlds_of_move(context, report, step, false, RedoTail::discarded);
  result["documentId"] = document.id();
  write_rebuild_counts(result, report.ran, report.reused);
  result["step"] = step;
  return Outcome::success(std::move(result), {Event{"document.changed", {{"documentId", document.id()}}}});
}

void write_rebuild_failure(const RebuildReport& report, json& details, std::vector<std::string>& entities) {
  using namespace rebuild_document_detail;
  if (report.first_failure_index == 0) return;
  details["firstFailureIndex"] = report.first_failure_index;
  if (!report.failed_command.empty()) details["failedCommand"] = report.failed_command;
  for (const std::string& id : report.failure_ids) append_entity_once(entities, id);
  if (report.failed_feature != 0) {
    const std::string feature = naming::feature_id_of(report.failed_feature);
    details["failedFeature"] = feature;
    append_entity_once(entities, feature);
  }
}

}  // namespace kelvo::bus
