#pragma once
// How the history commands describe an undo step, and which route takes it back: the summary a
// refusal carries, the ids it touched, the result of moving over it, and whether undoing a change
// of parameters needs the whole recipe replayed.
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/document_slot.hpp"
#include "document/document.hpp"
#include "document/undo_step.hpp"
#include "kelvo/json.hpp"
#include "replay/rebuild_with_edits.hpp"

namespace kelvo::bus {

enum class HistoryDirection : std::uint8_t { undo = 0, redo = 1 };


// {step, command, label, clientId, at}.
json step_summary(const doc::UndoStep& step);
// Every entity the step made or changed: bodies, sketches, planes, axes, points, joints, groups,
// canvases, coordinate systems, then the renamed ones; each once.
std::vector<std::string> step_entities(const doc::UndoStep& step);
// The ft: ids of the features the step added.
std::vector<std::string> step_feature_ids(const doc::UndoStep& step);

// The reply of a successful undo ("undone") or redo ("redone") of `step`, read after the move.
json undo_result(const doc::UndoStep& step, const doc::Document& document, std::string_view moved);

// The renames the step's parameter records made, in the order they take effect going that way.
std::vector<ParameterRename> parameter_renames(const doc::UndoStep& step, HistoryDirection direction);

// A parameter step whose undo must replay the recipe: expressions (or, for a rename, a
// configuration) read the parameters. Never while the slot is being replayed, where the recorded
// undo is taken back record by record like any other.
bool needs_parameter_rebuild(const DocumentSlot& slot, const doc::UndoStep& step, bool replaying);

}  // namespace kelvo::bus
