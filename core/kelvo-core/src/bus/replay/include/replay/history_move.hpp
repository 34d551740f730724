#pragma once
// One move over a document's undo history, one step (undo, redo) or many (a jump): which road reaches the state on the step's
// other side, and taking it. A step whose records take themselves back only moves the position; a
// step that rebuilt the document (an edit of the timeline) or changed parameters its recipe reads
// puts back the state the document stood in there when one is kept, and otherwise replays the
// recipe with the change taken back or made again. The caller words the reply and the refusal.
#include <cstdint>
#include <string>
#include <vector>

#include "bus/command/document_slot.hpp"
#include "document/undo_step.hpp"
#include "replay/rebuild_document.hpp"
#include "replay/rebuild_with_edits.hpp"

namespace kelvo::bus {

struct Context;
class Registry;

enum class HistoryDirection : std::uint8_t { undo = 0, redo = 1 };

enum class MoveRoad : std::uint8_t {
  position,    // the step's own records took it back or made it again
  kept_state,  // a state the document stood in before was put back; nothing ran
  replay,      // the recipe ran again, from the longest run of records whose kept states still held
};

struct HistoryMove {
  MoveRoad road = MoveRoad::position;
  bool rebuild_record = false;  // the step rebuilt the document; its recipe now holds the move
  bool parameters = false;      // the step changed parameters the recipe reads
  bool relinks = false;         // of a rebuild record: it pointed a linked part elsewhere
  // Of a kept_state or replay road: ok false, with the failure, when the replay was refused and
  // nothing changed.
  RebuildReport rebuild;
  std::vector<std::string> about;  // the ids of what the step's change is about
  // The document's own copy of the step, moved over; null when the move failed or the rebuild lost
  // the step.
  const doc::UndoStep* moved = nullptr;
  // The records whose commands ran again, and those whose kept states were taken in their place.
  std::uint64_t ran = 0;
  std::uint64_t reused = 0;

  // A rebuild the move needed was refused, and nothing changed.
  bool failed() const { return road != MoveRoad::position && !rebuild.ok; }
};

// Moves the slot's document over `step`, the step to undo or to redo, by the road its records and
// the kept states allow, and keeps the states on either side for the moves back.
HistoryMove move_across_step(Context& context, const Registry& registry, const doc::UndoStep& step,
                             HistoryDirection direction);

// Moves the slot's document to position `to` of its history over steps none of which moves the
// rollback marker or a feature: one by one as move_across_step takes each when none rebuilds but
// the first crossed, else with their changes folded into one rebuild. `moved` is the last step
// moved over.
HistoryMove move_across_steps(Context& context, const Registry& registry, std::uint64_t to,
                              HistoryDirection direction);

// Rebuilds the document with the change of `step`'s rebuild record taken back (undo) or made again
// (redo), leaving the position as it was; the ids of what the change is about go to `about`.
void rebuild_across_record(RebuildReport& report, Context& context, const Registry& registry,
                           const doc::UndoStep& step, HistoryDirection direction, std::vector<std::string>& about);

// The renames the step's parameter records made, in the order they take effect going that way.
std::vector<ParameterRename> parameter_renames(const doc::UndoStep& step, HistoryDirection direction);

// A parameter step whose undo must rebuild the document: expressions (or, for a rename, a
// configuration) read the parameters. Never while the slot is being replayed, where the recorded
// undo is taken back record by record like any other.
bool needs_parameter_rebuild(const DocumentSlot& slot, const doc::UndoStep& step, bool replaying);

}  // namespace kelvo::bus
