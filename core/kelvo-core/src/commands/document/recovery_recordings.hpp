#pragma once
// The recordings a crashed session left in the journal folder, and which of them a client may
// recover or throw away.
#include <filesystem>
#include <optional>

#include "bus/command/outcome.hpp"

namespace kelvo::bus {

class Session;

// Nothing when `path` is a lost session's recording; else the refusal that says why not: outside
// the journal folder or not a ".jsonl", this session's own, or still written by a running core.
std::optional<Outcome> refuse_unrecoverable_recording(const Session& session, const std::filesystem::path& path);

// Nothing when the recording is not recovered yet; else the refusal that says where its work is: a
// running core claimed it (or this one did), or another recording in the folder brought it back.
std::optional<Outcome> refuse_recovered_recording(const Session& session, const std::filesystem::path& path);

// Whether a running core (this one included) claimed the recording by recovering it.
bool recording_claimed(const std::filesystem::path& path);

}  // namespace kelvo::bus
