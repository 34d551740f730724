#include "drawing/sheet_layout.hpp"

#include "drawing/drawing_json.hpp"
#include "drawing/sheet_tables.hpp"
#include "drawing/view_chains.hpp"

namespace kelvo::drawing {
namespace sheet_layout_detail {

// Paper millimetres a block or a view may stand past the page's edge and still count as on it.
constexpr double page_tolerance = 1e-9;

double number_member(const json& object, const char* key) {
  if (!object.is_object()) return 0.0;
  const auto found = object.find(key);
  return found != object.end() && found->is_number() ? found->get<double>() : 0.0;
}

}  // namespace sheet_layout_detail

using namespace sheet_layout_detail;

SheetBlock table_block(const json& table) {
  SheetBlock block;
  if (table.is_object()) {
    if (const auto id = table.find("id"); id != table.end() && id->is_string()) block.id = id->get<std::string>();
  }
  block.x = number_member(table, "x");
  block.y = number_member(table, "y");
  const json layout = table.is_object() ? table.value("layout", json::object()) : json::object();
  block.height = number_member(layout, "rowHeight");
  if (const auto columns = layout.find("columns"); columns != layout.end() && columns->is_array()) {
    for (const json& column : *columns) block.width += number_member(column, "width");
  }
  return block;
}

std::vector<SheetBlock> sheet_blocks(const doc::Sheet& sheet) {
  std::vector<SheetBlock> blocks;
  if (sheet.titleBlock) {
    blocks.push_back({sheet.titleBlock->id, sheet.titleBlock->x, sheet.titleBlock->y, title_block_width(),
                      title_block_height()});
  }
  for (const doc::RevisionTable& table : sheet.revisionTables) {
    blocks.push_back(table_block(revision_table_to_json(table)));
  }
  for (const doc::BomTable& table : sheet.boms) blocks.push_back(table_block(bom_table_to_json(table)));
  for (const doc::View& view : sheet.views) {
    for (const doc::HoleTable& table : view.holeTables) blocks.push_back(table_block(hole_table_to_json(table)));
    for (const doc::BendTable& table : view.bendTables) blocks.push_back(table_block(bend_table_to_json(table)));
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
    moves.push_back({block.id, right ? block.x + dw : block.x, top ? block.y + dh : block.y});
  }
  return moves;
}

json off_sheet_ids(const doc::Document& document, const doc::Sheet& sheet) {
  const double w = sheet.width;
  const double h = sheet.height;
  json ids = json::array();
  for (const SheetBlock& block : sheet_blocks(sheet)) {
    if (block.x < -page_tolerance || block.y < -page_tolerance || block.x + block.width > w + page_tolerance ||
        block.y + block.height > h + page_tolerance) {
      ids.push_back(block.id);
    }
  }
  const doc::Drawing* drawing = doc::find_drawing_of_sheet(document, sheet.id);
  const doc::ProjectionAngle projection = drawing ? drawing->projection : doc::ProjectionAngle::first;
  for (const doc::View& view : sheet.views) {
    const Vec2 place = view_page_position(sheet, view, projection);
    if (place.x < -page_tolerance || place.y < -page_tolerance || place.x > w + page_tolerance ||
        place.y > h + page_tolerance) {
      ids.push_back(view.id);
    }
  }
  return ids;
}

}  // namespace kelvo::drawing
