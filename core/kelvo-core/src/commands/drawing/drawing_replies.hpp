#pragma once
// What every drawing command answers: the library's refusal unchanged, or the reply with the one
// drawing.changed event naming the drawing concerned. And the fields they share.
#include <functional>

#include "bus/command/arguments.hpp"
#include "bus/command/context.hpp"
#include "bus/command/outcome.hpp"
#include "document/document.hpp"
#include "document/undo_step.hpp"
#include "drawing/drawing_edits.hpp"
#include "drawing/drawing_refusal.hpp"

namespace kelvo::bus {

Outcome drawing_refusal_outcome(const drawing::DrawingRefusal& refusal);
Outcome drawing_outcome(drawing::DrawingAnswer answer);

// Runs one drawing edit on the caller's open document as the running command's undo step.
using DrawingEdit = drawing::DrawingAnswer (*)(doc::Document&, const json&, doc::StepOptions);
Outcome run_drawing_edit(Context& context, DrawingEdit edit);

SchemaField drawing_group_field();

// The size and scale arguments of a new sheet and of a changed one, whose descriptions differ.
struct SheetSizeFields {
  TextField size;
  NumberField width;
  NumberField height;
  TextField orientation;
  NumberField scale;
};

}  // namespace kelvo::bus
