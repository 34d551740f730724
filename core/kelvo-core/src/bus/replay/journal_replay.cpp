#include "replay/journal_replay.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "base/journal_reader.hpp"
#include "bus/command/ai_control.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/schema/arg_expressions.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "bus/settings/preference_registry.hpp"
#include "document/recipe_json.hpp"
#include "kelvo/error_code.hpp"
#include "kelvo/messages.hpp"
#include "kernel/operation_budget.hpp"
#include "replay/rebuild_cache.hpp"
#include "replay/reference_rewrite.hpp"
#include "replay/replay_connection.hpp"
#include "schema/handler_runner.hpp"

namespace kelvo::journal {

namespace journal_replay_detail {

using bus::DocumentSlot;

using bus::ReplayConnection;

// ---- Per-record bookkeeping --------------------------------------------------------------------

// What the document looked like before a record's handler ran.
struct Before {
  std::string document_id;  // empty: the slot held no document
  std::uint64_t entity_numbers = 0;
  std::size_t body_numbers = 0;
  std::optional<TopStep> top_step;
};

Before note_before(const DocumentSlot& slot) {
  Before before;
  if (!slot.document) return before;
  before.document_id = slot.document->id();
  before.entity_numbers = slot.document->feature_numbers_issued();
  before.body_numbers = slot.document->issued_body_numbers().size();
  before.top_step = top_done_step(*slot.document);
  return before;
}

// Makes the handler hand out the numbers the command got when it first ran.
void reserve_numbers(DocumentSlot& slot, const Record& record, const bus::CommandDef& command) {
  if (!slot.document) return;
  slot.document->reserve_numbers(doc::FeatureNumber{record.feature}, record.bodies,
                                 record.feature == 0 && command.derives_curves);
  slot.document->reserve_kind_numbers(record.numbers);
  // A move through the history makes no step: its number is the step it crossed.
  if (!command.moves_through_history) slot.document->reserve_operation_number(record.replayNumber);
}

void clear_record_settings(DocumentSlot& slot) {
  if (!slot.document) return;
  slot.document->clear_reserved_numbers();
}

// Handlers may add slots (and so move them in memory): the first slot is looked up afresh each time.
DocumentSlot& first_slot(bus::Session& session) { return session.documents.front(); }

// Clears the per-record settings however the handler ends.
class RecordScope {
public:
  explicit RecordScope(bus::Session& session) : session_(session) {}
  ~RecordScope() { clear_record_settings(first_slot(session_)); }
  RecordScope(const RecordScope&) = delete;
  RecordScope& operator=(const RecordScope&) = delete;

private:
  bus::Session& session_;
};

// Counts the replays running inside one another on this thread, this one included.
class NestingScope {
public:
  NestingScope() {
    ++depth;
    ++started;
  }
  ~NestingScope() { --depth; }
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;

  static thread_local int depth;
  // Every replay ever started on this thread: a record that started one read another recipe.
  static thread_local std::uint64_t started;
};

thread_local int NestingScope::depth = 0;
thread_local std::uint64_t NestingScope::started = 0;

// ---- Refusals ----------------------------------------------------------------------------------

class Refusals {
public:
  explicit Refusals(ReplayResult& result) : result_(result) {}

  // A refusal of the replay's own, whose template leads with its code: "CODE - ...".
  doc::StepRefusal refuse(const Record& record, std::string_view code, std::string_view message_id,
                          std::string_view message_template, json args) {
    const std::string sentence = render_message(message_template, args);
    note(record, sentence, message_payload(sentence, message_id, args));
    const std::string lead = std::string(code) + " - ";
    return {std::string(code), sentence.starts_with(lead) ? sentence.substr(lead.size()) : sentence, {}, {}};
  }

  doc::StepRefusal refuse_with(const Record& record, const bus::Error& error, const DocumentSlot& slot) {
    const bool first = result_.firstFailure.empty();
    const std::string message_id = error.message_still_identified() ? error.messageMark->id : std::string();
    json reason = message_payload(error.message, message_id, error.messageArgs);
    const json args{{"code", error.code}, {"reason", std::move(reason)}};
    const std::string sentence = render_message("{code} - {reason}", args);
    note(record, sentence, message_payload(sentence, "journal.replay.record_refused", args));
    if (first) {
      result_.failureEntities = error.entities;
      for (const std::string& id : error.entities) {
        if (!slot.document || !slot.document->has_entity(id)) result_.goneEntities.push_back(id);
      }
    }
    return {std::string(wire_code(error.code)), error.message, message_id,
            message_id.empty() || error.messageArgs.is_null() ? doc::Recorded() : doc::recorded(error.messageArgs)};
  }

private:
  void note(const Record& record, const std::string& sentence, json payload) {
    ++result_.refused;
    if (!result_.firstFailure.empty()) return;
    result_.firstFailureSeq = record.seq;
    result_.firstFailure = sentence;
    result_.firstFailurePayload = std::move(payload);
  }

