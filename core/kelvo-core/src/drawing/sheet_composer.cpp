/*
 * Builds the drawable scene of one sheet from the document. Views go first: each one's computed
 * picture is moved into a scene view, while its charts are appended to the table list shared by
 * the whole scene. Parts lists, revision tables and the title block follow, and one closing pass
 * words the column labels, which is why it has to run after the last table is in. A refusal from
 * any view ends the composition early.
 */
#include "drawing/sheet_composer.hpp"

#include <array>
#include <span>

#include "document/bill_of_materials.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing/sheet_tables.hpp"
#include "drawing/view_captions.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {
namespace sheet_composer_detail {

// A chart of the view at its stored place, listing `rows`; the first chart of its kind also lands
// its tags on the view.
template <typename Stored, typename Row, typename Cells>
void add_chart(const Stored& stored, std::span<const TableColumn> columns, const std::vector<Row>& rows,
               Cells cells, bool dangling, bool tags, SceneView& view, std::vector<SceneTable>& tables) {
  SceneTable table = table_under(stored.x, stored.y, stored.direction, columns);
  table.dangling = dangling;
  for (const Row& row : rows) {
    table.rows.push_back({cells(row), 0});
    if (tags) view.tags.push_back({row.tag, row.landing.x, row.landing.y});
  }
  // Set even when no tags are added, so a view with any chart carries the gap.
  view.tag_gap = table_tag_gap;
  tables.push_back(std::move(table));
}

// The sheet's parts lists, then its revision tables, then its title block (when `drawing` holds
// the sheet); last every column label of every table goes through heading_for.
void add_sheet_tables(const doc::Document& document, const doc::Sheet& sheet, const doc::Drawing* drawing,
                      const SceneTexts& headings, SheetScene& scene) {
  // Asked once per mode, however many parts lists print it.
  std::array<std::optional<std::vector<doc::BomRow>>, 2> bom_by_mode;
  for (const doc::BomTable& stored : sheet.boms) {
    const bool structured = stored.mode == doc::BomMode::structured;
    std::optional<std::vector<doc::BomRow>>& rows = bom_by_mode[structured ? 1 : 0];
    // The optional tells "not asked yet" from "asked and empty", so an empty parts list is not
    // computed again. With two structured tables and one of another mode, bom_rows runs twice, not
    // three times.
    if (!rows) rows = doc::bom_rows(document, structured);
    scene.tables.push_back(bom_scene_table(stored, *rows));
  }
  for (const doc::RevisionTable& stored : sheet.revisionTables) scene.tables.push_back(revision_scene_table(stored));
  if (sheet.titleBlock && drawing != nullptr) {
    SceneTitleBlock block = title_block_scene(document, *drawing, sheet, *sheet.titleBlock);
    // Cells are reworded in place before the block is moved into the scene; the pass over
    // scene.tables below does not reach them.
    for (SceneTitleCell& cell : block.cells) {
      cell.label = heading_for(headings, cell.label);
      cell.value = title_cell_value(headings, cell.key, cell.value);
    }
    scene.title_blocks.push_back(std::move(block));
  }
  // This list already holds the hole and bend charts appended while the views were drawn, so their
  // labels are worded here too.
  for (SceneTable& table : scene.tables) {
    for (SceneTableColumn& column : table.columns) column.label = heading_for(headings, column.label);
  }
}

// The view's picture as the sheet draws it, in place on the sheet at its scale, with the tags and
// origin marks of its charts; the charts themselves, each hole chart then each bend chart, appended
// to `tables`.
SceneView scene_view_of(ViewPicture geometry, doc::ProjectionAngle projection, std::vector<SceneTable>& tables) {
  // Both pointers are followed without a test; compose_sheet calls this only after ruling out a
  // refusal.
  const doc::Sheet& sheet = *geometry.sheet;
  const doc::View& view = *geometry.view;
  SceneView drawn;
  const Vec2 place = view_page_position(sheet, view, projection);
  drawn.x = place.x;
  drawn.y = place.y;
  drawn.scale = geometry.look.effective_scale;
  drawn.hidden_lines = view.hiddenLines;
  drawn.tangent_edges = view.tangentEdges;
  drawn.visible = std::move(geometry.visible);
  drawn.hidden = std::move(geometry.hidden);
  drawn.cut = std::move(geometry.cut);
  drawn.tangent = std::move(geometry.tangent);
  drawn.breakout_boundary = std::move(geometry.breakout_boundary);
  drawn.detail_boundary = std::move(geometry.detail_boundary);
  drawn.threads = std::move(geometry.threads);
  for (const BlankBend& bend : geometry.bends) drawn.bend_lines.push_back(line_geometry(bend.start, bend.end));
  for (DimensionRow& row : geometry.dimensions) drawn.dimensions.push_back(std::move(row.label));
  for (AnnotationRow& row : geometry.annotations) drawn.annotations.push_back(std::move(row.mark));
  for (GdtRow& row : geometry.gdt) drawn.gdt.push_back(std::move(row.mark));
  add_child_marks(sheet, view, projection, drawn);
  // Without a cut the test stops at `present`, and the break lines get false.
  const bool along_y = geometry.look.cut.present && geometry.look.cut.cut.axis;
  for (const kernel::BreakLine& line : geometry.break_lines) {
    drawn.break_lines.push_back({along_y, line.at, line.lo, line.hi});
  }
  for (std::size_t i = 0; i < geometry.hole_charts.size(); ++i) {
    const HoleChart& chart = geometry.hole_charts[i];
    // A chart with no origin is marked dangling and gets no origin mark below. Each hole chart
    // lists its own rows, but only those of chart 0 become tags.
    add_chart(*chart.record, hole_table_columns(), chart.rows, [](const HoleChartRow& row) { return row.cells; },
              !chart.origin, i == 0, drawn, tables);
    if (chart.origin) drawn.origin_marks.push_back({chart.origin->x, chart.origin->y, hole_table_origin_radius});
  }
  for (std::size_t i = 0; i < view.bendTables.size(); ++i) {
    // Every bend chart of the view lists the same bend_rows: two charts over 5 bends make 10 table
    // rows but only 5 tags, added after any hole tags.
    add_chart(view.bendTables[i], bend_table_columns(), geometry.bend_rows,
              [](const BendRow& row) { return row.cells; }, geometry.bend_charts_dangling, i == 0, drawn, tables);
  }
  return drawn;
}

}  // namespace sheet_composer_detail

