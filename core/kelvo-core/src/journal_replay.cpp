/*
 * Runs recorded commands again, in order, through their registered handlers against the session's
 * first slot. A record must pass the nesting, registry and replayable checks, then has its
 * expressions resolved, its references remapped and its arguments checked against the schema
 * before its handler is called. Two scope objects look after the slot's temporary state, one for
 * the whole replay and one for each handler call. A refusal is counted and the loop moves on, and
 * the result's per-record vectors are filled by the record's index.
 */
#include "journal_replay.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>

#include "bus/reference_rewrite.hpp"
#include "bus/ai_control.hpp"
#include "bus/arg_expressions.hpp"
#include "bus/connection.hpp"
#include "bus/context.hpp"
#include "bus/registry.hpp"
#include "bus/schema.hpp"
#include "bus/session.hpp"
#include "journal_reader.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::journal {

namespace {

using bus::DocumentSlot;

// The connection of a replayed command: it has no client to answer, so whatever the handler sends
// is swallowed.
class ReplayConnection final : public bus::Connection {
public:
  explicit ReplayConnection(std::string client_id) : client_id_(std::move(client_id)) {}
  const std::string& client_id() const override { return client_id_; }
  void send_event(const bus::Event&) override {}
  std::uint64_t send_binary(const std::string&) override { return 0; }

private:
  std::string client_id_;
};

// ---- Command classes ---------------------------------------------------------------------------

// Commands that derive sketch curves from others: with no recorded entity number, a replay must
// hand them none.
bool is_derived_curve_command(std::string_view name) {
  constexpr std::array<std::string_view, 5> names = {"sketch.pattern", "sketch.offset", "sketch.mirror",
                                                     "sketch.fillet", "sketch.chamfer"};
  return std::find(names.begin(), names.end(), name) != names.end();
}

// After one of these, the step on top may be one that an earlier command made, so note_after must
// not credit it to this record.
bool moves_through_history(std::string_view name) {
  return name == "doc.undo" || name == "doc.redo" || name == "doc.set_step";
}

// ---- Per-record bookkeeping --------------------------------------------------------------------

struct TopStep {
  std::uint64_t id = 0;
  // A rise in this count under an unchanged id shows note_after that a command joined an existing
  // step.
  std::uint64_t commands = 0;
};

std::optional<TopStep> top_done_step(const doc::Document& document) {
  // The position counts the done steps, so the top one sits just below it: position 3 reads index
  // 2. Position 0 means nothing is done, and a position beyond the list is treated the same way.
  if (document.undo_position() == 0 || document.undo_position() > document.undo_steps().size()) return std::nullopt;
  const doc::UndoStep& step = document.undo_steps()[document.undo_position() - 1];
  return TopStep{step.step, step.commands};
}

// What the document looked like before a record's handler ran.
struct Before {
  std::string document_id;  // empty: the slot held no document
  std::uint64_t entity_numbers = 0;
  std::size_t body_numbers = 0;
  std::optional<TopStep> top_step;
};

Before note_before(const DocumentSlot& slot) {
  Before before;
  // The defaults stand for an empty slot: with an empty id and zero counts, whatever the handler
  // creates counts as new.
  if (!slot.document) return before;
  before.document_id = slot.document->id();
  before.entity_numbers = slot.document->feature_numbers_issued();
  before.body_numbers = slot.document->issued_body_numbers().size();
  before.top_step = top_done_step(*slot.document);
  return before;
}

// Makes the handler hand out the numbers the command got when it first ran.
void reserve_numbers(DocumentSlot& slot, const Record& record) {
  if (!slot.document) return;
  slot.document->reserve_numbers(record.feature, record.bodies,
                                 record.feature == 0 && is_derived_curve_command(record.command));
}

void clear_record_settings(DocumentSlot& slot) {
  // These two belong to the slot, not the document, so they are reset even when the slot holds no
  // document.
  slot.replay_attribution = nullptr;
  slot.replay_texts.clear();
  if (!slot.document) return;
  slot.document->clear_reserved_numbers();
}

// Handlers may add slots (and so move them in memory): the first slot is looked up afresh each time.
DocumentSlot& first_slot(bus::Session& session) { return session.documents.front(); }

// Clears the per-record settings however the handler ends.
class RecordScope {
public:
  explicit RecordScope(bus::Session& session) : session_(session) {}
  // The slot is looked up here, not stored at construction, because the handler may have moved the
  // slots in memory meanwhile.
  ~RecordScope() { clear_record_settings(first_slot(session_)); }
  RecordScope(const RecordScope&) = delete;
  RecordScope& operator=(const RecordScope&) = delete;

private:
  bus::Session& session_;
};

// Sets the slot's replay state for the whole replay and restores it however the replay ends.
class ReplayScope {
public:
  ReplayScope(bus::Session& session, const std::vector<Record>& records) : session_(session) {
    DocumentSlot& slot = first_slot(session_);
    // The old values are kept instead of assumed empty, so that an enclosing replay on the same
    // session gets its own flag and renames back.
    saved_replaying_ = slot.replaying;
    saved_renames_ = std::move(slot.replay_renames);
    slot.replaying = true;
    // The renames are worked out from the complete record list before the first record runs, not
    // gathered as the replay goes along.
    slot.replay_renames = parameter_renames(records);
    ++depth;
  }
  ~ReplayScope() {
    --depth;
    DocumentSlot& slot = first_slot(session_);
    slot.replay_renames = std::move(saved_renames_);
    slot.replaying = saved_replaying_;
  }
  ReplayScope(const ReplayScope&) = delete;
  ReplayScope& operator=(const ReplayScope&) = delete;

