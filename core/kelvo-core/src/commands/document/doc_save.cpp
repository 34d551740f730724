// doc.save: the caller's document written to a .kelvo file, with a backup of the file it replaces,
// and beside - never over - a file another running copy holds.
#include <filesystem>

#include "base/build_info.hpp"
#include "base/document_lock.hpp"
#include "base/files.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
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

  const json branches = has_branch_data(slot) ? write_branches(slot) : json(nullptr);
  const std::string digest = geometry_digest(*slot.document);
  const std::string generator = "kelvo-core " + context.session->settings().build.id;
  const std::string text = serialise_document_file(recipe_with_rollback_marker(slot), utc_timestamp_now(), generator,
                                                   digest, branches, recipe_parameters(slot));

  const Destination destination = choose_destination(*context.session, slot, requested);
  const json& backup_count = context.session->settings().preferences.entry("files.backupCount");
  const BackupResult backup =
      back_up_before_save(destination.path, backup_count.is_number_integer() ? backup_count.get<std::int64_t>() : 0);
  files::AtomicWriteOptions options;
  options.attempts = 6;
  options.first_retry_delay_ms = 20;
  options.rescue = true;
  const files::AtomicWriteResult written = files::atomic_write(destination.path, text, options);
  if (written.status == files::AtomicWriteResult::failed) return write_failure_refusal(written, "sync", "save");

  json result = {{"path", path_to_utf8(written.path)},
                 {"operations", slot.timeline.size()},
                 {"bytes", text.size()},
                 {"backup", backup.backup.empty() ? json(nullptr) : json(path_to_utf8(backup.backup))},
                 {"backupsKept", backup.kept}};
  if (slot.digest_mismatch) {
    const DigestMismatch& report = *slot.digest_mismatch;
    result["geometryDigest"] = {{"saved", report.saved},
                                {"computed", report.computed.empty() ? json(nullptr) : json(report.computed)}};
    slot.digest_mismatch.reset();
  }
  // A checkpoint or a template copy leaves the document its own file, its lock and its unsaved
  // work: that file does not hold what was just written elsewhere.
  const bool keep_name = arguments.keep_name.read(context.args);
  if (!keep_name) {
    slot.lock.acquire(written.path, false);
    slot.file_path = written.path;
    slot.unsaved_authors.clear();
  }

  std::string message = destination.note;
  append_sentence(message, written.message);
  append_sentence(message, backup.warning);
  append_sentence(message, note_recent_document(*context.session, written.path));
  if (!message.empty()) result["message"] = message;

  doc::Document& document = *slot.document;
  const bool renamed = !keep_name && rename_document_if_changed(document, document_name_for_path(written.path));
  result["name"] = document.name();
  std::vector<Event> events{Event{"document.saved", {{"documentId", document.id()}, {"path", result["path"]}}}};
  if (renamed) events.push_back(Event{"document.list_changed", json::object()});
  return Outcome::success(std::move(result), std::move(events));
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
      .road = Road::tabs,
  };
}

}  // namespace kelvo::bus
