/*
 * Checks the words and positions sent for BOM tables, revision tables and title blocks before they
 * are used. Each check returns nothing when the input passes, or a DrawingRefusal for the first
 * fault it meets, pairing a message with a hint on how to send it properly. Absent optional values
 * pass, except the rev and description that a revision row requires. Length limits count Unicode
 * code points, not bytes.
 */
#include "drawing/table_readers.hpp"

#include <cmath>

#include "drawing/sheet_tables.hpp"
#include "drawing/vocabulary.hpp"
#include "shared_sentences.hpp"

namespace kelvo::drawing {
namespace table_readers_detail {

using Template = MessageTemplate;

// Tables and title blocks have separate position hints because their origins differ: a table is
// placed by the lower-left corner of its header row, a block by its own lower-left corner.
constexpr Template position_not_number_hint{
    "drawing_bom.position_not_number.hint",
    "It is a length in millimetres from the sheet's lower-left corner, x to the right and y up - where the table's "
    "header row has its lower-left corner."};

// A macro, because the text is spliced into longer hints by joining adjacent string literals,
// which a named constant cannot do. It is undefined again once the templates that need it are
// declared.
#define KELVO_BOM_COLUMNS_TEXT                                                                                    \
  "A column is one of item, quantity, name, partNumber, description, material or revision, or custom.<key> for a " \
  "custom metadata field - each at most once, in the order they are printed. Left out, a table prints item, "     \
  "quantity, partNumber, description and material."
constexpr Template columns_empty{"drawing_bom.columns_empty", "`columns` must name at least one column."};
constexpr Template columns_hint{"drawing_bom.columns.hint", KELVO_BOM_COLUMNS_TEXT};
constexpr Template not_column{"drawing_bom.not_column", "\"{key}\" is not a BOM column."};
constexpr Template column_twice{"drawing_bom.column_twice", "`columns` names {key} twice."};
constexpr Template column_twice_hint{"drawing_bom.column_twice.hint",
                                     "Each column is printed once; drop the repeat. " KELVO_BOM_COLUMNS_TEXT};
#undef KELVO_BOM_COLUMNS_TEXT

// Shared ending of the row hints, so the shape of a row is described in one place. The limits and
// required keys it speaks of are enforced in check_revision_row and check_revision_rows, and must
// change together with it.
#define KELVO_ROW_TEXT                                                                                           \
  "A row is '{rev, description}' with optional zone, date and approved - rev and description non-empty, date a " \
  "calendar date as YYYY-MM-DD, rev unique within the table. Rows print in the order sent, from the header."
constexpr Template row_missing_key{"drawing_revision_table.row_missing_key", "{where} has no `{key}`."};
constexpr Template row_missing_key_hint{"drawing_revision_table.row_missing_key.hint",
                                        "`rev` and `description` are required on every row. " KELVO_ROW_TEXT};
constexpr Template row_empty{"drawing_revision_table.row_field_empty", "{where}.{key} is empty."};
// The select picks its word from the key argument: rev reads "no letter", any other key "no
// words". The same arguments serve message and hint, so key has to be passed even where only the
// hint branches on it.
constexpr Template row_empty_hint{
    "drawing_revision_table.row_field_empty.hint",
    "A revision with no {key, select, rev {letter} other {words}} is not a revision. " KELVO_ROW_TEXT};
constexpr Template row_too_long{"drawing_revision_table.row_field_too_long",
                                "{where}.{key} is longer than {limit} characters."};
constexpr Template row_too_long_hint{"drawing_revision_table.row_field_too_long.hint",
                                     "Shorten it; a revision table's cells are read on paper. " KELVO_ROW_TEXT};
constexpr Template row_not_date{"drawing_revision_table.row_date_not_calendar",
                                "rows[{index}].date \"{date}\" is not a calendar date."};
constexpr Template row_not_date_hint{
    "drawing_revision_table.row_date_not_calendar.hint",
    "Send it as YYYY-MM-DD, e.g. \"2026-09-05\", or leave it out for a row not yet dated; the print shows it as "
    "sent."};
constexpr Template rev_twice{"drawing_revision_table.rows_rev_twice", "`rows` names rev {rev} twice."};
constexpr Template rev_twice_hint{
    "drawing_revision_table.rows_rev_twice.hint",
    "Each revision letter appears once in a table; drop the repeat or letter it on. " KELVO_ROW_TEXT};
constexpr Template too_many_rows{"drawing_revision_table.rows_too_many",
                                 "`rows` holds more than {limit} revisions."};
constexpr Template too_many_rows_hint{"drawing_revision_table.rows_too_many.hint",
                                      "A revision table takes at most {limit} rows. " KELVO_ROW_TEXT};
#undef KELVO_ROW_TEXT

constexpr Template block_position_not_number{"drawing_title_block.position_not_number", "`{key}` is not a number."};
constexpr Template block_position_not_number_hint{
    "drawing_title_block.position_not_number.hint",
    "It is a length in millimetres from the sheet's lower-left corner, x to the right and y up - where the block's "
    "lower-left corner sits."};
// The fields listed here are the ones check_title_block_words examines; a new field has to be
// added in both places.
#define KELVO_FIELDS_TEXT                                                                                         \
  "fields is '{company?, drawn?, checked?, approved?, date?}' - each a string, the empty string clearing it, date " \
  "a calendar date as YYYY-MM-DD. Every other cell of the block is derived from the document and cannot be sent."
constexpr Template field_too_long{"drawing_title_block.field_too_long",
                                  "fields.{key} is longer than {limit} characters."};
constexpr Template field_too_long_hint{"drawing_title_block.field_too_long.hint",
                                       "Shorten it; a title block's cells are read on paper. " KELVO_FIELDS_TEXT};
constexpr Template block_date{"drawing_title_block.date_not_calendar",
                              "fields.date \"{date}\" is not a calendar date."};
constexpr Template block_date_hint{
    "drawing_title_block.date_not_calendar.hint",
    "Send it as YYYY-MM-DD, e.g. \"2026-09-05\", or the empty string for a block not yet dated; the print shows it "
    "as sent."};
#undef KELVO_FIELDS_TEXT

// Builds every refusal in these checks, so they all carry the invalid_argument code. The arguments
// fill the placeholders of both templates, and a name such as {limit} must match its argument
// exactly.
DrawingRefusal invalid(const Template& message, const Template& hint, MessageArguments args = {}) {
  return {ErrorCode::invalid_argument, message, hint, std::move(args), {}};
}

// One word of a row: nothing or the refusal naming `where`.
std::optional<DrawingRefusal> check_row_text(const std::optional<std::string>& sent, const std::string& where,
                                             const char* key, std::size_t limit, bool required, std::string& text) {
  // An absent word leaves text as the caller had it, so an optional field of a fresh row keeps its
  // default.
  if (!sent) {
    if (required) return invalid(row_missing_key, row_missing_key_hint, {{"where", where}, {"key", key}});
    return std::nullopt;
  }
  text = *sent;
  // Only required words must be non-empty; an optional one may be sent as an empty string and is
  // stored that way.
  if (required && text.empty()) return invalid(row_empty, row_empty_hint, {{"where", where}, {"key", key}});
  if (code_point_count(text) > limit) {
    return invalid(row_too_long, row_too_long_hint, {{"where", where}, {"key", key}, {"limit", limit}});
  }
  return std::nullopt;
}

// Fields are checked in a fixed order, zone, rev, description, date, approved, and the first fault
// ends the check. The row is filled along the way, so after a refusal it is only partly written
// and must be dropped.
std::optional<DrawingRefusal> check_revision_row(const RevisionRowWords& sent, std::size_t index,
                                                 doc::RevisionRow& row) {
  // The index counts from zero, so the third row is reported as "rows[2]".
  const std::string where = "rows[" + std::to_string(index) + "]";
  if (auto refusal = check_row_text(sent.zone, where, "zone", 8, false, row.zone)) return refusal;
  if (auto refusal = check_row_text(sent.rev, where, "rev", 8, true, row.rev)) return refusal;
  if (auto refusal = check_row_text(sent.description, where, "description", 1000, true, row.description)) {
    return refusal;
  }
  if (auto refusal = check_row_text(sent.date, where, "date", 64, false, row.date)) return refusal;
  // The length check has already passed by now, so an overlong date is refused for its length and
  // not as a bad date. An empty date means the row is not yet dated.
  if (!row.date.empty() && !is_calendar_date(row.date)) {
    return invalid(row_not_date, row_not_date_hint, {{"index", index}, {"date", row.date}});
  }
  return check_row_text(sent.approved, where, "approved", 64, false, row.approved);
}

std::optional<DrawingRefusal> check_place(const TablePlace& place, const Template& message, const Template& hint) {
  const std::pair<const char*, std::optional<double>> sent[] = {{"x", place.x}, {"y", place.y}};
  for (const auto& [key, value] : sent) {
    // A coordinate left out is fine, since a default can fill it later; NaN and the infinities are
    // refused because no position can be worked out from them.
    if (value && !std::isfinite(*value)) return invalid(message, hint, {{"key", key}});
  }
  return std::nullopt;
}

}  // namespace table_readers_detail

using namespace table_readers_detail;

// Each missing coordinate is filled on its own, so a caller may send x and leave y to the default.
// For a table growing down, y is the header's lower edge, set so that the header's top lies one
// margin below the sheet's top: with a sheet 210 high, a margin of 10 and a row of 8, it would be
// 192. Otherwise the table starts one margin above the lower edge.
TableOrigin view_table_origin(const TablePlace& place, doc::TableGrowth growth, double sheet_height) {
  const double top = sheet_height - table_margin - table_row_height();
  return {place.x.value_or(table_margin), place.y.value_or(growth == doc::TableGrowth::down ? top : table_margin)};
}

std::optional<DrawingRefusal> check_table_place(const TablePlace& place) {
  return check_place(place, kPositionNotNumber, position_not_number_hint);
}

std::optional<DrawingRefusal> check_title_block_place(const TablePlace& place) {
  return check_place(place, block_position_not_number, block_position_not_number_hint);
}

// Accepts just the ten-character form YYYY-MM-DD with ASCII digits and a day that exists in that
// month. No spaces, signs or shortened parts get through.
bool is_calendar_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  // Digits keep their position in the text, so the slots at 4 and 7, where the hyphens stand, stay
  // unused.
  int digits[10] = {};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 4 || i == 7) continue;
    if (text[i] < '0' || text[i] > '9') return false;
    digits[i] = text[i] - '0';
  }
  const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
  const int month = digits[5] * 10 + digits[6];
  const int day = digits[8] * 10 + digits[9];
  // The month must be checked before it indexes month_days, or month 00 would read in front of the
  // array.
  if (month < 1 || month > 12 || day < 1) return false;
  constexpr int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The Gregorian rule: 2024 and 2000 are leap years, 1900 is not. So 2024-02-29 passes against 28
  // + 1, while 2023-02-29 fails against 28.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= month_days[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  // Continuation bytes have the top bits 10 and are not counted, so a two-byte "é" adds one. The
  // text is not validated as UTF-8.
  for (unsigned char byte : text) count += (byte & 0xC0) != 0x80;
  return count;
}

