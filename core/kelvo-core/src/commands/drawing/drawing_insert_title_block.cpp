// drawing.insert_title_block: the one block that names a sheet's print.
#include "bus/command/command_def.hpp"
#include "drawing_replies.hpp"
#include "drawing/table_edits.hpp"
#include "table_replies.hpp"
#include "title_block_fields.hpp"

namespace kelvo::bus {
namespace drawing_insert_title_block_detail {

// Describes and runs the command that places a title block on a sheet. A call reaches insert,
// which picks the argument struct up from argument_fields and passes the sheet, the block's
// fields, the edit and the reply builder to insert_table. The definition reads the same struct for
// its schema, so a field changed in TitleBlockFields shows on both sides.
struct DrawingInsertTitleBlockArguments {
  // Written out here and not taken from table_sheet_field, as the BOM and revision table commands
  // do, so a change to that builder does not reach this command.
  IdField<doc::Sheet> sheet{"sheet",
    "The sheet to place the block on, e.g. \"sh:1\". A sheet ID is unique in the document, so there is no drawing to "
    "name beside it."};
  TitleBlockFields block;
};

Outcome insert(Context& context) {
  const DrawingInsertTitleBlockArguments& fields = argument_fields<DrawingInsertTitleBlockArguments>();
  // No check is made here of the rule that a sheet carries exactly one block. Whatever
  // insert_table answers goes back to the caller as it is.
  return insert_table(context, fields.sheet, fields.block, drawing::insert_title_block, title_block_outcome);
}

}  // namespace drawing_insert_title_block_detail

CommandDef drawing_insert_title_block() {
  using namespace drawing_insert_title_block_detail;
  const DrawingInsertTitleBlockArguments& fields = argument_fields<DrawingInsertTitleBlockArguments>();
  // The 10 mm margin and the five stored cells are plain prose in this summary, tied to no
  // constant, so a change to the placement or to the stored cells has to be carried into the text
  // by hand.
  return {
      .name = "drawing.insert_title_block",
      .summary =
          "Place the title block on a sheet. Only five cells are stored - company, drawn, checked, approved and the "
          "date of issue; every other cell is derived on every read, so it can never disagree with the document: the "
          "title is the document's description, or its name; the drawing number, material and revision come from the "
          "document's metadata record, the latest rev from the sheet's revision table when one has rows; SHEET n OF m "
          "from the sheet's place in its drawing; the scale, the size by name and the projection angle. A sheet "
          "carries exactly one; left out, it sits in the lower-right corner 10 mm in from both edges, whatever was "
          "placed first: items placed by default that stand there move to make room, and failing that it goes to "
          "the nearest place on the sheet clear of everything on it; with none left, the corner all the same, and "
          "the reply's overlaps names what it covers - with every word empty. The reply's cells give each cell's label (ISO 7200's wording on an ISO drawing, ASME Y14.100's on "
          "an ASME one), value, place and size, which is what a client draws from. " +
          std::string(placement_report) + std::string(layout_report) + "Undoable, and it is not a "
          "modelling step: it adds nothing to the timeline and changes no geometry.",
      .schema = fields.block.schema(fields.sheet),
      .handler = insert,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
