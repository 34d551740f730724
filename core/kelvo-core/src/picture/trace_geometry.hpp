#pragma once
// Plane vector arithmetic on pixel positions, and a run of a closed point list read through the
// wrap-around.
#include <cassert>
#include <cmath>
#include <cstdint>
#include <span>

#include "picture/picture_tracing.hpp"

namespace kelvo::picture {

// Written out, as the angle tests and the smallest areas are reckoned with it.
inline constexpr double kTracePi = 3.141592653589793;

inline PixelPoint operator+(PixelPoint a, PixelPoint b) { return {a.x + b.x, a.y + b.y}; }
inline PixelPoint operator-(PixelPoint a, PixelPoint b) { return {a.x - b.x, a.y - b.y}; }
inline PixelPoint operator*(PixelPoint a, double s) { return {a.x * s, a.y * s}; }
inline double dot(PixelPoint a, PixelPoint b) { return a.x * b.x + a.y * b.y; }
inline double cross(PixelPoint a, PixelPoint b) { return a.x * b.y - a.y * b.x; }
inline double distance(PixelPoint a, PixelPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Distance of p from the line through `point` along the unit `direction`.
inline double line_distance(PixelPoint point, PixelPoint direction, PixelPoint p) {
  return std::abs((p.y - point.y) * direction.x - (p.x - point.x) * direction.y);
}
inline PixelPoint foot_on_line(PixelPoint point, PixelPoint direction, PixelPoint p) {
  return point + direction * dot(p - point, direction);
}

// Points first .. last of a closed list, either index possibly past the list's end.
struct PointRun {
  std::span<const PixelPoint> points;
  std::int64_t first = 0;
  std::int64_t last = 0;

  std::int64_t count() const { return last - first + 1; }
  PixelPoint operator[](std::int64_t i) const {
    assert(i >= 0 && !points.empty());
    const auto n = static_cast<std::int64_t>(points.size());
    return points[static_cast<std::size_t>(i % n)];
  }
};

}  // namespace kelvo::picture
