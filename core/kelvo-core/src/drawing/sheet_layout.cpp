#include "drawing/sheet_layout.hpp"

#include "drawing/sheet_tables.hpp"
#include "drawing/view_chains.hpp"

namespace kelvo::drawing {
namespace sheet_layout_detail {

// Paper millimetres a block or a view may stand past the page's edge and still count as on it.
constexpr double page_tolerance = 1e-9;

double columns_width(std::span<const TableColumn> columns) {
  double width = 0.0;
  for (const TableColumn& column : columns) width += column.width;
  return width;
}

double columns_width(const doc::BomTable& table) {
  double width = 0.0;
  for (const std::string& key : table.columns) width += bom_column_of(key).width;
  return width;
}
double columns_width(const doc::RevisionTable&) { return columns_width(revision_table_columns()); }
double columns_width(const doc::HoleTable&) { return columns_width(hole_table_columns()); }
double columns_width(const doc::BendTable&) { return columns_width(bend_table_columns()); }

}  // namespace sheet_layout_detail

using namespace sheet_layout_detail;

template <typename Table>
SheetBlock table_block(const Table& table) {
  return {doc::drawing_item_kind<Table>(), table.number, table.x, table.y, columns_width(table), table_row_height()};
}
template SheetBlock table_block(const doc::BomTable&);
template SheetBlock table_block(const doc::RevisionTable&);
template SheetBlock table_block(const doc::HoleTable&);
template SheetBlock table_block(const doc::BendTable&);

std::vector<SheetBlock> sheet_blocks(const doc::Sheet& sheet) {
  std::vector<SheetBlock> blocks;
  if (const std::optional<doc::TitleBlock>& block = sheet.titleBlock) {
    blocks.push_back(
        {doc::EntityKind::title_block, block->number, block->x, block->y, title_block_width(), title_block_height()});
  }
  for (const doc::RevisionTable& table : sheet.revisionTables) blocks.push_back(table_block(table));
  for (const doc::BomTable& table : sheet.boms) blocks.push_back(table_block(table));
  for (const doc::View& view : sheet.views) {
    for (const doc::HoleTable& table : view.holeTables) blocks.push_back(table_block(table));
    for (const doc::BendTable& table : view.bendTables) blocks.push_back(table_block(table));
  }
  return blocks;
}

std::vector<BlockMove> reanchor_moves(const doc::Sheet& sheet, double new_width, double new_height) {
  const double dw = new_width - sheet.width;
  const double dh = new_height - sheet.height;
  std::vector<BlockMove> moves;
  if (dw == 0.0 && dh == 0.0) return moves;
  for (const SheetBlock& block : sheet_blocks(sheet)) {
    const bool right = block.x + block.width / 2.0 > sheet.width / 2.0;
    const bool top = block.y + block.height / 2.0 > sheet.height / 2.0;
    moves.push_back({block.kind, block.number, right ? block.x + dw : block.x, top ? block.y + dh : block.y});
  }
  return moves;
}

std::vector<doc::EntityId> off_sheet_records(const doc::Document& document, const doc::Sheet& sheet) {
  const double w = sheet.width;
  const double h = sheet.height;
  std::vector<doc::EntityId> ids;
  for (const SheetBlock& block : sheet_blocks(sheet)) {
    if (block.x < -page_tolerance || block.y < -page_tolerance || block.x + block.width > w + page_tolerance ||
        block.y + block.height > h + page_tolerance) {
      ids.push_back(doc::make_entity_id(block.kind, block.number));
    }
  }
  const doc::Drawing* drawing = document.drawings().locate<doc::Sheet>(sheet.number).drawing;
  const doc::ProjectionAngle projection = drawing ? drawing->projection : doc::ProjectionAngle::first;
  for (const doc::View& view : sheet.views) {
    const Vec2 place = view_page_position(sheet, view, projection);
    if (place.x < -page_tolerance || place.y < -page_tolerance || place.x > w + page_tolerance ||
        place.y > h + page_tolerance) {
      ids.push_back(doc::make_entity_id(doc::EntityKind::drawing_view, view.number));
    }
  }
  return ids;
}

}  // namespace kelvo::drawing
