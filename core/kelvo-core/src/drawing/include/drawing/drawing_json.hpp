#pragma once
// The JSON in which every reader sees drawings: each drawing with its sheets, each sheet with its
// views, tables and title block, each view with the recipe that draws it. Every listed key is
// always there, null where it does not apply; the values a view resolves from its chain of
// parents (direction, turn, page position, effective scale, inherited break, section arrow) are
// worked out on every call. Nothing here measures the model or draws a curve.
#include <optional>

#include "document/document.hpp"
#include "document/drawing.hpp"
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
json hole_table_to_json(const doc::HoleTable& table);
// The stored form of a dimension: the eight keys drawing.set_dimension takes back unchanged.
json dimension_to_json(const doc::DrawingDimension& dimension);
json bend_table_to_json(const doc::BendTable& table);
// The kind-specific pieces of a view, null when the view has none.
json detail_to_json(const doc::View& view);
json auxiliary_to_json(const doc::View& view);
json view_break_to_json(const std::optional<doc::ViewBreak>& cut);
json breakout_to_json(const std::optional<doc::ViewBreakout>& breakout);

}  // namespace kelvo::drawing
