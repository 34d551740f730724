// Making and deleting drawings, adding, removing and changing sheets, and the finders of
// drawings, sheets and views.
#include <algorithm>

#include "document/step_labels.hpp"
#include "drawing_step_support.hpp"

namespace kelvo::doc {
namespace {

// Every title block, table, view and dimension on the sheet of the move's kind and number, views'
// tables and dimensions included, takes the new position.
void move_sheet_items(Sheet& sheet, const SheetItemMove& move) {
  // The record's own type gives its kind, so the comparison is on kind and number together.
  // Numbers count up separately for each kind: a move for hole table 4 passes over bend table 4,
  // though both carry the number 4.
  const auto place = [&move](auto& record) {
    if (drawing_item_kind<std::decay_t<decltype(record)>>() != move.kind || record.number != move.number) return;
    record.x = move.x;
    record.y = move.y;
  };
  if (sheet.titleBlock) place(*sheet.titleBlock);
  for (RevisionTable& table : sheet.revisionTables) place(table);
  for (BomTable& table : sheet.boms) place(table);
  for (View& view : sheet.views) {
    for (HoleTable& table : view.holeTables) place(table);
    for (BendTable& table : view.bendTables) place(table);
    for (DrawingDimension& dimension : view.dimensions) place(dimension);
    // The view's tables and dimensions are tested before this line because it skips the rest of
    // the loop body for a view that is not the target. Moving a view leaves the positions stored
    // in its tables and dimensions as they were.
    if (move.kind != EntityKind::drawing_view || view.number != move.number) continue;
    // A projected, section or auxiliary view keeps its place on its parent's line.
    if (view.parent && !view.detail) {
      // Only the x of the move is used here; its y is dropped, and the stored x and y of the view
      // stay unchanged.
      view.offset = move.x;
    } else {
      view.x = move.x;
      view.y = move.y;
    }
  }
}

// Moves the sheet at `from` so that it stands at `to`; the sheets between keep their order.
void move_sheet_to(std::vector<Sheet>& sheets, std::size_t from, std::size_t to) {
  const auto at = [&sheets](std::size_t i) { return sheets.begin() + static_cast<std::ptrdiff_t>(i); };
  // Moving towards the front turns the range [to, from] so that its last sheet comes first. With A
  // B C D, from 3 and to 1, the range B C D becomes D B C and the list A D B C.
  if (to < from) std::rotate(at(to), at(from), at(from + 1));
  // Moving towards the back turns the range [from, to] so that its first sheet comes last. With A
  // B C D, from 0 and to 2, the list becomes B C A D. Equal positions meet neither test and leave
  // the list alone.
  if (to > from) std::rotate(at(from), at(from + 1), at(to + 1));
}

}  // namespace

// Moves are made in list order, so the last one wins when two name the same item. A move that
// matches nothing on this sheet has no effect.
void DrawingSteps::move_items(Sheet& sheet, const std::vector<SheetItemMove>& moves) {
  for (const SheetItemMove& move : moves) move_sheet_items(sheet, move);
}

// The space is part of the ending, so the verb comes without one: "Insert" gives "Insert datum"
// for a datum, and "Insert feature control frame" for every other kind.
std::string gdt_step_label(std::string_view verb, GdtKind kind) {
  return std::string(verb) + (kind == GdtKind::datum ? " datum" : " feature control frame");
}

void DrawingSteps::record_change(Document& document, std::uint64_t drawing, Shared<Drawing> before,
                                 std::string default_label, StepOptions options) {
  // The state after the step is read from the table here, so the change must already be made when
  // this is called. A null `before` stands for a drawing that was just made, and a null second
  // half for one that was just deleted.
  undo::Drawings record{std::move(before), document.drawings().share(drawing)};
  StepAccess::raise_revision(document);
  // A label sent with the options wins over the default one; an empty label counts as not sent.
  std::string label = options.label.empty() ? std::move(default_label) : std::move(options.label);
  document.record_step(std::move(record), std::move(options.command), std::move(label), std::move(options.client_id),
                       std::move(options.group));
}

// The number is taken before the name is settled because the default name is built from it: an
// unnamed drawing with number 7 is called "Drawing7". This step does not go through `change`,
// which needs a drawing that already exists.
const Drawing* add_drawing(Document& document, std::string name, DraftingStandard standard, ProjectionAngle projection,
                           StepOptions options) {
  Drawing drawing;
  DrawingSteps::number_record(document, drawing, EntityKind::drawing);
  drawing.name = name.empty() ? "Drawing" + std::to_string(drawing.number) : std::move(name);
  drawing.standard = standard;
  drawing.projection = projection;
  std::string label = label_with_name(step_label("history.label.create_drawing"), drawing.name);
  // The label is finished before this line, since the drawing and its name are moved into the
  // table here.
  const Drawing& added = document.drawings().put(std::move(drawing));
  DrawingSteps::record_change(document, added.number, nullptr, std::move(label), std::move(options));
  return &added;
}

// The drawing is looked up before a number is taken, so a missing drawing gives null without
// spending a sheet number. In a drawing with two sheets, an unnamed draft becomes "Sheet3",
// whatever number the sheet record itself receives.
const Sheet* add_sheet(Document& document, DrawingNumber drawing_number, SheetDraft draft, StepOptions options) {
  const Drawing* drawing = document.drawings().find(drawing_number.value);
  if (!drawing) return nullptr;
  Sheet sheet;
  DrawingSteps::number_record(document, sheet, EntityKind::sheet);
  // The position it is added at, never renumbered: names may repeat after a removal.
  sheet.name = draft.name.empty() ? "Sheet" + std::to_string(drawing->sheets.size() + 1) : std::move(draft.name);
  sheet.width = draft.width;
  sheet.height = draft.height;
  sheet.scale = draft.scale;
  std::string label = "Add sheet " + sheet.name;
  DrawingSteps::change(document, drawing_number.value, std::move(label), std::move(options),
                       [&sheet](Drawing& changed) { changed.sheets.push_back(std::move(sheet)); });
  // The drawing is looked up again because the pointer found at the start need not survive the
  // change. The new sheet was appended, so it is the last one.
  return &document.drawings().find(drawing_number.value)->sheets.back();
}

bool delete_drawing(Document& document, DrawingNumber drawing_number, StepOptions options) {
  const Drawing* drawing = document.drawings().find(drawing_number.value);
  if (!drawing) return false;
  // The label copies the name while the drawing is still in the table; the pointer must not be
  // used after the erase below.
  std::string label = "Delete drawing " + drawing->name;
  Shared<Drawing> before = document.drawings().erase(drawing_number.value);
  // The number is no longer in the table, so the step holds the erased drawing as its before state
  // and nothing as its after state.
  DrawingSteps::record_change(document, drawing_number.value, std::move(before), std::move(label), std::move(options));
  return true;
}

// The sheet goes with all that it holds, as one step. The sheets behind it move up one position
// but keep their numbers and names.
bool remove_sheet(Document& document, SheetNumber sheet_number, StepOptions options) {
  const DrawingPlace<Sheet> place = document.drawings().locate<Sheet>(sheet_number.value);
  if (!place) return false;
  std::string label = "Remove sheet " + place.sheet->name;
  return DrawingSteps::change(
      document, place.drawing->number, std::move(label), std::move(options), [&place](Drawing& changed) {
        changed.sheets.erase(changed.sheets.begin() + static_cast<std::ptrdiff_t>(place.sheet_index));
      });
}

// Fields left empty keep their stored values. The position counts from 1, so a drawing with three
// sheets takes 1 to 3; anything else returns false before a step is recorded.
bool set_sheet(Document& document, SheetNumber sheet_number, SheetChange change, StepOptions options) {
  const DrawingPlace<Sheet> place = document.drawings().locate<Sheet>(sheet_number.value);
  if (!place) return false;
  // The command checks the position first; one that slipped past must not index outside the list.
  if (change.position && (*change.position < 1 || *change.position > place.drawing->sheets.size())) return false;
  std::string label = "Set sheet " + place.sheet->name;
  return DrawingSteps::change(
      document, place.drawing->number, std::move(label), std::move(options), [&](Drawing& changed) {
        Sheet& sheet = changed.sheets[place.sheet_index];
        if (change.width) sheet.width = *change.width;
        if (change.height) sheet.height = *change.height;
        if (change.scale) sheet.scale = *change.scale;
        // A sheet that changes size moves its title block and tables; its views stay where they are.
        std::vector<SheetItemMove> blocks;
        for (const SheetItemMove& move : change.moves) {
          if (move.kind != EntityKind::drawing_view) blocks.push_back(move);
        }
        DrawingSteps::move_items(sheet, blocks);
        // This must come last: `sheet` refers to a slot in the list, and after the sheets are
        // rotated that slot may hold another sheet. The position counted from 1 becomes an index
        // here, so position 1 is index 0.
        if (change.position) move_sheet_to(changed.sheets, place.sheet_index, static_cast<std::size_t>(*change.position - 1));
      });
}

const Drawing* find_drawing(const Document& document, std::string_view id) { return document.drawings().find(id); }

// This and the finders below return null when the id is malformed, is of another kind or names no
// held record, because `locate` then gives an empty place.
const Sheet* find_sheet(const Document& document, std::string_view id) {
  return document.drawings().locate<Sheet>(id).item;
}

const Drawing* find_drawing_of_sheet(const Document& document, std::string_view id) {
  return document.drawings().locate<Sheet>(id).drawing;
}

const View* find_drawing_view(const Document& document, std::string_view id) {
  return document.drawings().locate<View>(id).item;
}

const Sheet* find_sheet_of_view(const Document& document, std::string_view id) {
  return document.drawings().locate<View>(id).sheet;
}

const Drawing* find_drawing_of_view(const Document& document, std::string_view id) {
  return document.drawings().locate<View>(id).drawing;
}

const Sheet* find_sheet_of_view(const Document& document, ViewNumber view) {
  return document.drawings().locate<View>(view.value).sheet;
}

const Drawing* find_drawing_of_view(const Document& document, ViewNumber view) {
  return document.drawings().locate<View>(view.value).drawing;
}

}  // namespace kelvo::doc
