#pragma once
// The undo payload of the drawings: the one drawing a step changed, whole on each side. Its kind
// is set up, with its restore, in drawing_steps.cpp.
#include <cstdint>

#include "document/drawing.hpp"
#include "document/shared_list.hpp"
#include "document/undo_record.hpp"

namespace kelvo::doc {

namespace undo {

// The one drawing a drawing step changed; every drawing step changes exactly one.
struct Drawings {
  static const UndoKindInfo undo_kind;

  std::uint64_t drawing = 0;
  Shared<Drawing> drawing_before;
  Shared<Drawing> drawing_after;
};

}  // namespace undo

}  // namespace kelvo::doc
