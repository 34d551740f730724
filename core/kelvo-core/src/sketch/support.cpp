/*
 * Translates the three base planes to and from short names and entity ids, and gives each a frame
 * through the origin. Ids count from 1, one above the enum value, and text that names no base
 * plane parses to nullopt.
 */
#include "sketch/support.hpp"

#include "kelvo/entity_id.hpp"

namespace kelvo::sketch {

std::string_view base_plane_name(Plane plane) {
  if (plane == Plane::xz) return "XZ";
  if (plane == Plane::yz) return "YZ";
  return "XY";
}

std::optional<Plane> parse_base_plane_name(std::string_view text) {
  if (text == "XY") return Plane::xy;
  if (text == "XZ") return Plane::xz;
  if (text == "YZ") return Plane::yz;
  return std::nullopt;
}

std::string base_plane_id(Plane plane) {
  return doc::format_entity_id(
      doc::make_entity_id(doc::EntityKind::origin_plane, static_cast<std::uint64_t>(plane) + 1));
}

std::optional<Plane> parse_base_plane_id(std::string_view text) {
  const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  if (!id || id->kind != doc::EntityKind::origin_plane || id->index < 1 || id->index > 3) return std::nullopt;
  return static_cast<Plane>(id->index - 1);
}

// The last vector is the cross product of the two before it, hence (0, -1, 0) for XZ.
PlaneFrame base_plane_frame(Plane plane) {
  if (plane == Plane::xz) return {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  if (plane == Plane::yz) return {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
}

}  // namespace kelvo::sketch