  ReplayResult& result_;
};

// The label of a failed step in the history, until a rebuild builds it.
std::string failed_step_label(const std::string& command) { return "Not built: " + command; }

// A refused record of a step keeps its place in the document: a step of its own (or of the gesture
// its group token names), under the numbers the record was given, holding a feature that names the
// command, its arguments and the refusal, and that builds nothing. A move through the history makes
// no step; nor does a record that is no model operation, or one before there is a document. One
// that made no feature when it ran (a mesh, a picture or a drawing brought in, a joint's value, a
// sheet), told by its carrying no feature number among records that do, keeps a step that holds no
// feature and says why itself: a feature held in its place would take a number the records after
// it were given, and every later id would move.
void keep_failed_step(const Record& record, const bus::CommandDef* command, const bus::ReplayContext& replay,
                      std::size_t index, DocumentSlot& slot, doc::StepRefusal refusal, ReplayResult& result) {
  if (!slot.document) return;
  if (command ? command->moves_through_history || !bus::records_operation(*command) : replay.recovering_journal) return;
  doc::Document& document = *slot.document;
  const std::optional<TopStep> before = top_done_step(document);
  const std::string group = record.args.is_object() ? record.args.value("group", std::string()) : std::string();
  const doc::StepTexts texts{record.command, failed_step_label(record.command),
                             record.fromFile ? file_client_id(record.clientId) : record.clientId};
  if (record.feature == 0 && replay.numbered_records) {
    document.reserve_operation_number(record.replayNumber);
    document.append_failed_step(std::move(refusal), texts, group);
    clear_record_settings(slot);
    result.keptFailed[index] = true;
    if (const std::optional<TopStep> made = step_made(before, top_done_step(document))) {
      result.undoSteps[index] = made->number;
      result.operations[index] = made->operation;
    }
    return;
  }
  if (command) {
    reserve_numbers(slot, record, *command);
  } else {
    document.reserve_numbers(doc::FeatureNumber{record.feature}, {}, false);
    document.reserve_operation_number(record.replayNumber);
  }
  doc::Feature feature;
  feature.number = document.next_entity_number();
  feature.command = record.command;
  feature.label = failed_step_label(record.command);
  feature.arguments = doc::recorded(record.args);
  feature.refusal = std::move(refusal);
  const std::uint64_t number = feature.number;
  document.append_feature_record(std::move(feature), texts, group);
  clear_record_settings(slot);
  result.features[index] = number;
  result.failedSteps[index] = number;
  result.keptFailed[index] = true;
  if (const std::optional<TopStep> made = step_made(before, top_done_step(document))) {
    result.undoSteps[index] = made->number;
    result.operations[index] = made->operation;
  }
}

// ---- One record --------------------------------------------------------------------------------

// Re-resolves the element ids a record names through the reference keys it kept, so that it acts
// on the same faces, edges and vertices of a model whose numbers came out differently.
bus::ArgumentStep reference_step(const Record& record, const bus::CommandDef& command, const DocumentSlot& slot,
                                 RefsItem& references, bus::ReplayContext& replay_context) {
  if (!slot.document || command.replay_references == bus::ReplayReferences::kept) return {};
  return [&record, &command, &slot, &references, &replay_context](json& args) -> std::optional<bus::Error> {
    if (record.refs.empty()) {
      references.refs = bus::reference_keys_of_args(args, slot);
      return std::nullopt;
    }
    const bool lenient = command.replay_references == bus::ReplayReferences::lenient;
    bus::ReresolveResult remapped =
        bus::reresolve_reference_keys(args, record.refs, slot, record.feature, record.command, lenient);
    if (!remapped.ok) return std::move(remapped.refusal);
    replay_context.unresolved = std::move(remapped.unresolved);
    references.changed = remapped.changed;
    if (remapped.changed) references.args = remapped.rewritten_args;
    references.refs = std::move(remapped.reference_keys);
    args = std::move(remapped.rewritten_args);
    return std::nullopt;
  };
}

void note_after(const bus::CommandDef& command, const Before& before, const DocumentSlot& slot,
                const bus::Outcome& outcome, std::size_t index, ReplayResult& result) {
  if (!slot.document) return;
  const doc::Document& document = *slot.document;
  // A handler that put another document into the slot (a new document) started from nothing.
  const bool same_document = document.id() == before.document_id;
  const std::uint64_t entity_numbers_before = same_document ? before.entity_numbers : 0;
  const std::size_t body_numbers_before = same_document ? before.body_numbers : 0;
  if (document.feature_numbers_issued() > entity_numbers_before) {
    result.features[index] = document.last_feature_number();
  }
  const auto& issued = document.issued_body_numbers();
  if (issued.size() > body_numbers_before) {
    result.createdBodies[index].assign(issued.begin() + static_cast<std::ptrdiff_t>(body_numbers_before), issued.end());
  }
  if (!outcome.ok || outcome.deferred) return;
  if (outcome.recordedNumber) result.operations[index] = *outcome.recordedNumber;
  if (command.moves_through_history) return;
  if (const std::optional<TopStep> made =
          step_made(same_document ? before.top_step : std::nullopt, top_done_step(document))) {
    result.undoSteps[index] = made->number;
    result.operations[index] = made->operation;
  }
}


// Runs one record through its handler; true when it ran and changed the document as it first did.
bool run_record(const Record& record, std::size_t index, const bus::Registry& registry, bus::Session& session,
                bus::ReplayContext& replay_context, ReplayResult& result, Refusals& refusals) {
  const std::string& name = record.command;
  const bus::CommandDef* command = registry.find(name);
  if (NestingScope::depth > max_replay_nesting) {
    keep_failed_step(record, command, replay_context, index, first_slot(session),
                     refusals.refuse(record, "NESTING_TOO_DEEP", "journal.replay.too_deep",
                                     "NESTING_TOO_DEEP - {command} was not run: replays nest more than {limit} deep, "
                                     "so a file probably reaches itself through its links",
                                     json{{"command", name}, {"limit", max_replay_nesting}}),
                     result);
    return false;
  }
  if (!command) {
    keep_failed_step(record, command, replay_context, index, first_slot(session),
                     refusals.refuse(record, "UNKNOWN_COMMAND", "journal.replay.unknown_command",
                                     "UNKNOWN_COMMAND - {command} is not registered in this core",
                                     json{{"command", name}}),
                     result);
    return false;
  }
  // A recipe read from a file holds only the operations of a document; anything else in it (a
  // file opened or written, a branch switched) came from somewhere other than a timeline.
  const bool runs_here = replay_context.recovering_journal ? bus::is_replayable_command(*command)
                                                           : bus::is_recorded_command(*command);
  if (!runs_here) {
    refusals.refuse(record, "NOT_REPLAYABLE", "journal.replay.not_replayable",
                    "NOT_REPLAYABLE - {command} is not a model operation, so a replay does not run it",
                    json{{"command", name}});
    return false;
  }
  replay_context.attribution = nullptr;
  replay_context.replay_number = 0;
  replay_context.unresolved.clear();
  replay_context.opened =
      replay_context.recovering_journal && record.place.opened.is_object() ? &record.place.opened : nullptr;
  DocumentSlot& slot = first_slot(session);
  const bus::HandlerRunner& road = registry.runner();
  bus::PreparedArguments prepared = road.prepare(
      *command, record.args, slot, &replay_context,
      reference_step(record, *command, slot, result.references[index], replay_context));
  if (!prepared.ok) {
    keep_failed_step(record, command, replay_context, index, slot, refusals.refuse_with(record, prepared.error, slot),
                     result);
    return false;
  }

  ReplayConnection connection(bus::replayed_as(record));
  bus::Context context;
  context.args = std::move(prepared.args);
  context.session = &session;
  context.connection = &connection;
  context.registry = &registry;
  context.replay = &replay_context;

  RecordScope record_scope(session);
  const Before before = note_before(first_slot(session));
  reserve_numbers(first_slot(session), record, *command);
  // What the handler records carries the author and time of the first run.
  replay_context.attribution = record.stamp;
  replay_context.replay_number = record.replayNumber;

  bus::HandlerRun run = road.run(*command, context);
  if (run.thrown) {
    keep_failed_step(record, command, replay_context, index, first_slot(session),
                     refusals.refuse(record, "KERNEL_OP_FAILED", "journal.replay.threw",
                                     "KERNEL_OP_FAILED - {command} threw: {what}",
                                     json{{"command", name}, {"what", *run.thrown}}),
                     result);
    return false;
  }
  const bus::Outcome& outcome = run.outcome;
  note_after(*command, before, first_slot(session), outcome, index, result);
  if (outcome.deferred) {
    keep_failed_step(record, command, replay_context, index, first_slot(session),
                     refusals.refuse(record, "PENDING", "journal.replay.pending",
                                     "PENDING - {command} asked to answer later, which replay cannot wait for",
                                     json{{"command", name}}),
                     result);
    return false;
  }
  if (!outcome.ok) {
    keep_failed_step(record, command, replay_context, index, first_slot(session),
                     refusals.refuse_with(record, outcome.error, first_slot(session)), result);
    return false;
  }
  ++result.replayed;
  result.recordedArgs[index] = outcome.recordedArgs;
  result.unrecorded[index] = outcome.unrecorded;
  result.notices[index] = outcome.replayNotice;
  // The labels a handler names join the reference keys, as they do when the command runs live.
  for (const auto& [key, value] : outcome.labels) result.references[index].refs.emplace(key, value);
  return true;
}

// ---- Kept states -------------------------------------------------------------------------------

// What a recorded command reads of a scratch session besides its slot, and of the replay besides
// the record and the parameter values: kept states are used only where these are the same.
std::string replay_setting(const bus::Session& session, const bus::Registry& registry,
                           const bus::ReplayContext& replay_context) {
  json setting = {{"registry", reinterpret_cast<std::uintptr_t>(&registry)},
                  {"preferences", bus::preference_values_json(session.settings().preferences.values)},
                  {"renames", replay_context.renames}};
  return setting.dump();
}

// A recipe replay that starts on an empty slot: it walks the session's rebuild cache, taking the
// kept states that match and keeping those it makes.
class KeptRoad {
public:
  KeptRoad() = default;
  KeptRoad(bus::RebuildCache& cache, bus::RebuildCache::Place place) : cache_(&cache), place_(place) {}

