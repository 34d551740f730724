#pragma once
// One core claims a crashed session's recording before it reads it: a lock file beside the
// recording, made whole before it bears its name and locked by the kernel for as long as this
// process holds a share of the claim, so that of two cores asking at once exactly one gets it and
// the other is told which holds it. A claim whose core has gone holds nothing.
#include <filesystem>
#include <memory>
#include <string>

#include "base/document_lock.hpp"

namespace kelvo::journal {

class RecordingClaim;
// This process holds the recording while any share lives; the last share to go takes the lock
// file with it.
using ClaimShare = std::shared_ptr<const RecordingClaim>;

struct ClaimTry {
  // This process holds the recording now; none when another core does or the claim failed.
  ClaimShare claim;
  // It held it already before this call: a recovery of this core's took it.
  bool ours_already = false;
  // Of another running core that holds it (state `held`): who, on which host, since when.
  LockFileInfo holder;
  // Why the claim could not be made or read (the folder cannot be written, something else lies
  // under the lock file's name); empty otherwise.
  std::string failure;
};

// Claims the recording for this process, atomically against every other process: a claim left
// by a core that has gone is taken over, one another running core holds is named, and a claim of
// this process is shared. Never waits on another core but for a moment while one takes a claim
// over.
ClaimTry claim_recording(const std::filesystem::path& recording);

// Lets this process's claim of a recording go at once, its lock file with it, whatever shares of
// it are left: for a recording that is gone, which nobody recovers again.
void end_claim(const std::filesystem::path& recording);

// Who claims the recording now, as the kernel tells: `ours` (this process), `held` (another
// running core, named), or none. Takes nothing.
LockFileInfo recording_claim(const std::filesystem::path& recording);

}  // namespace kelvo::journal
