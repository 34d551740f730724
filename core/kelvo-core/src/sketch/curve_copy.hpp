#pragma once
// Adding a curve made from another (a mirrored, patterned or offset copy) through the sketch's
// own adders, so that a copy is stored exactly as a drawn curve of its kind would be: a new
// number, the source's construction and centreline flags, no constraints and no projection link.
#include <cstdint>
#include <optional>

#include "sketch/sketch.hpp"

namespace kelvo::sketch {

// `shape` holds the copy's kind, parameters and spline data; an arc's stored end points are
// recomputed from its angles and a spline's from its poles. None for a record its kind cannot be
// read from.
std::optional<std::uint64_t> add_curve_copy(Sketch& sketch, const SketchCurve& source, const SketchCurve& shape);

}  // namespace kelvo::sketch
