// drawing.remove_bend_table: a bend chart off its view.
#include "bus/command/command_def.hpp"
#include "drawing/table_edits.hpp"
#include "removal_replies.hpp"

namespace kelvo::bus {
namespace drawing_remove_bend_table_detail {

// Removes a bend table by its ID, with run_removal doing the work for the handler and the
// definition offering the ID and the group to callers.
struct DrawingRemoveBendTableArguments {
  // Callers send the key bendTable, as the string says; bend_table is just the member's name in
  // C++. The schema and the handler use this one field, so the key is spelled in a single place.
  IdField<doc::BendTable> bend_table{"bendTable",
    "The bend table to remove, e.g. \"bn:1\". A table ID is unique in the document, so there is no view to name beside "
    "it. query.drawings lists every one, on the view it is drawn for."};
  SchemaField group = drawing_group_field();
};

Outcome remove(Context& context) {
  return run_removal(context, argument_fields<DrawingRemoveBendTableArguments>().bend_table, drawing::remove_bend_table);
}

}  // namespace drawing_remove_bend_table_detail

CommandDef drawing_remove_bend_table() {
  using namespace drawing_remove_bend_table_detail;
  const DrawingRemoveBendTableArguments& fields = argument_fields<DrawingRemoveBendTableArguments>();
  // Marked recorded, in keeping with the summary's promise that one undo brings the table back.
  return {
      .name = "drawing.remove_bend_table",
      .summary = "Take a bend chart off its view. Nothing about the model changes - the table stores no rows, so "
                 "removing one loses nothing about the bends. Undoable: one Ctrl+Z puts it back exactly where it was.",
      .schema = object_schema({fields.bend_table, fields.group}),
      .handler = remove,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
