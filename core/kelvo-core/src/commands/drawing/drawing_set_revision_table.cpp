// drawing.set_revision_table: where a REV block sits, which way it reads, or its rows.
#include "bus/command/command_def.hpp"
#include "drawing_replies.hpp"
#include "drawing/table_edits.hpp"
#include "table_replies.hpp"
#include "revision_table_fields.hpp"

namespace kelvo::bus {
namespace drawing_set_revision_table_detail {

// Registers the command that edits one revision table and passes its arguments on to the shared
// table-editing path. Both the definition and the handler get the fields through argument_fields,
// so they agree on every key. The edit itself is drawing::set_revision_table, and
// revision_table_outcome builds the reply; edit_table receives both as functions.
struct DrawingSetRevisionTableArguments {
  IdField<doc::RevisionTable> table{"table",
    "The revision table to change, e.g. \"rt:1\". A table ID is unique in the document, so there is no sheet to name "
    "beside it."};
  RevisionTableFields fields;
};

Outcome set(Context& context) {
  const DrawingSetRevisionTableArguments& fields = argument_fields<DrawingSetRevisionTableArguments>();
  // Neither the id nor the document is checked here, so a rule meant for revision tables alone
  // belongs in the edit or the outcome function, not in the shared edit_table.
  return edit_table(context, fields.table, fields.fields, drawing::set_revision_table, revision_table_outcome);
}

}  // namespace drawing_set_revision_table_detail

CommandDef drawing_set_revision_table() {
  using namespace drawing_set_revision_table_detail;
  const DrawingSetRevisionTableArguments& fields = argument_fields<DrawingSetRevisionTableArguments>();
  return {
      .name = "drawing.set_revision_table",
      .summary =
          "Change where a revision table sits, which way its rows stack, or its rows - absolute values only, and any "
          "subset. Absent fields are left exactly as they are, so a retry is always safe and nothing here is ever a "
          "nudge; send at least one. rows replaces the whole list when sent - to add a revision, send every row plus "
          "the new one - and an empty list clears the block. " +
          std::string(placement_report) + "Undoable, and it changes no geometry.",
      .schema = fields.fields.schema(fields.table),
      .handler = set,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
