// doc.open: a .kelvo file replayed into a scratch session and, only when that produced a document,
// put in place of the caller's, with its timeline, rollback state, branches and the file's lock.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>

#include "assembly/link_chain.hpp"
#include "base/build_info.hpp"
#include "base/document_lock.hpp"
#include "base/files.hpp"
#include "base/journal_reader.hpp"
#include "base/platform.hpp"
#include "bus/schema/arg_expressions.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "document_frame/branch_file.hpp"
#include "backups.hpp"
#include "document_commands.hpp"
#include "document_frame/document_file.hpp"
#include "document_frame/exact_reads_ahead.hpp"
#include "document_frame/file_refusals.hpp"
#include "document_frame/path_arguments.hpp"
#include "document_frame/open_documents.hpp"
#include "kelvo/messages.hpp"
#include "replay/branch_replay.hpp"
#include "replay/journal_replay.hpp"
#include "replay/rebuild_document.hpp"
#include "replay/replay_failures.hpp"
#include "replay/rollback.hpp"

namespace kelvo::bus {
namespace doc_open_detail {

namespace fs = std::filesystem;

constexpr MessageTemplate no_file_hint{"doc_open.no_file.hint",
                                       "Check the path - send the absolute path of a .kelvo file that exists. A person "
                                       "can pick one with File > Open in the window."};
constexpr MessageTemplate not_read_hint{"doc_open.locked.hint",
                                        "Close the other program (cloud-sync clients often hold locks) and open it "
                                        "again."};
constexpr MessageTemplate too_large{
    "docfile.too_large",
    "That file is larger than the {limit} bytes a Kelvo document can be, so it was not opened. Open it in a text "
    "editor to check it is a Kelvo document, or restore an earlier copy."};
constexpr MessageTemplate open_produced_nothing{
    "doc.open.produced_nothing",
    "That document produced nothing this core could open{hasFailure, select, yes {: {failure}.} other { - it records "
    "no operations.}}"};

struct DocOpenArguments {
  TextField path{"path", "Absolute path of the .kelvo file to open.", {.required = true}};
};

Outcome refuse_produced_nothing(const DocumentFileContents& file, const journal::ReplayResult& replay) {
  return refuse_document_unreadable(open_produced_nothing, replay_failure_arguments(replay),
                                    replay_failure_details(file.operations.size(), replay));
}

// What an open takes from the session on the command thread, for the road that reads and replays
// its file: a scratch session holding a set forked from the kept states of a tab of the same file,
// and the session's settings;
// whether another tab here holds the file, whose lock it then leaves to that tab; where the recent
// list is. A recovery's replay and an in-process caller run it all at once, and keep no journal.
struct OpenStart {
  fs::path path;
  std::string path_text;
  std::shared_ptr<Session> settings;
  bool held_here = false;
  RecentNote recent;
  bool journaled = false;
};

// Whether a tab other than the one the open puts its document in holds the file: the caller's own
// tab is replaced, unless it holds unsaved work or another connection is on it: then it stays open
// beside.
bool held_by_another_tab(const Session& session, const DocumentSlot& caller, const fs::path& path, bool replay,
                         std::string_view client) {
  if (replay || !stays_beside(session, caller, client)) return slot_holding(session, caller, path) != nullptr;
  std::error_code error;
  return std::any_of(session.documents.begin(), session.documents.end(), [&](const DocumentSlot& slot) {
    return slot.lock.held() &&
           (slot.lock.document_path() == path || fs::equivalent(slot.lock.document_path(), path, error));
  });
}

// An open document read from the file at `path`, whose kept states a new open of it starts from:
// the caller's, else the first tab's that holds it. It reads them as they stand and takes nothing
// from them, so whoever works on that tab keeps rebuilding from them meanwhile and after.
DocumentSlot* opened_from_same_file(Session& session, std::size_t caller, const fs::path& path) {
  const auto holds_file = [&](std::size_t index) {
    const DocumentSlot& slot = session.documents[index];
    return slot.document && !slot.held && slot.file_path == path;
  };
  if (holds_file(caller)) return &session.documents[caller];
  for (std::size_t i = 0; i < session.documents.size(); ++i) {
    if (holds_file(i)) return &session.documents[i];
  }
  return nullptr;
}

// What the replay of an opened file made, worked out apart from the session: the document in the
// first slot of a scratch session, with its recipe, rollback state and branches as the file has
// them, and what the reply says of the model. None of it is in the session until put_opened.
struct OpenedFile {
  LoadedRecipe loaded;
  std::optional<Outcome> refusal;
  std::string digest;  // computed when the file recorded one and the replay finished
};

OpenedFile replay_opened(const DocumentFileContents& file, const fs::path& path, const Registry& registry,
                         const Session& live) {
  OpenedFile opened;
  // A document past the linked-document limit is refused whole, in the limit's words: its records
  // that linked past it would build only part of it, under failures nested a level per link.
  const assembly::LinkLimitWatch links;
  opened.loaded = load_recipe(file.operations, registry, live, path, file.parameters ? &*file.parameters : nullptr);
  if (links.reached()) {
    const assembly::AssemblyRefusal limit = assembly::too_many_linked_documents(path);
    opened.refusal = Outcome::failure(
        make_error_with_entities(limit.code, limit.message, limit.hint, message_arguments_json(limit.args), {}));
    return opened;
  }
  const journal::ReplayResult& replay = opened.loaded.replay;
  DocumentSlot& slot = opened.loaded.scratch->documents.front();
  if (!slot.document) {
    opened.refusal = refuse_produced_nothing(file, replay);
    return opened;
  }
  // The timeline keeps link paths as the file wrote them; what the replay learnt fills the gaps.
  std::vector<journal::Record> operations = file.operations;
  backfill_from_replay(operations, replay);
  slot.timeline = shared_records(std::move(operations));
  slot.file_path = path;
  apply_rollback_marker(live, slot, registry);
  read_branches(slot, file.currentBranch, file.otherBranches);
  slot.raise_counters_over_branches();
  rename_document_if_changed(*slot.document, document_name_for_path(path));
  // A replay that did not finish built another model for a reason already named; comparing it
  // would blame the build.
  const bool finished = !(replay.refused != 0 && !replay.firstFailure.empty()) && opened.loaded.rebuild_failure.empty();
  if (!file.digest.empty() && finished) opened.digest = geometry_digest(*slot.document);
  return opened;
}

// Everything an open puts into the session, made beside it: the replay's document and what the
// reply says of it, the file's lock and its place in the recent list (each a write the disk may
// keep for seconds), and the file as its journal line keeps it, the large texts beside the journal
// already. The command thread only moves them in (put_opened).
struct PreparedOpen {
  OpenedFile opened;
  json result;
  std::optional<json> notice;
  std::optional<DigestMismatch> digest_mismatch;
  // Taken for the file unless another tab here held it when the open began (`lock_tried` false).
  DocumentLock lock;
  bool lock_tried = false;
  json journaled;
  // The records whose states the replay kept, when the last is the document it opened.
  std::optional<std::size_t> kept_recipe;
};

PreparedOpen prepare_open(const DocumentFileContents& file, const OpenStart& start, const Registry& registry,
                          const Session& live) {
  PreparedOpen prepared;
  prepared.opened = replay_opened(file, start.path, registry, live);
  if (prepared.opened.refusal) return prepared;
  if (live.rebuild_cache) {
    prepared.kept_recipe = kept_recipe_state(*live.rebuild_cache, *prepared.opened.loaded.scratch,
                                             prepared.opened.loaded.scratch->documents.front(), registry);
  }
  const journal::ReplayResult& replay = prepared.opened.loaded.replay;
  const doc::Document& document = *prepared.opened.loaded.scratch->documents.front().document;
  json result = {{"documentId", document.id()},
                 {"name", document.name()},
                 {"units", document.units()},
                 {"operations", file.operations.size()},
                 {"formatVersion", file.format_version},
                 {"generator", file.generator},
                 {"olderFormat", file.format_version < kDocumentFormatVersion}};
  write_rebuild_counts(result, replay.replayed - std::min(replay.replayed, replay.reused), replay.reused);
  // An import of the recipe whose file left solids out says so again, as it did when it ran.
  json skipped_solids = json::array();
  for (std::size_t i = 0; i < replay.notices.size(); ++i) {
    if (!replay.notices[i]) continue;
    json notice = *replay.notices[i];
    notice["operation"] = i + 1;
    skipped_solids.push_back(std::move(notice));
  }
  if (!skipped_solids.empty()) {
    // A recovery that opens it again says so too.
    prepared.notice = json{{"skippedSolids", skipped_solids}};
    result["skippedSolids"] = std::move(skipped_solids);
  }
  const std::string& parameter_failure = prepared.opened.loaded.rebuild_failure;
  if (replay.refused != 0 && !replay.firstFailure.empty()) {
    result["firstFailure"] = replay.firstFailure;
  } else if (!parameter_failure.empty()) {
    result["firstFailure"] =
        "RESULT_INVALID - the document opened but could not be rebuilt from its own parameters: " + parameter_failure;
  }
  add_failed_steps(result, document);
  if (!file.digest.empty() && prepared.opened.digest != file.digest) {
    const std::string& computed = prepared.opened.digest;
    result["geometryDigest"] = {{"saved", file.digest}, {"computed", computed.empty() ? json(nullptr) : json(computed)}};
    prepared.digest_mismatch = DigestMismatch{file.digest, computed};
  }
  prepared.result = std::move(result);
  if (!start.held_here) {
    prepared.lock.acquire(start.path, false);
    prepared.lock_tried = true;
  }
  start.recent.note(start.path);
  prepared.journaled = document_file_json(file);
  // Only a live open's line is written; one a replay runs again is journaled by whatever runs it.
  if (start.journaled && start.settings && start.settings->settings().keep_journal_texts) {
    json kept = prepared.journaled;
    if (start.settings->settings().keep_journal_texts(kept).empty()) prepared.journaled = std::move(kept);
  }
  return prepared;
}

// `start_states`: the set the open's replay read and kept beside the command thread; none for one
// run at once, whose replay used the live session's.
Outcome put_opened(Context& context, const fs::path& path, PreparedOpen prepared,
                   const std::shared_ptr<RebuildCache>& start_states);

// The replay and all else the open puts in: beside the command thread when answered live.
Outcome open_read_document(Context& context, std::shared_ptr<const DocumentFileContents> file,
                           std::shared_ptr<const OpenStart> start) {
  const Registry& registry = *context.registry;
  if (context.finish && !context.replay) {
    return compute_beside(context, [start, file, &registry](std::stop_token stop) -> BesideRest {
      auto prepared = std::make_shared<PreparedOpen>();
      replay_bounded(stop, [&] { *prepared = prepare_open(*file, *start, registry, *start->settings); });
      return [start, prepared](Context& context) {
        return put_opened(context, start->path, std::move(*prepared), start->settings->rebuild_cache);
      };
    });
  }
  return put_opened(context, start->path, prepare_open(*file, *start, registry, *context.session), nullptr);
}

// The STEP and IGES files its imports carry are read first, beside the command thread; the replay
// then takes their solids and runs as before.
Outcome open_file_read(Context& context, std::variant<DocumentFileContents, Outcome> read,
                       std::shared_ptr<const OpenStart> start) {
  if (Outcome* refused = std::get_if<Outcome>(&read)) return std::move(*refused);
  auto file = std::make_shared<const DocumentFileContents>(std::move(std::get<DocumentFileContents>(read)));
  return after_reads_ahead(context, ExactReadsAhead::find(file->operations, start->path, *context.registry),
                           start->path_text,
                           [file, start](Context& later) { return open_read_document(later, file, start); });
}

Outcome open_document(Context& context) {
  const std::string path_text = argument_fields<DocOpenArguments>().path.read(context.args);
  if (std::optional<Outcome> refused = refuse_bad_path(path_text, "kelvo")) return std::move(*refused);
  if (std::optional<Outcome> refused = refuse_other_door(path_text, {"kelvo"}, "Kelvo documents")) {
    return std::move(*refused);
  }
  Session& session = *context.session;
  auto start = std::make_shared<OpenStart>();
  // A document reached through a link is the file the link names: that file is read, locked and
  // saved back, and the link stays as it is.
  start->path = platform::follow_links(fs::path(path_text));
  start->path_text = path_text;
  start->held_here =
      held_by_another_tab(session, context.document_slot(), start->path, context.replay != nullptr, context.caller_id());
  start->recent = recent_note(session);
  if (const json* opened = context.replay ? context.replay->opened : nullptr) {
    // A recovery opens what was opened then: a later save may have written another document there.
    DocumentFileContents contents = read_document_json(*opened);
    if (contents.failed()) return refuse_document_unreadable(contents.error_message(), contents.error_args, nullptr);
    return open_file_read(context, std::move(contents), start);
  }
  const DocumentFileReadWords words{no_file_hint, not_read_hint, too_large};
  if (!context.finish || context.replay) {
    files::clear_dead_temporaries(start->path);
    return open_file_read(context, read_document_file_or_refuse(start->path, path_text, words), start);
  }
  // Answered live, the file is read and replayed beside the command thread, however short; the rest
  // puts what they made in, on the command thread, which holds the tabs.
  start->journaled = true;
  start->settings = std::shared_ptr<Session>(make_scratch_session(session));
  start->settings->rebuild_cache =
      states_for_new(session, opened_from_same_file(session, session.slot_index_for(context.caller_id()), start->path));
  return compute_beside(context, [start, words, &registry = *context.registry](std::stop_token stop) -> BesideRest {
    // What a process killed while it saved this file left beside it goes now, as a save's would.
    files::clear_dead_temporaries(start->path);
    auto read = std::make_shared<std::variant<DocumentFileContents, Outcome>>(
        read_document_file_or_refuse(start->path, start->path_text, words));
    if (const auto* contents = std::get_if<DocumentFileContents>(&*read);
        contents && ExactReadsAhead::find(contents->operations, start->path, registry)->empty()) {
      auto prepared = std::make_shared<PreparedOpen>();
      replay_bounded(stop, [&] { *prepared = prepare_open(*contents, *start, registry, *start->settings); });
      return [start, prepared](Context& context) {
        return put_opened(context, start->path, std::move(*prepared), start->settings->rebuild_cache);
      };
    }
    // Refused, or with imports' files to read first in copies forked from the command thread.
    return [start, read](Context& context) { return open_file_read(context, std::move(*read), start); };
  });
}

Outcome put_opened(Context& context, const fs::path& path, PreparedOpen prepared,
                   const std::shared_ptr<RebuildCache>& start_states) {
  if (prepared.opened.refusal) return std::move(*prepared.opened.refusal);
  Session& session = *context.session;
  DocumentSlot& made = prepared.opened.loaded.scratch->documents.front();

  // Unsaved work stays open beside the file, which takes a slot of its own: nothing else holds it.
  json kept = nullptr;
  // So does a document another connection is on: an open moves only its own connection.
  DocumentSlot* target = &context.document_slot();
  const std::string& caller = context.connection->client_id();
  if (!context.replay && stays_beside(session, *target, caller)) {
    kept = kept_for(session, *target, caller);
    target = &session.add_slot_for(caller);
  }
  DocumentSlot& slot = *target;
  if (slot.document) session.add_mesh_cache_totals(*slot.document);
  slot.put_document(std::move(*made.document));
  slot.timeline = std::move(made.timeline);
  slot.file_path = path;
  slot.rolled_back = std::move(made.rolled_back);
  slot.branch = std::move(made.branch);
  slot.other_branches = std::move(made.other_branches);
  slot.digest_mismatch = std::move(prepared.digest_mismatch);
  if (!context.replay) session.move_to(caller, static_cast<std::size_t>(target - session.documents.data()));
  // What the replay read and kept serves the next open of this file and the document's first change.
  const std::shared_ptr<RebuildCache>& states = start_states ? start_states : context.session->rebuild_cache;
  if (states) keep_states_in(session, slot, *states);
  if (prepared.kept_recipe) stands_as_kept_state(session, slot, *prepared.kept_recipe);

  // One file has one writer: a tab here that holds it keeps it, and this one opens read-only.
  json& result = prepared.result;
  bool read_only = false;
  if (const DocumentSlot* holder = slot_holding(session, slot, path)) {
    slot.lock.remember_holder(path, holder->lock.owner());
    read_only = true;
  } else if (prepared.lock_tried) {
    slot.lock = std::move(prepared.lock);
    read_only = !slot.lock.held();
  } else {
    // The tab that held it when the open began has let it go since.
    read_only = !slot.lock.acquire(path, false).taken;
  }
  const LockOwner& owner = slot.lock.owner();
  if (!kept.is_null()) result["kept"] = std::move(kept);
  result["readOnly"] = read_only;
  result["lockedBy"] = read_only ? lock_holder_json(owner.host, owner.user, owner.openedAt) : json(nullptr);

  const doc::Document& document = *slot.document;
  Outcome opened_outcome = Outcome::success(
      std::move(result), {Event{"document.changed", {{"documentId", document.id()}}},
                          Event{"document.list_changed", json::object()}});
  opened_outcome.opened = std::move(prepared.journaled);
  opened_outcome.replayNotice = std::move(prepared.notice);
  return opened_outcome;
}

}  // namespace doc_open_detail

CommandDef doc_open() {
  using namespace doc_open_detail;
  return {
      .name = "doc.open",
      .summary =
          "Open a .kelvo file, replacing the current document - unless that holds unsaved work (this connection's or "
          "another's), which is never thrown away, or another connection is on it, which stays where it is: it "
          "stays open beside, and kept names it. The file's operations are replayed in order, so the "
          "reopened document has the same timeline - undo included - that was saved. Nothing changes unless the "
          "whole replay finishes: a file that produces no document leaves the current one exactly as it was. A step "
          "the replay cannot build (one an older build allowed, an imported file past reading) stays in the "
          "timeline where it stands, failed with its refusal: failedSteps names each, warning says so, and it can "
          "be edited, suppressed or undone as any other step, and is saved with the rest. A "
          "document saved in an older format version opens unchanged and answers olderFormat true, because the next "
          "save will write it in the current one. If the file recorded a fingerprint of the geometry it produced, "
          "the replay is checked against it and geometryDigest is present only when that check did not pass, naming "
          "the value saved and the value this build computes - null when the check could not be made, which means "
          "either that this build computes no fingerprint or that firstFailure is present, because a replay that "
          "did not finish produced a different document for a reason already named and comparing it would say the "
          "build is at fault when a file is simply missing. Opening a file writes a .lock beside it so a second "
          "Kelvo - another window here, or another machine on the same share - is told rather than left to "
          "overwrite it: readOnly says whether this open got the lock, and lockedBy names who has it (null when "
          "nobody could be named, which includes a lock file Kelvo did not write). A read-only document can still "
          "be measured, exported and copied from, and saving it writes beside the original rather than over it. The "
          "lock is given up when the document is closed or replaced, or when this core exits; one left behind by a "
          "crash on this machine is taken silently by the next open. A path that is a symbolic link opens the file the "
          "link names: that file is the document's from then on. When a STEP or IGES import of the file's recipe "
          "left some of its file's solids out, skippedSolids lists each such import by its operation, with the "
          "counts and the skipped solids it answered when it ran; a part inserted, put in a placement or derived "
          "from a document whose imports did so is listed by its operation too, the part's own list under its "
          "skippedSolids.",
      .schema = object_schema({argument_fields<DocOpenArguments>().path}),
      .handler = open_document,
      .command_class = CommandClass::journaled,
      .keeps_held_documents = true,
      .builds_document = true,
      .road = Road::own,
  };
}

}  // namespace kelvo::bus
