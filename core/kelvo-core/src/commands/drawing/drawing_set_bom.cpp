// drawing.set_bom: where a parts list sits, which way it reads, its mode or its columns.
#include "bom_fields.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "drawing/table_edits.hpp"
#include "drawing_replies.hpp"
#include "table_replies.hpp"
#include "sheet_table_fields.hpp"

namespace kelvo::bus {
namespace drawing_set_bom_detail {

struct DrawingSetBomArguments {
  IdField<doc::BomTable> bom{"bom",
    "The BOM table to change, e.g. \"bt:1\". A table ID is unique in the document, so there is no sheet to name beside "
    "it."};
  NumberField x = table_x_field();
  NumberField y = table_y_field();
  BomFields fields;
  SchemaField group = drawing_group_field();
};

Outcome set(Context& context) {
  const DrawingSetBomArguments& fields = argument_fields<DrawingSetBomArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;
  const Named<doc::BomTable> table = named(fields.bom, document, args);
  if (table.refusal) return *table.refusal;
  const drawing::SetBom request{doc::number_of(*table.record), fields.fields.mode.find(args),
                                fields.fields.direction.find(args), text_list(fields.fields.columns, args),
                                table_place(fields.x, fields.y, args)};
  return bom_table_outcome(document, drawing::set_bom(document, request, context.step<doc::StepOptions>()));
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
                 "when sent. Undoable, and it changes no geometry - a table is a recipe on a page, not a shape.",
      .schema = object_schema({fields.bom, fields.x, fields.y, fields.fields.mode, fields.fields.direction,
                               fields.fields.columns, fields.group}),
      .handler = set,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      // Every drawing command is: a record about a model may outlive what it names.
      .replay_references = ReplayReferences::lenient,
  };
}

}  // namespace kelvo::bus
