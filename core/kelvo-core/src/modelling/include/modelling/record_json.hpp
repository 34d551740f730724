#pragma once
// The replies' spellings of the document's records: colours, materials, sheet-metal rules,
// points, frames, construction geometry, stale references and the parts list.
#include <optional>

#include "document/bill_of_materials.hpp"
#include "document/body.hpp"
#include "document/construction.hpp"
#include "document/document.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {

// A body's sheet-metal rule as replies and the tree write it; a relief without width or depth leaves
// them out.
json sheet_metal_rule_to_json(const SheetMetalRule& rule);
// {"r", "g", "b"}: the one spelling of a colour on the wire.
json colour_to_json(const Colour& colour);
// A body's material as replies and the tree write it: name, density, and the appearance only when
// it has one. Where a catalog row came from is never stored, so never written.
json material_to_json(const Material& material);

// Points and vectors as {x, y, z}; frames as {origin, xAxis, yAxis, normal}.
json vec3_json(const Vec3& v);
json frame_to_json(const sketch::PlaneFrame& frame);
// {coordinateSystemId, name, type, frame}
json coordinate_system_to_json(const CoordinateSystem& system);
// {axisId, name, type, cylinder, origin, direction, cylinderIssue}: the stored line, and whether the
// face it was taken from still resolves in `document` now.
json construction_axis_to_json(const ConstructionAxis& axis, const Document& document);
// {pointId, name, type, entity, position, entityIssue}, the issue as for an axis.
json construction_point_to_json(const ConstructionPoint& point, const Document& document);
// The plane's own fields: planeId, name, type, distance and angle (null when absent), edge,
// cylinder, point and normal (null when empty), points (null when none) and frame. The reference
// reports (bases, issues, curve) need the document and are added by their writers.
json construction_plane_to_json(const ConstructionPlane& plane);

// Null while a recorded id is in order, else {"code": "TOPOLOGY_REFERENCE_GONE"} or
// {"code": "TOPOLOGY_REFERENCE_AMBIGUOUS", "candidates": [ids]}.
json reference_issue_json(const std::optional<ReferenceIssue>& issue);

// The rows {component, item, name, quantity, metadata}, with `children` when the rows are the
// structured ones.
json bom_rows_json(const std::vector<BomRow>& rows, bool structured);
// {component, name} of each excluded definition.
json bom_excluded_json(const std::vector<BomExclusion>& entries);

}  // namespace kelvo::doc
