#pragma once
// The rows of a view's dimensions and GD&T symbols that the view geometry answers beside its
// curves, measured now in the view's whole, unbroken picture (the view geometry fits them to what
// is drawn). They are written as the reply's rows, so they stay JSON until that reply is typed.
#include "document/document.hpp"
#include "document/drawing.hpp"
#include "drawing/bend_tables.hpp"
#include "drawing/view_frames.hpp"
#include "kelvo/json.hpp"

namespace kelvo::drawing {

class ReferenceResolver;

// One row per dimension of the view, in its list order: the stored fields, and `text`, `stack`,
// `fit`, `value`, `dangling` and `points` as measured now. The resolver's memo is shared by every
// row, so fifty dimensions on one body list its vertices once.
json view_dimension_rows(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                         ReferenceResolver& resolver);
json view_dimension_rows(const doc::Document& document, const doc::View& view, const ViewBasis& basis);

// One row per symbol in list order: the stored form plus "points" (each corner projected into the
// view, none when one of them is gone), "dangling", "cells", "missingDatums" and, on a frame, each
// datum reference's "missing". The corners are asked of a resolver the caller shares across the
// rows of one reply.
json view_gdt_rows(ReferenceResolver& resolver, const doc::Document& document, const doc::View& view,
                   const ViewBasis& basis);
json view_gdt_rows(const doc::Document& document, const doc::View& view, const ViewBasis& basis);

}  // namespace kelvo::drawing
