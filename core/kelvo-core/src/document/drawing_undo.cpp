// Restoring the drawings' undo record: the one drawing a step changed.
#include "document/document.hpp"
#include "document/drawing_records.hpp"
#include "restore_support.hpp"

namespace kelvo::doc {
namespace {

struct DrawingRestore {
  Document& document;
  bool undo;

  void operator()(const undo::Drawings& r) const {
    const Shared<Drawing>& image = undo ? r.drawing_before : r.drawing_after;
    if (image) document.drawings().put(image);
    else document.drawings().erase(r.drawing);
  }
};

}  // namespace

const UndoKindInfo undo::Drawings::undo_kind{"drawings", &restore_by<DrawingRestore, undo::Drawings>};

}  // namespace kelvo::doc
