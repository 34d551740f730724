// The title block and tables of a sheet as blocks: their header rows, and the corners they keep
// when the sheet changes size.
#include <gtest/gtest.h>

#include "drawing/sheet_layout.hpp"

namespace kelvo::drawing {
namespace {

TEST(SheetLayout, BlocksAreTheirHeaderRowsAndCentredOnesKeepTheirPlace) {
  doc::Sheet sheet;
  sheet.width = 200;
  sheet.height = 100;
  doc::BomTable bom;
  bom.number = 1;
  bom.x = 10;
  bom.y = 10;
  bom.columns = {"item", "quantity", "custom.finish", "nonsense"};
  sheet.boms.push_back(bom);
  doc::View view;
  view.holeTables.push_back({1, "vx:1.1", 150, 80, doc::TableGrowth::up});
  view.bendTables.push_back({1, -1, 0, doc::TableGrowth::up});
  sheet.views.push_back(view);
  const std::vector<SheetBlock> blocks = sheet_blocks(sheet);
  ASSERT_EQ(blocks.size(), 3u);
  using K = doc::EntityKind;
  EXPECT_EQ(blocks[0], (SheetBlock{K::bom_table, 1, 10, 10, 12 + 12 + 30 + 30, 8}));
  EXPECT_EQ(blocks[1], (SheetBlock{K::hole_table, 1, 150, 80, 104, 8}));
  EXPECT_EQ(blocks[2], (SheetBlock{K::bend_table, 1, -1, 0, 96, 8}));
  sheet.boms[0].x = 100 - 42;  // centred on the sheet's vertical centre line
  const std::vector<BlockMove> moves = reanchor_moves(sheet, 300, 150);
  EXPECT_EQ(moves, (std::vector<BlockMove>{
                       {K::bom_table, 1, 58, 10}, {K::hole_table, 1, 250, 130}, {K::bend_table, 1, -1, 0}}));
  EXPECT_TRUE(reanchor_moves(sheet, 200, 100).empty());
}

}  // namespace
}  // namespace kelvo::drawing
