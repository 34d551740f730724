#pragma once
// The rows the view geometry answers beside its curves: a view's corners, circles and edges, its
// dimensions, GD&T symbols, annotations, holes and hole tables, each measured now by the drawing
// library in the view's whole, unbroken picture and written here as the reply's rows (the view
// geometry fits them to what is drawn).
#include "document/document.hpp"
#include "document/drawing.hpp"
#include "drawing/callouts.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/view_frames.hpp"
#include "drawing/view_snaps.hpp"
#include "kelvo/json.hpp"

namespace kelvo::drawing {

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

// {id, body, x, y, depth} per corner.
json view_vertices(const std::vector<BodyMeasures>& bodies, const ViewBasis& basis);
// {id, body, x, y, radius, majorX, majorY, ratio, depth} per circular edge of positive radius.
json view_circles(const std::vector<BodyMeasures>& bodies, const ViewBasis& basis);
// {id, body, x1, y1, x2, y2, depth} per straight edge whose two end corners resolve; depth is the
// mean of the ends'.
json view_edges(const std::vector<BodyMeasures>& bodies, const ViewBasis& basis);

// The rows below that read the holes of the view's bodies read them from `held` when given, which
// the caller shares between them; each traces them itself otherwise.

// {feature, subject, text, x, y, depth} of each: query.view_geometry's `holes`.
json view_holes_json(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                     const FaceReader& faces, HeldHoles* held = nullptr);

// One entry per hole table of the view, in its order, each with every hole of the view, one row a
// hole (view_holes_with_bores), tagged (lettered by size in the order sizes are met, numbered
// within the letter) and measured from the table's own origin. The holes are listed once for all the view's tables, and not at all when it
// has none.
json view_hole_tables_json(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                           ReferenceResolver& references, HeldHoles* held = nullptr);

// One row per annotation of the view, in its order: {id, kind, text printed, entities, x, y,
// points where the leaders land, dangling}. `bend_rows` are the view's bend-table rows (empty
// unless it shows a developed flat pattern): a bend callout reads its words and landing there.
// Corners are resolved through `references`, which the caller shares with the rest of the picture.
json annotation_view_rows(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                          const json& bend_rows, const FaceReader& faces, ReferenceResolver& references,
                          HeldHoles* held = nullptr);


}  // namespace kelvo::drawing
