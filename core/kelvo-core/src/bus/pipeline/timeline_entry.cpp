/*
 * Turns what a command did into a timeline record, and runs a command in process with that
 * recording around it. The state before the handler is noted in a RecordBase; afterwards
 * command_record compares the slot with it to find the numbers handed out, and append_to_timeline
 * adds the sequence number, the final arguments and the replay number. The base has to be taken
 * before the handler runs, since only the difference tells what the command made.
 */
#include "pipeline/timeline_entry.hpp"

#include <stdexcept>
#include <utility>

#include "base/build_info.hpp"
#include "bus/command/ai_control.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "bus/schema/schema.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "pipeline/command_pipeline.hpp"
#include "pipeline/held_documents.hpp"

namespace kelvo::bus {

// Only a boolean true counts: a preview of 1 or "true" is still recorded.
bool is_dry_run(const json& args) {
  auto preview = args.find("preview");
  return preview != args.end() && preview->is_boolean() && preview->get<bool>();
}

RecordBase note_record_base(const DocumentSlot& slot, const json& record_args) {
  RecordBase before;
  if (!slot.document) return before;
  before.document_id = slot.document->id();
  before.feature_numbers = slot.document->feature_numbers_issued();
  before.body_count = slot.document->issued_body_numbers().size();
  before.counters = slot.document->kind_counters();
  before.top_step = journal::top_done_step(*slot.document);
  // Resolved before the handler runs, because the command may change or remove what its arguments
  // refer to.
  if (!record_args.is_null()) before.refs = reference_keys_of_args(record_args, *slot.document);
  return before;
}

journal::Record command_record(const DocumentSlot& slot, const std::string& client_id, const CommandDef& command,
                               const json& record_args, const RecordBase& before, bool recorded,
                               const Outcome& outcome) {
  journal::Record record;
  record.at = utc_timestamp_now();
  record.clientId = client_id;
  record.command = command.name;
  record.args = record_args;
  record.revision = slot.document ? slot.document->revision() : 0;
  // Counts from two different documents can't be compared, so a command that leaves another
  // document in the slot records no bodies or numbers here.
  if (recorded && slot.document && slot.document->id() == before.document_id) {
    const auto& numbers = slot.document->issued_body_numbers();
    // With 3 body numbers before and 5 now, the record takes the last two.
    if (numbers.size() > before.body_count) record.bodies.assign(numbers.begin() + before.body_count, numbers.end());
    for (const auto& [prefix, counter] : slot.document->kind_counters()) {
      const auto was = before.counters.find(prefix);
      const std::uint64_t took_from = was == before.counters.end() ? 0 : was->second;
      // Keeps the first number taken, not the last: a counter going from 4 to 6 records 5, and a
      // prefix not seen before records 1.
      if (counter > took_from) record.numbers.emplace(prefix, took_from + 1);
    }
  }
  // The journal keeps the number too: a replay of a curve-deriving sketch edit from a record
  // without one hands out none. Counted as a replay counts them: a document rebuilt under the
  // command counts afresh, and fewer when the rebuild left records of undone steps out, none of
  // which the command made.
  if (slot.document) {
    const bool same_document = slot.document->id() == before.document_id;
    // With 7 issued before and 7 now in the same document, nothing is recorded; a different
    // document with 2 issued is measured against 0 and gives its last number.
    if (slot.document->feature_numbers_issued() > (same_document ? before.feature_numbers : 0)) {
      record.feature = slot.document->last_feature_number();
    }
  }
  record.refs = before.refs;
  // A label whose key the arguments' references already hold doesn't replace that reference.
  for (const auto& [key, value] : outcome.labels) record.refs.emplace(key, value);
  if (outcome.recordExtra) record.stamp = *outcome.recordExtra;
  return record;
}


void prepare_record_ahead(Outcome& outcome, const SessionSettings& settings) {
  if (!outcome.ok || outcome.deferred || !outcome.recordedArgs) return;
  outcome.recordedTextsDigest = journal::kept_apart_texts_digest(*outcome.recordedArgs);
  if (outcome.recordedTextsDigest.empty() || !settings.keep_journal_texts) return;
  // The texts are kept through a copy, so recordedArgs still goes to the timeline unchanged.
  json journaled = *outcome.recordedArgs;
  // One that could not be kept ahead is kept by the line's writer, which says why if it cannot.
  if (settings.keep_journal_texts(journaled).empty()) outcome.journaledArgs = std::move(journaled);
}

void append_to_timeline(DocumentSlot& slot, const CommandDef& command, journal::Record record,
                        const RecordBase& before, Outcome& outcome) {
  if (outcome.unrecorded) return;
  record.seq = slot.timeline.size() + 1;
  // Arguments the handler recorded itself replace those command_record put in. They are moved out
  // of the outcome, so a caller that still needs them must copy them first.
  if (outcome.recordedArgs) record.args = std::move(*outcome.recordedArgs);
  outcome.recordedArgs.reset();
  record.textsDigest.text = outcome.recordedTextsDigest;
  if (slot.document) {
    const bool same_document = slot.document->id() == before.document_id;
    const auto made =
        journal::step_made(same_document ? before.top_step : std::nullopt, journal::top_done_step(*slot.document));
    // A number the handler gave wins over the step found by comparison. A command that moves
    // through history gets none from the comparison, as the top step it leaves needn't be one it
    // made.
    if (outcome.recordedNumber) {
      record.replayNumber = *outcome.recordedNumber;
    } else if (made && !command.moves_through_history) {
      record.replayNumber = made->operation;
    }
  }
  append_record(slot.timeline, std::move(record));
}

Outcome run_in_process(Session& session, const Registry& registry, Connection& caller, const std::string& name,
                       json args) {
  const CommandDef* command = registry.find(name);
  // An unknown name throws, while bad arguments and a held document come back as failed outcomes.
  if (!command) throw std::logic_error("no command is registered as " + name);
  const std::string& client_id = caller.client_id();
  // Both this and record_args must read the arguments before prepare_arguments takes them by move.
  const bool recorded = is_recorded_command(*command) && !is_dry_run(args);
  const json record_args = recorded ? schema::with_command_defaults(args, *command) : json();
  PreparedArguments prepared = prepare_arguments(*command, std::move(args), session.slot_for(client_id), nullptr);
  if (!prepared.ok) return Outcome::failure(std::move(prepared.error));
  if (std::optional<Error> refusal = held_document_guard(session, client_id, *command)) {
    return Outcome::failure(std::move(*refusal));
  }
  const RecordBase before = note_record_base(session.slot_for(client_id), record_args);

  Context context;
  context.args = std::move(prepared.args);
  context.session = &session;
  context.connection = &caller;
  context.registry = &registry;
  Outcome outcome = run_handler(*command, context).outcome;
  if (outcome.ok && !outcome.deferred && recorded) {
    // Looked up again after the run, since a handler can move its caller to another slot; the
    // record goes to the slot the client now stands on.
    DocumentSlot& slot = session.slot_for(client_id);
    // The caller reads what the command recorded, which the timeline takes.
    std::optional<json> recorded_args = outcome.recordedArgs;
    append_to_timeline(slot, *command, command_record(slot, client_id, *command, record_args, before, true, outcome),
                       before, outcome);
    outcome.recordedArgs = std::move(recorded_args);
  }
  return outcome;
}

}  // namespace kelvo::bus