  bool taken() const { return place_ != nullptr; }
  bus::RebuildCache& cache() const { return *cache_; }
  bus::RebuildCache::Place place() const { return place_; }
  void go_to(bus::RebuildCache::Place place) { place_ = place; }

  // Keeps the state a record left; a record that refused, opened another slot, read a file or
  // replayed another recipe ends the road, as the state after it depends on more than its key, and
  // so do states taken back meanwhile, which are no longer this replay's to keep in.
  void keep(const Record& record, bool ran, std::vector<bus::ParameterRead> reads, const bus::Session& session,
            const ReplayResult& result, std::size_t index, bool by_author) {
    const std::unique_lock<std::mutex> use = cache_->use();
    if (!ran || session.documents.size() != 1 || is_link_record(record) || cache_->given()) {
      place_ = nullptr;
      return;
    }
    bus::KeptRecordResult kept;
    kept.feature = result.features[index];
    kept.created_bodies = result.createdBodies[index];
    kept.references = result.references[index];
    kept.undo_step = result.undoSteps[index];
    kept.operation = result.operations[index];
    kept.recorded_args = result.recordedArgs[index];
    kept.unrecorded = result.unrecorded[index];
    kept.notice = result.notices[index];
    place_ = cache_->keep(place_, record, std::move(reads), session.documents.front(), std::move(kept), by_author);
  }

private:
  bus::RebuildCache* cache_ = nullptr;
  bus::RebuildCache::Place place_ = nullptr;
};

bool starts_empty(const bus::Session& session) {
  if (session.documents.size() != 1) return false;
  const DocumentSlot& slot = session.documents.front();
  return !slot.document && slot.timeline.size() == 0 && !slot.rolled_back && slot.other_branches.empty() &&
         slot.file_path.empty() && slot.selection.empty() && !slot.held;
}

KeptRoad start_road(bus::Session& session, const bus::Registry& registry, const bus::ReplayContext& replay_context) {
  bus::RebuildCache* cache = session.rebuild_cache.get();
  // A journal runs commands on whatever the session holds, and a nested replay belongs to a record
  // whose own key covers it.
  if (!cache || !cache->enabled || replay_context.recovering_journal || NestingScope::depth != 1 ||
      !starts_empty(session)) {
    return {};
  }
  const std::string setting = replay_setting(session, registry, replay_context);
  const std::unique_lock<std::mutex> use = cache->use();
  if (cache->given()) return {};
  return KeptRoad(*cache, cache->start(setting));
}

// Takes the longest run of records from the first whose kept states match, puts the last of those
// states into the slot and fills the records' entries; the index of the first record still to run.
std::size_t take_kept_prefix(KeptRoad& road, const std::vector<const Record*>& records, bus::Session& session,
                             const bus::Registry& registry, const bus::ReplayContext& replay_context,
                             ReplayResult& result) {
  const expr::Lookup table = bus::replay_table_lookup(replay_context);
  const std::unique_lock<std::mutex> use = road.cache().use();
  if (road.cache().given()) {
    road.go_to(nullptr);
    return 0;
  }
  // Whom the kept states' records ran as, to whom this replay runs them as: one to one, so that the
  // steps the kept replay joined this one joins alike.
  std::map<std::string, std::string, std::less<>> authors;
  std::map<std::string, std::string, std::less<>> kept_as;
  std::size_t index = 0;
  for (; index < records.size() && records[index]->command != "feature.rollback_marker"; ++index) {
    const bus::CommandDef* command = registry.find(records[index]->command);
    const bus::RebuildCache::Place next =
        road.cache().find(road.place(), *records[index], table, command && command->names_its_author);
    if (!next) break;
    const std::string theirs = bus::replayed_as(bus::RebuildCache::record(next));
    const std::string ours = bus::replayed_as(*records[index]);
    const auto mapped = authors.emplace(theirs, ours).first;
    const auto back = kept_as.emplace(ours, theirs).first;
    if (mapped->second != ours || back->second != theirs) break;
    const bus::KeptRecordResult& kept = bus::RebuildCache::result(next);
    result.features[index] = kept.feature;
    result.createdBodies[index] = kept.created_bodies;
    result.references[index] = kept.references;
    result.undoSteps[index] = kept.undo_step;
    result.operations[index] = kept.operation;
    result.recordedArgs[index] = kept.recorded_args;
    // A new document's name is no part of what its record builds: it records the name it was given.
    if (records[index]->command == "doc.new" && result.recordedArgs[index] && result.recordedArgs[index]->is_object()) {
      json& recorded = *result.recordedArgs[index];
      const json& sent = records[index]->args;
      if (sent.contains("name")) {
        recorded["name"] = sent["name"];
      } else {
        recorded.erase("name");
      }
    }
    result.unrecorded[index] = kept.unrecorded;
    result.notices[index] = kept.notice;
    ++result.replayed;
    ++result.reused;
    road.go_to(next);
  }
  if (index == 0) return 0;
  DocumentSlot& slot = first_slot(session);
  static_cast<bus::SlotState&>(slot) = bus::RebuildCache::state(road.place());
  // The replay that kept the state made its document under an id of its own, and perhaps under
  // another name its first record gave it (a copy's): this replay's document is new, as the one the
  // first record makes is, and named as that record names it.
  if (slot.document) {
    const std::string name =
        records.front()->command == "doc.new" ? new_document_name(*records.front(), registry) : slot.document->name();
    slot.document->take_identity_of(doc::Document(name, slot.document->units()));
    slot.document->reassign_step_authors(authors);
  }
  return index;
}

}  // namespace journal_replay_detail

std::uint64_t replays_started_on_this_thread() { return journal_replay_detail::NestingScope::started; }

std::string new_document_name(const Record& record, const bus::Registry& registry) {
  const json& args = record.args;
  if (args.contains("name") && args["name"].is_string()) return args["name"].get<std::string>();
  const bus::CommandDef* made = registry.find(record.command);
  const auto properties = made ? made->schema.find("properties") : json::const_iterator();
  if (!made || properties == made->schema.end() || !properties->is_object()) return {};
  const auto name = properties->find("name");
  return name == properties->end() || !name->is_object() ? std::string() : name->value("default", std::string());
}

std::string kept_states_setting(const bus::Session& session, const bus::Registry& registry,
                                const std::vector<Record>& records) {
  bus::ReplayContext replay_context;
  replay_context.renames = parameter_renames(records);
  return journal_replay_detail::replay_setting(session, registry, replay_context);
}

ReplayResult replay(const std::vector<Record>& records, const bus::Registry& registry, bus::Session& session,
                    const std::vector<doc::DocumentParameter>& parameters, bool recovering_journal,
                    const std::function<bool(const Record& next)>& stop) {
  std::vector<const Record*> walked;
  walked.reserve(records.size());
  for (const Record& record : records) walked.push_back(&record);
  return replay(walked, registry, session, parameters, recovering_journal, stop);
}

ReplayResult replay(const std::vector<const Record*>& records, const bus::Registry& registry, bus::Session& session,
                    const std::vector<doc::DocumentParameter>& parameters, bool recovering_journal,
                    const std::function<bool(const Record& next)>& stop) {
  using namespace journal_replay_detail;
  ReplayResult result;
  result.features.assign(records.size(), 0);
  result.createdBodies.assign(records.size(), {});
  result.references.assign(records.size(), RefsItem{});
  result.undoSteps.assign(records.size(), 0);
  result.operations.assign(records.size(), 0);
  result.recordedArgs.assign(records.size(), std::nullopt);
  result.unrecorded.assign(records.size(), false);
  result.failedSteps.assign(records.size(), 0);
  result.keptFailed.assign(records.size(), false);
  result.notices.assign(records.size(), std::nullopt);
  Refusals refusals(result);
  NestingScope nesting;
  bus::ReplayContext replay_context;
  replay_context.renames = parameter_renames(records);
  replay_context.parameters = parameters;
  replay_context.recovering_journal = recovering_journal;
  replay_context.numbered_records =
      std::any_of(records.begin(), records.end(), [](const Record* record) { return record->feature != 0; });

  KeptRoad road = start_road(session, registry, replay_context);
  std::size_t index = road.taken() ? take_kept_prefix(road, records, session, registry, replay_context, result) : 0;
  for (; index < records.size(); ++index) {
    const Record& record = *records[index];
    if (record.command == "feature.rollback_marker") break;
    // A replay cut short only keeps states, which it can do no more once the road has ended.
    if (stop && (!road.taken() || stop(record))) break;
    // Its command's time is up, its client gone or the core stopping: what it has made so far is
    // dropped with the command, refused for that.
    if (kernel::budget_spent("the replay")) {
      result.cut_short = true;
      break;
    }
    std::vector<bus::ParameterRead> reads;
    replay_context.reads = road.taken() ? &reads : nullptr;
    const std::uint64_t replays_before = NestingScope::started;
    const bool ran = run_record(record, index, registry, session, replay_context, result, refusals);
    replay_context.reads = nullptr;
    // What a nested replay read (a linked file, say) is no part of the record's key.
    const bool self_contained = NestingScope::started == replays_before;
    if (road.taken()) {
      const bus::CommandDef* command = registry.find(record.command);
      road.keep(record, ran && self_contained, std::move(reads), session, result, index,
                command && command->names_its_author);
    }
  }
  return result;
}

}  // namespace kelvo::journal

