#pragma once
// Making and deleting drawings and adding, removing and changing their sheets, from a command's
// arguments: each reads and checks everything first, then changes the document through one
// drawing step (one undo step, one revision), or refuses with the document untouched.
#include <optional>
#include <string>
#include <utility>

#include "document/document.hpp"
#include "document/undo_step.hpp"
#include "drawing/drawing_refusal.hpp"
#include "kelvo/json.hpp"

namespace kelvo::drawing {

// The reply, and the drawing the change concerns (its id, or null), or only the refusal.
struct DrawingAnswer {
  json result = json::object();
  json drawing_id = nullptr;
  std::optional<DrawingRefusal> refusal;
};

inline DrawingAnswer refused(DrawingRefusal refusal) {
  DrawingAnswer answer;
  answer.refusal = std::move(refusal);
  return answer;
}

// `name`, `standard` ("iso", "asme") and `projection` ("first", "third"; left out, it follows
// the standard).
DrawingAnswer create_drawing(doc::Document& document, const json& args, doc::StepOptions options);
// `drawing`.
DrawingAnswer delete_drawing(doc::Document& document, const json& args, doc::StepOptions options);
// `drawing`, `name`, the size arguments and `scale`; the sheet goes at the end of the drawing.
DrawingAnswer add_sheet(doc::Document& document, const json& args, doc::StepOptions options);
// `sheet`.
DrawingAnswer remove_sheet(doc::Document& document, const json& args, doc::StepOptions options);
// `sheet`, any of the size arguments, `scale` and `position`. A new size keeps the title block
// and tables at their nearest corners; views stay where they are.
DrawingAnswer set_sheet(doc::Document& document, const json& args, doc::StepOptions options);

}  // namespace kelvo::drawing
