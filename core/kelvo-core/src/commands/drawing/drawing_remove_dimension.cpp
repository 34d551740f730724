// drawing.remove_dimension: a dimension off its view.
#include "bus/command/command_def.hpp"
#include "drawing/dimension_edits.hpp"
#include "removal_replies.hpp"

namespace kelvo::bus {
namespace drawing_remove_dimension_detail {

// Removes a dimension by its ID through run_removal, and describes that command, its two schema
// fields included, to callers.
struct DrawingRemoveDimensionArguments {
  IdField<doc::DrawingDimension> dimension{"dimension",
    "The dimension to remove, e.g. \"dm:1\". A dimension ID is unique in the document, so there is no view to name "
    "beside it. query.drawings lists every one, on the view it is drawn on."};
  SchemaField group = drawing_group_field();
};

Outcome remove(Context& context) {
  // The handler makes no check of its own and adds nothing to the reply, so the answer described
  // in the summary has to come out of run_removal.
  return run_removal(context, argument_fields<DrawingRemoveDimensionArguments>().dimension, drawing::remove_dimension);
}

}  // namespace drawing_remove_dimension_detail

CommandDef drawing_remove_dimension() {
  using namespace drawing_remove_dimension_detail;
  const DrawingRemoveDimensionArguments& fields = argument_fields<DrawingRemoveDimensionArguments>();
  // The summary makes a promise the edit has to keep: a removed dimension's number is not used
  // again. After dm:3 is removed, a later dimension must not become dm:3, or an ID a caller still
  // holds would point at something else.
  return {
      .name = "drawing.remove_dimension",
      .summary =
          "Take a dimension off its view. Nothing about the model changes - a dimension is a statement about the "
          "part, not part of it. Answers the dimension's id and the view that held it. Undoable: one Ctrl+Z puts it "
          "back in its place in the view's list, measuring what it measured. Its number is not given to another "
          "dimension.",
      .schema = object_schema({fields.dimension, fields.group}),
      .handler = remove,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
