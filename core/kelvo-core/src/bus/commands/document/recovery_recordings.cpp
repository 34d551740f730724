/*
 * Decides whether a path may be recovered as a lost recording. Three checks run in order: the
 * path's place and extension, then the session's own journal, then whether the file is in use. The
 * first that fails gives the refusal, and an empty result means that none did.
 */
#include "commands/document/recovery_recordings.hpp"

#include "base/build_info.hpp"
#include "base/journal_reader.hpp"
#include "bus/session.hpp"
#include "commands/document/path_arguments.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {

namespace recovery_recordings_detail {

constexpr MessageTemplate not_recoverable{"recovery_file.not_recoverable",
                                          "{path} is not a recording this installation can recover."};
constexpr MessageTemplate not_recoverable_hint{"recovery_file.not_recoverable.hint",
                                               "Call query.recovery and pass one of the paths it reports."};
constexpr MessageTemplate own_session{"recovery_file.own_session",
                                      "That is this session's own recording, not a lost one."};
constexpr MessageTemplate own_session_hint{
    "recovery_file.own_session.hint",
    "Call query.recovery for the sessions that can be recovered; it never reports the running one."};
constexpr MessageTemplate still_running{
    "recovery_file.still_running",
    "That recording belongs to a Kelvo that is still running - it is not a lost session."};
constexpr MessageTemplate still_running_hint{
    "recovery_file.still_running.hint",
    "Close that Kelvo, or work in it; call query.recovery for the sessions that can be recovered."};

}  // namespace recovery_recordings_detail

std::optional<Outcome> refuse_unrecoverable_recording(const Session& session, const std::filesystem::path& path) {
  using namespace recovery_recordings_detail;
  const std::filesystem::path& folder = session.journal_folder;
  // With no journal folder every path is refused. Otherwise the file must lie directly in that
  // folder, not in a subfolder, and end in exactly `.jsonl`. The comparison is made on the path's
  // text alone: `/a/../b/x.jsonl` matches the folder `/b`.
  if (folder.empty() || path.parent_path().lexically_normal() != folder.lexically_normal() ||
      path.extension() != ".jsonl") {
    return invalid_argument_refusal(not_recoverable, not_recoverable_hint, {{"path", path_to_utf8(path)}});
  }
  // Asked before the in-use check, so the session's own recording gets its own message even if
  // that check would match it too.
  if (!session.journal_file.empty() && path.lexically_normal() == session.journal_file.lexically_normal()) {
    return invalid_argument_refusal(own_session, own_session_hint, json::object());
  }
  if (journal::file_in_use(path)) return invalid_argument_refusal(still_running, still_running_hint, json::object());
  return std::nullopt;
}

}  // namespace kelvo::bus
