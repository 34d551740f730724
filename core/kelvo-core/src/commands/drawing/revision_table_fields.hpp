#pragma once
// The fields of a revision table that its insert and set commands both take.
#include "bus/command/arguments.hpp"
#include "drawing_replies.hpp"
#include "sheet_table_fields.hpp"
#include "table_replies.hpp"

namespace kelvo::bus {

json revision_row_schema();

struct RevisionTableFields {
  NumberField x = table_x_field();
  NumberField y = table_y_field();
  ChoiceField<doc::TableGrowth> direction = table_growth_field(
      "Which way the rows stack from the header row. down, the default, is the REV block in the sheet's upper-right "
      "corner - header at the top, rows reading down (ASME Y14.35); up is the block over the title block, items "
      "reading upward (ISO 7200).");
  SchemaField rows{"rows",
                   {{"type", "array"},
                    {"items", revision_row_schema()},
                    {"description",
                     "The revisions, in print order from the header - the person's own order, never sorted. Each row "
                     "is rev and description, with optional zone, date (YYYY-MM-DD) and approved; rev is unique "
                     "within the table. An empty list is a blank ruled block, which is what a first issue prints."}}};
  SchemaField group = drawing_group_field();

  // `target` is the sheet it goes on or the table it changes.
  json schema(const ArgumentField& target) const { return object_schema({target, x, y, direction, rows, group}); }
  template <typename Request, typename Number>
  Request request(Number target, const json& args) const {
    return {target, direction.find(args), revision_rows(rows, args), table_place(x, y, args)};
  }
};

inline json revision_row_schema() {
  const auto text = [](const char* description, json lengths) {
    json schema{{"type", "string"}, {"description", description}};
    schema.update(lengths);
    return schema;
  };
  return {{"type", "object"},
          {"required", {"rev", "description"}},
          {"additionalProperties", false},
          {"properties",
           {{"zone", text("The sheet zone the change is in, e.g. \"B3\". Optional.", {{"maxLength", 8}})},
            {"rev", text("The revision letter or number, e.g. \"A\". Required, non-empty, and unique within the table.",
                         {{"minLength", 1}, {"maxLength", 8}})},
            {"description", text("What changed, in the person's words. Required and non-empty.",
                                 {{"minLength", 1}, {"maxLength", 1000}})},
            {"date", text("The calendar date of the revision as YYYY-MM-DD, e.g. \"2026-09-05\". Optional - a row is "
                          "often entered before it is dated. The print shows it as sent.",
                          json::object())},
            {"approved", text("Who approved it - initials or a name. Optional.", {{"maxLength", 64}})}}}};
}

}  // namespace kelvo::bus
