#pragma once
// The title block and tables on a sheet as rectangles: what keeps each one at the sheet corner it
// sits nearest when the sheet changes size, and what no longer fits the page.
#include <cstdint>
#include <string>
#include <vector>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "document/drawing_steps.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::drawing {

// A title block or a table's header row, in paper millimetres from the sheet's lower-left corner.
struct SheetBlock {
  doc::EntityKind kind = doc::EntityKind::title_block;
  std::uint64_t number = 0;
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;

  bool operator==(const SheetBlock&) const = default;
};

using BlockMove = doc::SheetItemMove;

// The title block, then the revision tables, the parts lists, and each view's hole and bend
// charts, each list in the sheet's order.
std::vector<SheetBlock> sheet_blocks(const doc::Sheet& sheet);
// The header row of a table: its place, the row height, and the sum of its columns' widths.
template <typename Table>
SheetBlock table_block(const Table& table);
// One move per block, also for those that keep their place: a block whose centre lies right of
// (above) the sheet's old centre keeps its distance to the right (top) edge.
std::vector<BlockMove> reanchor_moves(const doc::Sheet& sheet, double new_width, double new_height);

}  // namespace kelvo::drawing
