/*
 * Checks requests to create, change or remove drawings and sheets, then hands each one on as a
 * single doc call that carries the caller's step options. Page sizes for a new sheet and for a
 * changed one go through the same reader, which turns a size id, two lengths or an orientation
 * into a width and a height, and both kinds of request share one scale check. A refusal found by
 * these checks is returned before the doc call, so the document is still untouched. When the doc
 * call itself reports failure, the answer is that the record has left.
 */
#include "drawing/drawing_edits.hpp"

#include <algorithm>
#include <cmath>

#include "catalog/sheet_sizes.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing/sheet_layout.hpp"
#include "drawing/view_scale.hpp"
#include "shared_sentences.hpp"
#include "view_readers.hpp"

namespace kelvo::drawing {
namespace drawing_edits_detail {

using Template = MessageTemplate;

// `{count}` in the hint is filled by set_sheet with the number of sheets in the sheet's own
// drawing; the placeholder and the argument key must stay spelled alike.
constexpr Template bad_position{"drawing_refusal.position_place_drawing", "`position` is not a place in this drawing."};
constexpr Template bad_position_hint{
    "drawing_refusal.position_place_drawing.hint",
    "A position is 1 to {count} - the drawing holds that many sheets. It is where the sheet ends up, counting from "
    "the front."};
constexpr Template nothing_to_set{"drawing_refusal.drawing_set_sheet_sent_nothing",
                                  "drawing.set_sheet was sent with nothing to set."};
constexpr Template nothing_to_set_hint{
    "drawing_refusal.drawing_set_sheet_sent_nothing.hint",
    "Send at least one of size, width and height, orientation, scale or position. Absent fields are left exactly "
    "as they are, so a retry is always safe."};

constexpr Template scale_not_positive_hint{
    "drawing_refusal.scale_greater_zero.hint",
    "A scale is a positive number - the drawn length over the model length. A zero or a negative one would draw "
    "nothing; 1 is full size."};

constexpr Template size_and_lengths{"drawing_refusal.size_width_height_both",
                                    "`size` and `width`/`height` both name this sheet's size."};
constexpr Template size_and_lengths_hint{
    "drawing_refusal.size_width_height_both.hint",
    "Send one or the other: a query.sheet_sizes row id like \"iso-a3\", or the two lengths in millimetres. A sheet "
    "stores the two lengths either way, so there is nothing a size id can say that the numbers cannot."};
// `{key}` is the length that was sent, not the one that is absent.
constexpr Template half_size{"drawing_refusal.sheet_size_half", "`{key}` was sent without the other one."};
constexpr Template half_size_hint{
    "drawing_refusal.sheet_size_half.hint",
    "A custom sheet size is both lengths in millimetres - send width and height together, or send a size id from "
    "query.sheet_sizes instead."};
constexpr Template unknown_size{"drawing_refusal.sheet_size_build_knows",
                                "\"{wanted}\" is not a sheet size this build knows."};
constexpr Template unknown_size_hint{
    "drawing_refusal.sheet_size_build_knows.hint",
    "query.sheet_sizes lists every one, by id - \"iso-a4\" through \"iso-a0\" and \"ansi-a\" through \"ansi-e\". "
    "For a size that is not there, send width and height in millimetres instead."};
constexpr Template lengths_not_positive{"drawing_refusal.width_height_must_both_2",
                                        "`width` and `height` must both be greater than zero."};
constexpr Template lengths_not_positive_hint{
    "drawing_refusal.width_height_must_both_2.hint",
    "A sheet is a page with two positive lengths in millimetres. There is no way to say \"no size\": remove the "
    "sheet instead, with drawing.remove_sheet."};
// The 10000 here is plain text, not an argument: it has to be changed by hand together with
// max_sheet_edge.
constexpr Template edge_too_long{"drawing_refusal.sheet_edge_most_mm", "A sheet edge is at most 10000 mm."};
constexpr Template edge_too_long_hint{
    "drawing_refusal.sheet_edge_most_mm.hint",
    "That is past every plotter roll, so a larger number is almost always metres or thousandths typed into a "
    "millimetre column - A0 is 1189 mm and ANSI E is 1117.6."};

// The longest sheet edge a sheet may have, millimetres.
constexpr double max_sheet_edge = 10000.0;

// Message and hint share one argument list, so a placeholder may stand in either: `{count}` is
// used only in a hint, `{wanted}` and `{key}` only in a message.
DrawingRefusal invalid(const Template& message, const Template& hint, MessageArguments args = {}) {
  return {ErrorCode::invalid_argument, message, hint, std::move(args), {}};
}

// An absent scale passes, which lets both callers run this without testing for one first.
std::optional<DrawingRefusal> check_scale(std::optional<double> scale) {
  // Written as "not greater than zero" so that NaN is refused along with zero and negatives;
  // infinity is greater than zero and needs the second test. This comes first so that
  // printable_scale sees only finite positive numbers.
  if (scale && (!(*scale > 0.0) || !std::isfinite(*scale))) return invalid(kScaleNotPositive, scale_not_positive_hint);
  if (scale && !printable_scale(*scale)) return scale_past_print();
  return std::nullopt;
}

// The lengths count only while `refusal` is empty; on a refusal they are still 0 and `changed` is
// still false, so callers test `refusal` first.
struct SheetLengths {
  double width = 0.0;  // millimetres as drawn
  double height = 0.0;
  bool changed = false;  // a size, the lengths or an orientation was sent
  std::optional<DrawingRefusal> refusal;
};

// The lengths `size` gives a sheet whose lengths are now the current ones.
SheetLengths sheet_lengths(const SheetSize& size, double current_width, double current_height) {
  SheetLengths read;
  const auto refuse = [&read](const Template& message, const Template& hint, MessageArguments args = {}) {
    read.refusal = invalid(message, hint, std::move(args));
    return read;
  };
  // One length beside a size id is already a conflict, so this stands ahead of the half-size test,
  // which looks only at requests without an id.
  if (size.size && (size.width || size.height)) return refuse(size_and_lengths, size_and_lengths_hint);
  if (!size.size && size.width.has_value() != size.height.has_value()) {
    return refuse(half_size, half_size_hint, {{"key", size.width ? "width" : "height"}});
  }
  // The size is worked out as a long edge, a short edge and a direction, so each can be replaced
  // on its own. With nothing sent, the three give back the current width and height.
  double long_edge = std::max(current_width, current_height);
  double short_edge = std::min(current_width, current_height);
  bool landscape = current_width >= current_height;
  if (size.size) {
    const std::vector<catalog::SheetSizeRow>& rows = catalog::sheet_sizes();
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const catalog::SheetSizeRow& candidate) { return candidate.id == *size.size; });
    if (row == rows.end()) return refuse(unknown_size, unknown_size_hint, {{"wanted", *size.size}});
    // A size id replaces the edges but not the direction: a portrait 210 x 297 sheet sent "iso-a3"
    // becomes 297 x 420.
    short_edge = row->shortEdge;
    long_edge = row->longEdge;
  } else if (size.width) {
    const double w = *size.width;
    const double h = *size.height;
    // The half-size test above guarantees that height is there when width is. The negated
    // comparison also refuses NaN.
    if (!(w > 0.0) || !(h > 0.0)) return refuse(lengths_not_positive, lengths_not_positive_hint);
    // Exactly 10000 is accepted; infinity is refused here.
    if (!(w <= max_sheet_edge) || !(h <= max_sheet_edge)) return refuse(edge_too_long, edge_too_long_hint);
    long_edge = std::max(w, h);
    short_edge = std::min(w, h);
    landscape = w >= h;
  }
  // Read last, so a sent orientation wins over the order of the lengths: width 200 and height 300
  // sent with landscape give 300 x 200.
  if (size.orientation) landscape = *size.orientation == SheetOrientation::landscape;
  read.width = landscape ? long_edge : short_edge;
  read.height = landscape ? short_edge : long_edge;
  // Tells that something was sent, not that the result differs: sending the size a sheet already
  // has still counts as a change.
  read.changed = size.size || size.width || size.orientation;
  return read;
}

}  // namespace drawing_edits_detail