  // How many replays run inside one another on this thread, this one included.
  static thread_local int depth;

private:
  bus::Session& session_;
  bool saved_replaying_ = false;
  std::vector<std::pair<std::string, std::string>> saved_renames_;
};

// Each thread counts its own nesting; an outermost replay sees 1.
thread_local int ReplayScope::depth = 0;

// ---- Refusals ----------------------------------------------------------------------------------

class Refusals {
public:
  explicit Refusals(ReplayResult& result) : result_(result) {}

  void refuse(const Record& record, std::string_view message_id, std::string_view message_template, json args) {
    ++result_.refused;
    // A non-empty firstFailure marks that a refusal has been noted. Later ones only raise the
    // count, so the sequence number, text and payload all describe the same record.
    if (!result_.firstFailure.empty()) return;
    result_.firstFailureSeq = record.seq;
    result_.firstFailure = render_message(message_template, args);
    result_.firstFailurePayload = message_payload(result_.firstFailure, message_id, args);
  }

  void refuse_with(const Record& record, const bus::Error& error, const DocumentSlot& slot) {
    // Must be read before refuse() runs, since that fills firstFailure and would make each refusal
    // look like a later one.
    const bool first = result_.firstFailure.empty();
    // The id goes along only while the error still counts as identified; otherwise the payload is
    // built with an empty id.
    const std::string message_id = error.message_still_identified() ? error.messageMark->id : std::string();
    json reason = message_payload(error.message, message_id, error.messageArgs);
    refuse(record, "journal.replay.record_refused", "{code} - {reason}",
           json{{"code", error.code}, {"reason", std::move(reason)}});
    if (!first) return;
    result_.failureEntities = error.entities;
    for (const std::string& id : error.entities) {
      // Entities are looked up in the document as it stands at the refusal. If the slot holds no
      // document, all of them are listed as gone.
      if (!slot.document || !slot.document->has_entity(id)) result_.goneEntities.push_back(id);
    }
  }

private:
  ReplayResult& result_;
};

// ---- One record --------------------------------------------------------------------------------

// The arguments the handler gets, or nothing when the record was refused on the way.
std::optional<json> prepare_arguments(const Record& record, const bus::CommandSpec& command, std::size_t index,
                                      DocumentSlot& slot, ReplayResult& result, Refusals& refusals) {
  // Expressions are resolved first, because both the reference step and the schema check work on
  // the resolved values.
  bus::ArgsResolution resolution = bus::resolve_argument_expressions(record.args, slot, record.command);
  if (!resolution.ok) {
    refusals.refuse_with(record, resolution.error, slot);
    return std::nullopt;
  }
  json args = std::move(resolution.args);

  // For a record that skips this block, the entry in result.references keeps its defaults.
  if (slot.document && record.command != "feature.suppressed") {
    RefsItem& references = result.references[index];
    // Recorded reference keys are used to find the ids again in the present document. Without them
    // the arguments stay as they are, and keys are only derived from them.
    if (!record.refs.empty()) {
      bus::ReresolveResult remapped = bus::reresolve_reference_keys(
          args, record.refs, slot, record.feature, record.command, doc::is_drawing_command(record.command));
      if (!remapped.ok) {
        refusals.refuse_with(record, remapped.refusal, slot);
        return std::nullopt;
      }
      // A drawing command accepts the ids its lenient re-resolution could not find.
      slot.replay_texts = std::move(remapped.unresolved);
      references.changed = remapped.changed;
      // Copied here because the same arguments are moved out below; the copy has to come first.
      if (remapped.changed) references.args = remapped.rewritten_args;
      references.refs = std::move(remapped.reference_keys);
      args = std::move(remapped.rewritten_args);
    } else {
      references.refs = bus::reference_keys_of_args(args, slot);
    }
  }

  // Arguments from a file get the checks a live command's get before any handler reads them.
  json validated = bus::schema::with_defaults(args, command.schema);
  bus::ViolationList violations = bus::schema::validate(validated, command.schema);
  if (!violations.empty()) {
    refusals.refuse_with(record, bus::schema_refusal(record.command, violations, command.schema), slot);
    return std::nullopt;
  }
  return validated;
}

void note_after(const Record& record, const Before& before, const DocumentSlot& slot, const bus::Outcome& outcome,
                std::size_t index, ReplayResult& result) {
  if (!slot.document) return;
  const doc::Document& document = *slot.document;
  // A handler that put another document into the slot (a new document) started from nothing.
  const bool same_document = document.id() == before.document_id;
  const std::uint64_t entity_numbers_before = same_document ? before.entity_numbers : 0;
  const std::size_t body_numbers_before = same_document ? before.body_numbers : 0;
  // The numbers are noted before the outcome is looked at, so what a failed or deferred command
  // used up is recorded as well.
  if (document.feature_numbers_issued() > entity_numbers_before) {
    result.features[index] = document.last_feature_number();
  }
  const auto& issued = document.issued_body_numbers();
  // Relies on new numbers being appended: with 5 issued before and 7 now, entries 5 and 6 belong
  // to this record.
  if (issued.size() > body_numbers_before) {
    result.createdBodies[index].assign(issued.begin() + static_cast<std::ptrdiff_t>(body_numbers_before), issued.end());
  }
  if (!outcome.ok || outcome.deferred || moves_through_history(record.command)) return;
  std::optional<TopStep> top = top_done_step(document);
  if (!top || top->id == 0) return;
  std::optional<TopStep> earlier = same_document ? before.top_step : std::nullopt;
  // The record gets the top step if that step is new or has taken in more commands. Step 7 going
  // from 2 to 3 commands yields 7; with id and count unchanged the entry stays 0.
  if (!earlier || earlier->id != top->id || top->commands > earlier->commands) result.undoSteps[index] = top->id;
}

}  // namespace

