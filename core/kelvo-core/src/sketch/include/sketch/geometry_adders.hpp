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

// The sketch curve that draws the same points as an edge's exact 2-D record, so that what is
// written for sketch curves (flattening, lengths, DXF entities) serves edges too. Number 0, no
// flags, no link. An arc whose angles are a whole turn apart is a full turn ending at its start
// angle plus 2 pi; an ellipse's minor radius is held to its major one. A spline takes weight 1
// for each pole its record has no weight for. A kind the record does not know gives a point-kind
// curve without parameters.
SketchCurve sketch_curve_from_edge(const CurveGeometry& edge);

// The new curve's number with `link` stored as where it came from; none, adding nothing, for a
// record that makes no curve: an unknown kind, a number that is not finite, or spline lists that
// disagree or that a sketch may not store (an unclamped open spline, say: spline_rules.hpp).
std::optional<std::uint64_t> add_curve_geometry(Sketch& sketch, const CurveGeometry& geometry, const std::string& link);

// A point piece as a point curve, a curve piece through add_curve_geometry.
std::optional<std::uint64_t> add_projected_geometry(Sketch& sketch, const ProjectedGeometry& piece,
                                                    const std::string& link);

}  // namespace kelvo::sketch
