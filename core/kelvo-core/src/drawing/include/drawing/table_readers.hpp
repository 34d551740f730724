#pragma once
// The readers the table commands share (a table's place, the drawing its change is reported
// for) and those of the parts list's and revision table's own fields. Each gives what was sent,
// nothing when it was not, or the refusal; the arguments may be any JSON value (a replay's).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "drawing/drawing_edits.hpp"
#include "drawing/drawing_refusal.hpp"
#include "kelvo/json.hpp"

namespace kelvo::drawing {

// `x` and `y`: any finite number each, in sheet millimetres; nothing is clamped.
struct TablePosition {
  std::optional<double> x;
  std::optional<double> y;
  std::optional<DrawingRefusal> refusal;
};
TablePosition read_table_position(const json& args);
// The margin a table keeps from the sheet's edges where it was not placed, millimetres.
inline constexpr double table_margin = 10.0;
// Where a view's table (a hole or a bend chart) stands for what was not sent: the margin in from the
// left edge, its header a row below the top margin reading down, or on the bottom margin stacking up.
struct TableOrigin {
  double x = 0.0;
  double y = 0.0;
};
TableOrigin view_table_origin(const TablePosition& position, doc::TableGrowth growth, double sheet_height);
// The same for a title block, in its own words.
TablePosition read_title_block_position(const json& args);

// The drawingId of the one drawing.changed event a table change reports: the id of the drawing
// that holds the view or sheet named, or null when none does.
json drawing_changed_for_view(const doc::Document& document, std::string_view view);
json drawing_changed_for_sheet(const doc::Document& document, std::string_view sheet);
// The answer of an edit of a view's table: its `record`, its id again under `key`, and the view,
// sheet and drawing that hold it (null where none does).
DrawingAnswer view_table_answer(const doc::Document& document, const doc::View* view, json record, const char* key,
                                const std::string& id);

// "YYYY-MM-DD" naming a day of the Gregorian calendar, any year 0000 to 9999.
bool is_calendar_date(std::string_view text);

// Unicode code points of a UTF-8 text (a stray continuation byte counts with its lead).
std::size_t code_point_count(std::string_view text);

template <typename Value>
struct SentValue {
  std::optional<Value> value;  // absent when not sent
  std::optional<DrawingRefusal> refusal;
};

SentValue<doc::BomMode> read_bom_mode(const json& args);
SentValue<doc::TableGrowth> read_bom_direction(const json& args);
SentValue<std::vector<std::string>> read_bom_columns(const json& args);
// The parts list's columns when none are sent.
const std::vector<std::string>& default_bom_columns();

SentValue<doc::TableGrowth> read_revision_direction(const json& args);
SentValue<doc::TableGrowth> read_bend_table_direction(const json& args);
SentValue<std::vector<doc::RevisionRow>> read_revision_rows(const json& args);
// The most rows one revision table takes: far past any print's block, short of a frame that
// would hold the command thread.
inline constexpr std::size_t max_revision_rows = 10000;

// The five words a title block stores, as `fields` sent them: each absent when not sent, the
// empty text clearing its word.
struct TitleBlockFieldsArgument {
  bool present = false;
  std::optional<std::string> company;
  std::optional<std::string> drawn;
  std::optional<std::string> checked;
  std::optional<std::string> approved;
  std::optional<std::string> date;
  std::optional<DrawingRefusal> refusal;

  bool any() const { return company || drawn || checked || approved || date; }
};
TitleBlockFieldsArgument read_title_block_fields(const json& args);

// Whether one value is a JSON string that is, whole, the id of an edge ("eg:<body>.<n>").
bool is_edge_id_value(const json& value);

}  // namespace kelvo::drawing
