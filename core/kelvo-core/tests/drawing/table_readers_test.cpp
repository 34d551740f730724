// The checks of the sheet tables' fields: each gives its refusal, and the first bad field in the
// family's order decides.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "drawing/table_readers.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::drawing {
namespace {

TEST(CalendarDates, OnlyWholeGregorianDaysAreDates) {
  // The first two rows turn on the calendar: 2000 is divisible by 400 and has a 29 February, 1900
  // is divisible by 100 alone and has none, and year 0000 counts as a leap year. The rest turn on
  // range and shape: month 13 or 00, day 00, a one-digit month, slashes, empty text, a trailing
  // space, and a letter O where a zero belongs.
  const std::pair<const char*, bool> cases[] = {
      {"2024-02-29", true},  {"2000-02-29", true},  {"0000-02-29", true},  {"2026-09-05", true},
      {"9999-12-31", true},  {"2026-02-29", false}, {"1900-02-29", false}, {"2026-04-31", false},
      {"2026-13-01", false}, {"2026-00-10", false}, {"2026-01-00", false}, {"2026-9-05", false},
      {"2026/09/05", false}, {"", false},           {"2026-09-05 ", false}, {"2O26-09-05", false},
  };
  for (const auto& [text, date] : cases) EXPECT_EQ(is_calendar_date(text), date) << text;
}

TEST(TablePlaces, AnyFiniteNumberIsAPlaceAndTheFirstBadKeyIsNamed) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Places are not held to the sheet: a negative x and a y of 10000 both pass.
  EXPECT_FALSE(check_table_place({-50.0, 10000.0}));
  // A coordinate that is not given passes too, so an edit may leave out either one or both.
  EXPECT_FALSE(check_table_place({}));
  // The first place is bad in both coordinates and x is named; the second has a good x, so y is.
  const std::pair<TablePlace, const char*> bad[] = {{{inf, std::nan("")}, "x"}, {{1.0, -inf}, "y"}};
  for (const auto& [place, key] : bad) {
    const auto refusal = check_table_place(place);
    ASSERT_TRUE(refusal) << key;
    EXPECT_EQ(refusal->message.id, "drawing_bom.position_not_number");
    EXPECT_EQ(message_arguments_json(refusal->args), (json{{"key", key}}));
  }
  // A title block's place is refused under a message id of its own, not the one the other tables
  // share.
  const auto block = check_title_block_place({std::nan(""), 1.0});
  ASSERT_TRUE(block);
  EXPECT_EQ(block->message.id, "drawing_title_block.position_not_number");
}

