#pragma once
// Sketch regions for the kernel's tests: curves, loops and regions on a frame, counter-clockwise
// as the profile finder hands them over.
#include <cmath>
#include <initializer_list>
#include <vector>

#include "kernel/planar_curves.hpp"
#include "kernel/region.hpp"
#include "shape_probes.hpp"

namespace kelvo::kernel::test {

inline Curve2d line_curve(double x0, double y0, double x1, double y1, bool forward = true) {
  Curve2d curve;
  curve.kind = Curve2dKind::line;
  curve.forward = forward;
  curve.start = {x0, y0};
  curve.end = {x1, y1};
  return curve;
}

inline Curve2d circle_curve(double cx, double cy, double radius) {
  Curve2d curve;
  curve.kind = Curve2dKind::circle;
  curve.center = {cx, cy};
  curve.radius = radius;
  return curve;
}

inline Curve2d arc_curve(double cx, double cy, double radius, double from, double to,
                         bool forward = true) {
  Curve2d curve;
  curve.kind = Curve2dKind::arc;
  curve.forward = forward;
  curve.center = {cx, cy};
  curve.radius = radius;
  curve.start_angle = from;
  curve.end_angle = to;
  return curve;
}

inline Curve2d ellipse_curve(double cx, double cy, double major, double minor, double rotation) {
  Curve2d curve;
  curve.kind = Curve2dKind::ellipse;
  curve.center = {cx, cy};
  curve.radius = major;
  curve.minor_radius = minor;
  curve.rotation = rotation;
  return curve;
}

// A cubic B-spline on four poles (x, y pairs), knots 0 and 1 each four times: a Bezier segment.
inline Curve2d cubic_curve(std::vector<double> poles) {
  Curve2d curve;
  curve.kind = Curve2dKind::spline;
  curve.degree = 3;
  curve.poles = std::move(poles);
  curve.weights = {1, 1, 1, 1};
  curve.knots = {0, 1};
  curve.multiplicities = {4, 4};
  return curve;
}

// Four lines counter-clockwise from the corner (x, y): bottom, right, top, left.
inline std::vector<Curve2d> rectangle_loop(double x, double y, double width, double height) {
  return {line_curve(x, y, x + width, y), line_curve(x + width, y, x + width, y + height),
          line_curve(x + width, y + height, x, y + height), line_curve(x, y + height, x, y)};
}

// A regular polygon of `sides` corners on the circle of that radius about (cx, cy).
inline std::vector<Curve2d> polygon_loop(int sides, double radius, double cx = 0.0,
                                         double cy = 0.0) {
  std::vector<Curve2d> loop;
  const double step = 6.283185307179586 / sides;
  for (int i = 0; i < sides; ++i) {
    loop.push_back(line_curve(cx + radius * std::cos(step * i), cy + radius * std::sin(step * i),
                              cx + radius * std::cos(step * (i + 1)),
                              cy + radius * std::sin(step * (i + 1))));
  }
  return loop;
}

inline Region region_on(const PlaneFrame& frame, std::vector<Curve2d> outer,
                        std::vector<std::vector<Curve2d>> holes = {}) {
  return {frame, std::move(outer), std::move(holes)};
}

// A width x height rectangle from the origin of the world's XY plane.
inline Region rectangle_region(double width, double height) {
  return region_on(kWorld, rectangle_loop(0.0, 0.0, width, height));
}

// The same curves as `expected` (each matching by same_curve), in any order and way round.
inline ::testing::AssertionResult same_curve_set(const std::vector<Curve2d>& actual,
                                                 const std::vector<Curve2d>& expected) {
  std::vector<bool> used(actual.size(), false);
  for (std::size_t e = 0; e < expected.size(); ++e) {
    bool found = false;
    for (std::size_t a = 0; a < actual.size() && !found; ++a) {
      if (!used[a] && same_curve(actual[a], expected[e])) used[a] = found = true;
    }
    if (!found) return ::testing::AssertionFailure() << "expected curve " << e << " is missing";
  }
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure()
           << actual.size() << " curves where " << expected.size() << " were expected";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kelvo::kernel::test
