#include "recovery_recordings.hpp"

#include "base/build_info.hpp"
#include "base/journal_reader.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "document_frame/path_arguments.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {

namespace recovery_recordings_detail {

constexpr Refusal not_recoverable{ErrorCode::invalid_argument, "recovery_file.not_recoverable",
                                  "{path} is not a recording this installation can recover.",
                                  "Call query.recovery and pass one of the paths it reports."};
constexpr Refusal own_session{
    ErrorCode::invalid_argument, "recovery_file.own_session", "That is this session's own recording, not a lost one.",
    "Call query.recovery for the sessions that can be recovered; it never reports the running one."};
constexpr Refusal still_running{
    ErrorCode::invalid_argument, "recovery_file.still_running",
    "That recording belongs to a Kelvo that is still running - it is not a lost session.",
    "Close that Kelvo, or work in it; call query.recovery for the sessions that can be recovered."};

}  // namespace recovery_recordings_detail

std::optional<Outcome> refuse_unrecoverable_recording(const Session& session, const std::filesystem::path& path) {
  using namespace recovery_recordings_detail;
  const std::filesystem::path& folder = session.settings().journal_folder;
  if (folder.empty() || path.parent_path().lexically_normal() != folder.lexically_normal() ||
      path.extension() != ".jsonl") {
    return Outcome::failure(not_recoverable, {{"path", path_to_utf8(path)}});
  }
  if (!session.settings().journal_file.empty() && path.lexically_normal() == session.settings().journal_file.lexically_normal()) {
    return Outcome::failure(own_session);
  }
  if (journal::file_in_use(path)) return Outcome::failure(still_running);
  return std::nullopt;
}

}  // namespace kelvo::bus
