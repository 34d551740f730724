#pragma once
// Undo and redo of the steps a before-image cannot take back: edits of the timeline itself and,
// where expressions read them, parameter changes. The document is rebuilt from its recipe with the
// change reversed (or re-applied), and only then is the position moved; a failed rebuild changes
// nothing and is refused.
#include <string>
#include <vector>

#include "bus/command/outcome.hpp"
#include "step_descriptions.hpp"

namespace kelvo::bus {

struct Context;
class Registry;
struct RebuildReport;

// Moves the position over `step`, the step to undo or to redo, by the route its records need.
Outcome move_over_step(Context& context, const Registry& registry, const doc::UndoStep& step,
                       HistoryDirection direction);

// Rebuilds the document with the change of `step`'s rebuild record taken back (undo) or made again
// (redo), leaving the position as it was; the ids of what the change is about go to `about`.
void rebuild_across_record(RebuildReport& report, Context& context, const Registry& registry,
                           const doc::UndoStep& step, HistoryDirection direction, std::vector<std::string>& about);

Outcome rebuild_across_edit(Context& context, const Registry& registry, const doc::UndoStep& step,
                            HistoryDirection direction);
Outcome rebuild_across_parameters(Context& context, const Registry& registry, const doc::UndoStep& step,
                                  HistoryDirection direction);

}  // namespace kelvo::bus
