// drawing.set_bend_table: where a bend chart sits or which way it reads.
#include "bend_table_fields.hpp"
#include "bus/command/command_def.hpp"
#include "drawing_replies.hpp"
#include "drawing/table_edits.hpp"
#include "table_replies.hpp"

namespace kelvo::bus {
namespace drawing_set_bend_table_detail {

// There is no `group` member here as in the neighbouring commands. The struct holds the id on its
// own and leaves the rest to BendTableFields, which also builds the schema.
struct DrawingSetBendTableArguments {
  IdField<doc::BendTable> bend_table{"bendTable",
    "The bend table to change, e.g. \"bn:1\". A table ID is unique in the document, so there is no view to name beside "
    "it."};
  BendTableFields table;
};

Outcome set(Context& context) {
  const DrawingSetBendTableArguments& fields = argument_fields<DrawingSetBendTableArguments>();
  // edit_table is given the id field, the values, the library edit and the function that words the
  // reply. The last two are both for bend tables and have to be changed together if this handler
  // is copied for another table.
  return edit_table(context, fields.bend_table, fields.table, drawing::set_bend_table, bend_table_outcome);
}

}  // namespace drawing_set_bend_table_detail

CommandDef drawing_set_bend_table() {
  using namespace drawing_set_bend_table_detail;
  const DrawingSetBendTableArguments& fields = argument_fields<DrawingSetBendTableArguments>();
  // The schema comes from the same `table` member the handler passes to edit_table, with the id
  // field handed in, so no list of fields is kept here that could fall behind BendTableFields.
  return {
      .name = "drawing.set_bend_table",
      .summary =
          "Change where a bend chart sits on the sheet or which way its rows read - absolute values only, and any "
          "subset. Absent fields are left exactly as they are, so a retry is always safe and nothing here is ever a "
          "nudge; send at least one. There is no origin to set: a bend's angle, radius and allowance are measured "
          "from nothing, so a bend chart has no datum corner and nothing about it can come adrift. " +
          std::string(placement_report) + "Undoable, and it "
          "changes no geometry - a chart is a reading of the part, not a shape.",
      .schema = fields.table.schema(fields.bend_table),
      .handler = set,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
