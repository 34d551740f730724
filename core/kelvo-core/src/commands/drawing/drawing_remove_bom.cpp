// drawing.remove_bom: a parts list off its sheet.
#include "bus/command/command_def.hpp"
#include "drawing/table_edits.hpp"
#include "removal_replies.hpp"

namespace kelvo::bus {
namespace drawing_remove_bom_detail {

// Removes a BOM table by its ID, the handler being a single call to run_removal with the field to
// read and the edit to make.
struct DrawingRemoveBomArguments {
  // No sheet is asked for because the ID alone settles which table is meant; a sheet argument
  // could only contradict it.
  IdField<doc::BomTable> bom{"bom",
    "The BOM table to remove, e.g. \"bt:1\". A table ID is unique in the document, so there is no sheet to name beside "
    "it. query.drawings lists every one, on the sheet it is placed on."};
  SchemaField group = drawing_group_field();
};

Outcome remove(Context& context) {
  // The field's record type and the edit have to name the same kind of thing:
  // IdField<doc::BomTable> goes with drawing::remove_bom. Copying this handler for another table
  // means changing both.
  return run_removal(context, argument_fields<DrawingRemoveBomArguments>().bom, drawing::remove_bom);
}

}  // namespace drawing_remove_bom_detail

CommandDef drawing_remove_bom() {
  using namespace drawing_remove_bom_detail;
  const DrawingRemoveBomArguments& fields = argument_fields<DrawingRemoveBomArguments>();
  return {
      .name = "drawing.remove_bom",
      .summary = "Take a parts list off its sheet. The sheet, its views and the model are otherwise untouched - a BOM "
                 "table stores no rows, so removing one loses nothing about the parts. Undoable: one Ctrl+Z puts the "
                 "table back exactly where it was.",
      .schema = object_schema({fields.bom, fields.group}),
      .handler = remove,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
