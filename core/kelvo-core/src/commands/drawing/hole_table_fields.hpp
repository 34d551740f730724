/*
 * Declares the arguments of a hole chart once, so that the schema a command publishes and the
 * request it builds read the same field objects. A command passes its own target, a view or an
 * existing chart, to schema and then to request. The place comes from x and y through table_place,
 * and group takes part in the schema only.
 */
#pragma once
// The fields of a hole chart that its insert and set commands both take.
#include "bus/command/arguments.hpp"
#include "drawing_replies.hpp"
#include "table_replies.hpp"

namespace kelvo::bus {

struct HoleTableFields {
  TextField origin{"origin",
                   "The corner of the part every hole is measured from - \"vx:<body>.<n>\", e.g. \"vx:1.0\", a fixture "
                   "plate's lower-left corner. It names the MODEL and not the picture, so the chart follows the part "
                   "through every edit that keeps the corner; one removed later leaves the table in place with its "
                   "positions blank and marked dangling, and sending origin again is how it is reattached. One that "
                   "does not exist now is refused. query.view_geometry's vertices list names every corner a view "
                   "draws."};
  NumberField x{"x",
                "Where the header row's lower-left corner sits, in millimetres from the sheet's lower-left corner, x to "
                "the right - the same place a parts list is anchored by, because a table is paper furniture whatever "
                "view its rows come from."};
  NumberField y{"y",
                "Where the header row's lower-left corner sits, in millimetres from the sheet's lower-left corner, y "
                "up."};
  // The two words and their enum values come from table_growth_field, which revision tables use
  // too; only the description is particular to hole charts.
  ChoiceField<doc::TableGrowth> direction = table_growth_field(
      "Which way the rows go from the header row. down, the default, is a hole chart in the sheet's upper corner - "
      "header at the top, rows reading down the page; up stacks the rows upward from the header, a parts list's "
      "arrangement.");
  SchemaField group = drawing_group_field();

  // `target` is the view it is drawn for or the chart it changes.
  json schema(const ArgumentField& target) const {
    return object_schema({target, origin, x, y, direction, group});
  }
  // Request is named by the caller, while Number is deduced from target.
  template <typename Request, typename Number>
  Request request(Number target, const json& args) const {
    // Filled by position: target, origin, direction, then place. This differs from the schema's
    // order, where x and y precede direction.
    return {target, origin.find(args), direction.find(args), table_place(x, y, args)};
  }
};

}  // namespace kelvo::bus
