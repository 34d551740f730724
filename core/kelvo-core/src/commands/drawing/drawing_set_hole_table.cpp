// drawing.set_hole_table: which corner a hole chart measures from, where it sits, which way it reads.
#include "bus/command/command_def.hpp"
#include "drawing_replies.hpp"
#include "drawing/hole_tables.hpp"
#include "table_replies.hpp"
#include "hole_table_fields.hpp"

namespace kelvo::bus {
namespace drawing_set_hole_table_detail {

// Registers the command that edits one hole table and routes its arguments to the shared
// table-editing path. Definition and handler both obtain the fields through argument_fields, which
// keeps the schema's keys and the handler's lookups the same. The handler supplies edit_table with
// drawing::set_hole_table to make the change and hole_table_outcome to shape the reply.
struct DrawingSetHoleTableArguments {
  IdField<doc::HoleTable> hole_table{"holeTable",
    "The hole table to change, e.g. \"ht:1\". A table ID is unique in the document, so there is no view to name beside "
    "it."};
  HoleTableFields table;
};

// The name set can repeat across the drawing commands because each keeps its handler in a detail
// namespace of its own; the using directive in the definition below brings this one into scope.
Outcome set(Context& context) {
  const DrawingSetHoleTableArguments& fields = argument_fields<DrawingSetHoleTableArguments>();
  return edit_table(context, fields.hole_table, fields.table, drawing::set_hole_table, hole_table_outcome);
}

}  // namespace drawing_set_hole_table_detail

CommandDef drawing_set_hole_table() {
  using namespace drawing_set_hole_table_detail;
  const DrawingSetHoleTableArguments& fields = argument_fields<DrawingSetHoleTableArguments>();
  return {
      .name = "drawing.set_hole_table",
      .summary =
          "Change which corner a hole chart measures from, where it sits on the sheet or which way its rows read - "
          "absolute values only, and any subset. Absent fields are left exactly as they are, so a retry is always "
          "safe and nothing here is ever a nudge; send at least one. Sending origin is how a dangling chart is "
          "reattached: name a corner that exists and every X and Y reads again. " +
          std::string(placement_report) + "Undoable, and it changes no "
          "geometry - a chart is a reading of the part, not a shape.",
      .schema = fields.table.schema(fields.hole_table),
      .handler = set,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
