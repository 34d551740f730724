/*
 * Decides whether a recording in the journal folder may be recovered or removed, and claims it for
 * this core before that happens. refuse_unrecoverable_recording screens the path without claiming
 * anything, claim_lost_recording takes the claim, and claim_recording_to_recover adds a search for
 * a later recording that already holds the same work. Each reports a refusal as an Outcome, and an
 * absent refusal means the caller may go on. The caller has to keep the returned claim for as long
 * as it works on the recording.
 */
#include "recovery_recordings.hpp"

#include "base/build_info.hpp"
#include "base/document_lock.hpp"
#include "base/journal_reader.hpp"
#include "base/recording_claim.hpp"
#include "bus/command/refusals.hpp"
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

// Carries file_locked where the other refusals here carry invalid_argument: the path itself was
// acceptable, and the same call can succeed later.
constexpr Refusal not_claimed{
    ErrorCode::file_locked, "recovery_file.not_claimed",
    "Kelvo could not claim the recording at {path} for this core ({because}), so it did not read it: another "
    "Kelvo could recover it at the same time.",
    "Nothing has changed. Check that the journal folder can be written, then call doc.recover again."};
constexpr Refusal recovered_here{
    ErrorCode::invalid_argument, "recovery_file.recovered_here",
    "This core recovered that recording already: its work is in this session's own recording now.",
    "Call query.documents for the documents it brought back; a recording is recovered once."};
// {by} stands in the message and in the advice, and one argument fills both.
constexpr Refusal superseded{
    ErrorCode::invalid_argument, "recovery_file.superseded",
    "That recording's work was recovered into {by}, which holds it with everything done after: recover that one "
    "instead.",
    "Call query.recovery, which says which recording supersedes which. Once {by} is discarded with "
    "core.discard_recovery, this one can be recovered again."};

}  // namespace recovery_recordings_detail

// Only asks for the state and takes no claim. A claim held elsewhere and one of this core's own
// both count.
bool recording_claimed(const std::filesystem::path& path) {
  const LockState state = journal::recording_claim(path).state;
  return state == LockState::held || state == LockState::ours;
}

// With recovering false, a recording this core already claimed is let through with no refusal, and
// the claim may then be empty. Callers must therefore test refusal, not claim, to learn whether
// they may go on.
ClaimedRecording claim_lost_recording(const std::filesystem::path& path, bool recovering) {
  using namespace recovery_recordings_detail;
  ClaimedRecording claimed;
  journal::ClaimTry tried = journal::claim_recording(path);
  // Asked first so that a second recovery in the same core is told the work is already here,
  // rather than getting a message about a claim.
  if (tried.ours_already && recovering) {
    claimed.refusal = Outcome::failure(recovered_here);
    return claimed;
  }
  if (tried.holder.state == LockState::held) {
    claimed.refusal = refuse_recording_claimed(tried.holder);
    return claimed;
  }
  // What remains is a claim that nobody holds and that still could not be taken; tried.failure
  // supplies the reason shown to the user.
  if (!tried.claim && !tried.ours_already) {
    claimed.refusal = Outcome::failure(not_claimed, {{"path", path_to_utf8(path)}, {"because", tried.failure}});
    return claimed;
  }
  claimed.claim = std::move(tried.claim);
  return claimed;
}

// The claim is taken before the folder is searched, so no other core can start recovering this
// recording in the meantime. If the search then refuses, the local claimed goes out of scope and
// gives up its share.
ClaimedRecording claim_recording_to_recover(const Session& session, const std::filesystem::path& path) {
  using namespace recovery_recordings_detail;
  ClaimedRecording claimed = claim_lost_recording(path, true);
  if (claimed.refusal) return claimed;
  std::vector<std::filesystem::path> recordings;
  try {
    recordings = journal::list_journals(session.settings().journal_folder);
  } catch (const std::filesystem::filesystem_error&) {
    // A folder that cannot be walked names no recording that supersedes this one.
  }
  for (const std::filesystem::path& other : recordings) {
    // A running core's own recording is nobody's to recover: one that brought this back holds its
    // claim, which was asked first.
    if (other.lexically_normal() == path.lexically_normal() || journal::file_in_use(other)) continue;
    // A recording notes which others it brought back. If B recovered A and B's session was then
    // lost too, asking for A is refused in favour of B, which has A's work and whatever followed.
    for (const std::filesystem::path& brought_back : journal::read_noted_temporaries(other).recovered) {
      // lexically_normal only tidies the spelling, so a/./b.jsonl matches a/b.jsonl, but symbolic
      // links are not resolved.
      if (brought_back.lexically_normal() == path.lexically_normal()) {
        return {Outcome::failure(superseded, {{"by", path_to_utf8(other)}}), nullptr};
      }
    }
  }
  return claimed;
}

std::optional<Outcome> refuse_unrecoverable_recording(const Session& session, const std::filesystem::path& path) {
  using namespace recovery_recordings_detail;
  const std::filesystem::path& folder = session.settings().journal_folder;
  // The parent must be the journal folder itself, so a file in a subfolder is refused. The test
  // for an empty folder is needed because a bare name such as x.jsonl has an empty parent, which
  // would otherwise equal an unset folder.
  if (folder.empty() || path.parent_path().lexically_normal() != folder.lexically_normal() ||
      path.extension() != ".jsonl") {
    return Outcome::failure(not_recoverable, {{"path", path_to_utf8(path)}});
  }
  // Asked before file_in_use so that the session's own recording gets its own message and is not
  // described as belonging to another running Kelvo.
  if (!session.settings().journal_file.empty() && path.lexically_normal() == session.settings().journal_file.lexically_normal()) {
    return Outcome::failure(own_session);
  }
  if (journal::file_in_use(path)) return Outcome::failure(still_running);
  return std::nullopt;
}

}  // namespace kelvo::bus
