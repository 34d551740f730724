#pragma once
// Rebuilding a document from its recipe with edits applied: the recipe is copied, the copy edited,
// and the copy replayed through the command handlers (the journal replay, the one road every
// command takes) into a scratch session. Nothing of the live session is read or written; the
// caller decides what to keep of the result.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/journal.hpp"
#include "document/timeline.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"
#include "replay/journal_replay.hpp"

namespace kelvo::doc {
class Document;
}  // namespace kelvo::doc

namespace kelvo::bus {

class Registry;
class Session;
struct SlotState;

// One edit of the recipe: the record that made a feature, or the one that made a construction
// plane, gets new arguments (and, when `command` is not empty, another command). Exactly one of
// `feature` and `plane` is not 0.
struct FeatureEdit {
  std::uint64_t feature = 0;
  json arguments;
  std::string command;  // empty: the record keeps its command
  std::uint64_t plane = 0;
  // The making record's place in the recipe when the caller has already found it, which spares
  // the search (a whole replay). Not for a rebuild that also moves records.
  std::optional<std::uint64_t> record;
};

// The making record of `feature` goes after the making record of `after` (0: first of the records
// that make features) and the records after that one that make no feature or joined its step; or,
// with `behind`, after exactly that many records that make no feature: where a move taken back
// found it.
struct FeatureMove {
  std::uint64_t feature = 0;
  std::uint64_t after = 0;
  std::optional<std::uint64_t> behind;
};

// Every record that links the file `from` links `to` instead.
struct LinkRetarget {
  std::string from;
  std::string to;
};

struct ParameterRename {
  std::string from;
  std::string to;
};

// Where an edit was applied.
struct EditTarget {
  bool found = false;
  std::uint64_t index = 0;  // the making record's place in the recipe, from 0
  std::string command;
};

// The failed steps a rebuild may leave failed, as the state it rebuilds held them: those whose
// feature says why, by the feature's number, and those of records that made no feature, by the
// operation number their step and record share (a move among the records keeps it, a feature's
// number too).
struct FailingSteps {
  std::set<std::uint64_t> features;
  std::set<std::uint64_t> operations;
  // A record an edit names must build, whatever it did before.
  bool edits_build = false;
};

struct RebuildResult {
  bool ok = false;
  std::string message;  // empty when ok
  json details;         // the failure's message object; null when ok
  std::uint64_t failedSeq = 0;
  std::string failedCommand;
  std::uint64_t failedFeature = 0;
  std::vector<std::string> entities;         // the ids the failing record's refusal named
  std::vector<std::string> missingEntities;  // those the document did not hold when it failed
  std::vector<journal::Record> timeline;     // the edited recipe, completed from the replay
  std::vector<EditTarget> targets;           // one per edit, in the edits' order
  journal::ReplayResult replay;

  // Renders the failure; `ok` stays false.
  void fail(const MessageTemplate& message, json args);
  // Names the record of `failedSeq` (its command and feature) and, unless the replay's sentence
  // already leads with that record, rewrites the failure to lead with it.
  void name_failed_record();
};

// Renames, retargets, moves and edits, in that order, then one replay of the whole edited recipe
// into the scratch session's first slot, where the rebuilt document is left. A failure in a move
// or an edit ends the call before anything is replayed; a record that fails in the replay does
// not stop it, but the result is not ok, unless the record left a failed step that is among
// `still_failing`: a step that did not build before and is not edited may stay so. Relative
// link paths are resolved against the document's file for the replay only. `parameters`, when not
// empty, is the table every recorded expression is evaluated against.
RebuildResult rebuild_with_edits(const std::vector<journal::Record>& recipe, const Registry& registry,
                                 Session& scratch, std::vector<FeatureEdit> edits, std::vector<FeatureMove> moves,
                                 std::vector<LinkRetarget> retargets, const std::filesystem::path& document_path,
                                 std::vector<ParameterRename> renames,
                                 const std::vector<doc::DocumentParameter>& parameters = {},
                                 const FailingSteps& still_failing = {});

// The steps the slot holds failed, held ones after the rollback marker included.
FailingSteps failed_steps(const SlotState& slot);
// Adds the failed steps some state of the document's history held: a move back to such a state
// may find them failing again, as they did there.
void add_seen_failing(FailingSteps& failing, const doc::Document& document);

// The last record of the recipe after which the feature (the plane) exists when it did not just
// before, never a "doc." record. A feature's is the last record that carries its number; without
// one, and for a plane, one replay of the recipe, record by record, into a scratch session of its
// own finds it. Not found for the number 0.
EditTarget find_feature_maker(const std::vector<journal::Record>& recipe, const Registry& registry,
                              const std::vector<doc::DocumentParameter>& parameters,
                              const std::filesystem::path& document_path, std::uint64_t feature);
EditTarget find_plane_maker(const std::vector<journal::Record>& recipe, const Registry& registry,
                            const std::vector<doc::DocumentParameter>& parameters,
                            const std::filesystem::path& document_path, std::uint64_t plane);

// Whether the record at `index` joined the step of the record before it: one gesture under a group
// token, which neither a move nor the rollback marker splits.
bool joins_step_before(const std::vector<journal::Record>& records, std::size_t index);

// Per record, the number of the feature it makes when the recipe is replayed (0 for none); the
// replay shares the rebuild cache of `live` when given.
std::vector<std::uint64_t> recipe_feature_numbers(const std::vector<journal::Record>& recipe,
                                                  const Registry& registry,
                                                  const std::vector<doc::DocumentParameter>& parameters,
                                                  const std::filesystem::path& document_path,
                                                  const Session* live = nullptr);

}  // namespace kelvo::bus
