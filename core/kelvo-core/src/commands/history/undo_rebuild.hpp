#pragma once
// The reply and refusal of an undo or a redo. A step a before-image cannot take back (an edit of
// the timeline itself and, where expressions read them, a parameter change) rebuilds the document
// first; a failed rebuild changes nothing and is refused.
#include <string>
#include <vector>

#include "bus/command/outcome.hpp"
#include "step_descriptions.hpp"

namespace kelvo::bus {

struct Context;
class Registry;

// Moves the position over `step`, the step to undo or to redo, by the road the history library
// chooses, and words its reply or refusal.
Outcome move_over_step(Context& context, const Registry& registry, const doc::UndoStep& step,
                       HistoryDirection direction);

// A move over these steps is worth working out beside the command thread (CommandDef::beside): one
// of them rebuilds the document, and that is long (beside_when_large). A move of the position
// alone answers at once.
bool move_worth_beside(const Context& context, const std::vector<const doc::UndoStep*>& crossed);

}  // namespace kelvo::bus
