/*
 * Builds, from one set of fields, both the JSON schema that the title block commands publish and
 * the typed request they run. The caller supplies the target, a field for the schema and a number
 * for the request, so the same set serves a sheet that gets a block and a block that is changed.
 */
#pragma once
// The fields of a title block that its insert and set commands both take.
#include <cstddef>
#include <string>

#include "bus/command/arguments.hpp"
#include "drawing_replies.hpp"
#include "table_replies.hpp"

namespace kelvo::bus {

inline json title_block_fields_schema() {
  const TitleBlockWordMembers& m = argument_fields<TitleBlockWordMembers>();
  return object_schema(
      "The five words only a person can say. Every other cell - the title, drawing number, material and revision "
      "(doc.set_metadata), the sheet's size and scale (drawing.set_sheet), the latest rev (the sheet's revision "
      "table), the sheet count and the projection - is DERIVED and comes back in cells; it cannot be sent here.",
      {m.company, m.drawn, m.checked, m.approved, m.date});
}

struct TitleBlockFields {
  NumberField x{"x",
                "Where the block's lower-left corner sits, in millimetres from the sheet's lower-left corner, x to the "
                "right."};
  NumberField y{"y",
                "Where the block's lower-left corner sits, in millimetres from the sheet's lower-left corner, y up."};
  SchemaField fields{"fields", title_block_fields_schema()};
  SchemaField group = drawing_group_field();

  // `target` is the sheet it goes on or the block it changes.
  json schema(const ArgumentField& target) const { return object_schema({target, x, y, fields, group}); }
  // The braces fill Request in the order target, words, place, so every request type used here
  // must take them in that order. `group` appears in the schema but is not read here.
  template <typename Request, typename Number>
  Request request(Number target, const json& args) const {
    return {target, title_block_words(fields, args), table_place(x, y, args)};
  }
};

}  // namespace kelvo::bus
