/*
 * Projects curves onto a measuring axis and widens one running interval to hold the results. The
 * caller passes the same extent for curve after curve, so it ends as the union of them all. Lines
 * need only their ends, circles, arcs and ellipses have closed formulas, and splines go by their
 * poles.
 */
#include "revolve/profile_extent.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kernel/kernel.hpp"

namespace kelvo::kernel {

namespace {

void widen(ProfileExtent& extent, double value) {
  extent.lower = std::min(value, extent.lower);
  extent.upper = std::max(value, extent.upper);
}

double measure_of(const MeasuringAxis& axis, double x, double y) {
  return (x - axis.origin.x) * axis.direction.x + (y - axis.origin.y) * axis.direction.y;
}

}  // namespace

void extend_profile_extent(const Curve2d& curve, const MeasuringAxis& axis, ProfileExtent& extent) {
  switch (curve.kind) {
    case Curve2dKind::line:
      widen(extent, measure_of(axis, curve.start.x, curve.start.y));
      widen(extent, measure_of(axis, curve.end.x, curve.end.y));
      return;
    case Curve2dKind::circle: {
      const double centre = measure_of(axis, curve.center.x, curve.center.y);
      widen(extent, centre - curve.radius);
      widen(extent, centre + curve.radius);
      return;
    }
    case Curve2dKind::arc: {
      constexpr double kHalfTurn = std::numbers::pi;
      const double centre = measure_of(axis, curve.center.x, curve.center.y);
      // A point of the arc at angle t measures centre + radius * cos(t - theta).
      const double theta = std::atan2(axis.direction.y, axis.direction.x);
      widen(extent, centre + curve.radius * std::cos(curve.start_angle - theta));
      widen(extent, centre + curve.radius * std::cos(curve.end_angle - theta));
      // The cosine peaks at theta and bottoms half a turn on, and these count only if the arc
      // passes there. Along +x, an arc of radius 2 from 45 to 135 degrees passes neither, so its
      // ends alone give -1.414 to 1.414.
      if (angle_within_arc(curve.start_angle, curve.end_angle, theta)) widen(extent, centre + curve.radius);
      if (angle_within_arc(curve.start_angle, curve.end_angle, theta + kHalfTurn)) {
        widen(extent, centre - curve.radius);
      }
      return;
    }
    case Curve2dKind::ellipse: {
      const double centre = measure_of(axis, curve.center.x, curve.center.y);
      const double c = std::cos(curve.rotation);
      const double s = std::sin(curve.rotation);
      const double dx = axis.direction.x;
      const double dy = axis.direction.y;
      // Half the ellipse's projected width, combining what each semi-axis contributes. Unrotated
      // with radii 3 and 1, it is 3 along x and 1 along y.
      const double half = std::hypot((dy * s + dx * c) * curve.radius,
                                     (dy * c - dx * s) * curve.minor_radius);
      widen(extent, centre - half);
      widen(extent, centre + half);
      return;
    }
    case Curve2dKind::spline:
      // Poles are stored flat as x, y pairs, hence the step of two.
      for (std::size_t i = 0; i + 1 < curve.poles.size(); i += 2) {
        widen(extent, measure_of(axis, curve.poles[i], curve.poles[i + 1]));
      }
      return;
  }
}

}  // namespace kelvo::kernel
