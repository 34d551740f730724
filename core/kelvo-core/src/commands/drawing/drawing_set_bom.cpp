// drawing.set_bom: where a parts list sits, which way it reads, its mode or its columns.
#include "bom_fields.hpp"
#include "bus/command/command_def.hpp"
#include "drawing_replies.hpp"
#include "drawing/table_edits.hpp"
#include "table_replies.hpp"

namespace kelvo::bus {
namespace drawing_set_bom_detail {

// Registers the command that edits one BOM table and turns its arguments into that edit. The
// definition and the handler both get their field declarations through argument_fields, so the
// schema names the same keys the handler looks up. The handler leaves the work to edit_table,
// giving it drawing::set_bom as the edit and bom_table_outcome as the reply builder.
struct DrawingSetBomArguments {
  IdField<doc::BomTable> bom{"bom",
    "The BOM table to change, e.g. \"bt:1\". A table ID is unique in the document, so there is no sheet to name beside "
    "it."};
  // Held apart from the id field, so schema() and edit_table each take the two separately; a new
  // setting goes into BomFields, not beside bom.
  BomFields fields;
};

Outcome set(Context& context) {
  const DrawingSetBomArguments& fields = argument_fields<DrawingSetBomArguments>();
  return edit_table(context, fields.bom, fields.fields, drawing::set_bom, bom_table_outcome);
}

}  // namespace drawing_set_bom_detail

CommandDef drawing_set_bom() {
  using namespace drawing_set_bom_detail;
  const DrawingSetBomArguments& fields = argument_fields<DrawingSetBomArguments>();
  return {
      .name = "drawing.set_bom",
      .summary = "Change where a parts list sits, which way its rows stack, which mode it prints or which columns - "
                 "absolute values only, and any subset. Absent fields are left exactly as they are, so a retry is "
                 "always safe and nothing here is ever a nudge; send at least one. columns replaces the whole list "
                 "when sent. " +
          std::string(placement_report) + "Undoable, and it changes no geometry - a table is a recipe on a page, not a shape.",
      .schema = fields.fields.schema(fields.bom),
      .handler = set,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
