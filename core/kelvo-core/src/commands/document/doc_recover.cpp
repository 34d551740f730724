// doc.recover: rebuilds the document from a crashed session's recording, replacing the caller's.

#include "base/build_info.hpp"
#include "base/journal_reader.hpp"
#include "bus/command/ai_control.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/registry.hpp"
#include "bus/command/session.hpp"
#include "backups.hpp"
#include "document_commands.hpp"
#include "document_frame/file_refusals.hpp"
#include "document_frame/path_arguments.hpp"
#include "recovery_recordings.hpp"
#include "kelvo/messages.hpp"
#include "replay/branch_replay.hpp"
#include "replay/journal_replay.hpp"

namespace kelvo::bus {
namespace doc_recover_detail {

constexpr Refusal no_recording{
    ErrorCode::invalid_path, "recovery_file.no_recording",
    "There is no recording at {path}.",
    "Call query.recovery for the recordings there are now - this one may have been discarded with "
    "core.discard_recovery."};
constexpr MessageTemplate recover_produced_nothing{
    "doc.recover.produced_nothing",
    "That recording produced nothing this core could recover{hasFailure, select, yes {: {failure}.} other { - it "
    "records no document.}}"};

struct DocRecoverArguments {
  TextField path{"path",
                 "Absolute path of the recording to replay - one of the paths query.recovery reports. A path outside "
                 "this installation's journal directory is refused.",
                 {.required = true}};
};

Outcome recover_document(Context& context) {
  const Registry& registry = *context.registry;
  const std::string path_text = argument_fields<DocRecoverArguments>().path.read(context.args);
  if (std::optional<Outcome> refused = refuse_bad_path(path_text, "jsonl")) return std::move(*refused);
  const std::filesystem::path path(path_text);
  Session& session = *context.session;
  if (std::optional<Outcome> refused = refuse_unrecoverable_recording(session, path)) return std::move(*refused);
  if (!is_plain_file(path)) {
    return Outcome::failure(no_recording, {{"path", path_to_utf8(path)}});
  }
  const journal::JournalFile recording = journal::read(path);
  if (!recording.failure.empty()) {
    const Reason& failure = recording.failure;
    if (!failure.key.empty() && failure.text == failure.rendered) {
      return refuse_document_unreadable(MessageTemplate{failure.key, failure.template_text},
                                        message_arguments_json(failure.args), nullptr);
    }
    return refuse_document_unreadable_text(failure.text, nullptr);
  }
  const std::vector<journal::Record> tail = records_since_last_document_start(recording.records);
  const std::size_t commands = tail.size();

  std::unique_ptr<Session> scratch = make_scratch_session(session);
  const ReplayCounts outcome = replay_journal(tail, registry, *scratch);
  DocumentSlot& replayed = scratch->documents.front();
  if (!replayed.document) {
    const bool failed = !outcome.first_failure.empty();
    json details = {{"commands", commands}, {"replayed", outcome.replayed}};
    if (failed) details["firstFailure"] = outcome.first_failure;
    return refuse_document_unreadable(recover_produced_nothing,
                                      {{"hasFailure", failed ? "yes" : "no"},
                                       {"failure", failed ? outcome.first_failure_payload : json("")}},
                                      std::move(details));
  }

  // Unsaved work another connection made stays open beside the recovered document.
  json kept = nullptr;
  DocumentSlot* target = &context.document_slot();
  if (!context.replay && holds_unsaved_work_of_others(*target, context.connection->client_id())) {
    kept = kept_beside(*target);
    target = &session.add_slot_for(context.connection->client_id());
  }
  DocumentSlot& slot = *target;
  if (slot.document) session.add_mesh_cache_totals(*slot.document);
  slot.put_document(std::move(*replayed.document));
  // Nothing recovered is saved yet: it is the recovering connection's work from here on.
  slot.unsaved_authors = {context.connection->client_id()};
  slot.timeline = replayed.timeline;
  slot.rolled_back = replayed.rolled_back;
  slot.branch = replayed.branch;
  slot.other_branches = replayed.other_branches;
  slot.raise_counters_over_branches();

  const doc::Document& document = *slot.document;
  json result = {{"documentId", document.id()},
                 {"name", document.name()},
                 {"units", document.units()},
                 {"commands", commands},
                 {"replayed", outcome.replayed},
                 {"truncated", recording.truncated}};
  if (!outcome.first_failure.empty()) result["firstFailure"] = outcome.first_failure;
  if (!kept.is_null()) result["kept"] = std::move(kept);
  Outcome recovered = Outcome::success(std::move(result), {Event{"document.changed", {{"documentId", document.id()}}},
                                                           Event{"document.list_changed", json::object()}});
  // This session's own recording holds what was replayed, not a pointer to the old recording,
  // which a replay cannot follow and the user may discard: a crash of this session brings back the
  // recovered work and everything done after it.
  for (const journal::Record& record : tail) recovered.journaledInstead.push_back(journal::operation_to_json(record));
  return recovered;
}

}  // namespace doc_recover_detail

CommandDef doc_recover() {
  using namespace doc_recover_detail;
  return {
      .name = "doc.recover",
      .summary = "Rebuild the document from a crashed session's recording, replacing the current document. The "
                 "recorded commands are replayed in order, exactly as doc.open replays a saved file, so the recovered "
                 "document has the same timeline - undo included - that was lost. Nothing changes unless the replay "
                 "produces a document. The recording is left where it is: it is still the only copy until the "
                 "recovered document is saved.",
      .schema = object_schema({argument_fields<DocRecoverArguments>().path}),
      .readOnly = false,
      .handler = recover_document,
      .command_class = CommandClass::journaled,
      // Replaying a recording that recovers a recording would reach outside the file being replayed.
      .replayable = false,
  };
}

}  // namespace kelvo::bus
