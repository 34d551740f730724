// doc.recover: rebuilds every document open in a crashed session from its recording, the first in the caller's tab.

#include <chrono>
#include <functional>

#include "base/build_info.hpp"
#include "base/journal_reader.hpp"
#include "bus/command/ai_control.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/session/document_road.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "backups.hpp"
#include "document_commands.hpp"
#include "document_frame/file_refusals.hpp"
#include "document_frame/open_documents.hpp"
#include "document_frame/path_arguments.hpp"
#include "recovery_recordings.hpp"
#include "kelvo/messages.hpp"
#include "replay/branch_replay.hpp"
#include "replay/journal_replay.hpp"
#include "replay/rebuild_document.hpp"
#include "replay/replay_failures.hpp"
#include "replay/session_recovery.hpp"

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

// Moves a recovered document, with its timeline, branches, file and lock, into `slot`.
void take_recovered(Session& session, DocumentSlot& slot, DocumentSlot& recovered) {
  if (slot.document) session.add_mesh_cache_totals(*slot.document);
  slot.put_document(std::move(*recovered.document));
  slot.timeline = recovered.timeline;
  slot.rolled_back = recovered.rolled_back;
  slot.branch = recovered.branch;
  slot.other_branches = recovered.other_branches;
  slot.file_path = recovered.file_path;
  slot.digest_mismatch = recovered.digest_mismatch;
  slot.lock = std::move(recovered.lock);
  slot.raise_counters_over_branches();
}

// The lines that rebuild a recovered document again, as this session's journal keeps them: its own
// under the id it has now, those of the documents it was copied from under ids of their own. Made
// where the replay ran, their large texts kept beside the journal there when `keep` is given.
std::vector<json> journal_again(const RecoveredDocument& recovered, const std::string& id,
                                const std::function<std::string(json&)>& keep) {
  const auto renamed = [&](const std::string& recorded) {
    return recorded == recovered.recorded_id ? id : id + "/" + recorded;
  };
  std::vector<json> lines;
  for (journal::Record line : recovered.lines) {
    line.place.document = renamed(line.place.document);
    if (!line.place.copyOf.empty()) line.place.copyOf = renamed(line.place.copyOf);
    line.place.tabs.reset();
    json written = journal::record_json(line);
    // One that could not be kept ahead is kept by the line's writer, which says why if it cannot.
    if (keep) {
      json kept = written;
      if (keep(kept).empty()) written = std::move(kept);
    }
    lines.push_back(std::move(written));
  }
  return lines;
}

json document_entry(const doc::Document& document, const RecoveredDocument& recovered, const DocumentSlot& slot) {
  json entry = {{"documentId", document.id()},
                {"name", document.name()},
                {"units", document.units()},
                {"commands", recovered.commands},
                {"replayed", recovered.counts.replayed},
                {"path", slot.file_path.empty() ? json(nullptr) : json(path_to_utf8(slot.file_path))}};
  if (!recovered.counts.first_failure.empty()) entry["firstFailure"] = recovered.counts.first_failure;
  // An import the recording ran again whose file left solids out says so, as an open does.
  if (!recovered.counts.notices.empty()) entry["skippedSolids"] = recovered.counts.notices;
  add_failed_steps(entry, document);
  return entry;
}

// What the replay of a recording made, worked out apart from the session: each document in the
// first slot of a scratch session of its own, and what the reply counts of them. None of it is in
// the session until put_recovered.
struct FoundRecovery {
  SessionRecovery recovery;
  ReplayCounts counts;
  std::uint64_t commands = 0;
  // Per recovered document, in order, the lines that rebuild it again (journal_again).
  std::vector<std::vector<json>> lines;
};

// What the reply and the journal take of the recording itself, once its lines are replayed.
struct RecordingRead {
  std::optional<journal::JournalFile::Stop> stopped;
  bool truncated = false;
  std::string header_fault;
  std::vector<std::filesystem::path> recovered;
};

// The recording read and replayed, and what journals the documents again: on the recovery's road
// when answered live, with `keep` keeping the lines' large texts beside the journal there.
struct ReadRecovery {
  std::optional<Outcome> refusal;
  RecordingRead recording;
  FoundRecovery found;
};

FoundRecovery replay_recording(const journal::JournalFile& recording, const std::filesystem::path& path,
                               const Registry& registry, const Session& live) {
  FoundRecovery found;
  if (names_documents(recording.records)) {
    found.recovery = recover_documents(recording.records, registry, live, path);
  } else {
    // A recording written before its lines named their documents holds the work after its last
    // new or opened document.
    RecoveredDocument one =
        recover_unnamed_document(records_since_last_document_start(recording.records), registry, live);
    if (one.scratch->documents.front().document) {
      found.recovery.documents.push_back(std::move(one));
    } else {
      found.counts = one.counts;
      found.commands = one.commands;
    }
  }
  return found;
}

