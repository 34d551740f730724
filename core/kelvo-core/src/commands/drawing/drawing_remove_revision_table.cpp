// drawing.remove_revision_table: a REV block off its sheet, its rows with it.
#include "bus/command/command_def.hpp"
#include "drawing/table_edits.hpp"
#include "removal_replies.hpp"

namespace kelvo::bus {
namespace drawing_remove_revision_table_detail {

// Both halves of the command read this one struct: the schema is built from its fields and
// remove() finds its id through the same `table` field, so the name a caller is told and the name
// that is looked up stay the same.
struct DrawingRemoveRevisionTableArguments {
  IdField<doc::RevisionTable> table{"table",
    "The revision table to remove, e.g. \"rt:1\". A table ID is unique in the document, so there is no sheet to name "
    "beside it. query.drawings lists every one, on the sheet it is placed on."};
  SchemaField group = drawing_group_field();
};

Outcome remove(Context& context) {
  // Names only the id field and the library edit that goes with it; the lookup, the edit and the
  // reply are left to run_removal. `group` is offered in the schema but not read here.
  return run_removal(context, argument_fields<DrawingRemoveRevisionTableArguments>().table, drawing::remove_revision_table);
}

}  // namespace drawing_remove_revision_table_detail

CommandDef drawing_remove_revision_table() {
  using namespace drawing_remove_revision_table_detail;
  const DrawingRemoveRevisionTableArguments& fields = argument_fields<DrawingRemoveRevisionTableArguments>();
  return {
      .name = "drawing.remove_revision_table",
      .summary = "Take a revision table off its sheet. The rows go with it - they are stored on the table and "
                 "nowhere else - so this is the one table on a sheet whose removal loses words; undoable, and one "
                 "Ctrl+Z puts the table back with every row exactly as it was.",
      .schema = object_schema({fields.table, fields.group}),
      .handler = remove,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