namespace kelvo::bus {

std::vector<RebuildCache::Place> kept_places_along(RebuildCache& cache, const Session& session,
                                                   const Registry& registry,
                                                   const std::vector<const journal::Record*>& records,
                                                   const std::vector<doc::DocumentParameter>& parameters,
                                                   bool same_authors) {
  using namespace journal::journal_replay_detail;
  std::vector<RebuildCache::Place> places;
  if (!cache.enabled) return places;
  ReplayContext replay_context;
  replay_context.renames = journal::parameter_renames(records);
  replay_context.parameters = parameters;
  const expr::Lookup table = replay_table_lookup(replay_context);
  const std::string setting = replay_setting(session, registry, replay_context);
  const std::unique_lock<std::mutex> use = cache.use();
  if (cache.given()) return places;
  // As take_kept_prefix walks them, the replay's and the kept runs' authors one to one.
  std::map<std::string, std::string, std::less<>> authors;
  std::map<std::string, std::string, std::less<>> kept_as;
  RebuildCache::Place place = cache.start(setting);
  for (const journal::Record* record : records) {
    if (record->command == "feature.rollback_marker") break;
    const CommandDef* command = registry.find(record->command);
    place = cache.find(place, *record, table, command && command->names_its_author);
    if (!place) break;
    // The very record the state was kept of ran as its record names.
    if (same_authors && &RebuildCache::record(place) == record) {
      places.push_back(place);
      continue;
    }
    const std::string theirs = replayed_as(RebuildCache::record(place));
    const std::string ours = replayed_as(*record);
    if (same_authors && theirs != ours) break;
    if (authors.emplace(theirs, ours).first->second != ours || kept_as.emplace(ours, theirs).first->second != theirs) {
      break;
    }
    places.push_back(place);
  }
  return places;
}

}  // namespace kelvo::bus
