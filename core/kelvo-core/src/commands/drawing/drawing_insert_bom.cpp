// drawing.insert_bom: a parts list on a sheet, printing query.bom's rows on every read.
#include "bom_fields.hpp"
#include "bus/command/command_def.hpp"
#include "drawing_replies.hpp"
#include "drawing/table_edits.hpp"
#include "table_replies.hpp"
#include "sheet_table_fields.hpp"

namespace kelvo::bus {
namespace drawing_insert_bom_detail {

// Defines the command that places a BOM table on a sheet, and the handler that carries it out. The
// sheet field and the BOM fields serve twice: the definition turns them into a schema, and insert
// passes them to insert_table along with the call's context. The edit and the reply builder travel
// as functions, so control comes back through insert_table's return value, which insert hands on
// unchanged.
struct DrawingInsertBomArguments {
  // This field comes from table_sheet_field, which the revision table command uses too, so a
  // change to that builder reaches both commands.
  IdField<doc::Sheet> sheet = table_sheet_field();
  BomFields bom;
};

Outcome insert(Context& context) {
  const DrawingInsertBomArguments& fields = argument_fields<DrawingInsertBomArguments>();
  return insert_table(context, fields.sheet, fields.bom, drawing::insert_bom, bom_table_outcome);
}

}  // namespace drawing_insert_bom_detail

CommandDef drawing_insert_bom() {
  using namespace drawing_insert_bom_detail;
  const DrawingInsertBomArguments& fields = argument_fields<DrawingInsertBomArguments>();
  // The summary is joined with +, and C++ cannot add two bare string literals. Wrapping
  // placement_report and layout_report in std::string gives each + a string to work on and makes
  // the whole expression one.
  return {
      .name = "drawing.insert_bom",
      .summary =
          "Place a parts list - a BOM table - on a sheet. The table is a recipe, never a copy: it says where its "
          "header sits, which way its rows stack, which of query.bom's two modes it prints and which columns, and the "
          "rows are query.bom's on every read, so the table on the print can never disagree with the parts list the "
          "document answers and a balloon always names the row it points at. Left out, it prints partsOnly with "
          "item, quantity, name, partNumber, description and material, rows stacking upward from the header, in the "
          "sheet's lower-right corner directly above the title block's room, its right edge on the block's - where "
          "a parts list sits over the title block, whether or not the sheet carries one yet - or, where the sheet "
          "has no room above it, directly beside it; items placed by default that stand there move to make room, "
          "and failing that it goes to the nearest place on the sheet clear of everything on it; with none left, "
          "that place all the same, and the reply's overlaps names what it covers. The reply's layout gives "
          "every column's printed label and paper width and the row height, which is what a client draws from. " +
          std::string(placement_report) + std::string(layout_report) + "Undoable, and it is not a modelling step: it adds nothing to the timeline and changes no geometry.",
      .schema = fields.bom.schema(fields.sheet),
      .handler = insert,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
