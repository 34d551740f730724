// drawing.insert_hole_table: a hole chart on a drawing view, its rows worked out on every read.
#include "bus/command/command_def.hpp"
#include "drawing_replies.hpp"
#include "drawing/hole_tables.hpp"
#include "table_replies.hpp"
#include "hole_table_fields.hpp"

namespace kelvo::bus {
namespace drawing_insert_hole_table_detail {

// Builds the definition of the hole table command and runs the command when it is called. The
// target is a view, and its field and the table's own fields are used by both the schema and the
// handler, which leaves the edit and the reply to insert_table. The definition also adjusts the
// schema before handing it over, so that a corner to measure from is asked for along with the
// view.
struct DrawingInsertHoleTableArguments {
  IdField<doc::View> view{"view",
    "The view whose holes the chart lists, e.g. \"vw:1\". X and Y are that view's own paper axes, so a chart belongs "
    "to the view that looks down the holes. query.drawings lists every view this document holds."};
  HoleTableFields table;
};

Outcome insert(Context& context) {
  const DrawingInsertHoleTableArguments& fields = argument_fields<DrawingInsertHoleTableArguments>();
  return insert_table(context, fields.view, fields.table, drawing::insert_hole_table, hole_table_outcome);
}

}  // namespace drawing_insert_hole_table_detail

CommandDef drawing_insert_hole_table() {
  using namespace drawing_insert_hole_table_detail;
  const DrawingInsertHoleTableArguments& fields = argument_fields<DrawingInsertHoleTableArguments>();
  // Held in a local, not built inline at .schema, because its required list is changed before the
  // definition takes it.
  json schema = fields.table.schema(fields.view);
  // This replaces the whole list and does not add to it, so view has to be repeated beside origin;
  // naming origin alone would leave view out of the required arguments. Both elements are plain
  // strings, so the braces make the JSON array ["view", "origin"] and not an object.
  schema["required"] = {"view", "origin"};
  // std::move below hands the schema over without copying it. The local is spent after that, so
  // further changes to it belong above this return.
  return {
      .name = "drawing.insert_hole_table",
      .summary =
          "Put a hole chart on a drawing view - the table a fixture plate or a bolt pattern is made from: one row per "
          "hole the view shows, each with a tag (A1, A2, B1 - lettered by size, numbered within the letter), its X "
          "and Y from one corner of the part, and its size. THE ROWS ARE NEVER STORED: the table records which "
          "corner is the origin and where it sits on the page, and query.view_geometry works every row out afresh "
          "from the holes the view draws, so drilling another hole or moving one changes the print with nothing to "
          "regenerate and a chart can never list a hole the part does not have. Every hole in the picture is also "
          "tagged beside its circle. x and y are where the table's header row sits in the SHEET's millimetres - left "
          "out, the upper-left corner 10 mm in, rows reading down - or, "
          "where something already stands there, the nearest place on the sheet clear of every view's room, the "
          "title block and the tables with all their rows; with none left, that place all the same, and the reply's "
          "overlaps names what it covers. " +
          std::string(placement_report) + "Undoable, and it is not a modelling step: it adds "
          "nothing to the timeline and changes no geometry.",
      .schema = std::move(schema),
      .handler = insert,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
