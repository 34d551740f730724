/*
 * Fills in the tables, tags, origin marks and title block that a sheet scene prints. Hole and bend
 * charts pair each stored table with the reply entry at the same index: the stored table gives the
 * anchor, direction and layout, the entry gives the rows. Parts lists, revision tables and the
 * title block are built from the document in add_sheet_tables. That function looks up column
 * headings last, over the whole of scene.tables, so it has to run after add_view_tables has been
 * called for the sheet's views.
 */
#include "drawing_frame/scene_tables.hpp"

#include <array>
#include <optional>

#include "document/bill_of_materials.hpp"
#include "drawing_frame/drawing_json.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing/sheet_tables.hpp"
#include "scene_json.hpp"

namespace kelvo::drawing {
namespace scene_tables_detail {

using namespace scene_json;

// Anchor and direction from the stored table, row height and columns from its layout.
SceneTable laid_out_table(double x, double y, doc::TableGrowth direction, const json& layout) {
  SceneTable table;
  table.x = x;
  table.y = y;
  table.grows_up = direction != doc::TableGrowth::down;
  table.row_height = number(layout, "rowHeight", 8.0);
  for (const json& column : list(layout, "columns")) {
    table.columns.push_back({text(column, "key"), text(column, "label"), number(column, "width")});
  }
  return table;
}

// A chart's rows as the view geometry worked them out: a cell that is no text prints empty. The
// first chart of its kind also lands its tags on the view.
void add_chart_rows(const json& entry, bool tags, SceneTable& table, SceneView& view) {
  for (const json& row : list(entry, "rows")) {
    SceneTableRow printed;
    // A cell that is not text still takes its place, because dropping it would shift the later
    // cells under the wrong columns.
    for (const json& cell : list(row, "cells")) printed.cells.push_back(cell.is_string() ? cell.get<std::string>() : "");
    table.rows.push_back(std::move(printed));
    if (tags) {
      const json& at = value_of(row, "landing");
      view.tags.push_back({text(row, "tag"), number(at, "x"), number(at, "y")});
    }
  }
}

template <typename Table, typename Writer>
void add_charts(const std::vector<Table>& stored, const json& entries, Writer write_json, bool origins,
                SceneView& view, std::vector<SceneTable>& tables) {
  // Stops at the shorter list, so three stored tables with two reply entries print two charts. The
  // match is by position alone: the reply must list its entries in the stored order.
  for (std::size_t i = 0; i < stored.size() && i < entries.size(); ++i) {
    const json& entry = entries[i];
    const json table_json = write_json(stored[i]);
    const json& layout = value_of(table_json, "layout");
    SceneTable table = laid_out_table(stored[i].x, stored[i].y, stored[i].direction, layout);
    table.dangling = flag(entry, "dangling");
    add_chart_rows(entry, i == 0, table, view);
    view.tag_gap = number(layout, "tagGap", 2.5);
    // Only hole charts ask for origins. An entry whose originPoint is null or missing adds no
    // mark, instead of one at 0, 0.
    if (origins) {
      if (const json* origin = member(entry, "originPoint"); origin != nullptr && origin->is_object()) {
        view.origin_marks.push_back({number(*origin, "x"), number(*origin, "y"), number(layout, "originRadius", 2.0)});
      }
    }
    tables.push_back(std::move(table));
  }
}

}  // namespace scene_tables_detail

using namespace scene_tables_detail;

void add_view_tables(const doc::View& view, const json& reply, SceneView& scene_view,
                     std::vector<SceneTable>& tables) {
  add_charts(view.holeTables, list(reply, "holeTables"), hole_table_to_json, true, scene_view, tables);
  add_charts(view.bendTables, list(reply, "bendTables"), bend_table_to_json, false, scene_view, tables);
}

// A text without an entry is returned as it stands, so a user's own column title passes through
// unchanged.
std::string heading_for(const SceneTexts& headings, std::string_view text) {
  const auto found = headings.find(text);
  return found != headings.end() ? found->second : std::string(text);
}

// Only these two cells go through the heading lookup. The others are printed as they are, even if
// their text happens to equal a heading's key.
std::string title_cell_value(const SceneTexts& headings, std::string_view key, std::string_view value) {
  if (key == "projection" || key == "sheet") return heading_for(headings, value);
  return std::string(value);
}

void add_sheet_tables(const doc::Document& document, const doc::Sheet& sheet, const doc::Drawing* drawing,
                      const SceneTexts& headings, SheetScene& scene) {
  // Asked once per mode, however many parts lists print it.
  std::array<std::optional<std::vector<doc::BomRow>>, 2> bom_by_mode;
  for (const doc::BomTable& stored : sheet.boms) {
    const bool structured = stored.mode == doc::BomMode::structured;
    // Bound by reference, so filling an empty slot keeps the rows for later lists of the same
    // mode. Two structured lists and one of the other mode call bom_rows twice, not three times.
    std::optional<std::vector<doc::BomRow>>& rows = bom_by_mode[structured ? 1 : 0];
    if (!rows) rows = doc::bom_rows(document, structured);
    scene.tables.push_back(bom_scene_table(stored, *rows));
  }
  for (const doc::RevisionTable& stored : sheet.revisionTables) scene.tables.push_back(revision_scene_table(stored));
  if (sheet.titleBlock && drawing != nullptr) {
    SceneTitleBlock block = title_block_scene(document, *drawing, sheet, *sheet.titleBlock);
    for (SceneTitleCell& cell : block.cells) {
      cell.label = heading_for(headings, cell.label);
      cell.value = title_cell_value(headings, cell.key, cell.value);
    }
    scene.title_blocks.push_back(std::move(block));
  }
  // Covers the charts the views added earlier as well as the lists added above.
  for (SceneTable& table : scene.tables) {
    for (SceneTableColumn& column : table.columns) column.label = heading_for(headings, column.label);
  }
}

}  // namespace kelvo::drawing
