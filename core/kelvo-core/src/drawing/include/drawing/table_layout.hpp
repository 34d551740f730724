#pragma once
// How a table's words fit the paper its columns give them: a cell's text wrapped into lines that
// keep within its column, the row growing to hold them; a fixed cell's text (a title block's, a
// column's heading) cut to fit with an ellipsis.
#include <string>
#include <string_view>
#include <vector>

#include "drawing/sheet_scene.hpp"
#include "plot/sheet_plot.hpp"

namespace kelvo::drawing {

// The side of a cell its words keep clear of the ruling, each way, mm.
inline constexpr double cell_padding = 1.5;
// Between the baselines of two lines of a wrapped cell, as a share of the table's row height.
inline constexpr double cell_line_pitch = 0.45;

// The lines `words` breaks into at spaces (and at line feeds) so that none is wider than `width`
// when set in `style`; a word wider than that alone is broken between its characters. Empty
// words give no line.
std::vector<std::string> wrap_words(std::string_view words, double width, plot::TextStyle style);
// `words` as they are when they fit `width` in `style`, else the most of their first characters
// that fit with "…" after them (the ellipsis alone when nothing more fits).
std::string fit_words(std::string_view words, double width, plot::TextStyle style);
bool fits(std::string_view words, double width, plot::TextStyle style);
// A fixed cell's words as they print: in `style` when they fit, else in the small style when that
// is enough, else cut to fit in `style`.
struct FittedWords {
  std::string text;
  plot::TextStyle style = plot::TextStyle::cell;
  bool cut = false;
};
FittedWords fit_cell_words(std::string_view words, double width, plot::TextStyle style);

// A table as it prints: its columns' headings set to fit as a fixed cell's words are, each row's cells wrapped in their
// columns, and the height of every row, the header's first. A row holds as many lines as its
// fullest cell and is never lower than the table's row height.
struct TableLayout {
  double row_height = 8.0;
  double width = 0.0;
  std::vector<FittedWords> headings;
  std::vector<std::vector<std::vector<std::string>>> cells;  // row, column, line
  std::vector<double> heights;                               // the header, then each row
  double height() const;
  // The table's frame on the sheet, from the header's lower-left corner at (x, y).
  double bottom(double y, bool grows_up) const;
};
TableLayout table_layout(const SceneTable& table);

}  // namespace kelvo::drawing
