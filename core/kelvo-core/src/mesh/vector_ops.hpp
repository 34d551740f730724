#pragma once
// The infinity and the sign the cage and field arithmetic share; their vector sums are
// kelvo/geometry.hpp's.
#include <cmath>
#include <limits>

#include "kelvo/geometry.hpp"

namespace kelvo::vector_ops {

inline constexpr double kInf = std::numeric_limits<double>::infinity();

inline double sign(double v) { return v > 0.0 ? 1.0 : v < 0.0 ? -1.0 : 0.0; }

}  // namespace kelvo::vector_ops
