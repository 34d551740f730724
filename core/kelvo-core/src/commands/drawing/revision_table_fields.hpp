/*
 * Declares the arguments of a revision table once, for both the published schema and the request
 * built from a call. Row members come from RevisionRowMembers, which revision_rows also reads, so
 * the row schema and the row parser agree on names. A command passes its sheet or its existing
 * table as target to both functions.
 */
#pragma once
// The fields of a revision table that its insert and set commands both take.
#include "bus/command/arguments.hpp"
#include "drawing_replies.hpp"
#include "sheet_table_fields.hpp"
#include "table_replies.hpp"

namespace kelvo::bus {

// Declared ahead of the struct because the initialiser of rows calls it; the definition follows
// below.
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
    // Matched to the request's members by position: target, direction, rows, place. Group appears
    // in the schema but is not passed on here.
    return {target, direction.find(args), revision_rows(rows, args), table_place(x, y, args)};
  }
};

// Inline because the definition sits in a header that several source files may include.
inline json revision_row_schema() {
  const RevisionRowMembers& m = argument_fields<RevisionRowMembers>();
  return object_schema({m.zone, m.rev, m.description, m.date, m.approved});
}

}  // namespace kelvo::bus
