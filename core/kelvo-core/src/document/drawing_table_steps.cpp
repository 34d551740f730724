// Bend and hole tables on views; parts lists, revision tables and title blocks on sheets; and
// their finders.
#include "drawing_step_support.hpp"

namespace kelvo::doc {

namespace {

// Labels of the sheet tables name the sheet as it is called at the time of the step.
auto sheet_label(std::string_view words) {
  return [words](const Sheet& sheet, const auto&) { return std::string(words) + sheet.name; };
}

template <typename Value>
void assign_if(std::optional<Value>& value, Value& field) {
  if (value) field = std::move(*value);
}

}  // namespace

const BendTable* Document::insert_bend_table(std::uint64_t view, double x, double y, TableGrowth direction,
                                             StepOptions options) {
  BendTable table;
  table.x = x;
  table.y = y;
  table.direction = direction;
  return DrawingSteps::append<View>(*this, view, std::move(table), DrawingSteps::fixed_label("Insert bend table"),
                                    std::move(options));
}

const HoleTable* Document::insert_hole_table(std::uint64_t view, std::string origin, double x, double y,
                                             TableGrowth direction, StepOptions options) {
  HoleTable table;
  table.origin = std::move(origin);
  table.x = x;
  table.y = y;
  table.direction = direction;
  return DrawingSteps::append<View>(*this, view, std::move(table), DrawingSteps::fixed_label("Insert hole table"),
                                    std::move(options));
}

const BomTable* Document::insert_bom_table(std::uint64_t sheet, double x, double y, BomMode mode,
                                           TableGrowth direction, std::vector<std::string> columns,
                                           StepOptions options) {
  BomTable table;
  table.x = x;
  table.y = y;
  table.mode = mode;
  table.direction = direction;
  table.columns = std::move(columns);
  return DrawingSteps::append<Sheet>(*this, sheet, std::move(table), sheet_label("Insert parts list on "),
                                     std::move(options));
}

const RevisionTable* Document::insert_revision_table(std::uint64_t sheet, double x, double y,
                                                     TableGrowth direction, std::vector<RevisionRow> rows,
                                                     StepOptions options) {
  RevisionTable table;
  table.x = x;
  table.y = y;
  table.direction = direction;
  table.rows = std::move(rows);
  return DrawingSteps::append<Sheet>(*this, sheet, std::move(table),
                               sheet_label("Insert revision table on "), std::move(options));
}

const TitleBlock* Document::insert_title_block(std::uint64_t sheet_number, double x, double y, std::string company,
                                               std::string drawn, std::string checked, std::string approved,
                                               std::string date, StepOptions options) {
  const DrawingPlace<Sheet> place = drawings_.locate<Sheet>(sheet_number);
  // A second block is refused before the counter moves, so its number is not spent.
  if (!place || place.sheet->titleBlock) return nullptr;
  TitleBlock block;
  DrawingSteps::number_record(*this, block, EntityKind::title_block);
  block.x = x;
  block.y = y;
  block.company = std::move(company);
  block.drawn = std::move(drawn);
  block.checked = std::move(checked);
  block.approved = std::move(approved);
  block.date = std::move(date);
  std::string label = "Insert title block on " + place.sheet->name;
  const std::uint64_t drawing = place.drawing->number;
  change_drawing(drawing, std::move(label), std::move(options),
                 [&](Drawing& changed) { drawing_item_at(changed, place).titleBlock = std::move(block); });
  return &*drawing_item_at(*drawings_.find(drawing), place).titleBlock;
}

bool Document::set_bend_table(std::uint64_t table, std::optional<double> x, std::optional<double> y,
                              std::optional<TableGrowth> direction, StepOptions options) {
  const auto edit = [&](BendTable& stored) {
    assign_if(x, stored.x);
    assign_if(y, stored.y);
    assign_if(direction, stored.direction);
  };
  return DrawingSteps::edit_item<BendTable>(*this, table, edit, DrawingSteps::fixed_label("Set bend table"),
                         std::move(options));
}

bool Document::set_hole_table(std::uint64_t table, std::optional<std::string> origin, std::optional<double> x,
                              std::optional<double> y, std::optional<TableGrowth> direction, StepOptions options) {
  const auto edit = [&](HoleTable& stored) {
    assign_if(origin, stored.origin);
    assign_if(x, stored.x);
    assign_if(y, stored.y);
    assign_if(direction, stored.direction);
  };
  return DrawingSteps::edit_item<HoleTable>(*this, table, edit, DrawingSteps::fixed_label("Set hole table"),
                         std::move(options));
}

bool Document::set_bom_table(std::uint64_t table, std::optional<double> x, std::optional<double> y,
                             std::optional<BomMode> mode, std::optional<TableGrowth> direction,
                             std::optional<std::vector<std::string>> columns, StepOptions options) {
  const auto edit = [&](BomTable& stored) {
    assign_if(x, stored.x);
    assign_if(y, stored.y);
    assign_if(mode, stored.mode);
    assign_if(direction, stored.direction);
    assign_if(columns, stored.columns);
  };
  return DrawingSteps::edit_item<BomTable>(*this, table, edit, sheet_label("Set parts list on "),
                         std::move(options));
}

bool Document::set_revision_table(std::uint64_t table, std::optional<double> x, std::optional<double> y,
                                  std::optional<TableGrowth> direction, std::optional<std::vector<RevisionRow>> rows,
                                  StepOptions options) {
  const auto edit = [&](RevisionTable& stored) {
    assign_if(x, stored.x);
    assign_if(y, stored.y);
    assign_if(direction, stored.direction);
    assign_if(rows, stored.rows);
  };
  return DrawingSteps::edit_item<RevisionTable>(*this, table, edit,
                         sheet_label("Set revision table on "), std::move(options));
}

bool Document::set_title_block(std::uint64_t block, std::optional<double> x, std::optional<double> y,
                               std::optional<std::string> company, std::optional<std::string> drawn,
                               std::optional<std::string> checked, std::optional<std::string> approved,
                               std::optional<std::string> date, StepOptions options) {
  const auto edit = [&](TitleBlock& stored) {
    assign_if(x, stored.x);
    assign_if(y, stored.y);
    assign_if(company, stored.company);
    assign_if(drawn, stored.drawn);
    assign_if(checked, stored.checked);
    assign_if(approved, stored.approved);
    assign_if(date, stored.date);
  };
  return DrawingSteps::edit_item<TitleBlock>(*this, block, edit, sheet_label("Set title block on "),
                         std::move(options));
}

bool Document::remove_bend_table(std::uint64_t table, StepOptions options) {
  return DrawingSteps::erase_item<BendTable>(*this, table,
                          DrawingSteps::fixed_label("Remove bend table"), std::move(options));
}

bool Document::remove_hole_table(std::uint64_t table, StepOptions options) {
  return DrawingSteps::erase_item<HoleTable>(*this, table,
                          DrawingSteps::fixed_label("Remove hole table"), std::move(options));
}

bool Document::remove_bom_table(std::uint64_t table, StepOptions options) {
  return DrawingSteps::erase_item<BomTable>(*this, table,
                          sheet_label("Remove parts list from "), std::move(options));
}

bool Document::remove_revision_table(std::uint64_t table, StepOptions options) {
  return DrawingSteps::erase_item<RevisionTable>(*this, table,
                          sheet_label("Remove revision table from "), std::move(options));
}

bool Document::remove_title_block(std::uint64_t block, StepOptions options) {
  return DrawingSteps::erase_item<TitleBlock>(*this, block, sheet_label("Remove title block from "),
                                             std::move(options));
}

const BendTable* Document::find_bend_table(std::string_view id) const {
  return drawings_.locate<BendTable>(id).item;
}

const View* Document::find_view_of_bend_table(std::string_view id) const {
  return drawings_.locate<BendTable>(id).view;
}

const HoleTable* Document::find_hole_table(std::string_view id) const {
  return drawings_.locate<HoleTable>(id).item;
}

const View* Document::find_view_of_hole_table(std::string_view id) const {
  return drawings_.locate<HoleTable>(id).view;
}

const BomTable* Document::find_bom_table(std::string_view id) const {
  return drawings_.locate<BomTable>(id).item;
}

const Sheet* Document::find_sheet_of_bom_table(std::string_view id) const {
  return drawings_.locate<BomTable>(id).sheet;
}

const RevisionTable* Document::find_revision_table(std::string_view id) const {
  return drawings_.locate<RevisionTable>(id).item;
}

const Sheet* Document::find_sheet_of_revision_table(std::string_view id) const {
  return drawings_.locate<RevisionTable>(id).sheet;
}

const TitleBlock* Document::find_title_block(std::string_view id) const {
  return drawings_.locate<TitleBlock>(id).item;
}

const Sheet* Document::find_sheet_of_title_block(std::string_view id) const {
  return drawings_.locate<TitleBlock>(id).sheet;
}

}  // namespace kelvo::doc
