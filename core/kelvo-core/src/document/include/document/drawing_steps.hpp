#pragma once
// What the drawing steps of `Document` take beside the drawing records themselves. The steps
// (making and changing drawings, sheets, views, annotations and tables, each one labelled undo
// step) are members of `Document`; their callers have already checked every argument, so a step
// only reports a drawing, sheet, view or item that is no longer there, by a null or false result
// with nothing changed.
#include <string>
#include <string_view>

#include "document/drawing.hpp"

namespace kelvo::doc {

// One entry of the reposition list of `Document::set_sheet`: a title block or table on the sheet
// and its new page position.
struct SheetItemMove {
  std::string id;
  double x = 0.0;  // millimetres from the sheet's lower-left corner
  double y = 0.0;

  bool operator==(const SheetItemMove&) const = default;
};

// The verb followed by " datum" for a datum symbol and by " feature control frame" for any
// other kind: "Add datum", "Remove feature control frame".
std::string gdt_step_label(std::string_view verb, GdtKind kind);

}  // namespace kelvo::doc
