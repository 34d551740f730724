#pragma once
// The rounding the analyses' replies share.
#include <cmath>

namespace kelvo::analysis {

// A multiple of `step`, divided by the step's reciprocal so that a reply writes 0.2731 rather than
// 0.27310000000000001; halves away from zero, and never a negative zero.
inline double snapped(double value, double step) {
  const double per_unit = std::round(1.0 / step);
  return std::round(value * per_unit) / per_unit + 0.0;
}

}  // namespace kelvo::analysis
