#pragma once
// Copies of sketch curves reflected across the infinite line through two points of the sketch.
#include <cstdint>
#include <optional>

#include "sketch/sketch.hpp"

namespace kelvo::sketch {

// At least 1e-6 mm apart (squared distance at least 1e-12): the shortest axis a mirror or a
// revolve takes.
bool points2_differ(Vec2 a, Vec2 b);
// The caller makes sure a and b differ.
Vec2 reflect_point(Vec2 point, Vec2 a, Vec2 b);
// Adds the reflected copy of the curve; none when there is no such curve or its record cannot be
// read.
std::optional<std::uint64_t> mirror_curve(Sketch& sketch, std::uint64_t curve, Vec2 a, Vec2 b);

}  // namespace kelvo::sketch
