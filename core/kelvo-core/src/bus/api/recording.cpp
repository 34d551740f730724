/*
 * Reads the newest done undo step and, from readings before and after, tells whether one was made
 * or grew.
 */
#include "bus/command/recording.hpp"

#include "document/document.hpp"

namespace kelvo::journal {

std::optional<TopStep> top_done_step(const doc::Document& document) {
  const doc::UndoStep* step = document.last_done_step();
  if (!step) return std::nullopt;
  return TopStep{step->step, step->operation_number, step->commands};
}

std::optional<TopStep> step_made(const std::optional<TopStep>& before, const std::optional<TopStep>& after) {
  if (!after) return std::nullopt;
  // Step 7 going from 2 to 3 commands counts; step 7 staying at 2 does not.
  if (before && before->number == after->number && after->commands <= before->commands) return std::nullopt;
  return after;
}

}  // namespace kelvo::journal