using namespace sheet_composer_detail;

SheetComposition compose_sheet(const doc::Document& document, const doc::Sheet& sheet, const doc::Drawing* drawing,
                               const ViewCaptions& captions, const SceneTexts& headings,
                               const ViewGeometryServices& services) {
  SheetComposition composed;
  SheetScene& scene = composed.scene;
  scene.width = sheet.width;
  scene.height = sheet.height;
  // With no drawing the sheet falls back to "iso" here and to first-angle projection below.
  scene.standard = drawing != nullptr && drawing->standard == doc::DraftingStandard::asme ? "asme" : "iso";
  const doc::ProjectionAngle projection = drawing != nullptr ? drawing->projection : doc::ProjectionAngle::first;

  for (const doc::View& view : sheet.views) {
    ViewPicture geometry = compute_view_geometry(document, view, services, false);
    // Checked before the picture is moved from. The result returned here still holds the views and
    // charts composed so far, with no sheet tables and unworded labels, so callers need to look at
    // `refusal` before using the scene.
    if (geometry.refusal) {
      composed.refusal = std::move(geometry.refusal);
      return composed;
    }
    SceneView drawn = scene_view_of(std::move(geometry), projection, scene.tables);
    // A caption supplied for the view's number wins, even an empty one; view_caption is worked out
    // only when there is no entry.
    const auto caption = captions.find(doc::number_of(view));
    drawn.caption =
        caption != captions.end() ? caption->second : view_caption(caption_facts(sheet, view, projection));
    scene.views.push_back(std::move(drawn));
  }
  add_sheet_tables(document, sheet, drawing, headings, scene);
  return composed;
}

// Text without an entry comes back unchanged, so a missing heading shows its own key rather than a
// blank.
std::string heading_for(const SceneTexts& headings, std::string_view text) {
  const auto found = headings.find(text);
  return found != headings.end() ? found->second : std::string(text);
}

std::string title_cell_value(const SceneTexts& headings, std::string_view key, std::string_view value) {
  // Only these two keys have their values looked up. Any other value is kept as it stands, even if
  // it happens to match a heading entry.
  if (key == "projection" || key == "sheet") return heading_for(headings, value);
  return std::string(value);
}

}  // namespace kelvo::drawing
