#pragma once
// Curves that come into a sketch from outside it (model edges, section curves, another sketch's
// curves) as typed records, each added as ordinary geometry that remembers what it came from.
#include <cstdint>
#include <optional>
#include <string>

#include "kelvo/curve_geometry.hpp"
#include "projection.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::sketch {

// The new curve's number with `link` stored as where it came from; none, adding nothing, for a
// record that makes no curve: an unknown kind, a number that is not finite, or spline lists that
// disagree or that a sketch may not store (an unclamped open spline, say: spline_rules.hpp).
std::optional<std::uint64_t> add_curve_geometry(Sketch& sketch, const CurveGeometry& geometry, const std::string& link);

// A point piece as a point curve, a curve piece through add_curve_geometry.
std::optional<std::uint64_t> add_projected_geometry(Sketch& sketch, const ProjectedGeometry& piece,
                                                    const std::string& link);

}  // namespace kelvo::sketch
