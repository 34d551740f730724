#pragma once
// What is placed on a sheet beside its views, as every reader sees it: parts lists and revision
// tables with the layouts their columns are drawn to, and the title block's fixed grid with the
// cells it derives afresh from the document on every read.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {

// A parts-list column by key: one of the seven fixed columns, or "custom.<field>" for a custom
// metadata field (its label the field's name, 30 wide); none for any other text.
std::optional<TableColumn> find_bom_column(std::string_view key);
// The column a parts list stored under the key: its own, or an unknown key as a custom one.
TableColumn bom_column_of(std::string_view key);
std::span<const TableColumn> bom_table_columns();
std::span<const TableColumn> revision_table_columns();

// The title block's size on the sheet, millimetres.
double title_block_width();
double title_block_height();
double title_block_row_height();
// A drawing scale as printed: 2 "2:1", 0.5 "1:2"; anything not above zero "1:1".
std::string scale_text(double scale);
// At most three decimals, trailing zeros dropped.
std::string format_fixed3(double value);
// Rounded to thousandths (halves away from zero, a zero never signed), then written as the
// shortest text that reads back: 2.356194 "2.356", 90 "90".
std::string format_thousandths(double x);
// The size table's label when the two lengths are one of its rows either way round, else
// "<width> x <height>".
std::string sheet_size_text(double width, double height);
// What one title block's cells are read from, lent for one build.
struct TitleBlockCellSources {
  const doc::TitleBlock& block;
  std::string_view title;  // the metadata's description, else the document's name
  const doc::PartMetadata& metadata;
  std::string_view latest_revision;
  const doc::Sheet& sheet;
  std::string_view projection;    // "THIRD ANGLE" or "FIRST ANGLE"
  std::string_view sheet_number;  // "2 OF 3"
};
// The text of the cell by its exact key; the empty text for any other key.
std::string title_block_cell_value(const TitleBlockCellSources& sources, std::string_view key);

// One cell of a title block as printed: where it sits in the block, its heading in the drawing's
// standard and its text now; `stored` when the block itself holds the text.
struct TitleBlockCell {
  std::string_view key;
  std::string_view label;
  std::string value;
  bool stored = false;
  double x = 0.0;  // millimetres from the block's corner
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
};
// `drawing` owns `sheet`, which carries `block`: its cells in print order.
std::vector<TitleBlockCell> title_block_cells(const doc::Document& document, const doc::Drawing& drawing,
                                             const doc::Sheet& sheet, const doc::TitleBlock& block);

}  // namespace kelvo::drawing
