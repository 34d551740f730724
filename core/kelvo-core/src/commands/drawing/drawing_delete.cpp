// drawing.delete: a drawing with everything on it.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "document/drawing_records.hpp"
#include "drawing_replies.hpp"

namespace kelvo::bus {
namespace drawing_delete_detail {

// The drawing id is the one argument that has an effect; the group field goes into the schema and
// is not read by the handler.
struct DrawingDeleteArguments {
  IdField<doc::Drawing> drawing{"drawing",
                                 "The drawing to delete, e.g. \"dw:1\". query.drawings lists every one this document "
                                 "holds."};
  SchemaField group = drawing_group_field();
};

// Two refusals can end the call: the id may not resolve to a drawing, or delete_drawing itself may
// decline. Both are returned before any success reply is built.
Outcome remove(Context& context) {
  const DrawingDeleteArguments& fields = argument_fields<DrawingDeleteArguments>();
  doc::Document& document = *context.document_slot().document;
  const Named<doc::Drawing> named_drawing = named(fields.drawing, document, context.args);
  if (named_drawing.refusal) return *named_drawing.refusal;
  // The lookup is by the record's number, taken while the record still exists. After this call
  // named_drawing.record is not used again, because the drawing it pointed to may be gone.
  const auto removed =
      drawing::delete_drawing(document, doc::number_of(*named_drawing.record), context.step<doc::StepOptions>());
  if (removed.refusal) return drawing_refusal_outcome(*removed.refusal);
  // Id and name come from the deletion's own result, since the document no longer holds a record
  // to read them from.
  return drawing_changed({{"drawing", doc::id_text(removed.result.drawing)}, {"name", removed.result.name}},
                         removed.result.drawing);
}

}  // namespace drawing_delete_detail

CommandDef drawing_delete() {
  using namespace drawing_delete_detail;
  const DrawingDeleteArguments& fields = argument_fields<DrawingDeleteArguments>();
  return {
      .name = "drawing.delete",
      .summary = "Remove a drawing from this document, with everything on it. Nothing about the model changes - a "
                 "drawing is a picture OF the part, so deleting one moves no geometry, no mass and no export. "
                 "Undoable: one Ctrl+Z brings the drawing and its contents back exactly as they were, which is what "
                 "makes this safe to offer at all.",
      .schema = object_schema({fields.drawing, fields.group}),
      .handler = remove,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
