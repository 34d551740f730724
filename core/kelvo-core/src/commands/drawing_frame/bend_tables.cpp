/*
 * Turns a flat pattern's bend lines into numbered chart rows that carry raw values beside finished
 * cell texts, hands those rows to the bend tables of a view, and words a single bend's callout.
 * Rows keep the `direction`, `angle` and `radius` keys of the lines, so the same helpers read
 * both.
 */
#include "drawing_frame/bend_tables.hpp"

#include <cmath>

#include "row_members.hpp"
#include "drawing/sheet_tables.hpp"

namespace kelvo::drawing {
namespace bend_tables_detail {

// Only the exact text "up" counts; a missing direction or any other value reads as down.
bool folds_up(const json& object) {
  const json& direction = member_or_null(object, "direction");
  return direction.is_string() && direction.get_ref<const std::string&>() == "up";
}

}  // namespace bend_tables_detail

json bend_table_rows(const json& bend_lines) {
  using namespace bend_tables_detail;
  json rows = json::array();
  if (!bend_lines.is_array()) return rows;
  for (std::size_t i = 0; i < bend_lines.size(); ++i) {
    const json& line = bend_lines[i];
    // Tags count from 1 in the order of the lines, so reordering the lines renumbers the bends.
    const std::string tag = std::to_string(i + 1);
    const double angle = number_or_zero(line, "angle");
    const double radius = number_or_zero(line, "radius");
    const double allowance = number_or_zero(line, "allowance");
    const json& start = member_or_null(line, "start");
    const json& end = member_or_null(line, "end");
    // `landing` is the middle of the bend line: from (0, 10) to (40, 10) it is (20, 10). The cells
    // must stay in the order of the chart's columns.
    rows.push_back({{"tag", tag},
                    {"innerFace", member_or_null(line, "innerFace")},
                    {"outerFace", member_or_null(line, "outerFace")},
                    {"direction", member_or_null(line, "direction")},
                    {"angle", angle},
                    {"radius", radius},
                    {"allowance", allowance},
                    {"landing",
                     {{"x", (number_or_zero(end, "x") + number_or_zero(start, "x")) * 0.5},
                      {"y", (number_or_zero(end, "y") + number_or_zero(start, "y")) * 0.5}}},
                    {"cells",
                     {tag, folds_up(line) ? "UP" : "DOWN", format_thousandths(angle) + "\u00b0",
                      format_thousandths(radius), format_thousandths(allowance)}}});
  }
  return rows;
}

json view_bend_tables_json(const doc::View& view, const json& rows, bool dangling) {
  json tables = json::array();
  for (const doc::BendTable& table : view.bendTables) {
    // Each table gets its own copy of the same rows and the same flag, so the tables of one view
    // differ only in id.
    tables.push_back({{"id", doc::id_of(table)}, {"dangling", dangling}, {"rows", rows}});
  }
  return tables;
}

std::string bend_callout_text(const json& row) {
  using namespace bend_tables_detail;
  return bend_callout_words(folds_up(row), number_or_zero(row, "angle"), number_or_zero(row, "radius"));
}

}  // namespace kelvo::drawing
