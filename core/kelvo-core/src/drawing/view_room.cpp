#include "drawing/view_room.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "document/bill_of_materials.hpp"
#include "drawing/sheet_layout.hpp"
#include "drawing/sheet_tables.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_edits.hpp"
#include "drawing/view_scale.hpp"
#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {
namespace view_room_detail {

// Paper millimetres two boxes may share, or a box may stand past the page, and still count as
// apart, or on it.
constexpr double touch_tolerance = 1e-6;

std::size_t row_count(const std::vector<doc::BomRow>& rows) {
  std::size_t count = 0;
  for (const doc::BomRow& row : rows) count += 1 + row_count(row.children);
  return count;
}

// A table's header row grown by its rows the way they stack.
PaperBox table_box(const SheetBlock& header, doc::TableGrowth growth, std::size_t rows) {
  const double stacked = static_cast<double>(rows) * header.height;
  PaperBox box{header.x, header.y, header.x + header.width, header.y + header.height};
  if (growth == doc::TableGrowth::up) box.max_y += stacked;
  else box.min_y -= stacked;
  return box;
}

}  // namespace view_room_detail

using namespace view_room_detail;

bool PaperBox::overlaps(const PaperBox& other) const {
  return min_x < other.max_x - touch_tolerance && other.min_x < max_x - touch_tolerance &&
         min_y < other.max_y - touch_tolerance && other.min_y < max_y - touch_tolerance;
}

bool PaperBox::within(double width, double height) const {
  return min_x >= -touch_tolerance && min_y >= -touch_tolerance && max_x <= width + touch_tolerance &&
         max_y <= height + touch_tolerance;
}

PaperBox PaperBox::moved(double dx, double dy) const { return {min_x + dx, min_y + dy, max_x + dx, max_y + dy}; }

PaperBox with_view_room(const PaperBox& picture) {
  return {picture.min_x - view_dimension_room, picture.min_y - view_dimension_room - view_caption_room,
          picture.max_x + view_dimension_room, picture.max_y + view_dimension_room};
}

double projected_view_gap(doc::ProjectionSide side) {
  const bool across = side == doc::ProjectionSide::left || side == doc::ProjectionSide::right;
  return across ? 2.0 * view_dimension_room : 2.0 * view_dimension_room + view_caption_room;
}

PaperBox view_picture_box(const doc::Document& document, const doc::Sheet& sheet, const doc::View& view,
                          doc::ProjectionAngle projection) {
  const Vec2 place = view_page_position(sheet, view, projection);
  const double scale = view_effective_scale(sheet, view);
  if (view.detail) {
    const double r = view.detail->radius * scale;
    return {place.x - r, place.y - r, place.x + r, place.y + r};
  }
  const ViewBasis basis = view_basis_of(sheet, view, projection);
  const std::vector<const kernel::Solid*> shapes = view_source_shapes(document, view);
  const auto [x0, x1] = view_paper_extent(sheet, view, shapes_extent_along(shapes, basis.right), 0);
  const auto [y0, y1] = view_paper_extent(sheet, view, shapes_extent_along(shapes, basis.up), 1);
  return {place.x + scale * x0, place.y + scale * y0, place.x + scale * x1, place.y + scale * y1};
}

std::vector<PaperBox> taken_boxes(const doc::Document& document, const doc::Sheet& sheet,
                                  doc::ProjectionAngle projection) {
  std::vector<PaperBox> taken;
  if (const std::optional<doc::TitleBlock>& block = sheet.titleBlock) {
    taken.push_back({block->x, block->y, block->x + title_block_width(), block->y + title_block_height()});
  }
  for (const doc::RevisionTable& table : sheet.revisionTables) {
    taken.push_back(table_box(table_block(table), table.direction, table.rows.size()));
  }
  std::array<std::optional<std::size_t>, 2> bom_rows_by_mode;
  for (const doc::BomTable& table : sheet.boms) {
    const bool structured = table.mode == doc::BomMode::structured;
    std::optional<std::size_t>& rows = bom_rows_by_mode[structured ? 1 : 0];
    if (!rows) rows = row_count(doc::bom_rows(document, structured));
    taken.push_back(table_box(table_block(table), table.direction, *rows));
  }
  for (const doc::View& view : sheet.views) {
    for (const doc::HoleTable& table : view.holeTables) taken.push_back(table_box(table_block(table), table.direction, 0));
    for (const doc::BendTable& table : view.bendTables) taken.push_back(table_box(table_block(table), table.direction, 0));
  }
  for (const doc::View& view : sheet.views) {
    taken.push_back(with_view_room(view_picture_box(document, sheet, view, projection)));
  }
  return taken;
}

bool clear_of(const PaperBox& box, std::span<const PaperBox> taken) {
  return std::none_of(taken.begin(), taken.end(), [&](const PaperBox& other) { return box.overlaps(other); });
}

}  // namespace kelvo::drawing
