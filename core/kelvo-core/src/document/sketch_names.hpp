#pragma once
// How sketches, their curves and the three base planes are named in ids, in the browser tree and
// in messages.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "document/sketch_record.hpp"

namespace kelvo::sketch {

// "sk:" and the sketch's number.
std::string sketch_id_text(const Sketch& sketch);
// "cu:" and the sketch's number, "." and the curve's number.
std::string curve_id(const Sketch& sketch, std::uint64_t curve);
// "line", "circle", "arc", "ellipse", "spline"; "point" for a point and for any unknown kind.
std::string_view curve_kind_name(CurveKind kind);

// Base plane index 0, 1, 2 (XY, XZ, YZ) as the origin-plane id dp:1, dp:2, dp:3.
std::string base_plane_id_text(std::int32_t index);
// "XZ" for 1, "YZ" for 2, "XY" for 0 and for any other index.
std::string_view base_plane_name(std::int32_t index);
// The base plane index of dp:1, dp:2 or dp:3; nothing for any other text.
std::optional<std::int32_t> parse_base_plane_id(std::string_view text);

}  // namespace kelvo::sketch