bool is_replayable_command(std::string_view name, bool read_only) {
  // Writing or packing a document file, and recovering another journal, are not model operations.
  constexpr std::array<std::string_view, 3> not_operations = {"doc.save", "doc.pack", "doc.recover"};
  if (read_only || !bus::is_journaled_command(name)) return false;
  return std::find(not_operations.begin(), not_operations.end(), name) == not_operations.end();
}

// The session must already hold at least one slot, since first_slot takes the front of the list
// unchecked.
ReplayResult replay(const std::vector<Record>& records, const bus::Registry& registry, bus::Session& session) {
  ReplayResult result;
  // Sized up front so that a record refused or never reached still has its entry, with 0 or an
  // empty value meaning that nothing was noted.
  result.features.assign(records.size(), 0);
  result.createdBodies.assign(records.size(), {});
  result.references.assign(records.size(), RefsItem{});
  result.undoSteps.assign(records.size(), 0);
  Refusals refusals(result);
  ReplayScope replay_scope(session, records);

  for (std::size_t index = 0; index < records.size(); ++index) {
    const Record& record = records[index];
    // Records from the marker on count neither as replayed nor as refused.
    if (record.command == "feature.rollback_marker") break;
    const std::string& name = record.command;

    // Depth 16 still runs and depth 17 does not. The depth is the same for the whole loop, so
    // every record before the marker is refused, and the count shows how many were left out.
    if (ReplayScope::depth > max_replay_nesting) {
      refusals.refuse(record, "journal.replay.too_deep",
                      "NESTING_TOO_DEEP - {command} was not run: replays nest more than {limit} deep, so a file "
                      "probably reaches itself through its links",
                      json{{"command", name}, {"limit", max_replay_nesting}});
      continue;
    }
    const bus::CommandSpec* command = registry.find(name);
    if (!command) {
      refusals.refuse(record, "journal.replay.unknown_command",
                      "UNKNOWN_COMMAND - {command} is not registered in this core", json{{"command", name}});
      continue;
    }
    if (!is_replayable_command(name, command->readOnly)) {
      refusals.refuse(record, "journal.replay.not_replayable",
                      "NOT_REPLAYABLE - {command} is not a model operation, so a replay does not run it",
                      json{{"command", name}});
      continue;
    }
    std::optional<json> args = prepare_arguments(record, *command, index, first_slot(session), result, refusals);
    if (!args) continue;

    ReplayConnection connection(record.fromFile ? file_client_id(record.clientId) : record.clientId);
    bus::Context context;
    context.args = std::move(*args);
    context.session = &session;
    context.connection = &connection;

    // Opened before the numbers are reserved and the attribution is set, so both are cleared on
    // each way out of this iteration, including the continue after a throw.
    RecordScope record_scope(session);
    const Before before = note_before(first_slot(session));
    reserve_numbers(first_slot(session), record);
    // What the handler records carries the author and time of the first run.
    first_slot(session).replay_attribution = record.stamp;

    bus::Outcome outcome;
    try {
      // A command registered without a handler gives a default Outcome instead of a call through
      // an empty function.
      outcome = command->handler ? command->handler(context) : bus::Outcome{};
    } catch (const std::exception& failure) {
      refusals.refuse(record, "journal.replay.threw", "KERNEL_OP_FAILED - {command} threw: {what}",
                      json{{"command", name}, {"what", failure.what()}});
      // This skips note_after, so features, bodies and undo step keep their defaults for a handler
      // that threw.
      continue;
    }
    note_after(record, before, first_slot(session), outcome, index, result);
    // Tested before ok, so a deferred outcome counts as refused even if it also reports success.
    if (outcome.deferred) {
      refusals.refuse(record, "journal.replay.pending",
                      "PENDING - {command} asked to answer later, which replay cannot wait for",
                      json{{"command", name}});
    } else if (outcome.ok) {
      ++result.replayed;
    } else {
      refusals.refuse_with(record, outcome.error, first_slot(session));
    }
  }
  return result;
}

}  // namespace kelvo::journal
