#pragma once
// Changing the stored settings of one placed view from drawing.set_view's arguments: every
// argument is read and checked against the view's kind and its relatives as they are stored, then
// the view is written through one drawing step, or the command is refused with the document
// untouched.
#include "document/document.hpp"
#include "document/undo_step.hpp"
#include "drawing/view_edits.hpp"
#include "kelvo/json.hpp"

namespace kelvo::drawing {

// `view` and any subset of `bodies`, `direction`, `x`, `y`, `offset`, `section`, `detail`,
// `auxiliary`, `broken`, `breakout`, `scale`, `hiddenLines` and `tangentEdges`; `faces` reads the
// face an auxiliary view is re-aimed at.
ViewAnswer set_view(doc::Document& document, const json& args, doc::StepOptions options, const FaceReader& faces);

}  // namespace kelvo::drawing