TEST(RevisionRows, EachRowIsCheckedInItsFieldOrderAndCountedInCharacters) {
  // Each accented letter takes two bytes in UTF-8, so this is 8 characters in 16 bytes and tells a
  // count of characters from a count of bytes.
  const std::string eight_accents = "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
  // The rev and the description come first because nearly all rows here need just those two. The
  // lambda puts the fields back into the struct's order, zone first, and whatever a case leaves
  // out stays absent, which is not the same as empty.
  const auto row = [](std::optional<std::string> rev, std::optional<std::string> description,
                      std::optional<std::string> date = {}, std::optional<std::string> approved = {},
                      std::optional<std::string> zone = {}) {
    return RevisionRowWords{std::move(zone), std::move(rev), std::move(description), std::move(date),
                            std::move(approved)};
  };
  // The accepted rows sit on the edges: a description of exactly 1000 characters, revs that differ
  // by case alone, and an empty date, which is not held to the calendar.
  const auto read = check_revision_rows({row(eight_accents, std::string(1000, 'd')), row("a", "x"), row("A", "y", "")});
  ASSERT_FALSE(read.refusal) << read.refusal->message.id;
  ASSERT_EQ(read.rows.size(), 3u) << "\"A\" and \"a\" are two revisions";

  struct Case {
    const char* what;
    std::vector<RevisionRowWords> rows;
    const char* message;
    json args;
  };
  // The fields of a row are checked as zone, rev, description, date, approved, and a field's
  // length before its content. A date of 65 ones is no date either, but its length is reported. In
  // the row repeating "A", the approver of 65 characters is reported first, because repeats are
  // looked for after the row's own fields.
  const Case cases[] = {
      {"a zone too long before a missing rev", {row({}, {}, {}, {}, "123456789")},
       "drawing_revision_table.row_field_too_long", {{"where", "rows[0]"}, {"key", "zone"}, {"limit", 8}}},
      {"no rev", {row({}, "x")}, "drawing_revision_table.row_missing_key", {{"where", "rows[0]"}, {"key", "rev"}}},
      {"an empty rev", {row("", "x")}, "drawing_revision_table.row_field_empty", {{"where", "rows[0]"}, {"key", "rev"}}},
      {"a description of 1001", {row("A", std::string(1001, 'd'))}, "drawing_revision_table.row_field_too_long",
       {{"where", "rows[0]"}, {"key", "description"}, {"limit", 1000}}},
      {"a long date is too long before it is no date", {row("A", "x", std::string(65, '1'))},
       "drawing_revision_table.row_field_too_long", {{"where", "rows[0]"}, {"key", "date"}, {"limit", 64}}},
      {"a date before a long approver", {row("A", "x", "2026-9-05", std::string(65, 'a'))},
       "drawing_revision_table.row_date_not_calendar", {{"index", 0}, {"date", "2026-9-05"}}},
      {"the repeat after the row's own fields", {row("A", "x"), row("A", "y", {}, std::string(65, 'a'))},
       "drawing_revision_table.row_field_too_long", {{"where", "rows[1]"}, {"key", "approved"}, {"limit", 64}}},
      {"a repeated rev", {row("A", "x"), row("A", "y")}, "drawing_revision_table.rows_rev_twice", {{"rev", "A"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto refused = check_revision_rows(c.rows);
    ASSERT_TRUE(refused.refusal);
    // Message and arguments are both compared: "where" names the row counted from 0, so a fault in
    // the second row reads "rows[1]".
    EXPECT_EQ(refused.refusal->message.id, c.message);
    EXPECT_EQ(message_arguments_json(refused.refusal->args), c.args);
  }
  EXPECT_FALSE(check_revision_rows({}).refusal) << "no rows is a table";
  // These rows are all blank and would each be refused for a missing rev. The count is what gets
  // reported, so it is checked ahead of the rows.
  const auto too_many = check_revision_rows(std::vector<RevisionRowWords>(max_revision_rows + 1));
  ASSERT_TRUE(too_many.refusal);
  EXPECT_EQ(too_many.refusal->message.id, "drawing_revision_table.rows_too_many");
}

TEST(BomColumns, KeysAreExactAndEachAppearsOnce) {
  // Custom names keep their case, so these two are different columns and not a repeat.
  EXPECT_FALSE(check_bom_columns({"custom.Finish", "custom.finish", "revision"}));
  // The prefix "custom." with no name after it is refused as input, although the JSON writer still
  // gives a column with that key a label. The repeated "item" has another column in between, so
  // comparing neighbours would not find it.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, "drawing_bom.columns_empty"},
      {{"item", ""}, "drawing_bom.not_column"},
      {{"custom."}, "drawing_bom.not_column"},
      {{"item", "name", "item"}, "drawing_bom.column_twice"},
  };
  for (const auto& [columns, message] : cases) {
    const auto refusal = check_bom_columns(columns);
    ASSERT_TRUE(refusal) << message;
    EXPECT_EQ(refusal->message.id, message);
  }
}

TEST(TitleBlockWords, EachWordWithinItsLengthAndTheDateADay) {
  // The text is as long as the limit of 64 when counted in characters and twice that in bytes.
  std::string accents;  // 64 characters, 128 bytes
  for (int i = 0; i < 64; ++i) accents += "\u00e9";
  // Both the company and the drawn name sit exactly on their limits, 120 and 64, so this passing
  // and the cases of 121 and 65 failing fix the limits from both sides.
  EXPECT_FALSE(check_title_block_words({.company = std::string(120, 'c'), .drawn = accents, .date = ""}))
      << "an empty date clears it unchecked";

  struct Case {
    const char* what;
    TitleBlockWords words;
    const char* message;
    json args;
  };
  // The second case has two faults, a drawn name of 65 characters and a date of "x". The name is
  // reported, since lengths come before the calendar check.
  const Case cases[] = {
      {"a company of 121", {.company = std::string(121, 'c')}, "drawing_title_block.field_too_long",
       {{"key", "company"}, {"limit", 120}}},
      {"a drawn of 65 before a bad date", {.drawn = std::string(65, 'd'), .date = "x"},
       "drawing_title_block.field_too_long", {{"key", "drawn"}, {"limit", 64}}},
      {"a date that is no day", {.date = "2026-9-5"}, "drawing_title_block.date_not_calendar", {{"date", "2026-9-5"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto refused = check_title_block_words(c.words);
    // The test reads through the refusal next, so a missing one has to end it here.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message.id, c.message);
    EXPECT_EQ(message_arguments_json(refused->args), c.args);
  }
}

}  // namespace
}  // namespace kelvo::drawing
