#pragma once
// Changing the stored settings of one placed view from drawing.set_view's arguments: every
// argument is read and checked against the view's kind and its relatives as they are stored, then
// the view is written through one drawing step, or the command is refused with the document
// untouched.
#include <functional>
#include <optional>
#include <string>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "document/undo_step.hpp"
#include "drawing/drawing_edits.hpp"
#include "drawing/view_frames.hpp"
#include "kelvo/json.hpp"

namespace kelvo::drawing {

// The two checks that need more of the model than this library sees. Each answers whether it
// passed; a check that refuses keeps its own refusal for the caller to answer with.
struct ViewModelChecks {
  // `body` develops into a flat pattern.
  std::function<bool(const std::string& body)> develops_flat;
  // `face` is a planar face that `parent`, looking along `parent_basis`, sees on edge: its hinge.
  std::function<std::optional<doc::AuxiliaryHinge>(const json& face, const doc::View& parent,
                                                   const ViewBasis& parent_basis)>
      auxiliary_face;
};

struct ViewSetAnswer {
  DrawingAnswer answer;
  bool model_check_refused = false;  // one of the checks refused: its refusal is the answer
};

// `view` and any subset of `bodies`, `direction`, `x`, `y`, `offset`, `section`, `detail`,
// `auxiliary`, `broken`, `breakout`, `scale`, `hiddenLines` and `tangentEdges`.
ViewSetAnswer set_view(doc::Document& document, const json& args, doc::StepOptions options,
                       const ViewModelChecks& checks);

}  // namespace kelvo::drawing
