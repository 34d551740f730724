/*
 * Writes modelling records as the JSON that queries and previews answer with, building larger
 * records from the smaller writers for vectors, frames and reference issues. Missing values are
 * handled in two ways: sheet-metal rules and materials leave the key out, while construction
 * records keep the key and write null. A change to either habit changes what readers of the answer
 * see.
 */
#include "modelling/record_json.hpp"

#include <utility>

#include "document/recipe_json.hpp"

namespace kelvo::doc {
namespace record_json_detail {

// A default-built json is null, so an unset number stays distinct from 0.
json number_or_null(const std::optional<double>& value) { return value ? json(*value) : json(); }

// Empty text means that no entity is referenced, and is written as null instead of "".
json text_or_null(const std::string& text) { return text.empty() ? json() : json(text); }

// An object's members put in place. Braces build each member as a two-element array first, then
// copy it into the object and destroy it: for the small records a query or a preview answers
// with, that was most of the answer's cost.
json::object_t& members_of(json& object) { return *object.get_ptr<json::object_t*>(); }

}  // namespace record_json_detail

using namespace record_json_detail;

// An unset width or depth must be left out, not written as null. The rule parser refuses a tear
// that has either key, even with a null value, so a tear has to come out as {"type": "tear"} to be
// readable again.
json sheet_metal_rule_to_json(const SheetMetalRule& rule) {
  json relief = {{"type", rule.relief.type}};
  if (rule.relief.width) relief["width"] = *rule.relief.width;
  if (rule.relief.depth) relief["depth"] = *rule.relief.depth;
  return json{{"thickness", rule.thickness},
              {"bendRadius", rule.bendRadius},
              {"kFactor", rule.kFactor},
              {"relief", std::move(relief)}};
}

json colour_to_json(const Colour& colour) { return json{{"r", colour.r}, {"g", colour.g}, {"b", colour.b}}; }

json material_to_json(const Material& material) {
  json node = {{"name", material.name}, {"density", material.density}};
  if (material.appearance) node["appearance"] = colour_to_json(*material.appearance);
  return node;
}

json vec3_json(const Vec3& v) {
  // The value must start as an object: members_of dereferences what get_ptr returns, which is null
  // for any other kind of json.
  json written(json::value_t::object);
  json::object_t& members = members_of(written);
  members.emplace("x", v.x);
  members.emplace("y", v.y);
  members.emplace("z", v.z);
  return written;
}

json frame_to_json(const sketch::PlaneFrame& frame) {
  return json{{"origin", vec3_json(frame.origin)},
              {"xAxis", vec3_json(frame.x_axis)},
              {"yAxis", vec3_json(frame.y_axis)},
              {"normal", vec3_json(frame.normal)}};
}

json coordinate_system_to_json(const CoordinateSystem& system) {
  return json{{"coordinateSystemId", id_text(system)},
              {"name", system.name},
              {"type", system.type},
              {"frame", frame_to_json(coordinate_system_frame(system))}};
}

// The document is needed to tell whether the referenced cylinder can still be found. The result
// goes into cylinderIssue, which is written even when it is null.
json construction_axis_to_json(const ConstructionAxis& axis, const Document& document) {
  json written(json::value_t::object);
  json::object_t& members = members_of(written);
  members.emplace("axisId", id_text(axis));
  members.emplace("name", axis.name);
  members.emplace("type", axis.type);
  members.emplace("cylinder", text_or_null(axis.cylinder));
  members.emplace("origin", vec3_json(axis.origin));
  members.emplace("direction", vec3_json(axis.direction));
  members.emplace("cylinderIssue", reference_issue_json(document.entity_reference_issue(axis.cylinder)));
  return written;
}

json construction_point_to_json(const ConstructionPoint& point, const Document& document) {
  return json{{"pointId", id_text(point)},
              {"name", point.name},
              {"type", point.type},
              {"entity", text_or_null(point.entity)},
              {"position", vec3_json(point.position)},
              {"entityIssue", reference_issue_json(document.entity_reference_issue(point.entity))}};
}

// Every key is written for every plane type, with null for the inputs that are unset. An empty
// points list also becomes null, not [].
json construction_plane_to_json(const ConstructionPlane& plane) {
  return json{{"planeId", id_text(plane)},
              {"name", plane.name},
              {"type", plane.type},
              {"distance", number_or_null(plane.distance)},
              {"angle", number_or_null(plane.angle)},
              {"edge", text_or_null(plane.edge)},
              {"cylinder", text_or_null(plane.cylinder)},
              {"point", text_or_null(plane.point)},
              {"normal", text_or_null(plane.normal)},
              {"points", plane.points.empty() ? json() : json(plane.points)},
              {"frame", frame_to_json(plane.frame)}};
}

// Gives null when there is no issue, a bare code when the entity is gone, and the candidates as
// well when the reference is ambiguous.
json reference_issue_json(const std::optional<ReferenceIssue>& issue) {
  if (!issue) return nullptr;
  if (!issue->ambiguous) return json{{"code", "TOPOLOGY_REFERENCE_GONE"}};
  return json{{"candidates", issue->candidates}, {"code", "TOPOLOGY_REFERENCE_AMBIGUOUS"}};
}

// When structured is set, each row carries its children, nested to full depth, and a row without
// any gets an empty array. Otherwise the children key is left out and row.children is not visited.
json bom_rows_json(const std::vector<BomRow>& rows, bool structured) {
  // Starting from an array makes an empty list come out as [] and not null.
  json written = json::array();
  for (const BomRow& row : rows) {
    json entry = {{"component", id_text(row.component)},
                  {"item", row.item},
                  {"name", row.name},
                  {"quantity", row.quantity},
                  {"metadata", metadata_to_json(row.metadata)}};
    if (structured) entry["children"] = bom_rows_json(row.children, true);
    // Moved because a structured entry can hold a whole subtree, which a copy would duplicate at
    // each level.
    written.push_back(std::move(entry));
  }
  return written;
}

json bom_excluded_json(const std::vector<BomExclusion>& entries) {
  json written = json::array();
  for (const BomExclusion& entry : entries) {
    // As written is an array, the braces are read as one object with two members and appended as a
    // single element.
    written.push_back({{"component", id_text(entry.component)}, {"name", entry.name}});
  }
  return written;
}

}  // namespace kelvo::doc
