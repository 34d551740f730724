// drawing.insert_bend_table: a bend chart on a flat-pattern view, its rows worked out on every read.
#include "bend_table_fields.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "drawing/table_edits.hpp"
#include "drawing_replies.hpp"
#include "table_replies.hpp"
#include "view_replies.hpp"

namespace kelvo::bus {
namespace drawing_insert_bend_table_detail {

struct DrawingInsertBendTableArguments {
  IdField<doc::View> view{"view",
    "The flat-pattern view whose bends the chart lists, e.g. \"vw:2\". query.drawings lists every view this document "
    "holds and says which are flat patterns."};
  BendTableFields table;
  SchemaField group = drawing_group_field();
};

Outcome insert(Context& context) {
  const DrawingInsertBendTableArguments& fields = argument_fields<DrawingInsertBendTableArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;
  const Named<doc::View> view = named(fields.view, document, args);
  if (view.refusal) return *view.refusal;
  const drawing::InsertBendTable request{doc::number_of(*view.record), fields.table.direction.find(args),
                                         table_place(fields.table.x, fields.table.y, args)};
  // A thread's face the placement cannot read only leaves that row out of a chart's room.
  Outcome unread;
  return placed_outcome(
      document, drawing::insert_bend_table(document, request, context.step<doc::StepOptions>(), face_reader(document, unread)), bend_table_outcome);
}

}  // namespace drawing_insert_bend_table_detail

CommandDef drawing_insert_bend_table() {
  using namespace drawing_insert_bend_table_detail;
  const DrawingInsertBendTableArguments& fields = argument_fields<DrawingInsertBendTableArguments>();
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
          "overlaps names what it covers. Undoable, and it is not a modelling step: it adds nothing to the timeline and changes no "
          "geometry.",
      .schema = object_schema({fields.view, fields.table.x, fields.table.y, fields.table.direction, fields.group}),
      .handler = insert,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      // Every drawing command is: a record about a model may outlive what it names.
      .replay_references = ReplayReferences::lenient,
  };
}

}  // namespace kelvo::bus
