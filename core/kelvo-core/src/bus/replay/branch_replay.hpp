#pragma once
// Replaying a command journal into a session the way its commands first ran: the timeline grows
// record by record, so that a command which reads the recipe (a branch made, a feature edited, an
// undo across an edit) sees every command before it.
#include <cstdint>
#include <string>
#include <vector>

#include "base/journal.hpp"
#include "kelvo/json.hpp"
#include "replay/journal_replay.hpp"

namespace kelvo::bus {

class Registry;
class Session;

struct ReplayCounts {
  std::uint64_t replayed = 0;
  std::uint64_t failed = 0;
  std::string first_failure;  // empty when none
  json first_failure_payload;
};

// Fills what the records did not carry from what the replay saw them do: a feature number of 0,
// an empty reference map, an empty list of made bodies. Filled values stay.
void backfill_from_replay(std::vector<journal::Record>& records, const journal::ReplayResult& replay);

// Replays the records in batches into the session's first slot, appending each batch's recorded
// operations to that slot's timeline once the batch has run. A command that works on the recipe
// itself (a branch command, a timeline edit, a move through the history) runs alone after the
// batch before it is committed, so it finds the recipe exactly as it was when it first ran.
ReplayCounts replay_with_branch_commands(const std::vector<journal::Record>& records, const Registry& registry,
                                         Session& session);

}  // namespace kelvo::bus
