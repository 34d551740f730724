#pragma once
// The few vector operations the cage and field arithmetic share.
#include <cmath>
#include <limits>

#include "kelvo/geometry.hpp"

namespace kelvo::vector_ops {

inline constexpr double kInf = std::numeric_limits<double>::infinity();

inline Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 scale(double s, const Vec3& a) { return {s * a.x, s * a.y, s * a.z}; }
inline double length(const Vec3& a) { return std::sqrt(dot3(a, a)); }
inline double sign(double v) { return v > 0.0 ? 1.0 : v < 0.0 ? -1.0 : 0.0; }

}  // namespace kelvo::vector_ops
