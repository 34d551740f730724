#pragma once
// What a sketch lies on, and the three base planes it may lie on. Plain values: the frame is
// computed by whoever resolves the support (see plane_frames.hpp) and travels with it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kelvo/geometry.hpp"

namespace kelvo::sketch {

using kelvo::PlaneFrame;
using kelvo::Vec2;
using kelvo::Vec3;

// The three base planes, in the order of their ids dp:1, dp:2 and dp:3 and of the `plane`
// argument of the commands.
enum class Plane : std::int32_t { xy = 0, xz = 1, yz = 2 };

// What a sketch or a canvas lies on. Only the reference that `kind` names means anything; the
// frame is the plane as it lay when the support was last resolved.
struct Support {
  std::int32_t kind = 0;  // 0 a base plane, 1 a flat face of a body, 2 a construction plane
  Plane plane = Plane::xy;
  std::string face;                // "fc:<body>.<n>" for kind 1
  std::string construction_plane;  // "pl:<n>" for kind 2
  PlaneFrame frame;

  bool operator==(const Support&) const = default;
};

// "XY", "XZ" or "YZ"; a value that names no base plane reads as "XY".
std::string_view base_plane_name(Plane plane);
// Exactly "XY", "XZ" or "YZ", upper case.
std::optional<Plane> parse_base_plane_name(std::string_view text);
// dp:1, dp:2 or dp:3.
std::string base_plane_id(Plane plane);
// The plane of dp:1, dp:2 or dp:3; nothing for any other text.
std::optional<Plane> parse_base_plane_id(std::string_view text);
// The plane through the world origin with the plane's axes; a value that names no base plane
// gives XY.
PlaneFrame base_plane_frame(Plane plane);

}  // namespace kelvo::sketch
