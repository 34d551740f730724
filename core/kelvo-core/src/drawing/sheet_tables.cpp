#include "drawing/sheet_tables.hpp"

#include <array>
#include <cmath>
#include <cstdio>

#include "catalog/sheet_sizes.hpp"

namespace kelvo::drawing {
namespace sheet_tables_detail {

constexpr std::array<TableColumn, 7> bom_columns{{
    {"item", "ITEM", 12.0},
    {"quantity", "QTY", 12.0},
    {"name", "NAME", 40.0},
    {"partNumber", "PART NO.", 35.0},
    {"description", "DESCRIPTION", 55.0},
    {"material", "MATERIAL", 30.0},
    {"revision", "REV", 12.0},
}};
constexpr std::array<TableColumn, 5> revision_columns{{
    {"zone", "ZONE", 12.0},
    {"rev", "REV", 12.0},
    {"description", "DESCRIPTION", 80.0},
    {"date", "DATE", 22.0},
    {"approved", "APPROVED", 24.0},
}};
constexpr std::string_view custom_prefix = "custom.";
constexpr double custom_column_width = 30.0;

constexpr double block_width = 180.0;
constexpr double block_height = 42.0;
constexpr double block_row_height = 14.0;

struct TitleCell {
  std::string_view key;
  std::string_view iso_label;
  std::string_view asme_label;
  bool stored;
  double x;
  double y;
  double width;
};
constexpr std::array<TitleCell, 13> title_cells{{
    {"company", "LEGAL OWNER", "COMPANY", true, 0, 28, 90},
    {"title", "TITLE", "TITLE", false, 90, 28, 90},
    {"drawn", "CREATED BY", "DRAWN", true, 0, 14, 30},
    {"checked", "CHECKED BY", "CHECKED", true, 30, 14, 30},
    {"approved", "APPROVED BY", "APPROVED", true, 60, 14, 30},
    {"partNumber", "IDENTIFICATION NO", "DWG NO", false, 90, 14, 60},
    {"rev", "REV", "REV", false, 150, 14, 30},
    {"date", "DATE OF ISSUE", "DATE", true, 0, 0, 30},
    {"material", "MATERIAL", "MATERIAL", false, 30, 0, 60},
    {"size", "SIZE", "SIZE", false, 90, 0, 20},
    {"scale", "SCALE", "SCALE", false, 110, 0, 25},
    {"projection", "PROJECTION", "PROJECTION", false, 135, 0, 20},
    {"sheet", "SHEET", "SHEET", false, 155, 0, 25},
}};

std::string latest_revision(const doc::Document& document, const doc::Sheet& sheet) {
  for (const doc::RevisionTable& table : sheet.revisionTables) {
    if (!table.rows.empty()) return table.rows.back().rev;
  }
  return document.metadata().revision;
}

std::string sheet_number_text(const doc::Drawing& drawing, const doc::Sheet& sheet) {
  std::size_t position = 0;
  for (std::size_t i = 0; i < drawing.sheets.size(); ++i) {
    if (drawing.sheets[i].number == sheet.number) {
      position = i + 1;
      break;
    }
  }
  return std::to_string(position) + " OF " + std::to_string(drawing.sheets.size());
}

}  // namespace sheet_tables_detail

using namespace sheet_tables_detail;

std::optional<TableColumn> find_bom_column(std::string_view key) {
  for (const TableColumn& column : bom_columns) {
    if (column.key == key) return column;
  }
  if (key.size() > custom_prefix.size() && key.starts_with(custom_prefix)) {
    return TableColumn{key, key.substr(custom_prefix.size()), custom_column_width};
  }
  return std::nullopt;
}

TableColumn bom_column_of(std::string_view key) {
  return find_bom_column(key).value_or(TableColumn{key, key, custom_column_width});
}

std::span<const TableColumn> bom_table_columns() { return bom_columns; }
std::span<const TableColumn> revision_table_columns() { return revision_columns; }

json bom_table_to_json(const doc::BomTable& table) {
  json layout_columns = json::array();
  for (const std::string& key : table.columns) {
    const TableColumn column = bom_column_of(key);
    layout_columns.push_back({{"key", key}, {"label", column.label}, {"width", column.width}});
  }
  return {{"id", doc::id_of(table)},
          {"x", table.x},
          {"y", table.y},
          {"mode", table.mode == doc::BomMode::structured ? "structured" : "partsOnly"},
          {"direction", table_growth_name(table.direction)},
          {"columns", table.columns},
          {"layout", {{"rowHeight", table_row_height()}, {"columns", std::move(layout_columns)}}}};
}

json revision_table_to_json(const doc::RevisionTable& table) {
  json rows = json::array();
  for (const doc::RevisionRow& row : table.rows) {
    rows.push_back({{"zone", row.zone},
                    {"rev", row.rev},
                    {"description", row.description},
                    {"date", row.date},
                    {"approved", row.approved}});
  }
  return {{"id", doc::id_of(table)},
          {"x", table.x},
          {"y", table.y},
          {"direction", table_growth_name(table.direction)},
          {"rows", std::move(rows)},
          {"layout", {{"rowHeight", table_row_height()}, {"columns", table_columns_json(revision_columns)}}}};
}

double title_block_width() { return block_width; }
double title_block_height() { return block_height; }

std::string format_fixed3(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", value);
  std::string text = buffer;
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::string scale_text(double scale) {
  if (!std::isfinite(scale) || scale <= 0.0) return "1:1";
  if (scale >= 1.0) return format_fixed3(scale) + ":1";
  return "1:" + format_fixed3(1.0 / scale);
}

std::string sheet_size_text(double width, double height) {
  const auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
  for (const catalog::SheetSizeRow& row : catalog::sheet_sizes()) {
    if ((near(width, row.shortEdge) && near(height, row.longEdge)) ||
        (near(width, row.longEdge) && near(height, row.shortEdge))) {
      return row.label;
    }
  }
  return format_fixed3(width) + " x " + format_fixed3(height);
}

std::string title_block_cell_value(const TitleBlockCellSources& sources, std::string_view key) {
  const doc::TitleBlock& block = sources.block;
  if (key == "company") return block.company;
  if (key == "title") return std::string(sources.title);
  if (key == "drawn") return block.drawn;
  if (key == "checked") return block.checked;
  if (key == "approved") return block.approved;
  if (key == "partNumber") return sources.metadata.partNumber;
  if (key == "rev") return std::string(sources.latest_revision);
  if (key == "date") return block.date;
  if (key == "material") return sources.metadata.material;
  if (key == "size") return sheet_size_text(sources.sheet.width, sources.sheet.height);
  if (key == "scale") return scale_text(sources.sheet.scale);
  if (key == "projection") return std::string(sources.projection);
  if (key == "sheet") return std::string(sources.sheet_number);
  return {};
}

json title_block_json(const doc::Document& document, const doc::Drawing& drawing, const doc::Sheet& sheet,
                      const doc::TitleBlock& block) {
  const doc::PartMetadata& metadata = document.metadata();
  const bool asme = drawing.standard == doc::DraftingStandard::asme;
  const std::string title = metadata.description.empty() ? document.name() : metadata.description;
  const std::string revision = latest_revision(document, sheet);
  const std::string number = sheet_number_text(drawing, sheet);
  const TitleBlockCellSources sources{
      block, title, metadata, revision, sheet,
      drawing.projection == doc::ProjectionAngle::third ? "THIRD ANGLE" : "FIRST ANGLE", number};
  const auto value_of = [&](std::string_view key) { return title_block_cell_value(sources, key); };
  json cells = json::array();
  for (const TitleCell& cell : title_cells) {
    cells.push_back({{"key", cell.key},
                     {"label", asme ? cell.asme_label : cell.iso_label},
                     {"value", value_of(cell.key)},
                     {"stored", cell.stored},
                     {"x", cell.x},
                     {"y", cell.y},
                     {"width", cell.width},
                     {"height", block_row_height}});
  }
  return {{"id", doc::id_of(block)},
          {"x", block.x},
          {"y", block.y},
          {"fields",
           {{"company", block.company},
            {"drawn", block.drawn},
            {"checked", block.checked},
            {"approved", block.approved},
            {"date", block.date}}},
          {"layout", {{"width", block_width}, {"height", block_height}, {"rowHeight", block_row_height}}},
          {"cells", std::move(cells)}};
}

}  // namespace kelvo::drawing
