#pragma once
// A sheet ready to plot without working out any view's edges: each view's picture is the outline of
// its bodies' box along its paper axes, drawn with its caption, the marks its child views put on it,
// its dimensions, annotations and GD&T symbols as measured now and its charts' tags and origin
// marks; then its charts, parts lists, revision tables and title block as they print. What a
// placement is weighed against, and what a reply says a placed item covers. The pieces a composed
// sheet shares with it are here too.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/bill_of_materials.hpp"
#include "document/document.hpp"
#include "document/drawing.hpp"
#include "document/drawing_table.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/sheet_ink.hpp"
#include "drawing/sheet_item.hpp"
#include "drawing/sheet_scene.hpp"
#include "drawing/view_edits.hpp"
#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {

// The marks the sheet's section, detail and auxiliary views put on `parent`, in three passes over
// the sheet's order: each section's cutting line, each detail's circle, each auxiliary view's arrow.
void add_child_marks(const doc::Sheet& sheet, const doc::View& parent, doc::ProjectionAngle projection,
                     SceneView& scene_view);

// A table at its stored place under its fixed columns in English, with no rows yet.
SceneTable table_under(double x, double y, doc::TableGrowth direction, std::span<const TableColumn> columns);

// A parts-list cell: "item" and "quantity" as decimal numbers, "name", "custom.<field>" from the
// row's custom metadata, a metadata field by its name; empty for any other key.
std::string bom_cell_text(const doc::BomRow& row, std::string_view key);
// Depth first: each row, then its children one level deeper.
void append_bom_rows(const std::vector<doc::BomRow>& rows, std::int32_t level, SceneTable& table);
// A parts list printing `rows`, a revision table its stored rows, each under its fixed columns in
// English.
SceneTable bom_scene_table(const doc::BomTable& table, const std::vector<doc::BomRow>& rows);
SceneTable revision_scene_table(const doc::RevisionTable& table);
// `drawing` owns `sheet`, which carries `block`: its cells, in English.
SceneTitleBlock title_block_scene(const doc::Document& document, const doc::Drawing& drawing, const doc::Sheet& sheet,
                                  const doc::TitleBlock& block);

// A chart on `view` as it prints at its stored place, listing what the view draws now: a hole
// chart's rows hold the words that can run long (each hole's size).
SceneTable hole_chart_scene(const doc::Document& document, const doc::Sheet& sheet, const doc::View& view,
                            const doc::HoleTable& table);
SceneTable bend_chart_scene(const doc::Document& document, const doc::View& view, const doc::BendTable& table);
// The sheet's tables as they print, in a scene's order: each view's hole charts and bend charts in
// the sheet's order of views, then the parts lists, then the revision tables.
std::vector<SceneTable> printed_tables(const doc::Document& document, const doc::Sheet& sheet);
// Its ruled frame on the sheet, every row grown to hold its words.
PaperBox table_frame(const SceneTable& table);

// The keys of the block's cells whose words do not fit their cell even set small, and so print cut
// with an ellipsis, in print order.
std::vector<std::string> cut_title_cells(const SceneTitleBlock& block);

// `faces` reads the faces of the threads a callout names; `references`, when given, is the caller's
// resolver over `document`, which keeps what it read of the bodies from one draft to the next.
SheetScene draft_sheet(const doc::Document& document, const doc::Sheet& sheet, const FaceReader& faces,
                       ReferenceResolver* references = nullptr);
// The view standing where it stands on its sheet, at its scale, holding nothing yet.
SceneView bare_view(const doc::Document& document, const doc::Sheet& sheet, const doc::View& view);

// The lines a view's picture draws now, as the print draws them (visible, hidden, cut, threads): what
// a mark placed on the view keeps off, so that it reads clear of the part and not only of its box.
// Worked out once for a caller placing one mark after another on a part that does not change.
struct OwnPicture {
  bool drawn = false;  // false for a flat pattern, or a view the kernel cannot draw: its box stands
  bool hidden_lines = false;
  std::vector<kernel::Curve2d> visible;
  std::vector<kernel::Curve2d> hidden;
  std::vector<kernel::Curve2d> cut;
  std::vector<ThreadStroke> threads;
};
OwnPicture own_picture(const doc::Document& document, const doc::View& view, const FaceReader& faces);
// The draft's outline of the view replaced by its own picture, where it was drawn.
void put_own_picture(const OwnPicture& picture, SceneView& drafted);

// What each item of the sheet as it stands now prints: the draft plotted and its ink read, the view
// `drawn` (when given) with its own picture.
std::vector<InkItem> drafted_ink(const doc::Document& document, const doc::Sheet& sheet, const FaceReader& faces,
                                 std::optional<doc::ViewNumber> drawn = std::nullopt);
// What the items of `records` cover on the sheet as it stands now, and which of them reach past
// its page.
ItemFindings sheet_item_findings(const doc::Document& document, const doc::Sheet& sheet,
                                 std::span<const SheetRecord> records, const FaceReader& faces);
