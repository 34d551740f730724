#pragma once
// Whether the numbers of a spline make a rational B-spline a sketch can store: open (clamped to its
// first and last pole) or closed (periodic). Counts and numbers only, never pole positions.
#include <cstdint>
#include <vector>

#include "sketch/sketch_error.hpp"

namespace kelvo::sketch {

// Curves of a higher degree cannot become model edges, and every evaluation costs the square of
// the degree; no drawing tool comes near this.
inline constexpr std::int32_t kMaxSplineDegree = 25;
// Ten times the densest curve an import or projection sensibly brings, so that whoever fills
// defaults per pole (weights, knots) can refuse a count before reserving for it.
inline constexpr std::uint64_t kMaxSplinePoles = 100000;

// Accepted, or the first rule broken (code "INVALID_ARGUMENT"). Callers fill the defaults first:
// no weights become 1 per pole, no knots a uniform clamped or periodic vector.
SketchError check_spline(std::uint64_t poles, const std::vector<double>& weights, const std::vector<double>& knots,
                         const std::vector<std::uint32_t>& multiplicities, std::uint32_t degree, bool closed);

}  // namespace kelvo::sketch
