/*
 * Builds the fields that place a table on a sheet, each as a fresh value, so several field structs
 * can hold the same argument with the same name and wording. Both lengths are in millimetres from
 * the sheet's lower-left corner.
 */
#pragma once
// The arguments the sheet-table commands share: where a table's header row sits.
#include "bus/command/arguments.hpp"
#include "bus/command/id_field.hpp"

namespace kelvo::bus {

inline NumberField table_x_field() {
  return {"x",
          "Where the header row's lower-left corner sits, in millimetres from the sheet's lower-left corner, x to the "
          "right."};
}

inline NumberField table_y_field() {
  return {"y",
          "Where the header row's lower-left corner sits, in millimetres from the sheet's lower-left corner, y up."};
}

inline IdField<doc::Sheet> table_sheet_field() {
  return {"sheet",
          "The sheet to place the table on, e.g. \"sh:1\". A sheet ID is unique in the document, so there is no "
          "drawing to name beside it."};
}

}  // namespace kelvo::bus