// Accepts the built-in keys and any custom key with a name after the prefix, each at most once. An
// empty list is refused here, so a caller wanting the defaults has to use default_bom_columns
// instead.
std::optional<DrawingRefusal> check_bom_columns(const std::vector<std::string>& columns) {
  if (columns.empty()) return invalid(columns_empty, columns_hint);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string& key = columns[i];
    if (!find_bom_column(key)) return invalid(not_column, columns_hint, {{"key", key}});
    // Comparing only with earlier columns reports a repeat at its second appearance: for item,
    // name, item the loop stops at index 2.
    for (std::size_t j = 0; j < i; ++j) {
      if (columns[j] == key) return invalid(column_twice, column_twice_hint, {{"key", key}});
    }
  }
  return std::nullopt;
}

// The name leads the metadata columns: a component with no part number still says what it is.
const std::vector<std::string>& default_bom_columns() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<std::string> columns{"item", "quantity", "name", "partNumber", "description",
                                                      "material"};
  return columns;
}

// Rows are checked one by one and kept in the order sent. After a refusal, rows may still hold
// those accepted before the fault, so the caller has to look at refusal first. An empty list
// passes and gives no rows.
RevisionRows check_revision_rows(const std::vector<RevisionRowWords>& sent) {
  RevisionRows read;
  // Exactly max_revision_rows rows are allowed. Testing this first also bounds the pairwise
  // comparison of revs below.
  if (sent.size() > max_revision_rows) {
    read.refusal = invalid(too_many_rows, too_many_rows_hint, {{"limit", max_revision_rows}});
    return read;
  }
  read.rows.reserve(sent.size());
  for (std::size_t index = 0; index < sent.size(); ++index) {
    doc::RevisionRow row;
    if (auto refusal = check_revision_row(sent[index], index, row)) {
      read.refusal = std::move(refusal);
      return read;
    }
    for (const doc::RevisionRow& earlier : read.rows) {
      // The comparison is byte for byte, so "a" and "A" count as different revisions.
      if (earlier.rev == row.rev) {
        read.refusal = invalid(rev_twice, rev_twice_hint, {{"rev", row.rev}});
        return read;
      }
    }
    read.rows.push_back(std::move(row));
  }
  return read;
}

std::optional<DrawingRefusal> check_title_block_words(const TitleBlockWords& words) {
  // Pointers to the optionals avoid copying the strings, and the paired key names the field in a
  // refusal.
  const std::pair<const char*, const std::optional<std::string>*> sent[] = {{"company", &words.company},
                                                                            {"drawn", &words.drawn},
                                                                            {"checked", &words.checked},
                                                                            {"approved", &words.approved},
                                                                            {"date", &words.date}};
  for (const auto& [key, word] : sent) {
    // The pointer is never null; this tests whether the field was sent at all. One sent as an
    // empty string goes on and passes the length check.
    if (!*word) continue;
    const std::size_t limit = std::string_view(key) == "company" ? 120 : 64;
    if (code_point_count(**word) > limit) {
      return invalid(field_too_long, field_too_long_hint, {{"key", key}, {"limit", limit}});
    }
  }
  // An empty date is let through because it clears the field, while any other text must be a real
  // calendar date.
  if (words.date && !words.date->empty() && !is_calendar_date(*words.date)) {
    return invalid(block_date, block_date_hint, {{"date", *words.date}});
  }
  return std::nullopt;
}

}  // namespace kelvo::drawing
