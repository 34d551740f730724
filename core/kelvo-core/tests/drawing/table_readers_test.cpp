// The readers of the sheet tables' arguments, fed what no schema checked (a replay's arguments):
// each gives the value or its refusal, and the first bad field in the family's order decides.
#include <gtest/gtest.h>

#include <limits>

#include "drawing/table_readers.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::drawing {
namespace {

TEST(CalendarDates, OnlyWholeGregorianDaysAreDates) {
  const std::pair<const char*, bool> cases[] = {
      {"2024-02-29", true},  {"2000-02-29", true},  {"0000-02-29", true},  {"2026-09-05", true},
      {"9999-12-31", true},  {"2026-02-29", false}, {"1900-02-29", false}, {"2026-04-31", false},
      {"2026-13-01", false}, {"2026-00-10", false}, {"2026-01-00", false}, {"2026-9-05", false},
      {"2026/09/05", false}, {"", false},           {"2026-09-05 ", false}, {"2O26-09-05", false},
  };
  for (const auto& [text, date] : cases) EXPECT_EQ(is_calendar_date(text), date) << text;
}

TEST(TablePositions, AnyFiniteNumberIsAPlaceAndTheFirstBadKeyIsNamed) {
  const TablePosition both = read_table_position({{"x", -50}, {"y", 10000u}});
  EXPECT_EQ(both.x, -50.0);
  EXPECT_EQ(both.y, 10000.0);
  EXPECT_FALSE(read_table_position(json::array()).x) << "arguments that are no object give nothing";
  const json bad[] = {{{"x", "10"}, {"y", true}},
                      {{"x", nullptr}},
                      {{"x", std::numeric_limits<double>::infinity()}},
                      {{"x", 1}, {"y", json::array()}}};
  const char* named[] = {"x", "x", "x", "y"};
  for (std::size_t i = 0; i < std::size(bad); ++i) {
    const TablePosition read = read_table_position(bad[i]);
    ASSERT_TRUE(read.refusal) << bad[i];
    EXPECT_EQ(read.refusal->message.id, "drawing_bom.position_not_number");
    EXPECT_EQ(message_args_json(read.refusal->args), (json{{"key", named[i]}})) << bad[i];
  }
}

TEST(RevisionRows, EachRowIsCheckedInItsFieldOrderAndCountedInCharacters) {
  const std::string eight_accents = "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
  const json ok_rows = {{{"rev", eight_accents}, {"description", std::string(1000, 'd')}},
                        {{"rev", "a"}, {"description", "x"}},
                        {{"rev", "A"}, {"description", "y"}, {"date", ""}}};
  const auto read = read_revision_rows({{"rows", ok_rows}});
  ASSERT_FALSE(read.refusal) << read.refusal->message.id;
  ASSERT_EQ(read.value->size(), 3u) << "\"A\" and \"a\" are two revisions";

  struct Case {
    const char* what;
    json rows;
    const char* message;
    json args;
  };
  const Case cases[] = {
      {"rows not a list", {{"rev", "A"}}, "drawing_revision_table.rows_not_list", json::object()},
      {"a row that is no object", {{{"rev", "A"}, {"description", "x"}}, 3}, "drawing_revision_table.row_not_object",
       {{"index", 1}}},
      {"the first stranger in byte order, before the fields", {{{"zz", 1}, {"Extra", 1}, {"rev", ""}}},
       "drawing_revision_table.row_unknown_key", {{"index", 0}, {"key", "Extra"}}},
      {"a zone too long before a missing rev", {{{"zone", "123456789"}}}, "drawing_revision_table.row_field_too_long",
       {{"where", "rows[0]"}, {"key", "zone"}, {"limit", 8}}},
      {"no rev", {{{"description", "x"}}}, "drawing_revision_table.row_missing_key",
       {{"where", "rows[0]"}, {"key", "rev"}}},
      {"a rev that is null", {{{"rev", nullptr}, {"description", "x"}}}, "drawing_revision_table.row_field_not_string",
       {{"where", "rows[0]"}, {"key", "rev"}}},
      {"an empty rev", {{{"rev", ""}, {"description", "x"}}}, "drawing_revision_table.row_field_empty",
       {{"where", "rows[0]"}, {"key", "rev"}}},
      {"a description of 1001", {{{"rev", "A"}, {"description", std::string(1001, 'd')}}},
       "drawing_revision_table.row_field_too_long", {{"where", "rows[0]"}, {"key", "description"}, {"limit", 1000}}},
      {"a long date is too long before it is no date", {{{"rev", "A"}, {"description", "x"}, {"date", std::string(65, '1')}}},
       "drawing_revision_table.row_field_too_long", {{"where", "rows[0]"}, {"key", "date"}, {"limit", 64}}},
      {"a date before a bad approver", {{{"rev", "A"}, {"description", "x"}, {"date", "2026-9-05"}, {"approved", 1}}},
       "drawing_revision_table.row_date_not_calendar", {{"index", 0}, {"date", "2026-9-05"}}},
      {"the repeat after the row's own fields",
       {{{"rev", "A"}, {"description", "x"}}, {{"rev", "A"}, {"description", "y"}, {"approved", 1}}},
       "drawing_revision_table.row_field_not_string", {{"where", "rows[1]"}, {"key", "approved"}}},
      {"a repeated rev", {{{"rev", "A"}, {"description", "x"}}, {{"rev", "A"}, {"description", "y"}}},
       "drawing_revision_table.rows_rev_twice", {{"rev", "A"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto refused = read_revision_rows({{"rows", c.rows}});
    ASSERT_TRUE(refused.refusal);
    EXPECT_EQ(refused.refusal->message.id, c.message);
    EXPECT_EQ(message_args_json(refused.refusal->args), c.args);
    EXPECT_FALSE(refused.value);
  }
  EXPECT_EQ(read_revision_rows({{"rows", json::array()}}).value, std::vector<doc::RevisionRow>{}) << "empty is sent";
  EXPECT_FALSE(read_revision_rows(json::object()).value) << "absent is not";
  const auto too_many = read_revision_rows({{"rows", json(std::vector<int>(max_revision_rows + 1, 0))}});
  ASSERT_TRUE(too_many.refusal);
  EXPECT_EQ(too_many.refusal->message.id, "drawing_revision_table.rows_too_many");
}

TEST(BomColumns, KeysAreExactAndEachAppearsOnce) {
  EXPECT_EQ(read_bom_columns({{"columns", {"custom.Finish", "custom.finish", "revision"}}}).value,
            (std::vector<std::string>{"custom.Finish", "custom.finish", "revision"}));
  const std::pair<json, const char*> cases[] = {
      {json::array(), "drawing_bom.columns_empty"},        {"item", "drawing_bom.columns_empty"},
      {{"item", 7}, "drawing_bom.not_column"},             {{"custom."}, "drawing_bom.not_column"},
      {{"item", "name", "item"}, "drawing_bom.column_twice"},
  };
  for (const auto& [columns, message] : cases) {
    const auto read = read_bom_columns({{"columns", columns}});
    ASSERT_TRUE(read.refusal) << columns;
    EXPECT_EQ(read.refusal->message.id, message) << columns;
  }
  EXPECT_EQ(message_args_json(read_bom_mode({{"mode", 1}}).refusal->args), (json{{"text", ""}})) << "a value that is no text reads empty";
  EXPECT_EQ(read_bom_direction({{"direction", "Up"}}).refusal->message.id, "drawing_bom.bom_direction");
}

TEST(EdgeIds, OnlyAWholeEdgeIdTextIsAnEdge) {
  const std::pair<json, bool> cases[] = {
      {"eg:1.3", true},  {"eg:12.0", true}, {"fc:1.4", false},         {"eg:1", false},   {" eg:1.3", false},
      {"eg:1.3 ", false}, {"EG:1.3", false}, {3, false},               {nullptr, false}, {true, false},
      {json::object(), false}, {json::array({"eg:1.3"}), false},
  };
  for (const auto& [value, edge] : cases) EXPECT_EQ(is_edge_id_value(value), edge) << value;
}

TEST(TitleBlockFields, FiveWordsAreReadInTheirOrderAndDerivedCellsAreTurnedAway) {
  std::string accents;  // 64 characters, 128 bytes
  for (int i = 0; i < 64; ++i) accents += "\u00e9";
  const TitleBlockFieldsArgument read = read_title_block_fields(
      {{"fields", {{"company", std::string(120, 'c')}, {"drawn", accents}, {"date", ""}}}});
  ASSERT_FALSE(read.refusal) << read.refusal->message.id;
  EXPECT_TRUE(read.present);
  EXPECT_EQ(read.date, "") << "an empty date clears it unchecked";
  EXPECT_FALSE(read.checked);
  EXPECT_FALSE(read_title_block_fields({{"fields", json::object()}}).any());

  struct Case {
    const char* what;
    json fields;
    const char* message;
    const char* hint;
    json args;
  };
  const char* shape = "drawing_title_block.fields_shape.hint";
  const Case cases[] = {
      {"not an object", nullptr, "drawing_title_block.fields_not_object", shape, json::object()},
      {"a derived cell", {{"title", "x"}}, "drawing_title_block.fields_unknown_key",
       "drawing_title_block.fields_derived.hint", {{"key", "title"}}},
      {"a stranger, first in byte order", {{"zone", 1}, {"Zone", 1}, {"rev", 1}}, "drawing_title_block.fields_unknown_key",
       shape, {{"key", "Zone"}}},
      {"a company that is a number", {{"company", 7}}, "drawing_title_block.field_not_string", shape,
       {{"key", "company"}}},
      {"a company of 121", {{"company", std::string(121, 'c')}}, "drawing_title_block.field_too_long",
       "drawing_title_block.field_too_long.hint", {{"key", "company"}, {"limit", 120}}},
      {"a drawn of 65", {{"drawn", std::string(65, 'd')}}, "drawing_title_block.field_too_long",
       "drawing_title_block.field_too_long.hint", {{"key", "drawn"}, {"limit", 64}}},
      {"a date that is no day", {{"date", "2026-9-5"}}, "drawing_title_block.date_not_calendar",
       "drawing_title_block.date_not_calendar.hint", {{"date", "2026-9-5"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TitleBlockFieldsArgument refused = read_title_block_fields({{"fields", c.fields}});
    ASSERT_TRUE(refused.refusal);
    EXPECT_EQ(refused.refusal->message.id, c.message);
    EXPECT_EQ(refused.refusal->hint.id, c.hint);
    EXPECT_EQ(message_args_json(refused.refusal->args), c.args);
  }
  const TablePosition position = read_title_block_position({{"x", nullptr}, {"y", "1"}});
  ASSERT_TRUE(position.refusal);
  EXPECT_EQ(position.refusal->message.id, "drawing_title_block.position_not_number");
  EXPECT_EQ(message_args_json(position.refusal->args), (json{{"key", "x"}}));
}

}  // namespace
}  // namespace kelvo::drawing
