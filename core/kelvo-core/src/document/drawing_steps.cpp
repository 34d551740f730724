// Making and deleting drawings, adding, removing and changing sheets, and the finders of
// drawings, sheets and views.
#include <algorithm>

#include "document/drawing_step_support.hpp"
#include "document/step_labels.hpp"

namespace kelvo::doc {
namespace walk = drawing_walk;

namespace drawing_walk {

void record_drawings_step(Document& document, std::vector<Drawing> before, std::string default_label,
                          StepOptions options) {
  UndoRecord record;
  record.kind = UndoKind::drawings;
  record.drawings_before = std::move(before);
  record.drawings_after = document.drawings;
  ++document.revision;
  std::string label = options.label.empty() ? std::move(default_label) : std::move(options.label);
  document.record_step(std::move(record), std::move(options.command), std::move(label),
                       std::move(options.client_id), std::move(options.group));
}

}  // namespace drawing_walk

namespace {

// Every title block and table on the sheet whose id is `id`, views' tables included, takes the
// new position.
void move_sheet_items(Sheet& sheet, const SheetItemMove& move) {
  const auto place = [&move](auto& record) {
    if (record.id != move.id) return;
    record.x = move.x;
    record.y = move.y;
  };
  if (sheet.titleBlock) place(*sheet.titleBlock);
  for (RevisionTable& table : sheet.revisionTables) place(table);
  for (BomTable& table : sheet.boms) place(table);
  for (View& view : sheet.views) {
    for (HoleTable& table : view.holeTables) place(table);
    for (BendTable& table : view.bendTables) place(table);
  }
}

// Moves the sheet at `from` so that it stands at `to`; the sheets between keep their order.
void move_sheet_to(std::vector<Sheet>& sheets, std::size_t from, std::size_t to) {
  const auto at = [&sheets](std::size_t i) { return sheets.begin() + static_cast<std::ptrdiff_t>(i); };
  if (to < from) std::rotate(at(to), at(from), at(from + 1));
  if (to > from) std::rotate(at(from), at(from + 1), at(to + 1));
}

}  // namespace

std::string gdt_step_label(std::string_view verb, GdtKind kind) {
  return std::string(verb) + (kind == GdtKind::datum ? " datum" : " feature control frame");
}

const Drawing* Document::add_drawing(std::string name, DraftingStandard standard, ProjectionAngle projection,
                                     StepOptions options) {
  Drawing drawing;
  walk::number_record(drawing, drawing_counter, EntityKind::drawing);
  drawing.name = name.empty() ? "Drawing" + std::to_string(drawing.number) : std::move(name);
  drawing.standard = standard;
  drawing.projection = projection;
  std::string label = label_with_name(step_label("history.label.create_drawing"), drawing.name);
  std::vector<Drawing> before = drawings;
  drawings.push_back(std::move(drawing));
  walk::record_drawings_step(*this, std::move(before), std::move(label), std::move(options));
  return &drawings.back();
}

const Sheet* Document::add_sheet(std::uint64_t drawing_number, std::string name, double width, double height,
                                 double scale, StepOptions options) {
  auto drawing = std::find_if(drawings.begin(), drawings.end(), walk::with_number(drawing_number));
  if (drawing == drawings.end()) return nullptr;
  Sheet sheet;
  walk::number_record(sheet, sheet_counter, EntityKind::sheet);
  // The position it is added at, never renumbered: names may repeat after a removal.
  sheet.name = name.empty() ? "Sheet" + std::to_string(drawing->sheets.size() + 1) : std::move(name);
  sheet.width = width;
  sheet.height = height;
  sheet.scale = scale;
  std::string label = "Add sheet " + sheet.name;
  std::vector<Drawing> before = drawings;
  drawing->sheets.push_back(std::move(sheet));
  const Sheet* added = &drawing->sheets.back();
  walk::record_drawings_step(*this, std::move(before), std::move(label), std::move(options));
  return added;
}

bool Document::delete_drawing(std::uint64_t drawing_number, StepOptions options) {
  auto drawing = std::find_if(drawings.begin(), drawings.end(), walk::with_number(drawing_number));
  if (drawing == drawings.end()) return false;
  std::string label = "Delete drawing " + drawing->name;
  std::vector<Drawing> before = drawings;
  drawings.erase(drawing);
  walk::record_drawings_step(*this, std::move(before), std::move(label), std::move(options));
  return true;
}

bool Document::remove_sheet(std::uint64_t sheet_number, StepOptions options) {
  walk::SheetPlace<Drawing> place = walk::find_sheet(drawings, walk::with_number(sheet_number));
  if (!place.sheet) return false;
  std::string label = "Remove sheet " + place.sheet->name;
  std::vector<Drawing> before = drawings;
  place.drawing->sheets.erase(place.drawing->sheets.begin() + static_cast<std::ptrdiff_t>(place.index));
  walk::record_drawings_step(*this, std::move(before), std::move(label), std::move(options));
  return true;
}

bool Document::set_sheet(std::uint64_t sheet_number, std::optional<double> width, std::optional<double> height,
                         std::optional<double> scale, std::optional<std::uint64_t> position,
                         std::vector<SheetItemMove> moves, StepOptions options) {
  walk::SheetPlace<Drawing> place = walk::find_sheet(drawings, walk::with_number(sheet_number));
  if (!place.sheet) return false;
  // The command checks the position first; one that slipped past must not index outside the list.
  if (position && (*position < 1 || *position > place.drawing->sheets.size())) return false;
  std::vector<Drawing> before = drawings;
  Sheet& sheet = *place.sheet;
  if (width) sheet.width = *width;
  if (height) sheet.height = *height;
  if (scale) sheet.scale = *scale;
  std::string label = "Set sheet " + sheet.name;
  for (const SheetItemMove& move : moves) move_sheet_items(sheet, move);
  if (position) move_sheet_to(place.drawing->sheets, place.index, static_cast<std::size_t>(*position - 1));
  walk::record_drawings_step(*this, std::move(before), std::move(label), std::move(options));
  return true;
}

const Drawing* Document::find_drawing(std::string_view id) const {
  auto drawing = std::find_if(drawings.begin(), drawings.end(), walk::with_id(id));
  return drawing == drawings.end() ? nullptr : &*drawing;
}

const Sheet* Document::find_sheet(std::string_view id) const { return walk::find_sheet(drawings, walk::with_id(id)).sheet; }

const Drawing* Document::find_drawing_of_sheet(std::string_view id) const {
  return walk::find_sheet(drawings, walk::with_id(id)).drawing;
}

const View* Document::find_drawing_view(std::string_view id) const {
  return walk::find_view(drawings, walk::with_id(id)).view;
}

const Sheet* Document::find_sheet_of_view(std::string_view id) const {
  return walk::find_view(drawings, walk::with_id(id)).sheet;
}

const Drawing* Document::find_drawing_of_view(std::string_view id) const {
  return walk::find_view(drawings, walk::with_id(id)).drawing;
}

}  // namespace kelvo::doc
