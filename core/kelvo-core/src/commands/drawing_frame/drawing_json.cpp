/*
 * Writes the document's drawing records as JSON, nested as they are held: drawing, sheet, view,
 * then what the view carries. Nothing here changes the document. A sheet looks up its drawing to
 * learn the projection angle and hands it to each view, whose page position and look are worked
 * out with it. Settings that do not apply are mostly written as null so that their keys stay
 * present; tolerance_to_json differs and writes only the members its kind uses.
 */
#include "drawing_frame/drawing_json.hpp"

#include "document/drawing_steps.hpp"
#include "drawing/sheet_tables.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {
namespace drawing_json_detail {

// Both arms are spelled as json because a double and a nullptr have no common type for the
// conditional.
json optional_number(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

// The form nested inside a view, where the holder is plain from the nesting;
// annotation_record_json writes the same members plus keys for the holders.
json annotation_to_json(const doc::Annotation& annotation) {
  return {{"id", doc::id_of(annotation)},
          {"kind", annotation_kind_name(annotation.kind)},
          {"text", annotation.text},
          {"entities", annotation.entities},
          {"x", annotation.x},
          {"y", annotation.y}};
}

template <typename Record, typename Write>
json array_of(const std::vector<Record>& records, Write write) {
  // Starting from an explicit array makes an empty list come out as [], where a default json would
  // be null. The records keep their order.
  json out = json::array();
  for (const Record& record : records) out.push_back(write(record));
  return out;
}

// Shared by the two charts a view holds. The sheet's tables build their own layout because theirs
// has no `tagGap`.
json chart_layout(std::span<const TableColumn> columns) {
  return {{"rowHeight", table_row_height()}, {"columns", table_columns_json(columns)}, {"tagGap", table_tag_gap}};
}

}  // namespace drawing_json_detail

json dimension_to_json(const doc::DrawingDimension& dimension) {
  return {{"id", doc::id_of(dimension)},
          {"kind", dimension_kind_name(dimension.kind)},
          {"entities", dimension.entities},
          {"x", dimension.x},
          {"y", dimension.y},
          {"tolerance", tolerance_to_json(dimension.tolerance)},
          {"precision", optional_int_json(dimension.precision)},
          {"dualUnits", dimension.dualUnits}};
}

using namespace drawing_json_detail;

json drawings_to_json(const doc::Document& document) {
  json out = json::array();
  for (const doc::Drawing& drawing : document.drawings()) out.push_back(drawing_to_json(document, drawing));
  return out;
}

json drawing_to_json(const doc::Document& document, const doc::Drawing& drawing) {
  return {{"id", doc::id_of(drawing)},
          {"name", drawing.name},
          {"standard", drafting_standard_name(drawing.standard)},
          {"projection", projection_angle_name(drawing.projection)},
          {"sheets",
           array_of(drawing.sheets, [&](const doc::Sheet& sheet) { return sheet_to_json(document, sheet); })}};
}

// The projection belongs to the drawing, not to the sheet, so it is looked up by the sheet's id.
// If no drawing holds the sheet, first angle is used and the title block is written as null.
json sheet_to_json(const doc::Document& document, const doc::Sheet& sheet) {
  const doc::Drawing* drawing = doc::find_drawing_of_sheet(document, doc::id_of(sheet));
  const doc::ProjectionAngle projection = drawing ? drawing->projection : doc::ProjectionAngle::first;
  json title_block = nullptr;
  // Both are needed: the block's cells are worked out from the drawing as well as from the sheet.
  if (sheet.titleBlock && drawing) title_block = title_block_json(document, *drawing, sheet, *sheet.titleBlock);
  return {{"id", doc::id_of(sheet)},
          {"name", sheet.name},
          {"width", sheet.width},
          {"height", sheet.height},
          {"scale", sheet.scale},
          {"views",
           array_of(sheet.views, [&](const doc::View& view) { return view_to_json(sheet, view, projection); })},
          {"boms", array_of(sheet.boms, bom_table_to_json)},
          {"revisionTables", array_of(sheet.revisionTables, revision_table_to_json)},
          {"titleBlock", std::move(title_block)}};
}

// Adds what is resolved through other views to an object the caller has already started; existing
// keys with the same names are overwritten.
void add_view_look(json& out, const doc::View& view, const ViewLook& look) {
  out["direction"] = look.direction ? json(view_direction_name(*look.direction)) : json(nullptr);
  // Rotation depends on the direction being known, so the two are null together.
  out["rotation"] = look.direction ? json(look.rotation) : json(nullptr);
  out["parent"] = has_parent(view) ? json(doc::id_text(view.parent)) : json(nullptr);
  // The break comes from the resolved look and not from the view's own record, and `brokenBy`
  // names the view that owns it.
  out["broken"] = look.cut.present ? view_break_to_json(look.cut.cut) : json(nullptr);
  out["brokenBy"] = look.cut.present ? json(doc::id_text(look.cut.owner)) : json(nullptr);
  // `scale` is the view's own setting and `effectiveScale` the one it draws at. A view with no
  // scale of its own that draws at 0.5 gives null and 0.5.
  out["scale"] = optional_number(view.scale);
  out["effectiveScale"] = look.effective_scale;
  out["section"] = optional_number(view.section);
  out["sectionArrow"] = look.section_arrow ? json(*look.section_arrow) : json(nullptr);
}

json view_to_json(const doc::Sheet& sheet, const doc::View& view, doc::ProjectionAngle projection) {
  const bool child = has_parent(view);
  // The reply carries the worked-out page position, not the stored x and y.
  const Vec2 place = view_page_position(sheet, view, projection);
  // A view without a parent has neither side nor offset, and a detail has neither as well. An
  // auxiliary view has an offset but no side, since it is turned by its own angle.
  json out = {{"id", doc::id_of(view)},
              {"name", view.name},
              {"bodies", doc::id_texts(view.bodies)},
              {"flatPattern", view.flatPattern},
              {"x", place.x},
              {"y", place.y},
              {"side", child && !view.detail && !view.auxiliary ? json(projection_side_name(view.side)) : json(nullptr)},
              {"offset", child && !view.detail ? json(view.offset) : json(nullptr)},
              {"detail", detail_to_json(view)},
              {"auxiliary", auxiliary_to_json(view)},
              {"breakout", breakout_to_json(view.breakout)},
              {"hiddenLines", view.hiddenLines},
              {"tangentEdges", view.tangentEdges},
              {"dimensions", array_of(view.dimensions, dimension_to_json)},
              {"annotations", array_of(view.annotations, annotation_to_json)},
              {"gdt", array_of(view.gdt, gdt_frame_to_json)},
              {"holeTables", array_of(view.holeTables, hole_table_to_json)},
              {"bendTables", array_of(view.bendTables, bend_table_to_json)}};
  add_view_look(out, view, view_look(sheet, view, projection));
  return out;
}

// The origin radius is added to the common chart layout here because only this chart has an origin
// to mark.
json hole_table_to_json(const doc::HoleTable& table) {
  json layout = chart_layout(hole_table_columns());
  layout["originRadius"] = hole_table_origin_radius;
  return {{"id", doc::id_of(table)},
          {"origin", table.origin},
          {"x", table.x},
          {"y", table.y},
          {"direction", table_growth_name(table.direction)},
          {"layout", std::move(layout)}};
}

json bend_table_to_json(const doc::BendTable& table) {
  return {{"id", doc::id_of(table)},
          {"x", table.x},
          {"y", table.y},
          {"direction", table_growth_name(table.direction)},
          {"layout", chart_layout(bend_table_columns())}};
}

// Returning nullptr yields a JSON null, so the key in the view's object is kept and readers can
// test its value.
json detail_to_json(const doc::View& view) {
  if (!view.detail) return nullptr;
  return {{"x", view.detail->x}, {"y", view.detail->y}, {"radius", view.detail->radius}};
}

json auxiliary_to_json(const doc::View& view) {
  if (!view.auxiliary) return nullptr;
  return {{"face", view.auxiliary->face}, {"angle", view.auxiliary->angle}};
}

json view_break_to_json(const std::optional<doc::ViewBreak>& cut) {
  if (!cut) return nullptr;
  // `axis` is used as a flag: true is written as "y" and false as "x".
  return {{"axis", cut->axis ? "y" : "x"}, {"from", cut->from}, {"to", cut->to}, {"gap", cut->gap}};
}

json breakout_to_json(const std::optional<doc::ViewBreakout>& breakout) {
  if (!breakout) return nullptr;
  return {{"x", breakout->x}, {"y", breakout->y}, {"radius", breakout->radius}, {"depth", breakout->depth}};
}

// The three holder keys start as null, so a record whose holders are not found has the same shape
// as a complete one.
json annotation_record_json(const doc::Annotation& annotation) {
  return {{"id", doc::id_of(annotation)},
          {"kind", annotation_kind_name(annotation.kind)},
          {"text", annotation.text},
          {"entities", annotation.entities},
          {"x", annotation.x},
          {"y", annotation.y},
          {"view", nullptr},
          {"sheet", nullptr},
          {"drawing", nullptr}};
}

// Searches upward from the annotation's id. Sheet and drawing are looked up only once a view is
// found, and each stays null on its own if its lookup fails.
json annotation_json(const doc::Document& document, const doc::Annotation& annotation) {
  json record = annotation_record_json(annotation);
  if (const doc::View* view = doc::find_view_of_annotation(document, doc::id_of(annotation))) {
    record["view"] = doc::id_of(*view);
    if (const doc::Sheet* sheet = doc::find_sheet_of_view(document, doc::id_of(*view))) record["sheet"] = doc::id_of(*sheet);
    if (const doc::Drawing* drawing = doc::find_drawing_of_view(document, doc::id_of(*view))) record["drawing"] = doc::id_of(*drawing);
  }
  return record;
}

// `columns` lists the stored keys and `layout.columns` the same keys with label and width. Both
// follow the table's own order, so entry n of one describes entry n of the other.
json bom_table_to_json(const doc::BomTable& table) {
  json layout_columns = json::array();
  for (const std::string& key : table.columns) {
    const TableColumn column = bom_column_of(key);
    layout_columns.push_back({{"key", key}, {"label", column.label}, {"width", column.width}});
  }
  return {{"id", doc::id_of(table)},
          {"x", table.x},
          {"y", table.y},
          {"mode", table.mode == doc::BomMode::structured ? "structured" : "partsOnly"},
          {"direction", table_growth_name(table.direction)},
          {"columns", table.columns},
          {"layout", {{"rowHeight", table_row_height()}, {"columns", std::move(layout_columns)}}}};
}

json revision_table_to_json(const doc::RevisionTable& table) {
  json rows = json::array();
  for (const doc::RevisionRow& row : table.rows) {
    rows.push_back({{"zone", row.zone},
                    {"rev", row.rev},
                    {"description", row.description},
                    {"date", row.date},
                    {"approved", row.approved}});
  }
  return {{"id", doc::id_of(table)},
          {"x", table.x},
          {"y", table.y},
          {"direction", table_growth_name(table.direction)},
          {"rows", std::move(rows)},
          {"layout", {{"rowHeight", table_row_height()}, {"columns", table_columns_json(revision_table_columns())}}}};
}

// `drawing` has to be the one that holds `sheet`, as nothing here checks it. `fields` carries the
// five written words alone, while `cells` carries every cell with its value and place, ready to
// draw.
json title_block_json(const doc::Document& document, const doc::Drawing& drawing, const doc::Sheet& sheet,
                      const doc::TitleBlock& block) {
  json cells = json::array();
  for (const TitleBlockCell& cell : title_block_cells(document, drawing, sheet, block)) {
    cells.push_back({{"key", cell.key},
                     {"label", cell.label},
                     {"value", cell.value},
                     {"stored", cell.stored},
                     {"x", cell.x},
                     {"y", cell.y},
                     {"width", cell.width},
                     {"height", cell.height}});
  }
  return {{"id", doc::id_of(block)},
          {"x", block.x},
          {"y", block.y},
          {"fields",
           {{"company", block.company},
            {"drawn", block.drawn},
            {"checked", block.checked},
            {"approved", block.approved},
            {"date", block.date}}},
          {"layout",
           {{"width", title_block_width()}, {"height", title_block_height()}, {"rowHeight", title_block_row_height()}}},
          {"cells", std::move(cells)}};
}

json table_columns_json(std::span<const TableColumn> columns) {
  json out = json::array();
  for (const TableColumn& column : columns) {
    out.push_back({{"key", column.key}, {"label", column.label}, {"width", column.width}});
  }
  return out;
}

json optional_int_json(std::optional<std::int32_t> value) { return value ? json(*value) : json(nullptr); }

// The members depend on the kind, so a reader must look at `type` first; kinds outside the three
// cases below carry nothing else.
json tolerance_to_json(const doc::DimensionTolerance& tolerance) {
  json out{{"type", tolerance_kind_name(tolerance.kind)}};
  switch (tolerance.kind) {
    case doc::ToleranceKind::symmetric:
      // One number serves both directions, so only `upper` is read: 0.1 there is written as a
      // `value` of 0.1, and `lower` is ignored.
      out["value"] = tolerance.upper;
      break;
    case doc::ToleranceKind::deviation:
    case doc::ToleranceKind::limits:
      // Both bounds go out as stored, with no change of sign or order.
      out["upper"] = tolerance.upper;
      out["lower"] = tolerance.lower;
      break;
    case doc::ToleranceKind::fit:
      out["designation"] = tolerance.designation;
      break;
    default:
      break;
  }
  return out;
}

json gdt_frame_to_json(const doc::GdtSymbol& symbol) {
  // Member by member: every view geometry read writes one per symbol, and a braced list would copy
  // each value once more.
  json out = json::object();
  out["id"] = doc::id_of(symbol);
  out["kind"] = gdt_kind_name(symbol.kind);
  out["entities"] = symbol.entities;
  out["x"] = symbol.x;
  out["y"] = symbol.y;
  // Both branches write the same set of keys, so readers need not test whether one exists. A frame
  // has a null label; any other symbol has a label and nulls for the rest.
  if (symbol.kind == doc::GdtKind::frame) {
    // A frame without datums gives an empty array, while null means that the symbol is no frame.
    // The stored order is kept, because in a feature control frame the order of the datums sets
    // their precedence.
    json datums = json::array();
    for (const doc::DatumReference& datum : symbol.datums) {
      json reference = json::object();
      reference["label"] = datum.label;
      reference["modifier"] = material_modifier_name(datum.modifier);
      datums.push_back(std::move(reference));
    }
    out["label"] = nullptr;
    out["characteristic"] = gdt_characteristic_name(symbol.characteristic);
    out["tolerance"] = symbol.tolerance;
    out["diameter"] = symbol.diameter;
    out["modifier"] = material_modifier_name(symbol.modifier);
    out["datums"] = std::move(datums);
  } else {
    out["label"] = symbol.label;
    // This list must match the keys the frame branch fills, apart from `label`; a key added there
    // belongs here too.
    for (const char* key : {"characteristic", "tolerance", "diameter", "modifier", "datums"}) out[key] = nullptr;
  }
  return out;
}

}  // namespace kelvo::drawing
