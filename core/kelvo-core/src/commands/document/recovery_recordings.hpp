#pragma once
// The recordings a crashed session left in the journal folder, and which of them a client may
// recover or throw away.
#include <filesystem>
#include <optional>

#include "base/recording_claim.hpp"
#include "bus/command/outcome.hpp"

namespace kelvo::bus {

class Session;

// Nothing when `path` is a lost session's recording; else the refusal that says why not: outside
// the journal folder or not a ".jsonl", this session's own, or still written by a running core.
std::optional<Outcome> refuse_unrecoverable_recording(const Session& session, const std::filesystem::path& path);

// A lost session's recording claimed for this core before anything reads or removes it, or the
// refusal that says why not: a running core claimed it (named), the claim could not be made, or,
// for a recovery (`recovering`), this core recovered it already.
struct ClaimedRecording {
  std::optional<Outcome> refusal;
  // Held while the recovery runs; the journal line that brings it back claims it for the core's
  // life, and a recovery that ends without one lets it go with the last share.
  journal::ClaimShare claim;
};
ClaimedRecording claim_lost_recording(const std::filesystem::path& path, bool recovering);

// The same for a recovery, which also refuses a recording another in the folder brought back,
// naming which holds its work now.
ClaimedRecording claim_recording_to_recover(const Session& session, const std::filesystem::path& path);

// Whether a running core (this one included) claimed the recording by recovering it.
bool recording_claimed(const std::filesystem::path& path);

}  // namespace kelvo::bus
