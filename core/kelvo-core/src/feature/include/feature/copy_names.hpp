#pragma once
// The names a body's copy under a rigid motion (a pattern's instance, a mirror's image) carries back
// to the body it was copied from, and the faces of that body each face of the copy was made from.
#include <optional>
#include <string_view>
#include <vector>

#include "document/body.hpp"
#include "feature/history_names.hpp"
#include "kernel/motion.hpp"

namespace kelvo::feature {

// One list per face and per edge of the copy: the id of the operand's element it came from,
// followed by `tag` when there is one; an empty list for an element the history traces to nothing.
ElementNameLists moved_copy_names(const doc::Body& operand, const kernel::MotionHistory& history,
                                  std::string_view tag);

// One entry per face of the copy that `names` describes (as `moved_copy_names` made them, carried
// through any booleans): the operand's face it came from, the first by its stable number where a
// face gathered several; none for a face that came from no face of the operand.
std::vector<std::optional<doc::CopiedFace>> copied_faces(const doc::Body& operand, const ElementNameLists& names);

}  // namespace kelvo::feature