using namespace drawing_edits_detail;

doc::DrawingNumber create_drawing(doc::Document& document, const CreateDrawing& request, doc::StepOptions options) {
  const doc::DraftingStandard standard = request.standard.value_or(doc::DraftingStandard::iso);
  // A projection in the request wins; otherwise ASME gets third angle and any other standard first
  // angle.
  const doc::ProjectionAngle projection = request.projection.value_or(
      standard == doc::DraftingStandard::asme ? doc::ProjectionAngle::third : doc::ProjectionAngle::first);
  return doc::number_of(*doc::add_drawing(document, request.name, standard, projection, std::move(options)));
}

Answer<RemovedDrawing> delete_drawing(doc::Document& document, doc::DrawingNumber drawing, doc::StepOptions options) {
  const doc::Drawing* found = document.drawings().find(drawing.value);
  if (found == nullptr) return refuse<RemovedDrawing>(record_left(named_here_left::drawing));
  // The name is read before the delete, because `found` points at the record about to go.
  RemovedDrawing removed{drawing, found->name};
  if (!doc::delete_drawing(document, drawing, std::move(options))) {
    return refuse<RemovedDrawing>(record_left(named_here_left::drawing));
  }
  return {std::move(removed), std::nullopt};
}

Answer<doc::SheetNumber> add_sheet(doc::Document& document, const AddSheet& request, doc::StepOptions options) {
  // With no size sent, a new sheet takes the catalogue's first row. Its long edge is passed as the
  // current width, so the sheet is landscape unless the request says otherwise. The catalogue must
  // hold at least one row.
  const catalog::SheetSizeRow& first = catalog::sheet_sizes().front();
  const SheetLengths size = sheet_lengths(request.size, first.longEdge, first.shortEdge);
  if (size.refusal) return refuse<doc::SheetNumber>(*size.refusal);
  if (auto refusal = check_scale(request.scale)) return refuse<doc::SheetNumber>(std::move(*refusal));
  const doc::Sheet* sheet = doc::add_sheet(
      document, request.drawing, {request.name, size.width, size.height, request.scale.value_or(1.0)}, std::move(options));
  if (sheet == nullptr) return refuse<doc::SheetNumber>(record_left(named_here_left::drawing));
  return {doc::number_of(*sheet), std::nullopt};
}

