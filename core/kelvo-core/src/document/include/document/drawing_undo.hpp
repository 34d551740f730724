#pragma once
// The undo payload of the drawings: the one drawing a step changed, whole on each side. Its kind
// is set up, with its restore, in drawing_undo.cpp.
#include <cstdint>

#include "document/drawing.hpp"
#include "document/record_images.hpp"
#include "document/record_table.hpp"
#include "document/shared_list.hpp"
#include "document/undo_record.hpp"

namespace kelvo::doc {

namespace undo {

// The one drawing a drawing step changed, whole on each side; every drawing step changes exactly
// one.
using Drawings = RecordImages<RecordTable<Drawing, EntityKind::drawing>>;

template <>
const UndoKindInfo Drawings::undo_kind;

}  // namespace undo

}  // namespace kelvo::doc
