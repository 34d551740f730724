#pragma once
// Geometry this layer computes is written with +0 in place of -0, so that a value reads and
// compares the same whichever way round it was worked out.
#include "kelvo/geometry.hpp"

namespace kelvo::sketch {

inline double positive_zero(double value) { return value == 0.0 ? 0.0 : value; }
inline Vec2 positive_zero(Vec2 p) { return {positive_zero(p.x), positive_zero(p.y)}; }

}  // namespace kelvo::sketch
