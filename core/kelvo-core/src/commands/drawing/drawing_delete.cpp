// drawing.delete: a drawing with everything on it.
#include "bus/command/command_def.hpp"
#include "drawing_replies.hpp"

namespace kelvo::bus {
namespace drawing_delete_detail {

struct DrawingDeleteArguments {
  TextField drawing{"drawing",
                    "The drawing to delete, e.g. \"dw:1\". query.drawings lists every one this document holds.",
                    {.required = true}};
  SchemaField group = drawing_group_field();
};

Outcome remove(Context& context) { return run_drawing_edit(context, drawing::delete_drawing); }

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
      // Every drawing command is: a record about a model may outlive what it names.
      .replay_references = ReplayReferences::lenient,
  };
}

}  // namespace kelvo::bus
