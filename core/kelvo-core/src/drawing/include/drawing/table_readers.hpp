#pragma once
// The checks the table edits share (a table's place) and those of the parts list's, the revision
// table's and the title block's own fields, each giving the refusal in its family's words.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/drawing.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/table_edits.hpp"

namespace kelvo::drawing {

// `x` and `y`: any finite number each, in sheet millimetres; nothing is clamped. The title block's
// place is refused in its own words.
std::optional<DrawingRefusal> check_table_place(const TablePlace& place);
std::optional<DrawingRefusal> check_title_block_place(const TablePlace& place);

// The margin a table keeps from the sheet's edges where it was not placed, millimetres.
inline constexpr double table_margin = 10.0;

// Where a view's table (a hole or a bend chart) stands for what was not sent: the margin in from the
// left edge, its header a row below the top margin reading down, or on the bottom margin stacking up.
struct TableOrigin {
  double x = 0.0;
  double y = 0.0;
};
TableOrigin view_table_origin(const TablePlace& place, doc::TableGrowth growth, double sheet_height);

// "YYYY-MM-DD" naming a day of the Gregorian calendar, any year 0000 to 9999.
bool is_calendar_date(std::string_view text);
// Unicode code points of a UTF-8 text (a stray continuation byte counts with its lead).
std::size_t code_point_count(std::string_view text);

// At least one column, each a parts-list column, none twice.
std::optional<DrawingRefusal> check_bom_columns(const std::vector<std::string>& columns);
// The parts list's columns when none are sent.
const std::vector<std::string>& default_bom_columns();

// The most rows one revision table takes: far past any print's block, short of a frame that would
// hold the command thread.
inline constexpr std::size_t max_revision_rows = 10000;
// Every row with its rev and description, each word within its length, a calendar date, and no
// rev twice; the rows as they are stored.
struct RevisionRows {
  std::vector<doc::RevisionRow> rows;
  std::optional<DrawingRefusal> refusal;
};
RevisionRows check_revision_rows(const std::vector<RevisionRowWords>& rows);

// Each word within its length, and the date a calendar date or empty.
std::optional<DrawingRefusal> check_title_block_words(const TitleBlockWords& words);

}  // namespace kelvo::drawing
