// Restoring the drawings' undo record: the one drawing a step changed.
#include "document/document.hpp"
#include "document/drawing_records.hpp"
#include "restore_support.hpp"

namespace kelvo::doc {

template <>
const UndoKindInfo undo::Drawings::undo_kind{
    "drawings", &restore_record_images<DrawingTable::Drawings, [](Document& d) -> DrawingTable& { return d.drawings(); }>};

}  // namespace kelvo::doc
