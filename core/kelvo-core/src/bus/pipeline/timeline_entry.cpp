#include "pipeline/timeline_entry.hpp"

#include <stdexcept>
#include <utility>

#include "base/build_info.hpp"
#include "bus/command/ai_control.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/registry.hpp"
#include "bus/command/schema.hpp"
#include "bus/command/session.hpp"
#include "pipeline/command_pipeline.hpp"
#include "pipeline/held_documents.hpp"

namespace kelvo::bus {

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
  if (recorded && slot.document && slot.document->id() == before.document_id) {
    const auto& numbers = slot.document->issued_body_numbers();
    if (numbers.size() > before.body_count) record.bodies.assign(numbers.begin() + before.body_count, numbers.end());
    for (const auto& [prefix, counter] : slot.document->kind_counters()) {
      const auto was = before.counters.find(prefix);
      const std::uint64_t took_from = was == before.counters.end() ? 0 : was->second;
      if (counter > took_from) record.numbers.emplace(prefix, took_from + 1);
    }
  }
  // The journal keeps the number too: a replay of a curve-deriving sketch edit from a record
  // without one hands out none. Counted as a replay counts them: a document rebuilt under the
  // command counts afresh, and fewer when the rebuild left records of undone steps out, none of
  // which the command made.
  if (slot.document) {
    const bool same_document = slot.document->id() == before.document_id;
    if (slot.document->feature_numbers_issued() > (same_document ? before.feature_numbers : 0)) {
      record.feature = slot.document->last_feature_number();
    }
  }
  record.refs = before.refs;
  for (const auto& [key, value] : outcome.labels) record.refs.emplace(key, value);
  if (outcome.recordExtra) record.stamp = *outcome.recordExtra;
  return record;
}

namespace timeline_entry_detail {

// An undo straight after the redo of the same step, or a redo straight after its undo, leaves the
// document and its history as they stood before the pair: the recipe keeps neither, so a session
// that steps back and forth does not grow the recipe every rebuild and save replays.
bool cancels_last_record(const RecordList& timeline, const journal::Record& record) {
  if (timeline.size() == 0 || record.replayNumber == 0) return false;
  const journal::Record& last = timeline.back();
  const bool undo_redo = last.command == "doc.undo" && record.command == "doc.redo";
  const bool redo_undo = last.command == "doc.redo" && record.command == "doc.undo";
  return (undo_redo || redo_undo) && last.replayNumber == record.replayNumber;
}

// A jump lands on the step it names whatever moves through the history came straight before it,
// so it takes their place in the recipe: a jump there and back leaves one record, and a session
// that keeps moving through the history does not grow the recipe every rebuild and save replays.
std::size_t moves_a_jump_replaces(const RecordList& timeline, const journal::Record& record) {
  if (record.command != "doc.set_step") return 0;
  const auto moves = [](const std::string& command) {
    return command == "doc.undo" || command == "doc.redo" || command == "doc.set_step";
  };
  std::size_t run = 0;
  while (run < timeline.size() && moves(timeline[timeline.size() - 1 - run].command)) ++run;
  return run;
}

}  // namespace timeline_entry_detail

using namespace timeline_entry_detail;

void append_to_timeline(DocumentSlot& slot, const CommandDef& command, journal::Record record,
                        const RecordBase& before, const Outcome& outcome) {
  if (outcome.unrecorded) return;
  record.seq = slot.timeline.size() + 1;
  if (outcome.recordedArgs) record.args = *outcome.recordedArgs;
  if (slot.document) {
    const bool same_document = slot.document->id() == before.document_id;
    const auto made =
        journal::step_made(same_document ? before.top_step : std::nullopt, journal::top_done_step(*slot.document));
    if (outcome.recordedNumber) {
      record.replayNumber = *outcome.recordedNumber;
    } else if (made && !command.moves_through_history) {
      record.replayNumber = made->operation;
    }
  }
  if (cancels_last_record(slot.timeline, record)) {
    slot.timeline.truncate(slot.timeline.size() - 1);
    return;
  }
  if (const std::size_t replaced = moves_a_jump_replaces(slot.timeline, record)) {
    slot.timeline.truncate(slot.timeline.size() - replaced);
    record.seq = slot.timeline.size() + 1;
  }
  slot.timeline.push_back(std::move(record));
}

Outcome run_in_process(Session& session, const Registry& registry, Connection& caller, const std::string& name,
                       json args) {
  const CommandDef* command = registry.find(name);
  if (!command) throw std::logic_error("no command is registered as " + name);
  const std::string& client_id = caller.client_id();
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
    DocumentSlot& slot = session.slot_for(client_id);
    append_to_timeline(slot, *command, command_record(slot, client_id, *command, record_args, before, true, outcome),
                       before, outcome);
  }
  return outcome;
}

}  // namespace kelvo::bus
