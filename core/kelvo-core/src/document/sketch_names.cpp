/*
 * Turns sketches, curves and base planes into id text or plain names, and reads base plane ids
 * back; the text form itself is left to the entity id functions.
 */
#include "sketch_names.hpp"

#include "document/entity_id.hpp"

namespace kelvo::sketch {

std::string sketch_id_text(const Sketch& sketch) {
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::sketch, sketch.number));
}

std::string curve_id(const Sketch& sketch, std::uint64_t curve) {
  return doc::format_entity_id(doc::make_sub_entity_id(doc::EntityKind::sketch_curve, sketch.number, curve));
}

std::string_view curve_kind_name(CurveKind kind) {
  switch (kind) {
    case CurveKind::line: return "line";
    case CurveKind::circle: return "circle";
    case CurveKind::arc: return "arc";
    case CurveKind::ellipse: return "ellipse";
    case CurveKind::spline: return "spline";
    default: return "point";
  }
}

std::string base_plane_id_text(std::int32_t index) {
  // Indices count from 0 and ids from 1, so index 2 is written with number 3; parse_base_plane_id
  // takes the one off again.
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::origin_plane, static_cast<std::uint64_t>(index) + 1));
}

std::string_view base_plane_name(std::int32_t index) {
  if (index == 1) return "XZ";
  if (index == 2) return "YZ";
  return "XY";
}

std::optional<std::int32_t> parse_base_plane_id(std::string_view text) {
  const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  // The kind test keeps out ids of other things with a number from 1 to 3, and the range test
  // keeps the result within 0 to 2.
  if (!id || id->kind != doc::EntityKind::origin_plane || id->index < 1 || id->index > 3) return std::nullopt;
  return static_cast<std::int32_t>(id->index - 1);
}

}  // namespace kelvo::sketch
