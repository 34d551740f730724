#pragma once
// Putting a dimension on a view, changing it and taking it off, from a command's arguments: each
// reads and checks everything first, in the fixed order its refusals are met, then changes the
// document through one drawing step (one undo step, one revision), or refuses with the document
// untouched. A dimension changes no geometry and adds nothing to the timeline.
#include <string>
#include <vector>

#include "document/document.hpp"
#include "document/undo_step.hpp"
#include "drawing/drawing_edits.hpp"
#include "kelvo/json.hpp"

namespace kelvo::drawing {

// `replay_unresolved`: the ids a replay of the command could not find again, which the entities
// reader takes unresolved; empty for a live command.

// `view`, `entities`, `kind`, `x`, `y`, `tolerance`, `precision`, `dualUnits`.
DrawingAnswer add_dimension(doc::Document& document, const json& args, doc::StepOptions options,
                            const std::vector<std::string>& replay_unresolved);
// `dimension` and any of the fields of add; an absent field keeps its stored value.
DrawingAnswer set_dimension(doc::Document& document, const json& args, doc::StepOptions options,
                            const std::vector<std::string>& replay_unresolved);
// `dimension`.
DrawingAnswer remove_dimension(doc::Document& document, const json& args, doc::StepOptions options);

}  // namespace kelvo::drawing