Outcome refuse_unreadable_recording(const journal::JournalFile& recording) {
  const Reason& failure = recording.failure;
  if (!failure.key.empty() && failure.text == failure.rendered) {
    return refuse_document_unreadable(MessageTemplate{failure.key, failure.template_text},
                                      message_arguments_json(failure.args), nullptr);
  }
  return refuse_document_unreadable_text(failure.text, nullptr);
}

// The kept states of an open document of a file the recording's lines saved: the same records, whose
// states its replay then reads rather than runs again.
std::shared_ptr<const RebuildCache> states_of_recorded_files(const journal::JournalFile& recording,
                                                             const std::vector<KeptOfFile>& open) {
  for (const journal::Record& line : recording.records) {
    const std::string& file = line.place.savedAs;
    if (file.empty()) continue;
    for (const KeptOfFile& kept : open) {
      if (kept.file == std::filesystem::path(file)) return kept.states;
    }
  }
  return nullptr;
}

// `choose`, given the recording once read, may give the replays the states to work on.
ReadRecovery read_recovery(const std::filesystem::path& path, const Registry& registry, const Session& live,
                           const std::function<std::string(json&)>& keep,
                           const std::function<void(const journal::JournalFile&)>& choose = {}) {
  ReadRecovery read;
  const journal::JournalFile recording = journal::read(path);
  if (!recording.failure.empty()) {
    read.refusal = refuse_unreadable_recording(recording);
    return read;
  }
  if (choose) choose(recording);
  read.recording = {recording.stopped, recording.truncated, recording.header_fault, recording.recovered};
  read.found = replay_recording(recording, path, registry, live);
  for (RecoveredDocument& one : read.found.recovery.documents) {
    read.found.lines.push_back(journal_again(one, one.scratch->documents.front().document->id(), keep));
    one.lines.clear();
  }
  return read;
}

// `states`: the set the recovery's replays read and kept beside the command thread; none for one
// run at once, whose replays used the live session's.
Outcome put_recovered(Context& context, const std::filesystem::path& path, ReadRecovery read,
                      const std::shared_ptr<RebuildCache>& states);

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
  // Answered live, the recording is claimed, read and replayed beside the command thread, however
  // short, as an open's file is; the rest puts what it made in. Claimed before it is read: of two
  // cores asking at once, one reads it and the other is told which.
  if (context.finish && !context.replay) {
    auto settings = std::shared_ptr<Session>(make_scratch_session(session));
    settings->rebuild_cache = states_for_new(session, nullptr);
    // Which open document holds much the same records is known once the recording is read.
    auto open = std::make_shared<const std::vector<KeptOfFile>>(kept_states_of_files(session));
    const bool keeps = !session.roads || session.roads->enabled;
    return compute_beside(context, [settings, path, &registry, open, keeps,
                                    time = context.kernel_time](std::stop_token stop) -> BesideRest {
      ClaimedRecording claimed = claim_recording_to_recover(*settings, path);
      if (claimed.refusal) return [refusal = std::move(*claimed.refusal)](Context&) { return refusal; };
      const auto began = std::chrono::steady_clock::now();
      auto read = std::make_shared<ReadRecovery>();
      const auto choose = [&](const journal::JournalFile& recording) {
        if (const std::shared_ptr<const RebuildCache> states = states_of_recorded_files(recording, *open)) {
          settings->rebuild_cache = states_forked_from(states, keeps);
        }
      };
      replay_bounded(stop, [&] {
        *read = read_recovery(path, registry, *settings, settings->settings().keep_journal_texts, choose);
        // A recording runs each command as it first ran, which keeps no states, so the first change
        // of the document it brought back would replay its whole recipe: they are kept here, on the
        // recovery's road, as an open keeps them.
        if (!read->refusal && !read->found.recovery.documents.empty()) {
          keep_rebuild_states_within(*settings, read->found.recovery.documents.front().scratch->documents.front(),
                                     registry, time, began);
        }
      });
      return [settings, path, read, claim = std::move(claimed.claim)](Context& context) {
        return put_recovered(context, path, std::move(*read), settings->rebuild_cache);
      };
    });
  }
  ClaimedRecording claimed = claim_recording_to_recover(session, path);
  if (claimed.refusal) return std::move(*claimed.refusal);
  return put_recovered(context, path, read_recovery(path, registry, session, {}), nullptr);
}

