/*
 * Declares a parts list's members once, so that its insert and set commands offer the same schema
 * and read arguments alike. The schema adds the command's own target to the shared members, and
 * the request builder reads them into whichever request type the command names.
 */
#pragma once
// The fields of a parts list that its insert and set commands both take.
#include "bus/command/arguments.hpp"
#include "drawing_replies.hpp"
#include "sheet_table_fields.hpp"
#include "table_replies.hpp"

namespace kelvo::bus {

struct BomFields {
  NumberField x = table_x_field();
  NumberField y = table_y_field();
  ChoiceField<doc::BomMode> mode = bom_mode_field(
      "Which of query.bom's two tables this prints. partsOnly, the default, is the flattened rollup - every definition "
      "once with its total quantity; structured is the indented tree, each row printed once per level it appears at, "
      "with its item number beside it wherever it sits.");
  ChoiceField<doc::TableGrowth> direction = table_growth_field(
      "Which way the rows stack from the header row. up, the default, is the parts list over the title block - header "
      "at the bottom, items reading upward; down is a list on a page of its own, header at the top.");
  SchemaField columns{
      "columns",
      {{"type", "array"},
       {"items", {{"type", "string"}}},
       {"description",
        "The columns to print, in order: item, quantity, name, partNumber, description, material, revision, or "
        "custom.<key> for a custom metadata field - each at most once. Left out, item, quantity, name, "
        "partNumber, description and material. The label and paper width of each come back in the reply's layout; they are not "
        "yours to choose."}}};
  SchemaField group = drawing_group_field();

  // `target` is the sheet it goes on or the table it changes.
  json schema(const ArgumentField& target) const {
    return object_schema({target, x, y, mode, direction, columns, group});
  }
  // Request cannot be deduced, so the caller names it; Number follows from target.
  template <typename Request, typename Number>
  Request request(Number target, const json& args) const {
    // The braces fill Request by position, so its members must come in this order: target, mode,
    // direction, columns, place. The group member is in the schema but not carried here.
    return {target, mode.find(args), direction.find(args), text_list(columns, args), table_place(x, y, args)};
  }
};

}  // namespace kelvo::bus
