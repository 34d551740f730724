#pragma once
// Sketch curves for the kernel's benchmarks, in the coordinates of the world's XY plane.
#include "kernel/types.hpp"

namespace kelvo::bench {

inline const PlaneFrame kPlaneXY{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

inline kernel::Curve2d bench_line(double x0, double y0, double x1, double y1) {
  kernel::Curve2d line;
  line.start = {x0, y0};
  line.end = {x1, y1};
  return line;
}

inline kernel::Curve2d bench_circle(double x, double y, double radius) {
  kernel::Curve2d curve;
  curve.kind = kernel::Curve2dKind::circle;
  curve.center = {x, y};
  curve.radius = radius;
  return curve;
}

}  // namespace kelvo::bench
