// drawing.remove_annotation: an annotation off its view.
#include "bus/command/command_def.hpp"
#include "drawing/annotations.hpp"
#include "removal_replies.hpp"

namespace kelvo::bus {
namespace drawing_remove_annotation_detail {

// Takes one annotation out of the document by its ID: the handler gives run_removal the ID field
// and drawing::remove_annotation, and returns the Outcome it gets back.
struct DrawingRemoveAnnotationArguments {
  IdField<doc::Annotation> annotation{"annotation",
    "The annotation to remove, e.g. \"nt:1\". An annotation ID is unique in the document, so there is no view to name "
    "beside it. query.drawings lists every one, on the view it is drawn on."};
  // Offered in the schema, but not passed on by the handler, which names the ID field alone.
  SchemaField group = drawing_group_field();
};

Outcome remove(Context& context) {
  return run_removal(context, argument_fields<DrawingRemoveAnnotationArguments>().annotation, drawing::remove_annotation);
}

}  // namespace drawing_remove_annotation_detail

CommandDef drawing_remove_annotation() {
  using namespace drawing_remove_annotation_detail;
  const DrawingRemoveAnnotationArguments& fields = argument_fields<DrawingRemoveAnnotationArguments>();
  // With the using directive above, remove means this command's handler: the name is found at the
  // level of kelvo::bus, before the lookup can reach the C library's global remove.
  return {
      .name = "drawing.remove_annotation",
      .summary = "Take an annotation off its view. Nothing about the model changes. Undoable: one undo puts the "
                 "annotation back exactly where it was, saying exactly what it said.",
      .schema = object_schema({fields.annotation, fields.group}),
      .handler = remove,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