Answer<RemovedSheet> remove_sheet(doc::Document& document, doc::SheetNumber sheet, doc::StepOptions options) {
  const doc::DrawingPlace<doc::Sheet> place = document.drawings().locate<doc::Sheet>(sheet.value);
  if (!place) return refuse<RemovedSheet>(record_left(named_here_left::sheet));
  // The sheet's name and its drawing's number are gathered while `place` still points at them,
  // ahead of the removal.
  RemovedSheet removed{sheet, place.sheet->name, doc::number_of(*place.drawing)};
  if (!doc::remove_sheet(document, sheet, std::move(options))) {
    return refuse<RemovedSheet>(record_left(named_here_left::sheet));
  }
  return {std::move(removed), std::nullopt};
}

// Each check runs before the one write, so a request with a good size and a bad position changes
// nothing at all.
Answer<Placed<doc::SheetNumber>> set_sheet(doc::Document& document, const SetSheet& request, doc::StepOptions options,
                                           const FaceReader& faces) {
  using Number = Placed<doc::SheetNumber>;
  const doc::DrawingPlace<doc::Sheet> place = document.drawings().locate<doc::Sheet>(request.sheet.value);
  if (!place) return refuse<Number>(record_left(named_here_left::sheet));
  const doc::Sheet& before = *place.sheet;
  const std::uint64_t count = place.drawing->sheets.size();

  const SheetLengths size = sheet_lengths(request.size, before.width, before.height);
  if (size.refusal) return refuse<Number>(*size.refusal);
  if (auto refusal = check_scale(request.scale)) return refuse<Number>(std::move(*refusal));
  if (request.scale) {
    // A scale that is printable by itself may still be refused because of the views already on
    // this sheet.
    if (auto refusal = views_past_print(before, *request.scale)) return refuse<Number>(std::move(*refusal));
  }
  std::optional<std::uint64_t> position;
  if (request.position) {
    const std::int64_t sent = *request.position;
    // The test for less than 1 comes first, so a negative number never reaches the unsigned cast.
    // In a drawing of 3 sheets, 1 to 3 pass while 0 and 4 are refused.
    if (sent < 1 || static_cast<std::uint64_t>(sent) > count) {
      return refuse<Number>(invalid(bad_position, bad_position_hint, {{"count", count}}));
    }
    position = static_cast<std::uint64_t>(sent);
  }
  // Tested after the other checks, so a malformed field gets its own message rather than this one.
  if (!size.changed && !request.scale && !position) {
    return refuse<Number>(invalid(nothing_to_set, nothing_to_set_hint));
  }

  std::vector<BlockMove> moves;
  std::optional<double> width;
  std::optional<double> height;
  // Width and height are passed on only when a size was sent; left empty, they tell the doc call
  // there is no new size. The moves are worked out from `before`, so this has to happen ahead of
  // the write.
  if (size.changed) {
    moves = reanchor_moves(before, size.width, size.height);
    width = size.width;
    height = size.height;
  }
  if (!doc::set_sheet(document, request.sheet, {width, height, request.scale, position, std::move(moves)},
                      std::move(options))) {
    return refuse<Number>(record_left(named_here_left::sheet));
  }
  // Looked up afresh after the write, as the sheet may now stand elsewhere in its drawing; the
  // findings must describe the new size and scale.
  const doc::Sheet& after = *document.drawings().locate<doc::Sheet>(request.sheet.value).sheet;
  return {{request.sheet, {}, sheet_draft_findings(document, after, faces).off_sheet}, std::nullopt};
}

}  // namespace kelvo::drawing