Outcome put_recovered(Context& context, const std::filesystem::path& path, ReadRecovery read,
                      const std::shared_ptr<RebuildCache>& states) {
  if (read.refusal) return std::move(*read.refusal);
  Session& session = *context.session;
  const RecordingRead& recording = read.recording;
  FoundRecovery& found = read.found;
  SessionRecovery& recovery = found.recovery;
  ReplayCounts& counts = found.counts;
  std::uint64_t& commands = found.commands;
  for (const RecoveredDocument& recovered : recovery.documents) {
    commands += recovered.commands;
    counts.replayed += recovered.counts.replayed;
    counts.reused += recovered.counts.reused;
    if (counts.first_failure.empty()) {
      counts.first_failure = recovered.counts.first_failure;
      counts.first_failure_payload = recovered.counts.first_failure_payload;
    }
  }
  // The line the replay ended at, which could not be read: the step it was, where legible, why,
  // and how many after it were not brought back.
  json stopped = nullptr;
  if (const std::optional<journal::JournalFile::Stop>& stop = recording.stopped) {
    const auto text_or_null = [](const std::string& text) { return text.empty() ? json(nullptr) : json(text); };
    stopped = {{"seq", stop->seq},
               {"command", text_or_null(stop->command)},
               {"documentId", text_or_null(stop->document)},
               {"reason", stop->reason},
               {"stepsNotBroughtBack", stop->steps_after}};
  }
  json lost = json::array();
  for (const LostDocument& document : recovery.lost) {
    lost.push_back({{"documentId", document.recorded_id},
                    {"name", document.name.empty() ? json(nullptr) : json(document.name)},
                    {"reason", document.reason}});
  }
  if (recovery.documents.empty()) {
    std::string failure = counts.first_failure;
    json payload = counts.first_failure_payload;
    if (failure.empty() && !recovery.lost.empty()) {
      failure = recovery.lost.front().reason;
      payload = recovery.lost.front().reason_payload.is_null() ? json(failure) : recovery.lost.front().reason_payload;
    }
    const bool failed = !failure.empty();
    json details = {{"commands", commands}, {"replayed", counts.replayed}};
    if (failed) details["firstFailure"] = failure;
    if (!lost.empty()) details["notRecovered"] = std::move(lost);
    if (!stopped.is_null()) details["stoppedAt"] = std::move(stopped);
    if (!recording.header_fault.empty()) details["headerFault"] = recording.header_fault;
    return refuse_document_unreadable(recover_produced_nothing,
                                      {{"hasFailure", failed ? "yes" : "no"}, {"failure", failed ? payload : json("")}},
                                      std::move(details));
  }

  // The first document takes the caller's tab, the others open after the last one, in their
  // order. Unsaved work stays open beside them: nothing else holds it.
  const std::string& caller = context.connection->client_id();
  json kept = nullptr;
  std::size_t first = session.slot_index_for(caller);
  if (!context.replay && stays_beside(session, session.documents[first], caller)) {
    kept = kept_for(session, session.documents[first], caller);
    session.add_slot_for(caller);
    first = session.documents.size() - 1;
  }
  json documents = json::array();
  std::string warning;
  Outcome recovered;
  for (std::size_t i = 0; i < recovery.documents.size(); ++i) {
    RecoveredDocument& one = recovery.documents[i];
    if (i > 0) session.documents.emplace_back();
    DocumentSlot& slot = i == 0 ? session.documents[first] : session.documents.back();
    take_recovered(session, slot, one.scratch->documents.front());
    // Each came back in a session of its own, so every tab of a file took its lock. One that was
    // read-only gives it up again, to the tab that holds it here or, with none, to nobody; one
    // that held it (opened first, or saved onto it) keeps it. A journal that does not say which
    // leaves the later of two tabs of one file read-only, as a second open would.
    const std::filesystem::path locked = slot.lock.document_path();
    const DocumentSlot* holder = slot.lock.held() ? slot_holding(session, slot, locked) : nullptr;
    if (slot.lock.held() && one.read_only.value_or(holder != nullptr)) {
      if (holder) {
        slot.lock.leave_to(holder->lock.owner());
      } else {
        const LockOwner owner = slot.lock.owner();
        slot.lock.release();
        slot.lock.remember_holder(locked, owner);
      }
    }
    // Nothing recovered is saved yet: it is the recovering connection's work from here on.
    slot.unsaved_authors.clear();
    if (one.unsaved) slot.unsaved_authors.push_back(caller);
    documents.push_back(document_entry(*slot.document, one, slot));
    if (const std::string kept = failed_steps_warning(*slot.document); !kept.empty()) {
      warning += (warning.empty() ? "" : " ") + slot.document->name() + ": " + kept;
    }
    // This session's own recording holds what was replayed, not a pointer to the old recording,
    // which a replay cannot follow and the user may discard: a crash of this session brings back the
    // recovered work and everything done after it.
    for (json& line : found.lines[i]) recovered.journaledInstead.push_back(std::move(line));
  }

  if (!context.replay) session.move_to(caller, first);
  // What the replays read and kept serves the first change of the first document they brought back.
  if (const std::shared_ptr<RebuildCache>& kept = states ? states : session.rebuild_cache) {
    keep_states_in(session, session.documents[first], *kept);
  }

  // The first line says this session's recording supersedes the one it came from, and those that
  // one superseded: a later core is told, and this core claims them once the line is written.
  if (!recovered.journaledInstead.empty()) {
    json& line = recovered.journaledInstead.front();
    line["recovered"] = json::array({path_to_utf8(path)});
    for (const std::filesystem::path& earlier : recording.recovered) line["recovered"].push_back(path_to_utf8(earlier));
  }
  const doc::Document& document = *session.documents[first].document;
  json result = {{"documentId", document.id()},
                 {"name", document.name()},
                 {"units", document.units()},
                 {"commands", commands},
                 {"replayed", counts.replayed},
                 {"truncated", recording.truncated},
                 {"documents", std::move(documents)}};
  write_rebuild_counts(result, counts.replayed - std::min(counts.replayed, counts.reused), counts.reused);
  if (!counts.first_failure.empty()) result["firstFailure"] = counts.first_failure;
  if (!lost.empty()) result["notRecovered"] = std::move(lost);
  if (!stopped.is_null()) result["stoppedAt"] = std::move(stopped);
  if (!recording.header_fault.empty()) result["headerFault"] = recording.header_fault;
  if (!kept.is_null()) result["kept"] = std::move(kept);
  if (!warning.empty()) result["warning"] = std::move(warning);
  recovered.ok = true;
  recovered.result = std::move(result);
  recovered.events = {Event{"document.changed", {{"documentId", document.id()}}},
                      Event{"document.list_changed", json::object()}};
  return recovered;
}

}  // namespace doc_recover_detail

