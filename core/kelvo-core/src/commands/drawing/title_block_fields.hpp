#pragma once
// The fields of a title block that its insert and set commands both take.
#include <cstddef>
#include <string>

#include "bus/command/arguments.hpp"
#include "drawing_replies.hpp"
#include "table_replies.hpp"

namespace kelvo::bus {

// A text argument with a length limit, counted in characters.
inline json string_schema(std::string description, std::size_t limit) {
  return {{"type", "string"}, {"maxLength", limit}, {"description", std::move(description)}};
}

inline json title_block_fields_schema() {
  return {{"type", "object"},
          {"additionalProperties", false},
          {"description",
           "The five words only a person can say. Every other cell - the title, drawing number, material and revision "
           "(doc.set_metadata), the sheet's size and scale (drawing.set_sheet), the latest rev (the sheet's revision "
           "table), the sheet count and the projection - is DERIVED and comes back in cells; it cannot be sent here."},
          {"properties",
           {{"company",
             string_schema("The legal owner (ISO 7200) or company (ASME Y14.100). The empty string clears it.", 120)},
            {"drawn", string_schema("Who drew it - initials or a name. The empty string clears it.", 64)},
            {"checked", string_schema("Who checked it. The empty string clears it.", 64)},
            {"approved", string_schema("Who approved the drawing. The empty string clears it.", 64)},
            {"date",
             {{"type", "string"},
              {"description",
               "The date of issue as YYYY-MM-DD, e.g. \"2026-09-05\", or the empty string for a block not yet dated. "
               "The print shows it as sent."}}}}}};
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
  template <typename Request, typename Number>
  Request request(Number target, const json& args) const {
    return {target, title_block_words(fields, args), table_place(x, y, args)};
  }
};

}  // namespace kelvo::bus
