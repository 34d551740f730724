#pragma once
// The fields of a bend chart that its insert and set commands both take.
#include "bus/command/arguments.hpp"
#include "drawing_replies.hpp"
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
  SchemaField group = drawing_group_field();

  // `target` is the view it is drawn for or the chart it changes.
  json schema(const ArgumentField& target) const { return object_schema({target, x, y, direction, group}); }
  template <typename Request, typename Number>
  Request request(Number target, const json& args) const {
    return {target, direction.find(args), table_place(x, y, args)};
  }
};

}  // namespace kelvo::bus
