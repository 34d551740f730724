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
// Adds the copy of the curve under a rigid placement; none when there is no such curve or the
// placement cannot move it.
std::optional<std::uint64_t> copy_curve_placed(Sketch& sketch, std::uint64_t curve, const Placement2d& placement);

}  // namespace kelvo::sketch
