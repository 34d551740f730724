#pragma once
// Replaying recorded commands through their handlers into the first document slot of a session:
// crash recovery, and every command that rebuilds a document from its recorded operations.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "journal.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {
class Registry;
class Session;
}  // namespace kelvo::bus

namespace kelvo::journal {

// What the reference step did for one record.
struct RefsItem {
  bool changed = false;
  json args;  // the re-resolved arguments, kept only when changed
  std::map<std::string, std::string> refs;
};

struct ReplayResult {
  std::uint64_t replayed = 0;
  std::uint64_t refused = 0;
  std::uint64_t firstFailureSeq = 0;
  std::string firstFailure;  // empty while nothing was refused
  json firstFailurePayload;
  std::vector<std::string> failureEntities;
  std::vector<std::string> goneEntities;
  // One entry per input record, also for records that were not replayed.
  std::vector<std::uint64_t> features;
  std::vector<std::vector<std::uint64_t>> createdBodies;
  std::vector<RefsItem> references;
  std::vector<std::uint64_t> undoSteps;
};

// Replays nested inside a replay (a document that links or derives from another) stop this deep,
// so a file that reaches itself cannot exhaust the stack.
inline constexpr int max_replay_nesting = 16;

// Records come from files: only model-changing commands that write no file run in a replay.
bool is_replayable_command(std::string_view name, bool read_only);

// Runs the records in order against the session's first slot until a "feature.rollback_marker".
// Each record's arguments are resolved and checked against its command's schema as a live
// command's would be; a refused record is counted and the replay goes on. Never throws for a
// refused record.
ReplayResult replay(const std::vector<Record>& records, const bus::Registry& registry, bus::Session& session);

}  // namespace kelvo::journal
