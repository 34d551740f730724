#include "document/construction.hpp"

#include "document/document.hpp"

namespace kelvo::doc {
namespace {

json number_or_null(const std::optional<double>& value) { return value ? json(*value) : json(); }

json text_or_null(const std::string& text) { return text.empty() ? json() : json(text); }

}  // namespace

json vec3_json(const Vec3& v) { return json{{"x", v.x}, {"y", v.y}, {"z", v.z}}; }

json frame_to_json(const sketch::PlaneFrame& frame) {
  return json{{"origin", vec3_json(frame.origin)},
              {"xAxis", vec3_json(frame.x_axis)},
              {"yAxis", vec3_json(frame.y_axis)},
              {"normal", vec3_json(frame.normal)}};
}

sketch::PlaneFrame coordinate_system_frame(const CoordinateSystem& system) {
  return {system.origin, system.x_axis, system.y_axis, cross3(system.x_axis, system.y_axis)};
}

json coordinate_system_to_json(const CoordinateSystem& system) {
  return json{{"coordinateSystemId", id_text(system)},
              {"name", system.name},
              {"type", system.type},
              {"frame", frame_to_json(coordinate_system_frame(system))}};
}

json construction_axis_to_json(const ConstructionAxis& axis, const Document& document) {
  return json{{"axisId", id_text(axis)},
              {"name", axis.name},
              {"type", axis.type},
              {"cylinder", text_or_null(axis.cylinder)},
              {"origin", vec3_json(axis.origin)},
              {"direction", vec3_json(axis.direction)},
              {"cylinderIssue", document.entity_reference_issue(axis.cylinder)}};
}

json construction_point_to_json(const ConstructionPoint& point, const Document& document) {
  return json{{"pointId", id_text(point)},
              {"name", point.name},
              {"type", point.type},
              {"entity", text_or_null(point.entity)},
              {"position", vec3_json(point.position)},
              {"entityIssue", document.entity_reference_issue(point.entity)}};
}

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

}  // namespace kelvo::doc
