// Bend and hole tables on views; parts lists, revision tables and title blocks on sheets; and
// their finders.
#include "drawing_step_support.hpp"

namespace kelvo::doc {

namespace {

// Labels of the sheet tables name the sheet as it is called at the time of the step.
auto sheet_label(std::string_view words) {
  // The closure keeps only a view of the words, so they must outlive it; the callers here pass
  // string literals. The words end in a space because the sheet's name follows directly: "Set
  // parts list on " and "Sheet2" give "Set parts list on Sheet2".
  return [words](const Sheet& sheet, const auto&) { return std::string(words) + sheet.name; };
}

// An absent value leaves the field as it was. A value that is present but empty, such as an empty
// text or list, still replaces it. The value is moved out, so an edit built on this is good for
// one run, which is how `edit_item` uses it.
template <typename Value>
void assign_if(std::optional<Value>& value, Value& field) {
  if (value) field = std::move(*value);
}

// A place sent is a place someone gave, which no default placement moves again.
template <typename Record>
void place_if(std::optional<double> x, std::optional<double> y, Record& stored) {
  // Each coordinate stands alone: a table at (10, 20) that is sent only x 40 ends at (40, 20).
  if (x) stored.x = *x;
  if (y) stored.y = *y;
  // One coordinate is enough to clear the flag, even if it equals the stored one. Changes to other
  // fields leave the flag as it is.
  if (x || y) stored.placedByDefault = false;
}

}  // namespace

// The table is filled in without a number; `append` gives it one once the view is found, so a
// missing view returns null and spends none. The moves in `placing` shift other items on the
// view's sheet within the same step, so they are undone together with the insertion.
const BendTable* insert_bend_table(Document& document, ViewNumber view, double x, double y, TableGrowth direction,
                                   StepOptions options, Placing placing) {
  BendTable table;
  table.x = x;
  table.y = y;
  table.direction = direction;
  table.placedByDefault = placing.byDefault;
  return DrawingSteps::append<View>(document, view.value, std::move(table), DrawingSteps::fixed_label("Insert bend table"),
                                    std::move(options), placing.moves);
}

// The origin is stored as the text it arrives as and is not looked up here; a caller that needs it
// to name something must check that first.
const HoleTable* insert_hole_table(Document& document, ViewNumber view, std::string origin, double x, double y,
                                   TableGrowth direction, StepOptions options, Placing placing) {
  HoleTable table;
  table.origin = std::move(origin);
  table.x = x;
  table.y = y;
  table.direction = direction;
  table.placedByDefault = placing.byDefault;
  return DrawingSteps::append<View>(document, view.value, std::move(table), DrawingSteps::fixed_label("Insert hole table"),
                                    std::move(options), placing.moves);
}

// The table belongs to the sheet itself rather than to one of its views, which is why `append` is
// given `Sheet` as the holder. The holder type chooses the list, and the record type chooses the
// kind of number.
const BomTable* insert_bom_table(Document& document, SheetNumber sheet, double x, double y, BomMode mode,
                                 TableGrowth direction, std::vector<std::string> columns, StepOptions options,
                                 Placing placing) {
  BomTable table;
  table.x = x;
  table.y = y;
  table.mode = mode;
  table.direction = direction;
  table.columns = std::move(columns);
  table.placedByDefault = placing.byDefault;
  return DrawingSteps::append<Sheet>(document, sheet.value, std::move(table), sheet_label("Insert parts list on "),
                                     std::move(options), placing.moves);
}

const RevisionTable* insert_revision_table(Document& document, SheetNumber sheet, double x, double y,
                                           TableGrowth direction, std::vector<RevisionRow> rows, StepOptions options,
                                           Placing placing) {
  RevisionTable table;
  table.x = x;
  table.y = y;
  table.direction = direction;
  // The rows are stored in the order given.
  table.rows = std::move(rows);
  table.placedByDefault = placing.byDefault;
  return DrawingSteps::append<Sheet>(document, sheet.value, std::move(table), sheet_label("Insert revision table on "),
                                     std::move(options), placing.moves);
}

// A sheet holds at most one title block, in an optional rather than a list, so `append` does not
// fit and its steps are repeated here. Null means either that the sheet does not exist or that it
// already has a block.
const TitleBlock* insert_title_block(Document& document, SheetNumber sheet_number, double x, double y,
                                     std::string company, std::string drawn, std::string checked, std::string approved,
                                     std::string date, StepOptions options, Placing placing) {
  const DrawingPlace<Sheet> place = document.drawings().locate<Sheet>(sheet_number.value);
  // A second block is refused before the counter moves, so its number is not spent.
  if (!place || place.sheet->titleBlock) return nullptr;
  TitleBlock block;
  DrawingSteps::number_record(document, block, EntityKind::title_block);
  block.x = x;
  block.y = y;
  block.company = std::move(company);
  block.drawn = std::move(drawn);
  block.checked = std::move(checked);
  block.approved = std::move(approved);
  block.date = std::move(date);
  block.placedByDefault = placing.byDefault;
  // The sheet's name and the drawing's number are copied now because `place` points into the
  // drawings, and those pointers must not be read once the change below has begun.
  std::string label = "Insert title block on " + place.sheet->name;
  const std::uint64_t drawing = place.drawing->number;
  DrawingSteps::change(document, drawing, std::move(label), std::move(options), [&](Drawing& changed) {
    // The sheet is found anew inside the copy being changed; writing through `place.sheet` would
    // alter the drawing that the step keeps as its before state.
    Sheet& sheet = drawing_item_at(changed, place);
    // The moves are made before the block is stored, so they reach only items that were already on
    // the sheet.
    DrawingSteps::move_items(sheet, placing.moves);
    sheet.titleBlock = std::move(block);
  });
  // The returned pointer comes from the drawing as it stands after the change, and it stays valid
  // only until the drawings change again.
  return &*drawing_item_at(*document.drawings().find(drawing), place).titleBlock;
}

// The edit runs on a copy of the stored table, and the copy replaces the original inside the
// recorded change. False means that no bend table has the number, and then no step is recorded.
// The other setters below work the same way.
bool set_bend_table(Document& document, BendTableNumber table, std::optional<double> x, std::optional<double> y,
                    std::optional<TableGrowth> direction, StepOptions options) {
  // The closure refers to the parameters, which is sound because `edit_item` runs it before
  // returning and does not keep it.
  const auto edit = [&](BendTable& stored) {
    place_if(x, y, stored);
    assign_if(direction, stored.direction);
  };
  return DrawingSteps::edit_item<BendTable>(document, table.value, edit, DrawingSteps::fixed_label("Set bend table"),
                                            std::move(options));
}

// Sending a new origin alone does not count as placing the table, so its default placement flag
// survives.
bool set_hole_table(Document& document, HoleTableNumber table, std::optional<std::string> origin, std::optional<double> x,
                    std::optional<double> y, std::optional<TableGrowth> direction, StepOptions options) {
  const auto edit = [&](HoleTable& stored) {
    assign_if(origin, stored.origin);
    place_if(x, y, stored);
    assign_if(direction, stored.direction);
  };
  return DrawingSteps::edit_item<HoleTable>(document, table.value, edit, DrawingSteps::fixed_label("Set hole table"),
                                            std::move(options));
}

bool set_bom_table(Document& document, BomTableNumber table, std::optional<double> x, std::optional<double> y,
                   std::optional<BomMode> mode, std::optional<TableGrowth> direction,
                   std::optional<std::vector<std::string>> columns, StepOptions options) {
  const auto edit = [&](BomTable& stored) {
    place_if(x, y, stored);
    assign_if(mode, stored.mode);
    assign_if(direction, stored.direction);
    // The columns are replaced as a whole, never merged: to add one column, a caller sends the
    // full list. An absent list keeps the stored columns.
    assign_if(columns, stored.columns);
  };
  return DrawingSteps::edit_item<BomTable>(document, table.value, edit, sheet_label("Set parts list on "),
                                           std::move(options));
}

bool set_revision_table(Document& document, RevisionTableNumber table, std::optional<double> x, std::optional<double> y,
                        std::optional<TableGrowth> direction, std::optional<std::vector<RevisionRow>> rows,
                        StepOptions options) {
  const auto edit = [&](RevisionTable& stored) {
    place_if(x, y, stored);
    assign_if(direction, stored.direction);
    // Rows are replaced as one list too, so a caller that adds a revision sends the earlier rows
    // along with the new one.
    assign_if(rows, stored.rows);
  };
  return DrawingSteps::edit_item<RevisionTable>(document, table.value, edit, sheet_label("Set revision table on "),
                                                std::move(options));
}

// The number is that of the block, not of its sheet. An empty text clears its field, while an
// absent one keeps it.
bool set_title_block(Document& document, TitleBlockNumber block, std::optional<double> x, std::optional<double> y,
                     std::optional<std::string> company, std::optional<std::string> drawn,
                     std::optional<std::string> checked, std::optional<std::string> approved,
                     std::optional<std::string> date, StepOptions options) {
  const auto edit = [&](TitleBlock& stored) {
    place_if(x, y, stored);
    assign_if(company, stored.company);
    assign_if(drawn, stored.drawn);
    assign_if(checked, stored.checked);
    assign_if(approved, stored.approved);
    assign_if(date, stored.date);
  };
  return DrawingSteps::edit_item<TitleBlock>(document, block.value, edit, sheet_label("Set title block on "),
                                             std::move(options));
}

// The table's type alone tells `erase_item` which list to search, here one of a view's lists.
// Later tables of the same kind in that view move up one position and keep their numbers. False
// means that no such table exists.
bool remove_bend_table(Document& document, BendTableNumber table, StepOptions options) {
  return DrawingSteps::erase_item<BendTable>(document, table.value, DrawingSteps::fixed_label("Remove bend table"),
                                             std::move(options));
}

bool remove_hole_table(Document& document, HoleTableNumber table, StepOptions options) {
  return DrawingSteps::erase_item<HoleTable>(document, table.value, DrawingSteps::fixed_label("Remove hole table"),
                                             std::move(options));
}

// The label needs the sheet's name, and `erase_item` builds it before the erase, while the place
// it found is still valid.
bool remove_bom_table(Document& document, BomTableNumber table, StepOptions options) {
  return DrawingSteps::erase_item<BomTable>(document, table.value, sheet_label("Remove parts list from "),
                                            std::move(options));
}

bool remove_revision_table(Document& document, RevisionTableNumber table, StepOptions options) {
  return DrawingSteps::erase_item<RevisionTable>(document, table.value, sheet_label("Remove revision table from "),
                                                 std::move(options));
}

// The title block has no list to erase from, so `erase_item` takes its last branch and clears the
// sheet's block. After that `insert_title_block` accepts the sheet again.
bool remove_title_block(Document& document, TitleBlockNumber block, StepOptions options) {
  return DrawingSteps::erase_item<TitleBlock>(document, block.value, sheet_label("Remove title block from "),
                                              std::move(options));
}

// The finders from here on take the written id, return null when it does not match a held record
// exactly, and give pointers that hold until the drawings next change.
const BendTable* find_bend_table(const Document& document, std::string_view id) {
  return document.drawings().locate<BendTable>(id).item;
}

// One lookup yields the record and all its holders, so finding the view costs no second search
// through the drawings.
const View* find_view_of_bend_table(const Document& document, std::string_view id) {
  return document.drawings().locate<BendTable>(id).view;
}

const HoleTable* find_hole_table(const Document& document, std::string_view id) {
  return document.drawings().locate<HoleTable>(id).item;
}

const View* find_view_of_hole_table(const Document& document, std::string_view id) {
  return document.drawings().locate<HoleTable>(id).view;
}

const BomTable* find_bom_table(const Document& document, std::string_view id) {
  return document.drawings().locate<BomTable>(id).item;
}

// Tables of a sheet have no view in their place, so their holder is read from `sheet`.
const Sheet* find_sheet_of_bom_table(const Document& document, std::string_view id) {
  return document.drawings().locate<BomTable>(id).sheet;
}

const RevisionTable* find_revision_table(const Document& document, std::string_view id) {
  return document.drawings().locate<RevisionTable>(id).item;
}

const Sheet* find_sheet_of_revision_table(const Document& document, std::string_view id) {
  return document.drawings().locate<RevisionTable>(id).sheet;
}

const TitleBlock* find_title_block(const Document& document, std::string_view id) {
  return document.drawings().locate<TitleBlock>(id).item;
}

// The sheet is returned only if the block with this id is on it now; once the block is removed,
// its old id gives null even though the sheet remains.
const Sheet* find_sheet_of_title_block(const Document& document, std::string_view id) {
  return document.drawings().locate<TitleBlock>(id).sheet;
}

}  // namespace kelvo::doc
