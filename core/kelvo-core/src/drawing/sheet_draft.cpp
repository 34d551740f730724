/*
 * Builds the scene of a sheet from the stored document, with each view standing in as the
 * rectangle of its picture box, and answers from that scene what prints over what and what leaves
 * the page. draft_sheet places the views, their marks, chart tags and child marks, then the tables
 * and the title block. drafted_ink plots the scene and turns the plot into ink items, which the
 * findings functions weigh. Where a rectangle is too coarse, own_picture and put_own_picture swap
 * in one view's real edges. Views and tables keep a fixed order throughout, because sheet_ink
 * pairs them with the sheet's records by index.
 */
#include "drawing/sheet_draft.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "document/drawing_steps.hpp"
#include "drawing/callouts.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/hole_tables.hpp"
#include "drawing/sheet_plotting.hpp"
#include "drawing/sheet_tables.hpp"
#include "drawing/table_layout.hpp"
#include "drawing/view_captions.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_geometry.hpp"
#include "drawing/view_marks.hpp"
#include "drawing/view_rows.hpp"
#include "drawing/view_room.hpp"
#include "drawing/view_scale.hpp"
#include "drawing/vocabulary.hpp"
#include "kernel/flat_pattern.hpp"

namespace kelvo::drawing {
namespace sheet_draft_detail {

constexpr double kPi = 3.141592653589793;

// The outline of the paper box `picture` in the view's own millimetres, as its edges would draw it.
std::vector<kernel::Curve2d> outline(const PaperBox& picture, Vec2 place, double scale) {
  // The negated comparison also rejects a scale that is not a number. Extent along one axis is
  // enough to draw, so a flat box still gives its four edges, while a mere point gives none.
  if (!(scale > 0.0) || !std::isfinite(scale) || !(picture.max_x > picture.min_x || picture.max_y > picture.min_y)) {
    return {};
  }
  // Undoes the placement place + scale * local, so that plotting puts the rectangle back on the
  // box. With place.x 100, scale 2 and a box from 80 to 120, x0 is -10 and x1 is 10.
  const double x0 = (picture.min_x - place.x) / scale, x1 = (picture.max_x - place.x) / scale;
  const double y0 = (picture.min_y - place.y) / scale, y1 = (picture.max_y - place.y) / scale;
  return {line_geometry({x0, y0}, {x1, y0}), line_geometry({x1, y0}, {x1, y1}), line_geometry({x1, y1}, {x0, y1}),
          line_geometry({x0, y1}, {x0, y0})};
}

// A hole chart's rows as they print, where only the size can be long enough to wrap.
std::vector<SceneTableRow> hole_rows(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                                     HeldHoles& holes) {
  std::vector<SceneTableRow> rows;
  for (const ViewHole& hole : view_holes_with_bores(document, view, basis, holes.get())) {
    // The first three cells stay empty, so these rows serve to lay a chart out and frame it, not
    // to read its values.
    rows.push_back({{"", "", "", hole.single_text}, 0});
  }
  return rows;
}

// Takes the rows by value: hole_chart_scene hands over a temporary, while printed_tables passes
// one list for several charts and keeps its own copy.
SceneTable chart_under(const doc::HoleTable& stored, std::vector<SceneTableRow> rows) {
  SceneTable table = table_under(stored.x, stored.y, stored.direction, hole_table_columns());
  table.rows = std::move(rows);
  return table;
}

// The tags the view's first hole chart or first bend chart lands beside what each row names, and
// each hole chart's origin mark where its corner resolves, as the charts print them.
void add_chart_marks(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                     ReferenceResolver& references, HeldHoles& holes, SceneView& drawn) {
  drawn.tag_gap = table_tag_gap;
  if (!view.holeTables.empty()) {
    // Done once however many hole charts the view has, so that a hole does not get its tag printed
    // twice.
    const std::vector<ViewHole> found = view_holes_with_bores(document, view, basis, holes.get());
    // Tags are made from the whole list and pair with it by index, so both must come from the same
    // `found`.
    const std::vector<std::string> tags = hole_tags(found);
    for (std::size_t i = 0; i < found.size(); ++i) drawn.tags.push_back({tags[i], found[i].x, found[i].y});
    for (const doc::HoleTable& table : view.holeTables) {
      const std::optional<Vec3> corner = references.corner(table.origin);
      // An origin that does not resolve costs the chart just its origin mark; the tags added above
      // stay.
      if (!corner) continue;
      const ViewPoint at = project_to_view(basis, corner->x, corner->y, corner->z);
      drawn.origin_marks.push_back({at.u, at.v, hole_table_origin_radius});
    }
  }
  if (!view.bendTables.empty()) {
    // Bend tags join the same list after the hole tags, each at the landing point its row gives.
    for (const BendRow& row : view_bend_rows(document, view)) drawn.tags.push_back({row.tag, row.landing.x, row.landing.y});
  }
}

// Falls back to first angle when no drawing is found for the sheet, so callers can lay out such a
// sheet without a check of their own.
doc::ProjectionAngle projection_of(const doc::Document& document, const doc::Sheet& sheet) {
  const doc::Drawing* drawing = document.drawings().locate<doc::Sheet>(sheet.number).drawing;
  return drawing ? drawing->projection : doc::ProjectionAngle::first;
}

}  // namespace sheet_draft_detail

using namespace sheet_draft_detail;

// Makes a table with its place, growth, row height and columns but no rows; the callers add those.
// Keys and labels are copied into strings of the table's own, since bom_scene_table passes a list
// of columns that ends with its call.
SceneTable table_under(double x, double y, doc::TableGrowth direction, std::span<const TableColumn> columns) {
  SceneTable table;
  table.x = x;
  table.y = y;
  table.grows_up = direction != doc::TableGrowth::down;
  table.row_height = table_row_height();
  for (const TableColumn& column : columns) {
    table.columns.push_back({std::string(column.key), std::string(column.label), column.width});
  }
  return table;
}

// Puts on the parent what its child views draw there: section marks, detail circles and auxiliary
// arrows. Each kind has its own pass over the sheet's views, so each list holds the children in
// sheet order. child_of in sheet_ink.cpp counts in that same order to lead a mark back to its
// child, so the two must change together.
void add_child_marks(const doc::Sheet& sheet, const doc::View& parent, doc::ProjectionAngle projection,
                     SceneView& scene_view) {
  const ViewBasis parent_basis = view_basis_of(sheet, parent, projection);
  for (const doc::View& child : sheet.views) {
    if (child.parent != doc::number_of(parent) || !child.section) continue;
    // The direction of sight is named by comparing the two bases, so the child's basis is worked
    // out here as well as the parent's.
    scene_view.section_marks.push_back({std::string(projection_side_name(child.side)), *child.section,
                                        std::string(sight_direction_name(parent_basis,
                                                                         view_basis_of(sheet, child, projection))),
                                        child.name});
  }
  for (const doc::View& child : sheet.views) {
    if (child.parent != doc::number_of(parent) || !child.detail) continue;
    scene_view.detail_circles.push_back({child.detail->x, child.detail->y, child.detail->radius, child.name});
  }
  for (const doc::View& child : sheet.views) {
    if (child.parent != doc::number_of(parent) || !child.auxiliary) continue;
    // The stored angle is in degrees and the arrow wants a unit direction: 0 gives (1, 0) and 90
    // gives (0, 1), up to rounding.
    const double angle = child.auxiliary->angle * kPi / 180.0;
    scene_view.auxiliary_arrows.push_back({std::cos(angle), std::sin(angle), child.name});
  }
}

// Gives the printed text of one parts list cell. A key that matches no case gives an empty cell
// rather than an error, so the row keeps one cell for each column.
std::string bom_cell_text(const doc::BomRow& row, std::string_view key) {
  if (key == "item") return std::to_string(row.item);
  if (key == "quantity") return std::to_string(row.quantity);
  if (key == "name") return row.name;
  constexpr std::string_view custom_prefix = "custom.";
  if (key.starts_with(custom_prefix)) {
    // A key of "custom.finish" looks up "finish" among the row's custom values; a row that lacks
    // it prints an empty cell.
    const auto found = row.metadata.custom.find(std::string(key.substr(custom_prefix.size())));
    return found != row.metadata.custom.end() ? found->second : std::string();
  }
  if (key == "partNumber") return row.metadata.partNumber;
  if (key == "description") return row.metadata.description;
  if (key == "material") return row.metadata.material;
  if (key == "revision") return row.metadata.revision;
  return {};
}

// Walks the rows depth first, so a row is followed at once by its children, one level deeper: an
// assembly with two parts gives levels 0, 1, 1. The cells follow table.columns, which must
// therefore be filled before the first call.
void append_bom_rows(const std::vector<doc::BomRow>& rows, std::int32_t level, SceneTable& table) {
  for (const doc::BomRow& row : rows) {
    SceneTableRow printed;
    printed.level = level;
    for (const SceneTableColumn& column : table.columns) printed.cells.push_back(bom_cell_text(row, column.key));
    table.rows.push_back(std::move(printed));
    append_bom_rows(row.children, level + 1, table);
  }
}

// The columns come in the order the document stores their keys, and the table gets them before its
// rows because append_bom_rows reads them from it.
SceneTable bom_scene_table(const doc::BomTable& stored, const std::vector<doc::BomRow>& rows) {
  std::vector<TableColumn> columns;
  for (const std::string& key : stored.columns) columns.push_back(bom_column_of(key));
  SceneTable table = table_under(stored.x, stored.y, stored.direction, columns);
  append_bom_rows(rows, 0, table);
  return table;
}

SceneTable revision_scene_table(const doc::RevisionTable& stored) {
  SceneTable table = table_under(stored.x, stored.y, stored.direction, revision_table_columns());
  for (const doc::RevisionRow& row : stored.rows) {
    // Cells are matched to columns by position, so this order has to stay that of
    // revision_table_columns.
    table.rows.push_back({{row.zone, row.rev, row.description, row.date, row.approved}, 0});
  }
  return table;
}

// Only the position is taken from the stored block; its size comes from the shared title block
// measures, and the cells' words from title_block_cells, which reads the document, the drawing and
// the sheet.
SceneTitleBlock title_block_scene(const doc::Document& document, const doc::Drawing& drawing, const doc::Sheet& sheet,
                                  const doc::TitleBlock& stored) {
  SceneTitleBlock block;
  block.x = stored.x;
  block.y = stored.y;
  block.width = title_block_width();
  block.height = title_block_height();
  for (const TitleBlockCell& cell : title_block_cells(document, drawing, sheet, stored)) {
    block.cells.push_back(
        {std::string(cell.label), cell.value, cell.x, cell.y, cell.width, cell.height, std::string(cell.key)});
  }
  return block;
}

// Gives the keys of the cells whose label or value does not fit its width. A cell is listed once
// even when both are cut.
std::vector<std::string> cut_title_cells(const SceneTitleBlock& block) {
  std::vector<std::string> cut;
  for (const SceneTitleCell& cell : block.cells) {
    // Padding is taken off on both sides. The label and the value are then measured apart, as they
    // print in different text styles.
    const double room = cell.width - 2.0 * cell_padding;
    if (fit_cell_words(cell.label, room, plot::TextStyle::heading).cut ||
        fit_cell_words(cell.value, room, plot::TextStyle::cell).cut) {
      cut.push_back(cell.key);
    }
  }
  return cut;
}

// Lays out one hole chart alone, from the same rows that printed_tables would give it, so its
// frame agrees with the one on the drafted sheet.
SceneTable hole_chart_scene(const doc::Document& document, const doc::Sheet& sheet, const doc::View& view,
                            const doc::HoleTable& stored) {
  HeldHoles holes(document, view);
  return chart_under(stored, hole_rows(document, view, view_basis_of(sheet, view, projection_of(document, sheet)),
                                       holes));
}

SceneTable bend_chart_scene(const doc::Document& document, const doc::View& view, const doc::BendTable& stored) {
  SceneTable table = table_under(stored.x, stored.y, stored.direction, bend_table_columns());
  // Every row is made of empty cells, one for each column: the number of rows is what the layout
  // gets from here, not their words.
  table.rows.assign(bend_chart_rows(document, view), SceneTableRow{std::vector<std::string>(bend_table_columns().size()), 0});
  return table;
}

// The order is a contract with table_items in sheet_ink.cpp: for each view its hole charts and
// then its bend charts, after all views the parts lists, and last the revision tables. sheet_ink
// pairs the two lists by index, so a change here alone would credit ink to the wrong table.
std::vector<SceneTable> printed_tables(const doc::Document& document, const doc::Sheet& sheet) {
  const doc::ProjectionAngle projection = projection_of(document, sheet);
  std::vector<SceneTable> tables;
  for (const doc::View& view : sheet.views) {
    if (!view.holeTables.empty()) {
      HeldHoles holes(document, view);
      // Worked out once for the view and copied into each of its charts, which differ just in
      // where they stand and how they grow.
      const std::vector<SceneTableRow> rows =
          hole_rows(document, view, view_basis_of(sheet, view, projection), holes);
      for (const doc::HoleTable& stored : view.holeTables) tables.push_back(chart_under(stored, rows));
    }
    for (const doc::BendTable& stored : view.bendTables) tables.push_back(bend_chart_scene(document, view, stored));
  }
  // Rows are computed at the first parts list of each mode and reused for later ones. Two
  // structured lists and a flat one cost two calls of doc::bom_rows, not three.
  std::array<std::optional<std::vector<doc::BomRow>>, 2> bom_by_mode;
  for (const doc::BomTable& stored : sheet.boms) {
    std::optional<std::vector<doc::BomRow>>& rows = bom_by_mode[stored.mode == doc::BomMode::structured ? 1 : 0];
    if (!rows) rows = doc::bom_rows(document, stored.mode == doc::BomMode::structured);
    tables.push_back(bom_scene_table(stored, *rows));
  }
  for (const doc::RevisionTable& stored : sheet.revisionTables) tables.push_back(revision_scene_table(stored));
  return tables;
}

// The stored y is the edge the table grows from, so layout.bottom first turns it into the lower
// edge for either direction; the frame then rises from there by the laid out height.
PaperBox table_frame(const SceneTable& table) {
  const TableLayout layout = table_layout(table);
  const double y0 = layout.bottom(table.y, table.grows_up);
  return {table.x, y0, table.x + layout.width, y0 + layout.height()};
}

// A view with its place and scale but no ink, worked out as draft_sheet does it, so that a mark
// plotted on it lands where it would on the sheet.
SceneView bare_view(const doc::Document& document, const doc::Sheet& sheet, const doc::View& view) {
  const Vec2 place = view_page_position(sheet, view, projection_of(document, sheet));
  SceneView drawn;
  drawn.x = place.x;
  drawn.y = place.y;
  drawn.scale = view_effective_scale(sheet, view);
  return drawn;
}

// Computes the view's real edges, to be put in place of its rectangle. A flat pattern, or a
// geometry that is refused, gives a picture with `drawn` unset, which put_own_picture takes as a
// sign to leave the rectangle alone.
OwnPicture own_picture(const doc::Document& document, const doc::View& view, const FaceReader& faces) {
  OwnPicture picture;
  if (view.flatPattern) return picture;
  ViewPicture drawn = compute_view_geometry(document, view, {nullptr, faces}, false);
  if (drawn.refusal) return picture;
  picture.drawn = true;
  picture.hidden_lines = view.hiddenLines;
  picture.visible = std::move(drawn.visible);
  picture.hidden = std::move(drawn.hidden);
  picture.cut = std::move(drawn.cut);
  picture.threads = std::move(drawn.threads);
  return picture;
}

// Replaces the rectangle that draft_sheet put into `visible`, and copies rather than moves, so one
// picture can be put into several scenes.
void put_own_picture(const OwnPicture& picture, SceneView& drafted) {
  if (!picture.drawn) return;
  drafted.hidden_lines = picture.hidden_lines;
  drafted.visible = picture.visible;
  drafted.hidden = picture.hidden;
  drafted.cut = picture.cut;
  drafted.threads = picture.threads;
}

// Drafts, plots and sorts the ink of the whole sheet. When `drawn` names a view, that one view is
// drawn with its own edges, and the others stay rectangles.
std::vector<InkItem> drafted_ink(const doc::Document& document, const doc::Sheet& sheet, const FaceReader& faces,
                                 std::optional<doc::ViewNumber> drawn) {
  SheetScene scene = draft_sheet(document, sheet, faces);
  if (drawn) {
    for (std::size_t i = 0; i < sheet.views.size() && i < scene.views.size(); ++i) {
      if (doc::number_of(sheet.views[i]) != *drawn) continue;
      // Scene views stand in the order of the sheet's views, so the same index finds both.
      put_own_picture(own_picture(document, sheet.views[i], faces), scene.views[i]);
    }
  }
  // plot_sheet fills the owners alongside the plot, and sheet_ink needs the pair from one call to
  // tell whose ink each text and curve is.
  PlotOwners owners;
  const plot::SheetPlot plot = plot_sheet(scene, &owners);
  return sheet_ink(sheet, scene, plot, owners);
}

// Drafts the whole sheet but reports on the named records alone: what they print over, and where
// they leave the page.
ItemFindings sheet_item_findings(const doc::Document& document, const doc::Sheet& sheet,
                                 std::span<const SheetRecord> records, const FaceReader& faces) {
  return findings_for(drafted_ink(document, sheet, faces), records, sheet.width, sheet.height);
}

// Gives the caption's box as drafted, in the form mark_findings takes as `caption_before`. Nothing
// comes back when the view is not on the sheet or prints no caption.
std::optional<PaperBox> printed_caption(const doc::Document& document, const doc::Sheet& sheet, doc::ViewNumber view,
                                        const FaceReader& faces) {
  const std::vector<InkItem> ink = drafted_ink(document, sheet, faces);
  for (const InkItem& item : ink) {
    if (item.kind == InkOwner::Kind::view && item.item.record == SheetRecord::of(view)) return item.caption;
  }
  return std::nullopt;
}

// Reports what the named marks meet, and also whether they pushed their view's caption onto
// something. The first record stands for the marks when the view is looked up, so the records are
// expected to share one view. `caption_before` is the caption's box to compare with; without it
// the caption is not judged.
MarkFindings mark_findings(const doc::Document& document, const doc::Sheet& sheet, doc::ViewNumber view_number,
                           std::span<const SheetRecord> records, const std::optional<PaperBox>& caption_before,
                           const FaceReader& faces) {
  // A caption that moves less than this has not moved.
  constexpr double kStill = 1e-6;
  if (records.empty()) return {};
  const auto named_here = [&](const SheetRecord& r) { return std::find(records.begin(), records.end(), r) != records.end(); };
  // The view is drawn as its box unless the marks come near it; then with the part's own lines.
  std::vector<InkItem> ink = drafted_ink(document, sheet, faces);
  // This iterator points into `ink` and is of no use once `ink` is replaced below, which is why
  // the view is searched for again further down.
  const auto drawn = std::find_if(ink.begin(), ink.end(), [&](const InkItem& i) {
    return i.kind == InkOwner::Kind::view && i.item.record == SheetRecord::of(view_number);
  });
  // The second draft computes the view's geometry, so it is made only when a named mark reaches
  // into the view's frame.
  if (drawn != ink.end() && drawn->frame && std::any_of(ink.begin(), ink.end(), [&](const InkItem& i) {
        return named_here(i.item.record) && reaches_into(i, *drawn->frame);
      })) {
    ink = drafted_ink(document, sheet, faces, view_number);
  }
  MarkFindings findings{findings_for(ink, records, sheet.width, sheet.height), {}};
  const SheetRecord& record = records.front();
  const auto mark = std::find_if(ink.begin(), ink.end(), [&](const InkItem& i) { return i.item.record == record; });
  if (mark == ink.end() || !caption_before) return findings;
  const auto view = std::find_if(ink.begin(), ink.end(), [&](const InkItem& i) {
    return i.kind == InkOwner::Kind::view && i.view == mark->view;
  });
  if (view == ink.end() || !view->caption) return findings;
  const PaperBox& now = *view->caption;
  // All four edges must hold still. A caption that keeps its corner but grows wider counts as
  // moved.
  if (std::abs(now.min_x - caption_before->min_x) < kStill && std::abs(now.min_y - caption_before->min_y) < kStill &&
      std::abs(now.max_x - caption_before->max_x) < kStill && std::abs(now.max_y - caption_before->max_y) < kStill) {
    return findings;
  }
  // The caption alone, weighed against everything but its own view: a caption pushed down onto
  // blank paper is how every mark below a view prints, and is not worth a word.
  std::vector<SheetItem> landed_on;
  // An item of kind caption is neither mark, view nor table, so inks_meet weighs its words against
  // words and lines and tests whether it stands on a table, and skips the rules for marks and
  // pictures.
  InkItem caption;
  caption.item = view->item;
  caption.kind = InkOwner::Kind::caption;
  caption.view = view->view;
  caption.boxes = {now};
  for (const InkWord& word : view->words) {
    // Exact equality is right here, as the caption's box was copied from the word it belongs to.
    if (word.box == now) caption.words.push_back(word);
  }
  for (const InkItem& other : ink) {
    // The named marks are left out along with the view: they are the cause of the move, and their
    // own overlaps are in the findings already.
    if (&other == &*view || named_here(other.item.record)) continue;
    // An item that a named mark already prints over is not listed a second time.
    const bool named = std::any_of(findings.found.overlaps.begin(), findings.found.overlaps.end(),
                                   [&](const SheetItem& i) { return i.record == other.item.record; });
    if (!named && inks_meet(caption, other)) landed_on.push_back(other.item);
  }
  const PastEdges past = past_edges(caption.boxes, sheet.width, sheet.height);
  // From here on the caption has moved and has also met something or left the page; the move is
  // reported under the view's item.
  if (landed_on.empty() && !past.any()) return findings;
  findings.moved.push_back(view->item);
  findings.found.overlaps.insert(findings.found.overlaps.end(), landed_on.begin(), landed_on.end());
  if (past.any()) findings.found.off_sheet.push_back({view->item, past});
  return findings;
}

// Fills in the answer's overlaps and off-sheet lists, replacing what they held. An answer whose
// view cannot be located is left as it was.
void report_view(const doc::Document& document, ViewAnswer& answer, std::span<const SheetRecord> records,
                 const FaceReader& faces) {
  const doc::DrawingPlace<doc::View> place = document.drawings().locate<doc::View>(answer.view.value);
  if (!place) return;
  ItemFindings found = sheet_item_findings(document, *place.sheet, records, faces);
  answer.overlaps = std::move(found.overlaps);
  answer.off_sheet = std::move(found.off_sheet);
}

SheetFindings sheet_draft_findings(const doc::Document& document, const doc::Sheet& sheet, const FaceReader& faces) {
  return sheet_findings(drafted_ink(document, sheet, faces), sheet.width, sheet.height);
}

// Drafts the whole sheet. A caller may lend its ReferenceResolver so that several drafts work
// through one; without it, one is made for this call.
SheetScene draft_sheet(const doc::Document& document, const doc::Sheet& sheet, const FaceReader& faces,
                       ReferenceResolver* shared) {
  const doc::Drawing* drawing = document.drawings().locate<doc::Sheet>(sheet.number).drawing;
  const doc::ProjectionAngle projection = projection_of(document, sheet);
  SheetScene scene;
  scene.width = sheet.width;
  scene.height = sheet.height;
  // A sheet without a drawing is drafted to iso, as projection_of gives it first angle.
  scene.standard = drawing && drawing->standard == doc::DraftingStandard::asme ? "asme" : "iso";
  ReferenceResolver own(document);
  ReferenceResolver& references = shared ? *shared : own;
  for (const doc::View& view : sheet.views) {
    // The reference holds until the next emplace_back, so it must not be kept beyond this turn of
    // the loop.
    SceneView& drawn = scene.views.emplace_back();
    drawn.caption = view_caption(caption_facts(sheet, view, projection));
    const Vec2 place = view_page_position(sheet, view, projection);
    drawn.x = place.x;
    drawn.y = place.y;
    drawn.scale = view_effective_scale(sheet, view);
    // The rectangle takes the place of the part's edges; sheet_ink reads it as the view's edges,
    // outline and frame.
    drawn.visible = outline(view_picture_box(document, sheet, view, projection), place, drawn.scale);
    const ViewBasis basis = view_basis_of(sheet, view, projection);
    // One HeldHoles serves both the marks and the charts of the view, so both work from the same
    // holes.
    HeldHoles holes(document, view);
    add_view_marks(document, view, basis, faces, references, holes, drawn);
    add_chart_marks(document, view, basis, references, holes, drawn);
    add_child_marks(sheet, view, projection, drawn);
  }
  scene.tables = printed_tables(document, sheet);
  // The cells need the drawing itself, so a sheet that belongs to none gets no title block.
  if (sheet.titleBlock && drawing) scene.title_blocks.push_back(title_block_scene(document, *drawing, sheet, *sheet.titleBlock));
  return scene;
}

}  // namespace kelvo::drawing
