// drawing.insert_revision_table: a REV block on a sheet, its rows stored as sent.
#include "bus/command/command_def.hpp"
#include "drawing_replies.hpp"
#include "drawing/table_edits.hpp"
#include "table_replies.hpp"
#include "revision_table_fields.hpp"
#include "sheet_table_fields.hpp"

namespace kelvo::bus {
namespace drawing_insert_revision_table_detail {

// Lets a caller put a revision table on a sheet, and describes that command to the outside. The
// definition builds its schema from the sheet field and the table's fields, and insert sends those
// same fields through insert_table with the matching edit and reply function. No state passes
// between the two functions apart from the argument struct they both fetch.
struct DrawingInsertRevisionTableArguments {
  IdField<doc::Sheet> sheet = table_sheet_field();
  // Kept apart from the sheet because insert_table takes the target and the table's own fields as
  // separate arguments, and schema likewise takes the sheet from outside.
  RevisionTableFields table;
};

Outcome insert(Context& context) {
  const DrawingInsertRevisionTableArguments& fields = argument_fields<DrawingInsertRevisionTableArguments>();
  // The call has the same shape as for tables whose rows are derived. That these rows are kept as
  // the caller's words is a matter for RevisionTableFields and drawing::insert_revision_table, not
  // for this handler.
  return insert_table(context, fields.sheet, fields.table, drawing::insert_revision_table, revision_table_outcome);
}

}  // namespace drawing_insert_revision_table_detail

CommandDef drawing_insert_revision_table() {
  using namespace drawing_insert_revision_table_detail;
  const DrawingInsertRevisionTableArguments& fields = argument_fields<DrawingInsertRevisionTableArguments>();
  // Designated initializers have to follow the order in which CommandDef declares its members, so
  // a new entry goes in at its declared position and not simply at the end.
  return {
      .name = "drawing.insert_revision_table",
      .summary =
          "Place a revision table - a REV block - on a sheet. Unlike a parts list or a hole chart, its rows are "
          "STORED: a revision is a person's words about the print - who changed what, when, and who signed it - and "
          "nothing in the model can derive them. Each row is rev and description with optional zone, date "
          "(YYYY-MM-DD) and approved, printed in the order sent; the five columns are ASME Y14.35's and cannot be "
          "chosen. Left out, the block is empty - the ruled block a first issue prints - with rows reading down from "
          "a header in the sheet's upper-right corner 10 mm in from both edges - or, "
          "where something already stands there, the nearest place on the sheet clear of every view's room, the "
          "title block and the tables with all their rows; with none left, that place all the same, and the reply's "
          "overlaps names what it covers. The reply's layout gives every "
          "column's printed label and paper width and the row height, which is what a client draws from. " +
          std::string(placement_report) + std::string(layout_report) + "Undoable, "
          "and it is not a modelling step: it adds nothing to the timeline and changes no geometry.",
      .schema = fields.table.schema(fields.sheet),
      .handler = insert,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
