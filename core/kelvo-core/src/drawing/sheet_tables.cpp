/*
 * Supplies the fixed column sets of the BOM and revision tables, and works out the text and place
 * of each title block cell. title_block_cells gathers document, drawing and sheet data into one
 * bundle of sources, then walks title_cells and asks title_block_cell_value for the words behind
 * each key. The formatters beside them turn scales and sheet sizes into short text. Nothing here
 * changes the document, and an unknown key gives an empty result or a fallback, not an error.
 */
#include "drawing/sheet_tables.hpp"

#include <array>
#include <cmath>
#include <cstdio>

#include "catalog/sheet_sizes.hpp"
#include "kelvo/messages.hpp"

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

// One cell's offset within the block and its label under each standard. stored is true for the
// keys whose value is read from doc::TitleBlock; the other values are derived from the metadata,
// sheet or drawing.
struct TitleCell {
  std::string_view key;
  std::string_view iso_label;
  std::string_view asme_label;
  bool stored;
  double x;
  double y;
  double width;
};
// The cells tile the block without gaps: rows start at y 0, 14 and 28, and the widths in each row
// add up to 180, as 30 + 60 + 20 + 25 + 20 + 25 does in the lowest. Resizing a cell means shifting
// its neighbours and keeping that sum equal to block_width. A key also needs its branch in
// title_block_cell_value, or the cell comes out blank.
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

// The last row of the sheet's first non-empty revision table wins. Tables without rows are passed
// over, and the document's own revision stands in when no table has any.
std::string latest_revision(const doc::Document& document, const doc::Sheet& sheet) {
  for (const doc::RevisionTable& table : sheet.revisionTables) {
    if (!table.rows.empty()) return table.rows.back().rev;
  }
  return document.metadata().revision;
}

// Uses the sheet's place in the list, not its number: sheets numbered 10, 20 and 30 print the
// second as "2 OF 3". A sheet whose number is not in the drawing gets position 0.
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
  // The strict size test refuses a bare "custom." with no field name after it, while
  // "custom.finish" becomes a column labelled "finish", 30 wide.
  if (key.size() > custom_prefix.size() && key.starts_with(custom_prefix)) {
    return TableColumn{key, key.substr(custom_prefix.size()), custom_column_width};
  }
  return std::nullopt;
}

// Unlike find_bom_column this cannot fail: an unrecognised key serves as its own label at the
// custom width, so a table can still be drawn.
TableColumn bom_column_of(std::string_view key) {
  return find_bom_column(key).value_or(TableColumn{key, key, custom_column_width});
}

std::span<const TableColumn> bom_table_columns() { return bom_columns; }
std::span<const TableColumn> revision_table_columns() { return revision_columns; }

double title_block_width() { return block_width; }
double title_block_height() { return block_height; }
double title_block_row_height() { return block_row_height; }

std::string format_fixed3(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", value);
  std::string text = buffer;
  // Zeros are stripped only behind a decimal point, so 2.500 becomes "2.5" and 2.000 becomes "2",
  // while text without a point, such as "inf", is left alone.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::string format_thousandths(double x) {
  const double scaled = x * 1000.0;
  // Beyond 2^53 every double is whole; an overflowing scale would turn a large number infinite.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 9007199254740992.0) return format_number(x);
  const double rounded = std::round(scaled) / 1000.0;
  // Rounding -0.0001 gives negative zero, which compares equal to 0.0 and is replaced by it so
  // that no minus sign reaches the text.
  return format_number(rounded == 0.0 ? 0.0 : rounded);
}

// The side that is 1 depends on the direction: 2.0 gives "2:1" and 0.4 gives "1:2.5". A zero,
// negative or non-finite scale reads as full size, which also keeps the division below from
// meeting zero.
std::string scale_text(double scale) {
  if (!std::isfinite(scale) || scale <= 0.0) return "1:1";
  if (scale >= 1.0) return format_fixed3(scale) + ":1";
  return "1:" + format_fixed3(1.0 / scale);
}

std::string sheet_size_text(double width, double height) {
  const auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
  // Both orientations are tried against each row, so a landscape sheet gets the same label as a
  // portrait one. The tolerance absorbs floating-point noise; a size that matches no row is
  // spelled out, as in "250.5 x 300".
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

std::vector<TitleBlockCell> title_block_cells(const doc::Document& document, const doc::Drawing& drawing,
                                             const doc::Sheet& sheet, const doc::TitleBlock& block) {
  const doc::PartMetadata& metadata = document.metadata();
  const bool asme = drawing.standard == doc::DraftingStandard::asme;
  // A part without a description is titled with the document's name.
  const std::string title = metadata.description.empty() ? document.name() : metadata.description;
  const std::string revision = latest_revision(document, sheet);
  const std::string number = sheet_number_text(drawing, sheet);
  // The title, revision and number are named locals so that they outlive the bundle's use in the
  // loop below.
  const TitleBlockCellSources sources{
      block, title, metadata, revision, sheet,
      drawing.projection == doc::ProjectionAngle::third ? "THIRD ANGLE" : "FIRST ANGLE", number};
  std::vector<TitleBlockCell> cells;
  cells.reserve(title_cells.size());
  for (const TitleCell& cell : title_cells) {
    cells.push_back({cell.key, asme ? cell.asme_label : cell.iso_label, title_block_cell_value(sources, cell.key),
                     cell.stored, cell.x, cell.y, cell.width, block_row_height});
  }
  return cells;
}

}  // namespace kelvo::drawing
