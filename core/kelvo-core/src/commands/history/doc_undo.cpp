// doc.undo: the most recent step of the document's one shared history taken back. A step another
// client made is refused unless the caller confirms, since it destroys someone else's work.
#include "base/journal_reader.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "step_descriptions.hpp"
#include "undo_rebuild.hpp"

namespace kelvo::bus {
namespace doc_undo_detail {

constexpr Refusal undo_stack_empty{
    ErrorCode::nothing_to_undo, "history_edit.undo_stack_empty",
    "The undo stack is empty.",
    "No action needed — the document is at its earliest state."};
constexpr Refusal undo_step_not_yours{
    ErrorCode::undo_not_yours, "history_edit.undo_step_not_yours",
    "Step {step} ({label}) was made by another client.",
    "Read details for whose step it is and what it did, then pass confirm: true only if destroying that work is what "
    "you intend — otherwise undo only your own steps."};
// Steps read back belong to the document, not to whoever opened or recovered it, so they are refused
// like another client's, in words that say where the step came from. A step recovered from the
// journal after a crash is read back as a file's is, so the words name both.
constexpr Refusal undo_step_from_file{
    ErrorCode::undo_not_yours, "history_edit.undo_step_from_file",
    "Step {step} ({label}) came from the file this document was opened from, or from the journal it was recovered "
    "from, not from a client of this session.",
    "Steps read back from a file or a journal belong to the document, not to whoever opened or recovered it. Pass "
    "confirm: true to undo it anyway - a file keeps the step until the document is saved over it."};

struct UndoArguments {
  BoolField confirm{"confirm",
                    "Undo a step this client did not create. A human clicking Undo has already confirmed by seeing "
                    "what is listed; an AI has to say so.",
                    false};
};

Outcome undo(Context& context) {
  const Registry& registry = *context.registry;
  DocumentSlot& slot = context.document_slot();
  doc::Document& document = *slot.document;
  const doc::UndoStep* step = document.last_done_step();
  if (!step) {
    return Outcome::failure(undo_stack_empty);
  }
  // A replayed undo was allowed when it was first run, by whoever ran it.
  const bool confirmed = argument_fields<UndoArguments>().confirm.read(context.args);
  if (!context.replay && !confirmed && step->client_id != context.connection->client_id()) {
    const Refusal& refusal = journal::is_file_client_id(step->client_id) ? undo_step_from_file : undo_step_not_yours;
    return Outcome::failure(with_details(
        make_error_with_entities(refusal, {{"step", std::to_string(step->step)}, {"label", step->label}},
                                 step_entities(*step)),
        step_summary(*step)));
  }
  return move_over_step(context, registry, *step, HistoryDirection::undo);
}

}  // namespace doc_undo_detail

CommandDef doc_undo() {
  using namespace doc_undo_detail;
  return {
      .name = "doc.undo",
      .summary = "Reverse the most recent change. Refuses a step another client made unless confirm is true.",
      .schema = object_schema({argument_fields<UndoArguments>().confirm}),
      .handler = undo,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .moves_through_history = true,
  };
}

}  // namespace kelvo::bus
