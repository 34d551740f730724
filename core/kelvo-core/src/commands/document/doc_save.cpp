// doc.save: the caller's document written to a .kelvo file, with a backup of the file it replaces,
// and beside - never over - a file another running copy holds.
#include <filesystem>
#include <memory>
#include <stop_token>

#include "base/build_info.hpp"
#include "base/document_lock.hpp"
#include "base/files.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "document_frame/branch_file.hpp"
#include "backups.hpp"
#include "document_commands.hpp"
#include "document_frame/document_file.hpp"
#include "document_frame/file_refusals.hpp"
#include "document_frame/open_documents.hpp"
#include "document_frame/path_arguments.hpp"
#include "replay/rollback.hpp"

namespace kelvo::bus {
namespace doc_save_detail {

namespace fs = std::filesystem;

struct DocSaveArguments {
  TextField path{"path", "Absolute path to write, conventionally ending .kelvo. Parent directories must already exist.",
                 {.required = true}};
  BoolField keep_name{"keepName",
                      "True to write the file without the document taking its name - a template or a checkpoint "
                      "copy, where the document still belongs to its own file. Omitted or false, the document is "
                      "called the file's name.",
                      false};
};

// Where the bytes go: the path asked for, or a stamped sibling of it while another running copy
// (or a program that is not ours), or another tab of this one, holds it: one file has one writer.
// The note says so; it is empty for the path asked for.
struct Destination {
  fs::path path;
  std::string note;
};

Destination choose_destination(const Session& session, const DocumentSlot& caller, const fs::path& requested) {
  const LockFileInfo lock = inspect_lock(requested);
  const DocumentSlot* tab = lock.state == LockState::ours ? slot_holding(session, caller, requested) : nullptr;
  if (!tab && lock.state != LockState::held && lock.state != LockState::foreign) return {requested, {}};
  Destination beside{files::free_stamped_sibling(requested, backup_stamp_now()), {}};
  if (tab) {
    beside.note = "That document is open in another tab here (" + tab->document->id() + ", " + tab->document->name() +
                  "), which holds its file";
  } else {
    beside.note = "That document is open in Kelvo";
    if (!lock.user.empty()) beside.note += " by " + lock.user;
    if (!lock.host.empty()) beside.note += " on " + lock.host;
  }
  beside.note += ", so your work was saved as " + path_to_utf8(beside.path) +
                 " rather than written over theirs. Rename it once they have closed the original.";
  return beside;
}

void append_sentence(std::string& message, const std::string& sentence) {
  if (sentence.empty()) return;
  if (!message.empty()) message += ' ';
  message += sentence;
}

constexpr Refusal stopped_before_replacing{
    ErrorCode::cancelled, "doc_save.stopped_before_replacing",
    "doc.save was stopped before its file replaced {path}: its client left, or the core is stopping.",
    "The file is as it was. Save again once Kelvo is running, from a connection that waits for the answer."};

// What a save takes from the caller's slot on the command thread, for its road to write: the
// document as it stood (its lists shared, not copied) and where, and how, its file goes.
struct SaveWork {
  SlotState state;
  Destination destination;
  std::int64_t backups = 0;
  std::string generator;
  bool keep_name = false;
  // The slot holds the file's lock already: the file it saves to is its own.
  bool holds_file = false;
  RecentNote recent;
};

// What the road wrote, for the command thread to put in the slot and answer with.
struct Saved {
  std::optional<Outcome> refusal;
  files::AtomicWriteResult written;
  BackupResult backup;
  std::size_t bytes = 0;
  // The lock of the file written, taken on the road when the slot did not hold it.
  DocumentLock lock;
  std::string recent_message;
};

// On the road: the file, its backup, its lock and the recent list, each of whose writes the disk
// may keep for seconds. A stop (the client gone, the core stopping) ends it before the file
// replaces the one there, which then stays as it was.
Saved write_save(const SaveWork& work, std::stop_token stop) {
  Saved saved;
  const std::string target = path_to_utf8(work.destination.path);
  const auto stopped = [&] {
    saved.refusal = Outcome::failure(stopped_before_replacing, {{"path", target}});
    return std::move(saved);
  };
  if (stop.stop_requested()) return stopped();
  const SlotState& state = work.state;
  const json branches = has_branch_data(state) ? write_branches(state) : json(nullptr);
  const std::string digest = geometry_digest(*state.document);
  if (stop.stop_requested()) return stopped();
  const std::string text = serialise_document_file(recipe_with_rollback_marker(state), utc_timestamp_now(),
                                                   work.generator, digest, branches, recipe_parameters(state));
  if (stop.stop_requested()) return stopped();
  saved.backup = back_up_before_save(work.destination.path, work.backups);
  files::AtomicWriteOptions options;
  options.attempts = 6;
  options.first_retry_delay_ms = 20;
  options.rescue = true;
  options.abandon = [&stop] { return stop.stop_requested(); };
  saved.written = files::atomic_write(work.destination.path, text, options);
  if (saved.written.abandoned) return stopped();
  if (saved.written.status == files::AtomicWriteResult::failed) {
    saved.refusal = write_failure_refusal(saved.written, "sync", "save");
    return saved;
  }
  saved.bytes = text.size();
  // A checkpoint or a template copy leaves the document its own file and its lock.
  if (!work.keep_name && !(work.holds_file && saved.written.path == work.destination.path)) {
    saved.lock.acquire(saved.written.path, false);
  }
  saved.recent_message = work.recent.note(saved.written.path);
  return saved;
}

// On the command thread: the slot takes the file written, as far as it still stands as the save
// found it.
Outcome put_saved(Context& context, const SaveWork& work, Saved& saved) {
  if (saved.refusal) return std::move(*saved.refusal);
  DocumentSlot& slot = context.document_slot();
  const files::AtomicWriteResult& written = saved.written;
  const std::string path = path_to_utf8(written.path);
  json result = {{"path", path},
                 {"operations", work.state.timeline.size()},
                 {"bytes", saved.bytes},
                 {"backup", saved.backup.backup.empty() ? json(nullptr) : json(path_to_utf8(saved.backup.backup))},
                 {"backupsKept", saved.backup.kept}};
  // The same document in the same slot; no other change can reach it meanwhile, but for one that
  // did, the file holds the document as it stood and the work after it is still unsaved.
  const bool same_document = slot.document && slot.generation == work.state.generation &&
                             slot.document->id() == work.state.document->id();
  const bool unchanged = same_document && slot.document->revision() == work.state.document->revision();
  if (same_document && work.state.digest_mismatch) {
    const DigestMismatch& report = *work.state.digest_mismatch;
    result["geometryDigest"] = {{"saved", report.saved},
                                {"computed", report.computed.empty() ? json(nullptr) : json(report.computed)}};
    slot.digest_mismatch.reset();
  }
  const bool takes_file = !work.keep_name && same_document;
  if (takes_file) {
    if (!(slot.lock.held() && slot.lock.document_path() == written.path)) slot.lock = std::move(saved.lock);
    slot.file_path = written.path;
    if (unchanged) slot.unsaved_authors.clear();
  }

  std::string message = work.destination.note;
  append_sentence(message, written.message);
  append_sentence(message, saved.backup.warning);
  append_sentence(message, saved.recent_message);
  if (!message.empty()) result["message"] = message;

  const doc::Document& saved_document = *work.state.document;
  const bool renamed =
      takes_file && rename_document_if_changed(*slot.document, document_name_for_path(written.path));
  result["name"] = same_document ? slot.document->name() : saved_document.name();
  std::vector<Event> events{Event{"document.saved", {{"documentId", saved_document.id()}, {"path", path}}}};
  if (renamed) events.push_back(Event{"document.list_changed", json::object()});
  return Outcome::success(std::move(result), std::move(events));
}

Outcome save_document(Context& context) {
  DocumentSlot& slot = context.document_slot();
  const DocSaveArguments& arguments = argument_fields<DocSaveArguments>();
  const std::string path_text = arguments.path.read(context.args);
  if (std::optional<Outcome> refused = refuse_bad_path(path_text, "kelvo")) return std::move(*refused);
  // Saving through a link writes the file it names, beside that file, and leaves the link a link.
  const files::WriteTarget target = files::resolve_write_target(fs::path(path_text));
  const fs::path& requested = target.path;
  if (std::optional<Outcome> refused = refuse_missing_output_folder(path_to_utf8(requested), "save")) {
    return std::move(*refused);
  }
  // Refused before anything is written beside it: no backup, no lock.
  if (target.refusal) return write_failure_refusal(*target.refusal, "sync", "save");

  // Which tab holds which file is the session's, read here; the writing, whose bytes grow with the
  // document, goes to the road.
  auto work = std::make_shared<SaveWork>();
  work->state = static_cast<const SlotState&>(slot);
  work->destination = choose_destination(*context.session, slot, requested);
  const json& backup_count = context.session->settings().preferences.entry("files.backupCount");
  work->backups = backup_count.is_number_integer() ? backup_count.get<std::int64_t>() : 0;
  work->generator = "kelvo-core " + context.session->settings().build.id;
  work->keep_name = arguments.keep_name.read(context.args);
  work->holds_file = slot.lock.held() && slot.lock.document_path() == work->destination.path;
  work->recent = recent_note(*context.session);
  return compute_beside(context, [work](std::stop_token stop) -> BesideRest {
    auto saved = std::make_shared<Saved>(write_save(*work, stop));
    return [work, saved](Context& context) { return put_saved(context, *work, *saved); };
  });
}

}  // namespace doc_save_detail

CommandDef doc_save() {
  using namespace doc_save_detail;
  const DocSaveArguments& arguments = argument_fields<DocSaveArguments>();
  return {
      .name = "doc.save",
      .summary =
          "Write the current document to a .kelvo file. A .kelvo is the document's operation log - the ordered list "
          "of commands that built it - under a version header, so it is readable text and opening it replays them. "
          "Saving changes nothing about the document and can be done from any state, including a half-drawn sketch. "
          "Overwriting an existing file keeps its previous contents beside it as a stamped .bak, the newest "
          "files.backupCount of them (5 by default, 0 to keep none); each one is a complete .kelvo that doc.open "
          "will open. The file also records a fingerprint of the geometry the log produced, so a later build can say "
          "whether replaying it reproduced this model exactly. When this document was opened from a file whose "
          "fingerprint this build did not reproduce, geometryDigest is present on the first save that follows, "
          "naming the value that file recorded and the value this build computed - the save succeeds and records the "
          "new geometry as canonical. Saving over a document another Kelvo has open writes your work beside it under "
          "a stamped name rather than over theirs, as does saving a tab opened read-only over the file another tab "
          "here holds (one file, one writer), and says so in message; a save is never refused because somebody "
          "else has the file, so read path back for where the bytes actually landed. A document is named by its "
          "file: after a save it is called the file's name without its extension, and name in the reply says so. A "
          "path that is a symbolic link saves the file the link names, where it lies, and leaves the link as it was; a "
          "folder, a named pipe, a device or a socket at the path (or at the end of its link) is refused, and nothing "
          "is written beside it.",
      .schema = object_schema({arguments.path, arguments.keep_name}),
      .readOnly = true,
      .handler = save_document,
      .command_class = CommandClass::journaled,
      .needs_document = true,
      .replayable = false,
      .road = Road::own,
  };
}

}  // namespace kelvo::bus
