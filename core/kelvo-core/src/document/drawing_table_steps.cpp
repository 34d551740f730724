// Bend and hole tables on views; parts lists, revision tables and title blocks on sheets; and
// their finders.
#include "document/drawing_step_support.hpp"

namespace kelvo::doc {
namespace walk = drawing_walk;

namespace {

using walk::fixed_label;
using walk::in_views;
using walk::list_in_view;

// Labels of the sheet tables name the sheet as it is called at the time of the step.
auto sheet_label(std::string_view words) {
  return [words](const Sheet& sheet, const auto&) { return std::string(words) + sheet.name; };
}

template <typename T>
auto in_sheets(std::vector<T> Sheet::*list, std::uint64_t number) {
  return [list, number](auto& drawings) { return walk::find_in_sheets(drawings, list, walk::with_number(number)); };
}

template <typename T>
auto list_in_sheet(std::vector<T> Sheet::*list) {
  return [list](auto& place) -> std::vector<T>& { return place.sheet->*list; };
}

// Only a sheet that carries a title block can match.
template <typename Drawings, typename Match>
auto find_title_block_where(Drawings& drawings, Match match) {
  using DrawingT = walk::DrawingIn<Drawings>;
  walk::ItemPlace<DrawingT, TitleBlock> place;
  const auto sheet = walk::find_sheet(drawings, [&](auto& s) { return s.titleBlock && match(*s.titleBlock); });
  if (sheet.sheet) {
    place.sheet = sheet.sheet;
    place.item = &*sheet.sheet->titleBlock;
  }
  return place;
}

auto title_block_numbered(std::uint64_t number) {
  return [number](auto& drawings) { return find_title_block_where(drawings, walk::with_number(number)); };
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
  return walk::append_to_view(*this, view, &View::bendTables, bend_table_counter, EntityKind::bend_table,
                              std::move(table), fixed_label("Insert bend table"), std::move(options));
}

const HoleTable* Document::insert_hole_table(std::uint64_t view, std::string origin, double x, double y,
                                             TableGrowth direction, StepOptions options) {
  HoleTable table;
  table.origin = std::move(origin);
  table.x = x;
  table.y = y;
  table.direction = direction;
  return walk::append_to_view(*this, view, &View::holeTables, holes_table_counter, EntityKind::hole_table,
                              std::move(table), fixed_label("Insert hole table"), std::move(options));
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
  return walk::append_to_sheet(*this, sheet, &Sheet::boms, bom_table_counter, EntityKind::bom_table,
                               std::move(table), sheet_label("Insert parts list on "), std::move(options));
}

const RevisionTable* Document::insert_revision_table(std::uint64_t sheet, double x, double y,
                                                     TableGrowth direction, std::vector<RevisionRow> rows,
                                                     StepOptions options) {
  RevisionTable table;
  table.x = x;
  table.y = y;
  table.direction = direction;
  table.rows = std::move(rows);
  return walk::append_to_sheet(*this, sheet, &Sheet::revisionTables, revision_table_counter,
                               EntityKind::revision_table, std::move(table),
                               sheet_label("Insert revision table on "), std::move(options));
}

const TitleBlock* Document::insert_title_block(std::uint64_t sheet_number, double x, double y, std::string company,
                                               std::string drawn, std::string checked, std::string approved,
                                               std::string date, StepOptions options) {
  Sheet* sheet = walk::find_sheet(drawings, walk::with_number(sheet_number)).sheet;
  // A second block is refused before the counter moves, so its number is not spent.
  if (!sheet || sheet->titleBlock) return nullptr;
  TitleBlock block;
  walk::number_record(block, title_block_counter, EntityKind::title_block);
  block.x = x;
  block.y = y;
  block.company = std::move(company);
  block.drawn = std::move(drawn);
  block.checked = std::move(checked);
  block.approved = std::move(approved);
  block.date = std::move(date);
  std::string label = "Insert title block on " + sheet->name;
  std::vector<Drawing> before = drawings;
  sheet->titleBlock = std::move(block);
  walk::record_drawings_step(*this, std::move(before), std::move(label), std::move(options));
  return &*sheet->titleBlock;
}

bool Document::set_bend_table(std::uint64_t table, std::optional<double> x, std::optional<double> y,
                              std::optional<TableGrowth> direction, StepOptions options) {
  const auto edit = [&](BendTable& stored) {
    assign_if(x, stored.x);
    assign_if(y, stored.y);
    assign_if(direction, stored.direction);
  };
  return walk::edit_item(*this, in_views(&View::bendTables, table), edit, fixed_label("Set bend table"),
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
  return walk::edit_item(*this, in_views(&View::holeTables, table), edit, fixed_label("Set hole table"),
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
  return walk::edit_item(*this, in_sheets(&Sheet::boms, table), edit, sheet_label("Set parts list on "),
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
  return walk::edit_item(*this, in_sheets(&Sheet::revisionTables, table), edit,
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
  return walk::edit_item(*this, title_block_numbered(block), edit, sheet_label("Set title block on "),
                         std::move(options));
}

bool Document::remove_bend_table(std::uint64_t table, StepOptions options) {
  return walk::erase_item(*this, in_views(&View::bendTables, table), list_in_view(&View::bendTables),
                          fixed_label("Remove bend table"), std::move(options));
}

bool Document::remove_hole_table(std::uint64_t table, StepOptions options) {
  return walk::erase_item(*this, in_views(&View::holeTables, table), list_in_view(&View::holeTables),
                          fixed_label("Remove hole table"), std::move(options));
}

bool Document::remove_bom_table(std::uint64_t table, StepOptions options) {
  return walk::erase_item(*this, in_sheets(&Sheet::boms, table), list_in_sheet(&Sheet::boms),
                          sheet_label("Remove parts list from "), std::move(options));
}

bool Document::remove_revision_table(std::uint64_t table, StepOptions options) {
  return walk::erase_item(*this, in_sheets(&Sheet::revisionTables, table), list_in_sheet(&Sheet::revisionTables),
                          sheet_label("Remove revision table from "), std::move(options));
}

bool Document::remove_title_block(std::uint64_t block, StepOptions options) {
  auto place = title_block_numbered(block)(drawings);
  if (!place.item) return false;
  std::string label = "Remove title block from " + place.sheet->name;
  std::vector<Drawing> before = drawings;
  place.sheet->clear_title_block();
  walk::record_drawings_step(*this, std::move(before), std::move(label), std::move(options));
  return true;
}

const BendTable* Document::find_bend_table(std::string_view id) const {
  return walk::find_in_views(drawings, &View::bendTables, walk::with_id(id)).item;
}

const View* Document::find_view_of_bend_table(std::string_view id) const {
  return walk::find_in_views(drawings, &View::bendTables, walk::with_id(id)).view;
}

const HoleTable* Document::find_hole_table(std::string_view id) const {
  return walk::find_in_views(drawings, &View::holeTables, walk::with_id(id)).item;
}

const View* Document::find_view_of_hole_table(std::string_view id) const {
  return walk::find_in_views(drawings, &View::holeTables, walk::with_id(id)).view;
}

const BomTable* Document::find_bom_table(std::string_view id) const {
  return walk::find_in_sheets(drawings, &Sheet::boms, walk::with_id(id)).item;
}

const Sheet* Document::find_sheet_of_bom_table(std::string_view id) const {
  return walk::find_in_sheets(drawings, &Sheet::boms, walk::with_id(id)).sheet;
}

const RevisionTable* Document::find_revision_table(std::string_view id) const {
  return walk::find_in_sheets(drawings, &Sheet::revisionTables, walk::with_id(id)).item;
}

const Sheet* Document::find_sheet_of_revision_table(std::string_view id) const {
  return walk::find_in_sheets(drawings, &Sheet::revisionTables, walk::with_id(id)).sheet;
}

const TitleBlock* Document::find_title_block(std::string_view id) const {
  return find_title_block_where(drawings, walk::with_id(id)).item;
}

const Sheet* Document::find_sheet_of_title_block(std::string_view id) const {
  return find_title_block_where(drawings, walk::with_id(id)).sheet;
}

}  // namespace kelvo::doc
