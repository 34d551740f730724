// drawing.remove_sheet: a page with everything placed on it.
#include "bus/command/command_def.hpp"
#include "drawing_replies.hpp"

namespace kelvo::bus {
namespace drawing_remove_sheet_detail {

struct DrawingRemoveSheetArguments {
  TextField sheet{"sheet",
                  "The sheet to remove, e.g. \"sh:1\". A sheet ID is unique in the document, so there is no drawing to "
                  "name beside it. query.drawings lists every sheet, on the drawing that owns it.",
                  {.required = true}};
  SchemaField group = drawing_group_field();
};

Outcome remove(Context& context) { return run_drawing_edit(context, drawing::remove_sheet); }

}  // namespace drawing_remove_sheet_detail

CommandDef drawing_remove_sheet() {
  using namespace drawing_remove_sheet_detail;
  const DrawingRemoveSheetArguments& fields = argument_fields<DrawingRemoveSheetArguments>();
  return {
      .name = "drawing.remove_sheet",
      .summary = "Take a sheet off a drawing, with everything placed on it. The drawing and the model are otherwise "
                 "untouched. Removing a drawing's last sheet is allowed: a drawing with no sheets is empty rather than "
                 "broken. Undoable - one Ctrl+Z brings the sheet and its contents back exactly as they were, in the "
                 "place they were in.",
      .schema = object_schema({fields.sheet, fields.group}),
      .handler = remove,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      // Every drawing command is: a record about a model may outlive what it names.
      .replay_references = ReplayReferences::lenient,
  };
}

}  // namespace kelvo::bus
