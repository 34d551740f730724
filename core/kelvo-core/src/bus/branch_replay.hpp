#pragma once
// Replaying a command journal into a session the way its commands first ran, and what a replay
// tells of the records it ran.
#include <cstdint>
#include <string>
#include <vector>

#include "base/journal.hpp"
#include "journal_replay.hpp"
#include "kelvo/json.hpp"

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
// an empty reference map, an empty list of made bodies. Filled values stay, but for the replay
// number of the step a record made, which is the replay's own.
void backfill_from_replay(std::vector<journal::Record>& records, const journal::ReplayResult& replay);

// Replays a command journal into the session's first slot the way its commands first ran: one
// record at a time, each recorded operation entering that slot's timeline once it has run, so that
// a command which reads or rewrites the recipe (a branch made or switched, a feature edited,
// suppressed, moved or rolled back to, a parameter change that rebuilds, a move through the
// history) finds the recipe, the rollback state and the history exactly as they were when it first
// ran, and does again what it did then.
ReplayCounts replay_journal(const std::vector<journal::Record>& records, const Registry& registry, Session& session);

}  // namespace kelvo::bus
