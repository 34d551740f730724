/*
 * Measures, wraps and shortens words for table cells, then builds a whole table's layout from
 * them. table_layout fits each heading onto one line and wraps each body cell, and the row with
 * the most lines in a cell sets its own height from that count. Text is cut only between UTF-8
 * characters, and each width comparison goes through width_of, so wrapping and fitting agree on
 * what fits.
 */
#include "drawing/table_layout.hpp"

#include <algorithm>

#include "plot/pdf_writer.hpp"

namespace kelvo::drawing {
namespace table_layout_detail {

constexpr std::string_view ellipsis = "\u2026";

double width_of(std::string_view words, plot::TextStyle style) {
  return plot::pdf_text_width(words, plot::text_height(style));
}

// The length in bytes of the UTF-8 character that starts at `at`.
std::size_t character_length(std::string_view text, std::size_t at) {
  // The result is at least 1 even for a stray byte, so the loops that step by it always move
  // forward.
  std::size_t end = at + 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return end - at;
}

// One word too wide for a line of its own, broken between characters into lines that fit.
void break_word(std::string_view word, double width, plot::TextStyle style, std::vector<std::string>& lines) {
  std::string line;
  for (std::size_t at = 0; at < word.size();) {
    const std::size_t n = character_length(word, at);
    const std::string longer = line + std::string(word.substr(at, n));
    // A line holds at least one character, however narrow the column.
    if (!line.empty() && width_of(longer, style) > width) {
      lines.push_back(std::move(line));
      // The character that did not fit opens the next line; this assignment also gives the
      // moved-from string a known value again.
      line = std::string(word.substr(at, n));
    } else {
      line = longer;
    }
    at += n;
  }
  if (!line.empty()) lines.push_back(std::move(line));
}

// Greedy filling: each word joins the current line if the result still fits, or else starts a new
// one. Runs of spaces shrink to one, and a paragraph of nothing but spaces adds no line.
void wrap_paragraph(std::string_view paragraph, double width, plot::TextStyle style,
                    std::vector<std::string>& lines) {
  std::string line;
  std::size_t at = 0;
  while (at < paragraph.size()) {
    while (at < paragraph.size() && paragraph[at] == ' ') ++at;
    if (at >= paragraph.size()) break;
    std::size_t end = paragraph.find(' ', at);
    if (end == std::string_view::npos) end = paragraph.size();
    const std::string_view word = paragraph.substr(at, end - at);
    at = end;
    const std::string joined = line.empty() ? std::string(word) : line + " " + std::string(word);
    if (width_of(joined, style) <= width) {
      line = joined;
      continue;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    // A moved-from string has no guaranteed content, so it is emptied before it is used again.
    line.clear();
    if (width_of(word, style) <= width) {
      line = std::string(word);
      continue;
    }
    // With room for four equal characters, "abcdef g" breaks into "abcd" and "ef"; "ef" is taken
    // back off the list and then joined by "g". The word is never empty here, so there is a last
    // piece to take.
    break_word(word, width, style, lines);
    // The last piece of a broken word starts the next line, so words after it can join it.
    line = std::move(lines.back());
    lines.pop_back();
  }
  if (!line.empty()) lines.push_back(std::move(line));
}

}  // namespace table_layout_detail

using namespace table_layout_detail;

bool fits(std::string_view words, double width, plot::TextStyle style) { return width_of(words, style) <= width; }

std::vector<std::string> wrap_words(std::string_view words, double width, plot::TextStyle style) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Each newline ends a paragraph. The loop stops because at steps one past the final end, and
  // empty text or a blank line yields no lines at all, so callers must accept an empty result.
  while (at <= words.size()) {
    std::size_t end = words.find('\n', at);
    if (end == std::string_view::npos) end = words.size();
    wrap_paragraph(words.substr(at, end - at), width, style, lines);
    at = end + 1;
  }
  return lines;
}

// Grows the text a character at a time, measuring each trial with the ellipsis attached, so the
// mark's own width is paid for. If not even one character fits, the ellipsis alone is returned,
// however narrow the width.
std::string fit_words(std::string_view words, double width, plot::TextStyle style) {
  if (fits(words, width, style)) return std::string(words);
  std::string kept;
  for (std::size_t at = 0; at < words.size();) {
    const std::size_t n = character_length(words, at);
    const std::string longer = kept + std::string(words.substr(at, n));
    if (!fits(longer + std::string(ellipsis), width, style)) break;
    kept = longer;
    at += n;
  }
  // No space is left hanging before the ellipsis.
  while (!kept.empty() && kept.back() == ' ') kept.pop_back();
  return kept + std::string(ellipsis);
}

// Tries the requested style, then the smaller cell style, and cuts words only when both fail. Cut
// text goes back to the requested style, and the flag tells the caller that something was lost.
FittedWords fit_cell_words(std::string_view words, double width, plot::TextStyle style) {
  if (fits(words, width, style)) return {std::string(words), style, false};
  if (fits(words, width, plot::TextStyle::small_cell)) return {std::string(words), plot::TextStyle::small_cell, false};
  return {fit_words(words, width, style), style, true};
}

double TableLayout::height() const {
  double total = 0.0;
  for (const double h : heights) total += h;
  return total;
}

// When the table grows down, y is the lower edge of the header. With a header of 8, two rows of 8
// and y at 100, the top is 108, the total 24 and the bottom 84. When it grows up, y is already the
// bottom.
double TableLayout::bottom(double y, bool grows_up) const {
  return grows_up ? y : y + (heights.empty() ? row_height : heights.front()) - height();
}

TableLayout table_layout(const SceneTable& table) {
  TableLayout layout;
  layout.row_height = table.row_height > 0.0 ? table.row_height : 8.0;
  for (const SceneTableColumn& column : table.columns) {
    layout.width += column.width;
    layout.headings.push_back(fit_cell_words(column.label, column.width - 2.0 * cell_padding, plot::TextStyle::heading));
  }
  // The header takes heights[0], so body row i is found at heights[i + 1].
  layout.heights.push_back(layout.row_height);
  const double pitch = cell_line_pitch * layout.row_height;
  for (const SceneTableRow& row : table.rows) {
    std::vector<std::vector<std::string>>& cells = layout.cells.emplace_back();
    // Starting at 1 keeps a row of blank cells at full height and stops lines - 1 below from
    // wrapping around, since an empty cell wraps to zero lines.
    std::size_t lines = 1;
    for (std::size_t j = 0; j < table.columns.size(); ++j) {
      const SceneTableColumn& column = table.columns[j];
      // Nested components are indented in the name column, 3 per level, and the wrapping width
      // shrinks by the same amount.
      const double indent = column.key == "name" ? 3.0 * static_cast<double>(row.level) : 0.0;
      // A row may carry fewer cells than there are columns; the missing ones are laid out as
      // empty.
      const std::string_view words = j < row.cells.size() ? std::string_view(row.cells[j]) : std::string_view();
      cells.push_back(wrap_words(words, column.width - 2.0 * cell_padding - indent, plot::TextStyle::cell));
      lines = std::max(lines, cells.back().size());
    }
    layout.heights.push_back(layout.row_height + pitch * static_cast<double>(lines - 1));
  }
  return layout;
}

}  // namespace kelvo::drawing
