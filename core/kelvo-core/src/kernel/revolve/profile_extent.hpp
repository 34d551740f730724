#pragma once
// How far a planar profile reaches along a line of its plane: the revolve measures it across its
// axis to refuse a profile that crosses the axis. No Open CASCADE here.
#include <limits>

#include "kernel/types.hpp"

namespace kelvo::kernel {

// A point p of the profile's plane measures (p - origin) . direction; `direction` is a unit
// vector.
struct MeasuringAxis {
  Vec2 origin;
  Vec2 direction{1.0, 0.0};
};

// Starts empty: lower above upper.
struct ProfileExtent {
  double lower = std::numeric_limits<double>::infinity();
  double upper = -std::numeric_limits<double>::infinity();
};

// Widens the extent to cover the curve's measure. A spline counts by its control polygon, which
// bounds it (so the extent may be wider than the curve). A curve of no known kind changes nothing.
void extend_profile_extent(const Curve2d& curve, const MeasuringAxis& axis, ProfileExtent& extent);

}  // namespace kelvo::kernel
