/*
 * Inserts, changes and removes the tables and title block of a drawing sheet, answering with
 * either the result or a refusal. An insert checks the request, builds a probe record at its
 * family's default place, lets arranged_record settle the position, and only then runs the
 * document step, whose result goes through placed. A set hands its optional fields straight to the
 * step and answers through moved, while the removals share remove_table. The checks come before
 * the step, so a request they refuse leaves the document untouched.
 */
#include <numeric>

#include "document/drawing_steps.hpp"
#include "drawing/sheet_arrangement.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing/sheet_tables.hpp"
#include "drawing/table_edits.hpp"
#include "drawing/table_readers.hpp"
#include "drawing/view_room.hpp"
#include "document/bill_of_materials.hpp"

namespace kelvo::drawing {
namespace sheet_table_edits_detail {

using Template = MessageTemplate;

constexpr Template bom_nothing{"drawing_bom.drawing_set_bom_sent_nothing",
                               "drawing.set_bom was sent with nothing to set."};
constexpr Template bom_nothing_hint{
    "drawing_bom.drawing_set_bom_sent_nothing.hint",
    "Send at least one of x, y, mode, direction or columns. Absent fields are left exactly as they are, so a retry "
    "is always safe."};
constexpr Template revision_nothing{"drawing_revision_table.drawing_set_revision_table_sent_nothing",
                                    "drawing.set_revision_table was sent with nothing to set."};
constexpr Template revision_nothing_hint{
    "drawing_revision_table.drawing_set_revision_table_sent_nothing.hint",
    "Send at least one of x, y, direction or rows. Absent fields are left exactly as they are, so a retry is always "
    "safe; rows replaces the whole list when sent, and an empty list clears the block."};

// The names in braces are filled from the pairs that insert_title_block builds, so a placeholder
// renamed here has to be renamed there too.
constexpr Template already_present{"title_block.already_present", "{sheet} already has a title block, {id}."};
constexpr Template already_present_hint{
    "title_block.already_present.hint",
    "A sheet carries exactly one. Change it with drawing.set_title_block, or take it off with "
    "drawing.remove_title_block first."};
constexpr Template block_nothing{"drawing_title_block.nothing_to_set",
                                 "drawing.set_title_block was sent with nothing to set."};
// The words listed in this text are the same five that set_title_block passes on; keep the two in
// step.
constexpr Template block_nothing_hint{
    "drawing_title_block.nothing_to_set.hint",
    "Send at least one of x, y or a word in fields. Absent fields are left exactly as they are, so a retry is always "
    "safe; a word sent as the empty string is cleared. fields is '{company?, drawn?, checked?, approved?, date?}' - "
    "each a string, the empty string clearing it, date a calendar date as YYYY-MM-DD. Every other cell of the block "
    "is derived from the document and cannot be sent."};

// Carries no values and no ids, so it suits only messages without placeholders. The refusal for a
// second title block has both and is therefore built in full where it is raised.
DrawingRefusal invalid(const Template& message, const Template& hint) {
  return DrawingRefusal{ErrorCode::invalid_argument, message, hint, {}, {}};
}

// The y a sheet table takes when none is sent: on the title block's room going up, under the
// top margin going down.
double default_sheet_table_y(const doc::Sheet& sheet, doc::TableGrowth direction) {
  // With a title block 40 high and a margin of 10, a block at its default place covers y 10 to 50
  // and a table growing up starts at 50, right on top of it. That room is kept whether or not the
  // sheet has a title block.
  if (direction == doc::TableGrowth::up) return title_block_height() + table_margin;
  // y is the lower edge of the first row, so a row's height comes off as well: on a sheet 300 high
  // with a margin of 10 and rows of 8, the table starts at 282 and its first row ends at 290.
  return sheet.height - table_margin - table_row_height();
}

// Goes from a record type to the number type of its kind, so the helpers below need only the
// record type as template argument.
template <typename Record>
using PlacedNumber = Placed<doc::RecordNumber<doc::drawing_item_kind<Record>()>>;

// The record placed, with what it and what moved to make room for it cover and whether they leave
// the page.
template <typename Record>
Answer<PlacedNumber<Record>> placed(const doc::Document& document, const Record* record, const Arrangement& arranged,
                                    const MessageTemplate& left, const FaceReader& faces) {
  // A null record is how a document step reports that it inserted nothing. It has to be caught
  // before number_of dereferences it, and the caller's message says which record was gone.
  if (record == nullptr) return refuse<PlacedNumber<Record>>(record_left(left));
  return {placed_moving<Record>(document, doc::number_of(*record), arranged.moved, arranged.fits_at_scale, faces),
          std::nullopt};
}

// Where a table or title block goes: where it was sent, or, with a coordinate left out, where the
// layout puts `probe` (standing at its family's place) and what moves to make room for it.
template <typename Record>
Arrangement arranged_record(const doc::Document& document, const doc::Sheet& sheet, Record probe,
                            const TablePlace& sent, const FaceReader& faces) {
  Arrangement arranged;
  arranged.at = {sent.x.value_or(probe.x), sent.y.value_or(probe.y)};
  // With both coordinates sent no arranging is done: the record goes exactly there, and the rest
  // of the Arrangement keeps its default values.
  if (sent.x && sent.y) return arranged;
  // The probe takes the sent coordinate together with the default for the other one. With x sent
  // as 50 and a default y of 60, it stands at 50, 60 when the layout looks at it.
  probe.x = arranged.at.x;
  probe.y = arranged.at.y;
  // The sent coordinates go along separately because the probe alone no longer shows which of its
  // two values was asked for. The document is const here, so the moves are only worked out and
  // reach it later, through placing_of and the insert step.
  return arrange_sheet(document, with_newcomer(sheet, std::move(probe)), {doc::drawing_item_kind<Record>(), sent.x, sent.y},
                       faces);
}

doc::Placing placing_of(const TablePlace& sent, const Arrangement& arranged) {
  // One sent coordinate is enough to make byDefault false, even though the layout still ran for
  // the other and may have moved things. The moves are copied, since placed reads the same
  // arrangement again after the step.
  return {.byDefault = !sent.x && !sent.y, .moves = arranged.moves};
}

// The table changed, with what it covers now and whether it leaves the page.
template <typename Record>
Answer<PlacedNumber<Record>> moved(const doc::Document& document, doc::RecordNumber<doc::drawing_item_kind<Record>()> number,
                                   const FaceReader& faces) {
  // A set does not go through arranged_record, so no room is made here for the changed record. The
  // answer is looked up by number once the step has run and so reflects the new state.
  return {placed_on_sheet<Record>(document, number, faces), std::nullopt};
}

// What a removal answers: where the record stood, looked up before it went.
template <typename Record, typename Remove>
Answer<RemovedItem> remove_table(doc::Document& document, doc::RecordNumber<doc::drawing_item_kind<Record>()> number,
                                  const MessageTemplate& left, doc::StepOptions options, Remove remove) {
  const std::vector<std::string> named{doc::id_text(number)};
  const doc::DrawingPlace<Record> place = document.drawings().locate<Record>(number.value);
  if (!place) return refuse<RemovedItem>(record_left(left, named));
  // The numbers are copied out now because place points into the drawings that remove is about to
  // change. A record standing on the sheet itself has no view and answers with a default
  // ViewNumber.
  RemovedItem removed{place.view ? doc::number_of(*place.view) : doc::ViewNumber{}, doc::number_of(*place.sheet),
                       doc::number_of(*place.drawing)};
  // The step can still fail after a successful lookup; the same refusal is then given and the
  // collected numbers are dropped.
  if (!remove(document, number, std::move(options))) return refuse<RemovedItem>(record_left(left, named));
  return {removed, std::nullopt};
}

}  // namespace sheet_table_edits_detail

using namespace sheet_table_edits_detail;

Answer<Placed<doc::BomTableNumber>> insert_bom(doc::Document& document, const InsertBom& request,
                                               doc::StepOptions options, const FaceReader& faces) {
  using Number = Placed<doc::BomTableNumber>;
  const doc::Sheet* sheet = document.drawings().locate<doc::Sheet>(request.sheet.value).item;
  if (sheet == nullptr) return refuse<Number>(record_left(named_here_left::sheet));
  // Only columns that were sent are checked; the default list is used as it is.
  if (request.columns) {
    if (auto refusal = check_bom_columns(*request.columns)) return refuse<Number>(std::move(*refusal));
  }
  if (auto refusal = check_table_place(request.place)) return refuse<Number>(std::move(*refusal));

  std::vector<std::string> keys = request.columns.value_or(default_bom_columns());
  // A key that find_bom_column does not know adds the width of an empty TableColumn instead of
  // stopping the sum. Columns of 10, 40 and 15 give 65, which on a sheet 400 wide with a margin of
  // 10 puts x at 325 and the right edge at 390.
  const double width = std::accumulate(keys.begin(), keys.end(), 0.0, [](double sum, const std::string& key) {
    return sum + find_bom_column(key).value_or(TableColumn{}).width;
  });
  // Growing up pairs with the place above the title block; the direction has to be settled first
  // because the default y depends on it.
  const doc::TableGrowth growth = request.direction.value_or(doc::TableGrowth::up);
  const doc::BomMode mode = request.mode.value_or(doc::BomMode::parts_only);
  const doc::BomTable probe{.x = sheet->width - table_margin - width,
                            .y = default_sheet_table_y(*sheet, growth),
                            .mode = mode,
                            .direction = growth,
                            .columns = keys};
  // The probe holds its own copy of the keys, so the original list is still whole when it is moved
  // into the step below.
  const Arrangement arranged = arranged_record(document, *sheet, probe, request.place, faces);
  return placed(document,
                doc::insert_bom_table(document, request.sheet, arranged.at.x, arranged.at.y, mode, growth,
                                      std::move(keys), std::move(options), placing_of(request.place, arranged)),
                arranged, named_here_left::sheet, faces);
}

Answer<Placed<doc::BomTableNumber>> set_bom(doc::Document& document, const SetBom& request, doc::StepOptions options,
                                            const FaceReader& faces) {
  using Number = Placed<doc::BomTableNumber>;
  const std::vector<std::string> named{doc::id_text(request.table)};
  if (request.columns) {
    if (auto refusal = check_bom_columns(*request.columns)) return refuse<Number>(std::move(*refusal));
  }
  if (auto refusal = check_table_place(request.place)) return refuse<Number>(std::move(*refusal));
  // This comes after the checks, so a bad column or place is reported first. A columns list counts
  // as sent even when it is empty, because the optional is tested and not its contents.
  if (!request.place.x && !request.place.y && !request.mode && !request.direction && !request.columns) {
    return refuse<Number>(invalid(bom_nothing, bom_nothing_hint));
  }
  // The optionals are passed on unresolved so that the step can tell an absent field from a new
  // value. The table is not looked up beforehand: a false result is what reveals that it is gone,
  // so an empty request for an unknown table is refused as having nothing to set.
  if (!doc::set_bom_table(document, request.table, request.place.x, request.place.y, request.mode,
                          request.direction, request.columns, std::move(options))) {
    return refuse<Number>(record_left(named_here_left::bom_table, named));
  }
  return moved<doc::BomTable>(document, request.table, faces);
}

Answer<RemovedItem> remove_bom(doc::Document& document, doc::BomTableNumber table, doc::StepOptions options) {
  // The record type fixes the lookup and the number type, and the document step is handed in as
  // the function to call after the lookup.
  return remove_table<doc::BomTable>(document, table, named_here_left::bom_table, std::move(options),
                                     doc::remove_bom_table);
}

Answer<Placed<doc::RevisionTableNumber>> insert_revision_table(doc::Document& document,
                                                               const InsertRevisionTable& request,
                                                               doc::StepOptions options, const FaceReader& faces) {
  using Number = Placed<doc::RevisionTableNumber>;
  const doc::Sheet* sheet = document.drawings().locate<doc::Sheet>(request.sheet.value).item;
  if (sheet == nullptr) return refuse<Number>(record_left(named_here_left::sheet));
  // Stays empty when no rows are sent, which inserts a table without rows. Otherwise the rows
  // returned by the check are used, not those in the request.
  RevisionRows rows;
  if (request.rows) {
    rows = check_revision_rows(*request.rows);
    if (rows.refusal) return refuse<Number>(std::move(*rows.refusal));
  }
  if (auto refusal = check_table_place(request.place)) return refuse<Number>(std::move(*refusal));

  // The columns do not depend on the request, so each revision table has the same width.
  double width = 0.0;
  for (const TableColumn& column : revision_table_columns()) width += column.width;
  // Unlike a BOM, a revision table grows down by default and so starts under the top margin.
  const doc::TableGrowth growth = request.direction.value_or(doc::TableGrowth::down);
  const doc::RevisionTable probe{.x = sheet->width - table_margin - width,
                                 .y = default_sheet_table_y(*sheet, growth),
                                 .direction = growth,
                                 .rows = rows.rows};
  const Arrangement arranged = arranged_record(document, *sheet, probe, request.place, faces);
  return placed(document,
                doc::insert_revision_table(document, request.sheet, arranged.at.x, arranged.at.y, growth,
                                           std::move(rows.rows), std::move(options), placing_of(request.place, arranged)),
                arranged, named_here_left::sheet, faces);
}

Answer<Placed<doc::RevisionTableNumber>> set_revision_table(doc::Document& document, const SetRevisionTable& request,
                                                            doc::StepOptions options, const FaceReader& faces) {
  using Number = Placed<doc::RevisionTableNumber>;
  const std::vector<std::string> named{doc::id_text(request.table)};
  // Absent and empty must stay apart: no rows leaves the list as it is, while an empty list clears
  // it. That is why the checked rows go into an optional and the test below asks whether it is
  // set, not whether it holds anything.
  std::optional<std::vector<doc::RevisionRow>> rows;
  if (request.rows) {
    RevisionRows checked = check_revision_rows(*request.rows);
    if (checked.refusal) return refuse<Number>(std::move(*checked.refusal));
    rows = std::move(checked.rows);
  }
  if (auto refusal = check_table_place(request.place)) return refuse<Number>(std::move(*refusal));
  if (!request.place.x && !request.place.y && !request.direction && !rows) {
    return refuse<Number>(invalid(revision_nothing, revision_nothing_hint));
  }
  if (!doc::set_revision_table(document, request.table, request.place.x, request.place.y, request.direction,
                               std::move(rows), std::move(options))) {
    return refuse<Number>(record_left(named_here_left::revision_table, named));
  }
  return moved<doc::RevisionTable>(document, request.table, faces);
}

Answer<RemovedItem> remove_revision_table(doc::Document& document, doc::RevisionTableNumber table,
                                           doc::StepOptions options) {
  return remove_table<doc::RevisionTable>(document, table, named_here_left::revision_table, std::move(options),
                                          doc::remove_revision_table);
}

Answer<Placed<doc::TitleBlockNumber>> insert_title_block(doc::Document& document, const InsertTitleBlock& request,
                                                         doc::StepOptions options, const FaceReader& faces) {
  using Number = Placed<doc::TitleBlockNumber>;
  const doc::Sheet* sheet = document.drawings().locate<doc::Sheet>(request.sheet.value).item;
  if (sheet == nullptr) return refuse<Number>(record_left(named_here_left::sheet));
  // Checked ahead of the words and the place, so a second title block is refused with the id of
  // the present one whatever else was sent.
  if (sheet->titleBlock) {
    return refuse<Number>(DrawingRefusal{ErrorCode::invalid_argument,
                                         already_present,
                                         already_present_hint,
                                         {{"sheet", sheet->name}, {"id", doc::id_of(*sheet->titleBlock)}},
                                         {doc::id_of(*sheet->titleBlock)}});
  }
  if (auto refusal = check_title_block_words(request.fields)) return refuse<Number>(std::move(*refusal));
  if (auto refusal = check_title_block_place(request.place)) return refuse<Number>(std::move(*refusal));
  const TitleBlockWords& words = request.fields;
  doc::TitleBlock probe;
  // Right and bottom edges keep the margin: on a sheet 420 wide with a margin of 10, a block 180
  // wide starts at x 230.
  probe.x = sheet->width - table_margin - title_block_width();
  probe.y = table_margin;
  // Of the words, only company goes on the probe; all five are passed to the step.
  probe.company = words.company.value_or("");
  const Arrangement arranged = arranged_record(document, *sheet, probe, request.place, faces);
  // Words left out are stored as empty strings, since a new block has no earlier value to keep.
  return placed(document,
                doc::insert_title_block(document, request.sheet, arranged.at.x, arranged.at.y,
                                        words.company.value_or(""), words.drawn.value_or(""),
                                        words.checked.value_or(""), words.approved.value_or(""),
                                        words.date.value_or(""), std::move(options), placing_of(request.place, arranged)),
                arranged, named_here_left::sheet, faces);
}

Answer<Placed<doc::TitleBlockNumber>> set_title_block(doc::Document& document, const SetTitleBlock& request,
                                                      doc::StepOptions options, const FaceReader& faces) {
  using Number = Placed<doc::TitleBlockNumber>;
  const std::vector<std::string> named{doc::id_text(request.block)};
  if (auto refusal = check_title_block_words(request.fields)) return refuse<Number>(std::move(*refusal));
  if (auto refusal = check_title_block_place(request.place)) return refuse<Number>(std::move(*refusal));
  if (!request.place.x && !request.place.y && !request.fields.any()) {
    return refuse<Number>(invalid(block_nothing, block_nothing_hint));
  }
  const TitleBlockWords& words = request.fields;
  // Here the words stay optional, unlike in the insert: an absent word keeps its cell and an empty
  // string clears it. Resolving them with value_or would wipe each cell the caller did not
  // mention.
  if (!doc::set_title_block(document, request.block, request.place.x, request.place.y, words.company,
                            words.drawn, words.checked, words.approved, words.date, std::move(options))) {
    return refuse<Number>(record_left(named_here_left::title_block, named));
  }
  return moved<doc::TitleBlock>(document, request.block, faces);
}

Answer<RemovedItem> remove_title_block(doc::Document& document, doc::TitleBlockNumber block,
                                        doc::StepOptions options) {
  return remove_table<doc::TitleBlock>(document, block, named_here_left::title_block, std::move(options),
                                       doc::remove_title_block);
}

Answer<RemovedItem> remove_bend_table(doc::Document& document, doc::BendTableNumber table, doc::StepOptions options) {
  // Bend tables, like hole tables, belong to a view, so the lookup in remove_table covers the
  // views and the answer can name the one the table stood in.
  return remove_table<doc::BendTable>(document, table, named_here_left::bend_table, std::move(options),
                                      doc::remove_bend_table);
}

Answer<RemovedItem> remove_hole_table(doc::Document& document, doc::HoleTableNumber table, doc::StepOptions options) {
  return remove_table<doc::HoleTable>(document, table, named_here_left::hole_table, std::move(options),
                                      doc::remove_hole_table);
}

}  // namespace kelvo::drawing
