#pragma once
// Making and deleting drawings and adding, removing and changing their sheets: each checks what it
// is given first, then changes the document through one drawing step (one undo step, one
// revision), or refuses with the document untouched.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "document/undo_step.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/sheet_item.hpp"
#include "drawing/view_edits.hpp"

namespace kelvo::drawing {

struct CreateDrawing {
  std::string name;  // empty: Drawing<n>
  std::optional<doc::DraftingStandard> standard;  // none: ISO
  std::optional<doc::ProjectionAngle> projection;  // none: the standard's own, ISO first and ASME third
};
doc::DrawingNumber create_drawing(doc::Document& document, const CreateDrawing& request, doc::StepOptions options);

// What a removal took away, for its reply: the record's number and name and what held it.
struct RemovedDrawing {
  doc::DrawingNumber drawing;
  std::string name;
};
Answer<RemovedDrawing> delete_drawing(doc::Document& document, doc::DrawingNumber drawing, doc::StepOptions options);

enum class SheetOrientation : std::uint8_t { landscape, portrait };

// A sheet's size as sent: a size of the table by id, or two lengths in millimetres, and which of
// the two lengths is the width. Without an orientation the sheet keeps the way round it was, or,
// for two lengths, the way round they were sent.
struct SheetSize {
  std::optional<std::string> size;
  std::optional<double> width;
  std::optional<double> height;
  std::optional<SheetOrientation> orientation;
};

struct AddSheet {
  doc::DrawingNumber drawing;
  std::string name;  // empty: Sheet<n> counting within the drawing
  SheetSize size;    // nothing sent: the table's first size, landscape
  std::optional<double> scale;  // none: full size
};
// The sheet goes at the end of the drawing.
Answer<doc::SheetNumber> add_sheet(doc::Document& document, const AddSheet& request, doc::StepOptions options);

struct RemovedSheet {
  doc::SheetNumber sheet;
  std::string name;
  doc::DrawingNumber drawing;
};
Answer<RemovedSheet> remove_sheet(doc::Document& document, doc::SheetNumber sheet, doc::StepOptions options);

struct SetSheet {
  doc::SheetNumber sheet;
  SheetSize size;
  std::optional<double> scale;
  std::optional<std::int64_t> position;  // 1-based in the drawing; a number that is no whole one reads as 0
};
// A new size keeps the title block and tables at their nearest corners; views stay where they are.
// The answer names every item of the sheet that then reaches past its page; `faces` reads the
// faces of the threads its callouts and charts name.
Answer<Placed<doc::SheetNumber>> set_sheet(doc::Document& document, const SetSheet& request, doc::StepOptions options,
                                           const FaceReader& faces = {});

}  // namespace kelvo::drawing
