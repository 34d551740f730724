#pragma once
// A document as one journal line holds it: its recipe, branches, parameters, undo history and file.
// A recovery starts from the newest checkpoint of a document rather than from its first line, so a
// long session recovers in about what rebuilding the document costs, not in what the session did.
// The changes of a recorded step come back from the recipe's replay; the step of a timeline edit
// (an edit, a reorder, a suppression) is data, carried onto what the replay made.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "kelvo/json.hpp"

namespace kelvo::bus {

class Registry;
class Session;
struct DocumentSlot;

// The slot's document as a checkpoint holds it; null when the slot holds none this form carries: no
// document, a model kept only while a video is drawn, or a rolled-back timeline, whose held steps
// keep what their records made when they last built.
json document_checkpoint(const DocumentSlot& slot);

// Builds the checkpoint's document into the first slot of `scratch`, a fresh scratch session: its
// recipe replayed as a move through the history replays it, the history put back on it, and its
// branches, name, file and unsaved work as they were. Empty on success; otherwise the sentence of
// what did not come back, and the slot holds no document.
// What its recipe's records said for whoever replays them (an import's skipped solids), each with
// its operation, goes to `notices`.
std::string restore_checkpoint(const json& checkpoint, const Registry& registry, Session& scratch,
                               std::vector<json>& notices);

// Whether the checkpoint's document held work no file held.
bool checkpoint_unsaved(const json& checkpoint);

// Whether a document whose journal holds `lines` lines since its last checkpoint (or its first line)
// is due another: once they are at least `every` and at least as many as its recipe holds records,
// so the checkpoints written cost about what the lines between them do, and a recovery replays at
// most about a recipe's worth of lines after rebuilding the recipe; or, sooner, once replaying
// them would take `replay_floor` and many times what writing its last checkpoint took, or once
// `rebuilds_between_checkpoints` of them rebuilt the whole document, so that a chain of edits that
// each rebuild the whole recipe is never what a recovery replays.
inline constexpr std::chrono::milliseconds replay_floor{25};
inline constexpr int checkpoint_cost_share = 8;
inline constexpr std::uint64_t rebuilds_between_checkpoints = 3;
bool checkpoint_due(const DocumentSlot& slot, std::uint64_t lines, std::uint64_t every);

}  // namespace kelvo::bus
