// query.sheet_sizes: the standard drawing-sheet sizes.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "catalog/sheet_sizes.hpp"

namespace kelvo::bus {
namespace query_sheet_sizes_detail {

// Copies the table returned by catalog::sheet_sizes into a JSON array, one object per row in table
// order, and wraps it with a version. The context parameter is unnamed because neither the session
// nor the arguments are read, so unlike the catalogs held in session settings this list does not
// depend on who is asking. There is no failure path, and an empty table would give sizes as [].
Outcome list_sheet_sizes(Context&) {
  json sizes = json::array();
  for (const catalog::SheetSizeRow& row : catalog::sheet_sizes()) {
    sizes.push_back({{"id", row.id},
                     {"label", row.label},
                     {"series", row.series},
                     {"shortEdge", row.shortEdge},
                     {"longEdge", row.longEdge},
                     {"ref", row.ref}});
  }
  // The version names the shape of the rows, not their number.
  return Outcome::success({{"version", 1}, {"sizes", std::move(sizes)}});
}

}  // namespace query_sheet_sizes_detail

// Read-only and without arguments. The summary promises that shortEdge and longEdge say nothing
// about orientation, so a width or height key added to the rows would break what callers are told.
CommandDef query_sheet_sizes() {
  using namespace query_sheet_sizes_detail;
  return {
      .name = "query.sheet_sizes",
      .summary =
          "Every drawing-sheet size this build knows - the ISO A series and the ANSI sizes - so a sheet can be set "
          "from a standard instead of from a chart. Each row gives its two EDGES in millimetres rather than a width "
          "and a height: shortEdge and longEdge, because which way round a sheet is drawn is the sheet's own field "
          "and not the size's. series reads iso-a or ansi, and ref names where the numbers came from - the ANSI rows "
          "are exact conversions of their inch definitions, so nothing here is rounded. The table is a vocabulary "
          "rather than a dependency: a sheet stores the two lengths, never a reference to a row here, so a saved "
          "drawing's page size can never change because a machine's table did - and a size this table does not list "
          "is set by sending the two lengths yourself. version names the table's shape rather than how many rows it "
          "has. It says nothing about the open document and never fails.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_sheet_sizes,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
