#pragma once
// Placing, changing and removing the tables of a sheet or a view and a sheet's title block from a command's arguments: each reads and
// checks every argument first, in its family's fixed order, then changes the document through
// one drawing step (one undo step, one revision), or refuses with the document untouched.
#include "document/document.hpp"
#include "document/undo_step.hpp"
#include "drawing/drawing_edits.hpp"
#include "kelvo/json.hpp"

namespace kelvo::drawing {

// `sheet`, `mode`, `direction`, `columns`, `x`, `y`. Left out, the table stands on the title
// block's room in the lower-right corner, its right edge 10 mm in.
DrawingAnswer insert_bom(doc::Document& document, const json& args, doc::StepOptions options);
// `bom` and any of `mode`, `direction`, `columns`, `x`, `y`; the table is never re-anchored.
DrawingAnswer set_bom(doc::Document& document, const json& args, doc::StepOptions options);
DrawingAnswer remove_bom(doc::Document& document, const json& args, doc::StepOptions options);

// `sheet`, `direction`, `rows`, `x`, `y`. Left out, an empty block reading down from the sheet's
// upper-right corner, 10 mm in from both edges.
DrawingAnswer insert_revision_table(doc::Document& document, const json& args, doc::StepOptions options);
// `table` and any of `direction`, `rows` (the whole list), `x`, `y`.
DrawingAnswer set_revision_table(doc::Document& document, const json& args, doc::StepOptions options);
DrawingAnswer remove_revision_table(doc::Document& document, const json& args, doc::StepOptions options);

// `sheet`, `fields`, `x`, `y`; a sheet carries one block at most. Left out, the block sits in the
// lower-right corner 10 mm in from both edges with every word empty.
DrawingAnswer insert_title_block(doc::Document& document, const json& args, doc::StepOptions options);
// `block` and any of `fields` (word by word), `x`, `y`.
DrawingAnswer set_title_block(doc::Document& document, const json& args, doc::StepOptions options);
DrawingAnswer remove_title_block(doc::Document& document, const json& args, doc::StepOptions options);

// `view` (a flat-pattern view, checked before anything else), `direction`, `x`, `y`. Left out,
// the chart reads down from the sheet's upper-left corner, 10 mm in.
DrawingAnswer insert_bend_table(doc::Document& document, const json& args, doc::StepOptions options);
// `bendTable` and any of `direction`, `x`, `y`.
DrawingAnswer set_bend_table(doc::Document& document, const json& args, doc::StepOptions options);
DrawingAnswer remove_bend_table(doc::Document& document, const json& args, doc::StepOptions options);

}  // namespace kelvo::drawing
