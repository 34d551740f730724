#pragma once
// The JSON in which every reader sees drawings, written on the command side from the typed
// records: each drawing with its sheets, each sheet with its
// views, tables and title block, each view with the recipe that draws it. Every listed key is
// always there, null where it does not apply; the values a view resolves from its chain of
// parents (direction, turn, page position, effective scale, inherited break, section arrow) are
// worked out on every call. Nothing here measures the model or draws a curve.
#include <cstdint>
#include <optional>
#include <span>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/vocabulary.hpp"
#include "kelvo/json.hpp"

namespace kelvo::drawing {

// A record's id, or null where there is no record.
inline json id_or_null(const auto* record) { return record ? json(doc::id_of(*record)) : json(nullptr); }

json drawings_to_json(const doc::Document& document);
json drawing_to_json(const doc::Document& document, const doc::Drawing& drawing);
// Finds the sheet's drawing for its projection angle (first angle when none holds it) and its
// title block's derived cells.
json sheet_to_json(const doc::Document& document, const doc::Sheet& sheet);
// Exactly 27 keys.
json view_to_json(const doc::Sheet& sheet, const doc::View& view, doc::ProjectionAngle projection);
// What the view resolves down its chain, as the listing and the view's geometry both answer it:
// "direction", "rotation", "parent", "broken", "brokenBy", "scale", "effectiveScale", "section"
// and "sectionArrow", set on `out`.
void add_view_look(json& out, const doc::View& view, const ViewLook& look);
json hole_table_to_json(const doc::HoleTable& table);
// The stored form of a dimension: the eight keys drawing.set_dimension takes back unchanged.
json dimension_to_json(const doc::DrawingDimension& dimension);
json bend_table_to_json(const doc::BendTable& table);
// The kind-specific pieces of a view, null when the view has none.
json detail_to_json(const doc::View& view);
json auxiliary_to_json(const doc::View& view);
json view_break_to_json(const std::optional<doc::ViewBreak>& cut);
json breakout_to_json(const std::optional<doc::ViewBreakout>& breakout);

// An annotation as the commands answer it: the stored record with the view, sheet and drawing
// that hold it (null where none does).
json annotation_json(const doc::Document& document, const doc::Annotation& annotation);
// The same with `view`, `sheet` and `drawing` null, for a caller that knows where it stands.
json annotation_record_json(const doc::Annotation& annotation);

json bom_table_to_json(const doc::BomTable& table);
json revision_table_to_json(const doc::RevisionTable& table);
// `drawing` owns `sheet`, which carries `block`.
json title_block_json(const doc::Document& document, const doc::Drawing& drawing, const doc::Sheet& sheet,
                      const doc::TitleBlock& block);

// {"key", "label", "width"} of each column, in order.
json table_columns_json(std::span<const TableColumn> columns);

json optional_int_json(std::optional<std::int32_t> value);
// `type`, and only the members the kind uses: symmetric `value`; deviation and limits `upper`
// and `lower`; fit `designation`.
json tolerance_to_json(const doc::DimensionTolerance& tolerance);
// Eleven keys; the six kind-specific ones are null on the kind that does not use them.
json gdt_frame_to_json(const doc::GdtSymbol& symbol);

}  // namespace kelvo::drawing
