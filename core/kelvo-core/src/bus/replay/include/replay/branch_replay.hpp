#pragma once
// Replaying what a document was made from into a session: a recipe the way opening it builds the
// document, a command journal the way its commands first ran; and what a replay tells of the
// records it ran.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/journal.hpp"
#include "document/timeline.hpp"
#include "kelvo/json.hpp"
#include "replay/journal_replay.hpp"

namespace kelvo::bus {

class Registry;
class Session;
class JournalStates;

struct ReplayCounts {
  std::uint64_t replayed = 0;
  // Of them, those whose kept states were taken in place of running them.
  std::uint64_t reused = 0;
  std::uint64_t failed = 0;
  std::string first_failure;  // empty when none
  json first_failure_payload;
  // What the replayed steps said for whoever replays them (Outcome::replayNotice), each with the
  // operation its step stands at in the document's timeline.
  std::vector<json> notices;
};

// Fills what the records did not carry from what the replay saw them do: a feature number of 0,
// an empty reference map, an empty list of made bodies. Filled values stay, but for the replay
// number of the step a record made, which is the replay's own.
void backfill_from_replay(std::vector<journal::Record>& records, const journal::ReplayResult& replay);

// A recipe read from a file or kept by a branch, replayed the way opening it builds the document:
// once, and when its records use expressions again against the parameters the whole recipe sets
// up, which is what every rebuild of it reads (a reorder may have put a record before the
// parameter it reads), until a replay leaves the parameters it read. That replay is kept unless it
// refused a record the first did not. `saved`, the parameters the recipe left when it was saved,
// is where the replays start: a recipe that leaves them again is replayed once.
struct LoadedRecipe {
  std::unique_ptr<Session> scratch;  // the document, when one was made, in its first slot
  journal::ReplayResult replay;      // of the replay kept
  std::string rebuild_failure;       // the last replay's first failure, when the first was kept
};
LoadedRecipe load_recipe(const std::vector<journal::Record>& records, const Registry& registry, const Session& live,
                         const std::filesystem::path& document_path,
                         const std::vector<doc::DocumentParameter>* saved = nullptr);

// The parameters the part of a recipe before its rollback marker reads: `own`, those its records
// set up, as they set them up; then those only the records after the marker set up, with the
// values the whole recipe (`whole`, marker left out) gives them, as rolling forward reads them. A
// reorder may have put a record before the marker that reads a parameter only a held record makes.
std::vector<doc::DocumentParameter> rolled_back_parameters(std::vector<doc::DocumentParameter> own,
                                                           const std::vector<journal::Record>& whole,
                                                           const Registry& registry, const Session& live);

// Replays a command journal into the session's first slot the way its commands first ran: one
// record at a time, each recorded operation entering that slot's timeline once it has run, so that
// a command which reads or rewrites the recipe (a branch made or switched, a feature edited,
// suppressed, moved or rolled back to, a parameter change that rebuilds, a move through the
// history) finds the recipe, the rollback state and the history exactly as they were when it first
// ran, and does again what it did then. A checkpoint line among them runs nothing.
//
// With `kept`, the journal of a document from the line that made it walks the kept states of the
// session's rebuild cache as its recipe's replay would: a line that ran as its record runs in a
// recipe (a step added at its end, which reads no parameter, no other file and no other recipe)
// takes the state kept of that record in place of running, or keeps the state it left for the next
// replay of the recipe, an edit's rebuild or the next recovery; the first line that is no such step
// ends the walk, and every line after it runs as it first ran.
ReplayCounts replay_journal(const std::vector<journal::Record>& records, const Registry& registry, Session& session,
                            JournalStates* kept = nullptr);
// Where a journal's replay of one document stands among the kept states of its records, for
// replay_journal: at the start of the session's rebuild cache, or nowhere (none) where it keeps
// none. One for each document, replayed from the line that made it.
std::shared_ptr<JournalStates> journal_states(Session& session, const Registry& registry);

}  // namespace kelvo::bus