CommandDef doc_recover() {
  using namespace doc_recover_detail;
  return {
      .name = "doc.recover",
      .summary = "Rebuild every document that was open in a crashed session from its recording, each in its own tab "
                 "in the order they were open: the first replaces the current document (unless it holds unsaved "
                 "work, this connection's or another's, which is never thrown away, or another connection is on it, "
                 "which stays where it is: it stays open beside, and kept names it), the others open after it. Each document's recorded "
                 "commands are replayed in order, exactly as doc.open replays a saved file, so a recovered document "
                 "stands as the last reply about it left it, with the same timeline and the same undo and redo; one "
                 "saved in that session keeps the name and the file its save gave it, and one closed before the "
                 "crash stays closed. A document "
                 "that cannot come back is listed in notRecovered with the reason. A line of the recording that cannot "
                 "be read (damaged, or a step whose kept bytes - an import, a file opened - are gone), or that does "
                 "not follow the line before it (a line removed, left blank, given twice, moved, or another "
                 "recording's: each line names its number and the line it follows), ends the replay there, since "
                 "what came after it ran on what it did: everything before it comes back, and stoppedAt "
                 "names it (its seq, its command and document where legible, the reason) with how many steps after it "
                 "were not brought back; a line is replayed only once the line after it says it follows it, so one "
                 "changed is never replayed, and only a last line a crash cut short passes without a word "
                 "(truncated), while a last whole line reads as written, nothing after it telling otherwise. A "
                 "header that cannot be read or was changed is named in headerFault, the lines proving one another "
                 "without it. "
                 "When a STEP or IGES import the "
                 "recording runs again leaves some of its file's solids out, the document's entry lists it in "
                 "skippedSolids as doc.open does, one brought back from a checkpoint too. Nothing changes unless "
                 "the replay produces a document. Of the commands replayed, ran counts those run again and reused "
                 "those whose state an open document of the same file kept (or one kept earlier in this core) was "
                 "taken in their place, as doc.open counts them. A recording is recovered once: this core claims it "
                 "while it runs "
                 "(another core asking for it is told who did), and this session's own recording supersedes it, "
                 "holding its work with everything done after (query.recovery says so); a recording recovered "
                 "already is refused, naming where its work is. The recording stays where it is until this session "
                 "ends with nothing unsaved, when it goes with this session's own.",
      .schema = object_schema({argument_fields<DocRecoverArguments>().path}),
      .readOnly = false,
      .handler = recover_document,
      .command_class = CommandClass::journaled,
      // Replaying a recording that recovers a recording would reach outside the file being replayed.
      .replayable = false,
      .keeps_held_documents = true,
      .builds_document = true,
      .road = Road::own,
  };
}

}  // namespace kelvo::bus
