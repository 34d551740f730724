#pragma once
// Repeating sketch curves under one rigid motion per instance: along a bearing, or about a point.
// Instance 0 is the curves themselves.
#include <cstdint>
#include <optional>

#include "sketch/placement.hpp"

namespace kelvo::sketch {

// `instance` steps of `spacing` mm along `bearing` (radians from +X); a negative spacing steps the
// other way.
Placement2d pattern_translation(double spacing, double bearing, std::uint64_t instance);
Placement2d pattern_rotation(Vec2 centre, double step_angle, std::uint64_t instance);
// An instance along a path: carried from the path's first frame (`start`, with its unit tangent) to
// the instance's own, and, unless its orientation is `fixed`, turned first about the start by the
// angle between the two tangents, the carry then left in `then`.
Placement2d pattern_along_path(Vec2 start, Vec2 start_tangent, Vec2 here, Vec2 here_tangent, bool fixed,
                               std::optional<Placement2d>& then);
// Adds the copy of the curve under a rigid placement; none when there is no such curve or the
// placement cannot move it.
std::optional<std::uint64_t> copy_curve_placed(Sketch& sketch, std::uint64_t curve, const Placement2d& placement);

}  // namespace kelvo::sketch
