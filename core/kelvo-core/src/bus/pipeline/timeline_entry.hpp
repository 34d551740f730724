#pragma once
// What a recorded command that succeeded leaves in its caller's timeline, and the road of one
// command in process that ends there. A command whose step carries a replay number must find its
// record in the recipe, or the next rebuild cannot make that step again: whatever runs recorded
// commands outside the bus (benchmarks, in-process tests) takes this road rather than the bare
// handler.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/journal.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/outcome.hpp"
#include "bus/command/recording.hpp"
#include "kelvo/json.hpp"
#include "replay/reference_rewrite.hpp"

namespace kelvo::bus {

class Connection;
class Registry;
class Session;
struct DocumentSlot;
struct SessionSettings;

// The caller's document as a recorded command found it: what its record is measured against.
struct RecordBase {
  std::string document_id;
  std::uint64_t feature_numbers = 0;  // the feature numbers issued
  std::size_t body_count = 0;         // the body numbers issued
  std::map<std::string, std::uint64_t> counters;  // Document::kind_counters
  std::optional<journal::TopStep> top_step;
  // The element ids among the recorded arguments with their reference keys, read before the
  // handler can renumber anything.
  ReferenceKeyMap refs;
};

// A call with "preview": true, which changes nothing and so leaves no record.
bool is_dry_run(const json& args);

// `record_args` are the arguments as sent, defaults filled in (null for a command that records
// nothing).
RecordBase note_record_base(const DocumentSlot& slot, const json& record_args);

// The record of a command that succeeded, as the journal keeps it: who, what, the document's
// revision, the bodies it made in the same document when `recorded`, the reference keys.
journal::Record command_record(const DocumentSlot& slot, const std::string& client_id, const CommandDef& command,
                               const json& record_args, const RecordBase& before, bool recorded,
                               const Outcome& outcome);

// Where the command's work ran, beside the command thread: the digest of the large texts its
// recorded arguments carry, and those arguments as its journal line will keep them, each such text
// kept beside the journal already (Outcome::journaledArgs), so that recording it later costs the
// command thread nothing in proportion to them.
void prepare_record_ahead(Outcome& outcome, const SessionSettings& settings);

// Appends `record` to the slot's timeline as the recipe keeps it, unless the command asked not to
// be: with the arguments it recorded, which it takes from the outcome, the feature it made and the
// replay number of the step it made.
void append_to_timeline(DocumentSlot& slot, const CommandDef& command, journal::Record record,
                        const RecordBase& before, Outcome& outcome);

// Runs `name` for `caller` as the bus runs a frame once it is read: the arguments prepared, the
// handler run, and a recorded command that succeeded appended to the caller's timeline. Nothing
// is journaled, logged or sent; an unknown command or a refused argument is refused.
Outcome run_in_process(Session& session, const Registry& registry, Connection& caller, const std::string& name,
                       json args);

}  // namespace kelvo::bus
