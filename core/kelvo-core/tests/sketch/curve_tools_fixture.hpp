#pragma once
// Curves for the curve-tool tests, each made by the sketch's own adder so that the records are
// exactly what a drawn sketch holds.
#include <cmath>
#include <numbers>

#include "sketch/sketch.hpp"

namespace kelvo::sketch::test {

inline constexpr double kHalfTurn = std::numbers::pi;
inline double degrees(double d) { return d * kHalfTurn / 180.0; }

inline SketchCurve line_curve(double x0, double y0, double x1, double y1) {
  Sketch sketch(1, "Curves", Support{});
  sketch.add_line(x0, y0, x1, y1, false);
  return sketch.curves.back();
}
inline SketchCurve circle_curve(double cx, double cy, double r) {
  Sketch sketch(1, "Curves", Support{});
  sketch.add_circle(cx, cy, r, false);
  return sketch.curves.back();
}
inline SketchCurve arc_curve(double cx, double cy, double r, double a0, double a1) {
  Sketch sketch(1, "Curves", Support{});
  sketch.add_arc(cx, cy, r, a0, a1, false);
  return sketch.curves.back();
}
inline SketchCurve ellipse_curve(double cx, double cy, double fx, double fy, double b) {
  Sketch sketch(1, "Curves", Support{});
  sketch.add_ellipse(cx, cy, fx, fy, b, false);
  return sketch.curves.back();
}

inline double distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace kelvo::sketch::test
