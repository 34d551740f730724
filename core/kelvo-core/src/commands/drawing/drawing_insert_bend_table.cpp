// drawing.insert_bend_table: a bend chart on a flat-pattern view, its rows worked out on every read.
#include "bend_table_fields.hpp"
#include "bus/command/command_def.hpp"
#include "drawing_replies.hpp"
#include "drawing/table_edits.hpp"
#include "table_replies.hpp"

namespace kelvo::bus {
namespace drawing_insert_bend_table_detail {

// Registers the command that puts a bend table on a view, and runs it. drawing_insert_bend_table
// builds the definition and names insert as its handler; both fetch the same argument struct
// through argument_fields, so the schema a caller reads and the arguments the handler reads come
// from one declaration. The handler does no work of its own: it gives insert_table the fields, the
// edit to make and the function that shapes the reply.
struct DrawingInsertBendTableArguments {
  IdField<doc::View> view{"view",
    "The flat-pattern view whose bends the chart lists, e.g. \"vw:2\". query.drawings lists every view this document "
    "holds and says which are flat patterns."};
  BendTableFields table;
};

// insert_table is shared by the table commands, so what makes this one a bend table is the type of
// fields.table and the last two arguments. The edit and the reply function belong together and
// have to be changed as a pair.
Outcome insert(Context& context) {
  const DrawingInsertBendTableArguments& fields = argument_fields<DrawingInsertBendTableArguments>();
  return insert_table(context, fields.view, fields.table, drawing::insert_bend_table, bend_table_outcome);
}

}  // namespace drawing_insert_bend_table_detail

CommandDef drawing_insert_bend_table() {
  using namespace drawing_insert_bend_table_detail;
  const DrawingInsertBendTableArguments& fields = argument_fields<DrawingInsertBendTableArguments>();
  // The plain name insert below is found through the using directive. Sibling commands define an
  // insert with the same signature, so the detail namespace is what keeps them from clashing at
  // link time.
  return {
      .name = "drawing.insert_bend_table",
      .summary =
          "Put a bend chart on a flat-pattern view - the table a press brake operator works from: one row per bend in "
          "the blank, numbered in the flat pattern's own order, each with whether the metal folds UP or DOWN away "
          "from the face you are looking at, the angle in degrees, the inside bend radius and the bend allowance. THE "
          "ROWS ARE NEVER STORED: the table records only where it sits on the page and which way it reads, and "
          "query.view_geometry works every row out afresh from the view's own bend lines, so changing a flange angle "
          "changes the print with nothing to regenerate. Every bend in the picture is also numbered beside its fold "
          "line. It must go on a FLAT-PATTERN view - place one with drawing.flat_pattern_view - because nothing else "
          "has bends to list, and because a flat-pattern view already names exactly one part. x and y are where the "
          "table's header row sits in the SHEET's millimetres - left out, the upper-left corner 10 mm in, rows "
          "reading down - or, " "where something already stands there, the nearest place on the sheet clear of every view's room, the "
          "title block and the tables with all their rows; with none left, that place all the same, and the reply's "
          "overlaps names what it covers. " +
          std::string(placement_report) + "Undoable, and it is not a modelling step: it adds nothing to the timeline and changes no "
          "geometry.",
      .schema = fields.table.schema(fields.view),
      .handler = insert,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
