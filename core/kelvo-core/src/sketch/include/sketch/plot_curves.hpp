#pragma once
// A sketch's curves as the drawing writers take them (plot/curves.hpp): each kind's numbers read
// from its parameter list, the flags as the pen, a spline's knots spelled out in full.
#include <optional>
#include <vector>

#include "plot/curves.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::sketch {

// None for a record that draws nothing: an unknown kind, or a list too short for its kind. A
// spline without spline data is a spline with none; one whose multiplicities or list make no knot
// list has no knots.
std::optional<plot::Curve> plot_curve(const SketchCurve& curve);
// Those of the curves that draw something, in order.
std::vector<plot::Curve> plot_curves(const std::vector<SketchCurve>& curves);

}  // namespace kelvo::sketch
