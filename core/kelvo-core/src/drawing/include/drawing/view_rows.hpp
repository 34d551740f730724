#pragma once
// The rows a view's picture carries beside its curves and snap lists: its dimensions, annotations
// and GD&T symbols measured now, its hole snap points, and its hole and bend tables with their
// derived rows, all in the view's whole, unbroken picture (the view geometry fits them to what is
// drawn). The bend tables' rows are worked out from the blank (bend_tables.hpp); until the
// measuring of the other annotations and tables is built, each answers an empty list, so every
// reader already sees the reply's final shape.
#include "document/document.hpp"
#include "document/drawing.hpp"
#include "drawing/bend_tables.hpp"
#include "drawing/view_frames.hpp"
#include "kelvo/json.hpp"

namespace kelvo::drawing {

json view_dimension_rows(const doc::Document& document, const doc::View& view, const ViewBasis& basis);
json view_gdt_rows(const doc::Document& document, const doc::View& view, const ViewBasis& basis);

}  // namespace kelvo::drawing
