#pragma once
// The fields of a bend chart that its insert and set commands both take.
#include "bus/command/arguments.hpp"
#include "table_replies.hpp"

namespace kelvo::bus {

struct BendTableFields {
  NumberField x{"x",
                "Where the header row's lower-left corner sits, in millimetres from the sheet's lower-left corner, x to "
                "the right - the same place a parts list and a hole chart are anchored by, because a table is paper "
                "furniture whatever view its rows come from."};
  NumberField y{"y",
                "Where the header row's lower-left corner sits, in millimetres from the sheet's lower-left corner, y "
                "up."};
  ChoiceField<doc::TableGrowth> direction = table_growth_field(
      "Which way the rows go from the header row. down, the default, is a bend chart in the sheet's upper corner - "
      "header at the top, rows reading down the page; up stacks the rows upward from the header, a parts list's "
      "arrangement.");
};

}  // namespace kelvo::bus