// What the items of `records` (a view made or changed, and what moved with it) cover on the view's
// sheet and which of them leave its page, into `answer`.
void report_view(const doc::Document& document, ViewAnswer& answer, std::span<const SheetRecord> records,
                 const FaceReader& faces);
// A record just placed or moved, with what it covers on its sheet and whether it leaves the page.
template <typename Record, typename Number>
Placed<Number> placed_on_sheet(const doc::Document& document, Number number, const FaceReader& faces) {
  Placed<Number> placed{number, {}, {}, {}, std::nullopt};
  const doc::DrawingPlace<Record> place = document.drawings().template locate<Record>(number.value);
  if (place.sheet == nullptr) return placed;
  const SheetRecord record = SheetRecord::of(number);
  ItemFindings found = sheet_item_findings(document, *place.sheet, std::span(&record, 1), faces);
  placed.overlaps = std::move(found.overlaps);
  placed.off_sheet = std::move(found.off_sheet);
  return placed;
}
// Where the view's caption prints on its sheet as it stands now, if it prints one.
std::optional<PaperBox> printed_caption(const doc::Document& document, const doc::Sheet& sheet, doc::ViewNumber view,
                                        const FaceReader& faces);
// What a mark just placed on `view` (the first of `records`, the marks that moved to make room
// for it after it) covers, the view drawn with its own picture, and whether they leave the page;
// where the mark pushed its view's caption from `caption_before` onto another item or past the
// page, the view as moved, and what the caption prints over there and how far it leaves the page,
// with them.
struct MarkFindings {
  ItemFindings found;
  std::vector<SheetItem> moved;
};
MarkFindings mark_findings(const doc::Document& document, const doc::Sheet& sheet, doc::ViewNumber view,
                           std::span<const SheetRecord> records, const std::optional<PaperBox>& caption_before,
                           const FaceReader& faces);
// `moved`: the marks placed by default that moved to make room for it, whose findings count with
// its own.
template <typename Record, typename Number>
Placed<Number> placed_mark(const doc::Document& document, Number number, const std::optional<PaperBox>& caption_before,
                           const FaceReader& faces, std::vector<SheetItem> moved = {}) {
  Placed<Number> placed{number, {}, {}, std::move(moved), std::nullopt};
  const doc::DrawingPlace<Record> place = document.drawings().template locate<Record>(number.value);
  if (place.sheet == nullptr) return placed;
  std::vector<SheetRecord> records{SheetRecord::of(number)};
  for (const SheetItem& item : placed.moved) records.push_back(item.record);
  MarkFindings found = mark_findings(document, *place.sheet, doc::number_of(*place.view), records, caption_before, faces);
  placed.overlaps = std::move(found.found.overlaps);
  placed.off_sheet = std::move(found.found.off_sheet);
  placed.moved.insert(placed.moved.end(), found.moved.begin(), found.moved.end());
  return placed;
}
// The same for records placed together on one sheet, each on its own, the sheet drafted once.
template <typename Record, typename Number>
std::vector<Placed<Number>> placed_together(const doc::Document& document, std::span<const Number> numbers,
                                            const FaceReader& faces) {
  std::vector<Placed<Number>> placed;
  if (numbers.empty()) return placed;
  const doc::DrawingPlace<Record> place = document.drawings().template locate<Record>(numbers.front().value);
  if (place.sheet == nullptr) return placed;
  const std::vector<InkItem> ink = drafted_ink(document, *place.sheet, faces);
  for (const Number number : numbers) {
    const SheetRecord record = SheetRecord::of(number);
    ItemFindings found = findings_for(ink, std::span(&record, 1), place.sheet->width, place.sheet->height);
    placed.push_back({number, std::move(found.overlaps), std::move(found.off_sheet), {}, std::nullopt});
  }
  return placed;
}
// The same for a record placed by default, with the items that moved to make room for it, whose
// findings count with its own, and the scale that would hold them where they are not all clear.
template <typename Record, typename Number>
Placed<Number> placed_moving(const doc::Document& document, Number number, std::vector<SheetItem> moved,
                             std::optional<double> fits_at_scale, const FaceReader& faces) {
  Placed<Number> placed{number, {}, {}, std::move(moved), std::nullopt};
  const doc::DrawingPlace<Record> place = document.drawings().template locate<Record>(number.value);
  if (place.sheet == nullptr) return placed;
  std::vector<SheetRecord> records{SheetRecord::of(number)};
  for (const SheetItem& item : placed.moved) records.push_back(item.record);
  ItemFindings found = sheet_item_findings(document, *place.sheet, records, faces);
  placed.overlaps = std::move(found.overlaps);
  placed.off_sheet = std::move(found.off_sheet);
  if (!placed.overlaps.empty() || !placed.off_sheet.empty()) placed.fits_at_scale = fits_at_scale;
  return placed;
}
// The same for every item of the sheet, pair by pair.
SheetFindings sheet_draft_findings(const doc::Document& document, const doc::Sheet& sheet, const FaceReader& faces);

}  // namespace kelvo::drawing
