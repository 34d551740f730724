#pragma once
// How the history commands describe an undo step: the summary a refusal carries, the ids it
// touched and the result of moving over it.
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/document_slot.hpp"
#include "document/document.hpp"
#include "document/undo_step.hpp"
#include "kelvo/json.hpp"
#include "replay/history_move.hpp"

namespace kelvo::bus {

// {step, command, label, clientId, at}.
json step_summary(const doc::UndoStep& step);
// Every entity the step made or changed: bodies, sketches, planes, axes, points, joints, groups,
// canvases, coordinate systems, then the renamed ones; each once.
std::vector<std::string> step_entities(const doc::UndoStep& step);
// The ft: ids of the features the step added.
std::vector<std::string> step_feature_ids(const doc::UndoStep& step);

// The reply of a successful undo ("undone") or redo ("redone") of `step`, read after the move.
json undo_result(const doc::UndoStep& step, const doc::Document& document, std::string_view moved);

}  // namespace kelvo::bus
