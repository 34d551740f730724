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

}  // namespace kelvo::bus
