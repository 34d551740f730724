// drawing.set_revision_table: where a REV block sits, which way it reads, or its rows.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "drawing/table_edits.hpp"
#include "drawing_replies.hpp"
#include "table_replies.hpp"
#include "revision_table_fields.hpp"
#include "sheet_table_fields.hpp"

namespace kelvo::bus {
namespace drawing_set_revision_table_detail {

struct DrawingSetRevisionTableArguments {
  IdField<doc::RevisionTable> table{"table",
    "The revision table to change, e.g. \"rt:1\". A table ID is unique in the document, so there is no sheet to name "
    "beside it."};
  NumberField x = table_x_field();
  NumberField y = table_y_field();
  RevisionTableFields fields;
  SchemaField group = drawing_group_field();
};

Outcome set(Context& context) {
  const DrawingSetRevisionTableArguments& fields = argument_fields<DrawingSetRevisionTableArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;
  const Named<doc::RevisionTable> table = named(fields.table, document, args);
  if (table.refusal) return *table.refusal;
  const drawing::SetRevisionTable request{doc::number_of(*table.record), fields.fields.direction.find(args),
                                          revision_rows(fields.fields.rows, args),
                                          table_place(fields.x, fields.y, args)};
  return revision_table_outcome(document,
                                drawing::set_revision_table(document, request, context.step<doc::StepOptions>()));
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
          "the new one - and an empty list clears the block. Undoable, and it changes no geometry.",
      .schema = object_schema(
          {fields.table, fields.x, fields.y, fields.fields.direction, fields.fields.rows, fields.group}),
      .handler = set,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      // Every drawing command is: a record about a model may outlive what it names.
      .replay_references = ReplayReferences::lenient,
  };
}

}  // namespace kelvo::bus
