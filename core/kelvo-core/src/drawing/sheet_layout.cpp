/*
 * Lists the blocks on a sheet as plain rectangles and works out where they go when the sheet is
 * resized. sheet_blocks collects them through table_block, which takes a table's width from the
 * matching columns_width overload, and reanchor_moves turns that list into new positions. The
 * sheet is only read; applying the moves is left to the caller.
 */
#include "drawing/sheet_layout.hpp"

#include "drawing/sheet_tables.hpp"

namespace kelvo::drawing {
namespace sheet_layout_detail {

double columns_width(std::span<const TableColumn> columns) {
  double width = 0.0;
  for (const TableColumn& column : columns) width += column.width;
  return width;
}

double columns_width(const doc::BomTable& table) {
  double width = 0.0;
  // A BOM carries its own column keys, so its width differs from table to table.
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
  // The height is a single row, however many rows the table has.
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
    // The block's centre decides which edge it follows, and an exact tie counts as left or bottom.
    // On a sheet going from 400 to 500 wide, a block 80 wide at x 300 has its centre at 340, past
    // 200, and moves to 400; one at x 20 stays.
    const bool right = block.x + block.width / 2.0 > sheet.width / 2.0;
    const bool top = block.y + block.height / 2.0 > sheet.height / 2.0;
    // A block that stays put is listed too, with its old coordinates.
    moves.push_back({block.kind, block.number, right ? block.x + dw : block.x, top ? block.y + dh : block.y});
  }
  return moves;
}

}  // namespace kelvo::drawing
