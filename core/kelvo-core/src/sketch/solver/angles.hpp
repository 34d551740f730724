#pragma once
#include <cmath>
#include <numbers>

namespace kelvo::sketch::gcs {

// Into (-pi, pi], so that a residual of an angle is the shortest turn to its target.
inline double wrap_angle(double angle) {
  double wrapped = std::remainder(angle, 2.0 * std::numbers::pi);
  if (wrapped <= -std::numbers::pi) wrapped += 2.0 * std::numbers::pi;
  return wrapped;
}

}  // namespace kelvo::sketch::gcs
