// core.discard_recovery: deletes one crashed session's recording, when a person has said no to it.
#include <cstring>
#include <system_error>

#include "base/build_info.hpp"
#include "base/journal.hpp"
#include "base/recording_claim.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "document_frame/path_arguments.hpp"
#include "recovery_recordings.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {
namespace core_discard_recovery_detail {

// {path} and {because} are filled by name from the arguments discard_recovery passes, so both
// sides must change together.
constexpr Refusal delete_locked{
    ErrorCode::file_locked, "recovery.delete_locked",
    "Kelvo could not delete the recording at {path} ({because}).",
    "Nothing else has changed and the recording is still there. Close anything that has the file open, or remove it "
    "yourself."};

struct DiscardRecoveryArguments {
  TextField path{"path",
                 "Absolute path of the recording to delete - one of the paths query.recovery reports. A path outside "
                 "this installation's journal directory is refused.",
                 {.required = true}};
};

// Refusals come first, then the claim, then the deletion, and only then the clean-up of what
// belongs to the recording. Each early return leaves the recording in place.
Outcome discard_recovery(Context& context) {
  const std::string path_text = argument_fields<DiscardRecoveryArguments>().path.read(context.args);
  if (std::optional<Outcome> refused = refuse_bad_path(path_text, "jsonl")) return std::move(*refused);
  const std::filesystem::path path(path_text);
  // Runs after the path's form has been accepted and before the disk is touched, so a path the
  // session does not accept is neither claimed nor deleted.
  if (std::optional<Outcome> refused = refuse_unrecoverable_recording(*context.session, path)) return std::move(*refused);
  // Claimed while it goes, as a recovery claims it: another core that recovered it keeps it, and is
  // named. Its lock file goes with it, this core's own claim of it too.
  ClaimedRecording claimed;
  std::error_code missing;
  // Looks at the entry itself, as remove does, so a dangling link still counts as present. An
  // absent recording is not claimed, and a path that cannot be examined goes on to remove, whose
  // error is then reported.
  if (std::filesystem::exists(std::filesystem::symlink_status(path, missing))) {
    claimed = claim_lost_recording(path, false);
    if (claimed.refusal) return std::move(*claimed.refusal);
  }
  std::error_code error;
  // A file already gone returns false without an error, so the command still succeeds, answering
  // `removed` false.
  const bool removed = std::filesystem::remove(path, error);
  if (error) {
    return Outcome::failure(delete_locked, {{"path", path_to_utf8(path)}, {"because", error.message()}});
  }
  // Reached only when the recording is no longer there; after a failed delete, what was kept apart
  // for it must remain. The claim is ended last.
  journal::remove_kept_apart(path);
  journal::end_claim(path);
  // One object serves as both the reply and the event's payload. The event is sent even when
  // `removed` is false.
  const json result = {{"path", path_text}, {"removed", removed}};
  return Outcome::success(result, {Event{"recovery.changed", result}});
}

}  // namespace core_discard_recovery_detail

CommandDef core_discard_recovery() {
  using namespace core_discard_recovery_detail;
  // The schema is built from the same field object the handler reads, so the published argument
  // and the parsed one cannot drift apart.
  return {
      .name = "core.discard_recovery",
      .summary = "Delete one crashed session's recording, for when a person has been offered it back and said no. "
                 "doc.recover leaves a recording where it is, because it is still the only copy of that work until "
                 "the recovered document is saved; Kelvo itself removes it only when the session that recovered it "
                 "ends cleanly with nothing unsaved, its work then in saved files, together with that session's own "
                 "recording. Discarding a recording that supersedes others (its supersedes in query.recovery) leaves "
                 "them to be recovered again, without the work done after them. Succeeds when the recording has "
                 "already gone, because the outcome the caller wanted is the outcome.",
      .schema = object_schema({argument_fields<DiscardRecoveryArguments>().path}),
      .readOnly = false,
      .handler = discard_recovery,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
