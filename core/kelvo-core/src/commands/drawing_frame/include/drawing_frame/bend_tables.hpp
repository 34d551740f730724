#pragma once
// The rows of a bend chart, worked out afresh from a developed blank's bend lines on every read,
// and the words of a bend callout. Nothing here changes or keeps anything.
#include <string>

#include "document/drawing.hpp"
#include "drawing/sheet_tables.hpp"
#include "kelvo/json.hpp"

namespace kelvo::drawing {


// One row per bend line, in the blank's own order: tag, faces, direction, the unrounded numbers,
// the landing at the line's midpoint and the five printed cells. A missing key reads as null, 0
// or the empty text; a bend line that is no object reads as one with no keys.
json bend_table_rows(const json& bend_lines);
// Every bend table of the view with the same rows and flag.
json view_bend_tables_json(const doc::View& view, const json& rows, bool dangling);
// "UP 90° R1.5": the fold, the angle and the inside radius of one row or bend line.
std::string bend_callout_text(const json& row);

}  // namespace kelvo::drawing
