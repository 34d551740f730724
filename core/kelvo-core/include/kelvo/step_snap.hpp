#pragma once
// A value held to a grid of steps for a reply, so that 5 reads 5 rather than 5.000000000000001.
// Multiplying the whole count of steps back by the step would add that noise again (15 at a step of
// 1e-9 would come back as 15.000000000000002); dividing by the step's exact reciprocal gives the
// double nearest to the count times the step. The + 0.0 turns a negative zero into zero.
#include <cmath>

namespace kelvo {

// `step` positive; halves round away from zero. A step whose reciprocal is no whole number (2.5,
// 0.3) has no exact divisor, and takes the count times the step.
inline double snap_to_step(double value, double step) {
  const double count = std::round(value / step);
  const double reciprocal = 1.0 / step;
  const double per_unit = std::round(reciprocal);
  if (per_unit >= 1.0 && std::abs(reciprocal - per_unit) <= 1e-9 * per_unit) return count / per_unit + 0.0;
  return count * step + 0.0;
}

}  // namespace kelvo
