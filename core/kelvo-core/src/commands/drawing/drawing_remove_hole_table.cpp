// drawing.remove_hole_table: a hole chart off its view.
#include "bus/command/command_def.hpp"
#include "drawing/hole_tables.hpp"
#include "removal_replies.hpp"

namespace kelvo::bus {
namespace drawing_remove_hole_table_detail {

// Removes a hole table by its ID, passing the field and drawing::remove_hole_table to run_removal
// and returning its Outcome untouched.
struct DrawingRemoveHoleTableArguments {
  IdField<doc::HoleTable> hole_table{"holeTable",
    "The hole table to remove, e.g. \"ht:1\". A table ID is unique in the document, so there is no view to name beside "
    "it. query.drawings lists every one, on the view it is drawn for."};
  SchemaField group = drawing_group_field();
};

Outcome remove(Context& context) {
  // argument_fields gives a reference to the struct, so the one field needed is taken straight
  // from it without a local. The group field stays behind and is not handed to run_removal here.
  return run_removal(context, argument_fields<DrawingRemoveHoleTableArguments>().hole_table, drawing::remove_hole_table);
}

}  // namespace drawing_remove_hole_table_detail

CommandDef drawing_remove_hole_table() {
  using namespace drawing_remove_hole_table_detail;
  const DrawingRemoveHoleTableArguments& fields = argument_fields<DrawingRemoveHoleTableArguments>();
  // The schema is a hand-written list of two fields. A new member of the struct stays unknown to
  // callers until it is named there, even if the handler already reads it.
  return {
      .name = "drawing.remove_hole_table",
      .summary = "Take a hole chart off its view. Nothing about the model changes - the table stores no rows, so "
                 "removing one loses nothing about the holes. Undoable: one Ctrl+Z puts it back exactly where it was, "
                 "measured from the same corner.",
      .schema = object_schema({fields.hole_table, fields.group}),
      .handler = remove,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
