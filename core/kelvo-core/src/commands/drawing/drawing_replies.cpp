#include "drawing_replies.hpp"

#include "bus/command/document_slot.hpp"

namespace kelvo::bus {

Outcome drawing_refusal_outcome(const drawing::DrawingRefusal& refusal) {
  return Outcome::failure(
      make_error_with_entities(refusal.code, refusal.message, refusal.hint, message_args_json(refusal.args),
                               refusal.entities));
}

Outcome drawing_outcome(drawing::DrawingAnswer answer) {
  if (answer.refusal) return drawing_refusal_outcome(*answer.refusal);
  return Outcome::success(std::move(answer.result),
                          {Event{"drawing.changed", {{"drawingId", std::move(answer.drawing_id)}}}});
}

Outcome run_drawing_edit(Context& context, DrawingEdit edit) {
  doc::Document& document = *context.document_slot().document;
  return drawing_outcome(edit(document, context.args, context.step<doc::StepOptions>()));
}

SchemaField drawing_group_field() { return SchemaField("group", group_schema()); }

}  // namespace kelvo::bus
