// drawing.insert_bom: a parts list on a sheet, printing query.bom's rows on every read.
#include "bom_fields.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "drawing/table_edits.hpp"
#include "drawing_replies.hpp"
#include "table_replies.hpp"
#include "view_replies.hpp"
#include "sheet_table_fields.hpp"

namespace kelvo::bus {
namespace drawing_insert_bom_detail {

struct DrawingInsertBomArguments {
  IdField<doc::Sheet> sheet = table_sheet_field();
  NumberField x = table_x_field();
  NumberField y = table_y_field();
  BomFields bom;
  SchemaField group = drawing_group_field();
};

Outcome insert(Context& context) {
  const DrawingInsertBomArguments& fields = argument_fields<DrawingInsertBomArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;
  const Named<doc::Sheet> sheet = named(fields.sheet, document, args);
  if (sheet.refusal) return *sheet.refusal;
  const drawing::InsertBom request{doc::number_of(*sheet.record), fields.bom.mode.find(args),
                                   fields.bom.direction.find(args), text_list(fields.bom.columns, args),
                                   table_place(fields.x, fields.y, args)};
  // A thread's face the placement cannot read only leaves that row out of a chart's room.
  Outcome unread;
  return placed_outcome(
      document, drawing::insert_bom(document, request, context.step<doc::StepOptions>(), face_reader(document, unread)), bom_table_outcome);
}

}  // namespace drawing_insert_bom_detail

CommandDef drawing_insert_bom() {
  using namespace drawing_insert_bom_detail;
  const DrawingInsertBomArguments& fields = argument_fields<DrawingInsertBomArguments>();
  return {
      .name = "drawing.insert_bom",
      .summary =
          "Place a parts list - a BOM table - on a sheet. The table is a recipe, never a copy: it says where its "
          "header sits, which way its rows stack, which of query.bom's two modes it prints and which columns, and the "
          "rows are query.bom's on every read, so the table on the print can never disagree with the parts list the "
          "document answers and a balloon always names the row it points at. Left out, it prints partsOnly with "
          "item, quantity, name, partNumber, description and material, rows stacking upward from the header, in the "
          "sheet's lower-right corner 10 mm in from the right edge and clear of the title block's room - where a "
          "parts list sits over the title block, whether or not the sheet carries one yet - or, "
          "where something already stands there, the nearest place on the sheet clear of every view's room, the "
          "title block and the tables with all their rows; with none left, that place all the same, and the reply's "
          "overlaps names what it covers. The reply's layout gives "
          "every column's printed label and paper width and the row height, which is what a client draws from. "
          "Undoable, and it is not a modelling step: it adds nothing to the timeline and changes no geometry.",
      .schema = object_schema({fields.sheet, fields.x, fields.y, fields.bom.mode, fields.bom.direction,
                               fields.bom.columns, fields.group}),
      .handler = insert,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      // Every drawing command is: a record about a model may outlive what it names.
      .replay_references = ReplayReferences::lenient,
  };
}

}  // namespace kelvo::bus
