// doc.redo: the step undo last took back applied again, under the ids it had. Anyone may redo.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "step_descriptions.hpp"
#include "undo_rebuild.hpp"

namespace kelvo::bus {
namespace doc_redo_detail {

// Applies again the step that undo last took back. redo asks the document for that step and passes
// it to move_over_step with the redo direction, whose outcome is the reply. When there is no such
// step it fails with this refusal before anything is moved.
constexpr Refusal nothing_undone{
    ErrorCode::nothing_to_redo, "redo.nothing_undone",
    "Nothing has been undone, so there is nothing to redo.",
    "No action needed — the document is at its latest state."};

Outcome redo(Context& context) {
  const Registry& registry = *context.registry;
  DocumentSlot& slot = context.document_slot();
  doc::Document& document = *slot.document;
  const doc::UndoStep* step = document.next_redo_step();
  if (!step) {
    return Outcome::failure(nothing_undone);
  }
  // The step is dereferenced here, which the null check above makes possible.
  return move_over_step(context, registry, *step, HistoryDirection::redo);
}

}  // namespace doc_redo_detail

// The schema is empty, so the document's place in its history alone decides which step is applied.
CommandDef doc_redo() {
  using namespace doc_redo_detail;
  return {
      .name = "doc.redo",
      .summary = "Re-apply the change undo last reversed, restoring its original entity IDs.",
      .schema = object_schema({}),
      .handler = redo,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .moves_through_history = true,
  };
}

}  // namespace kelvo::bus
