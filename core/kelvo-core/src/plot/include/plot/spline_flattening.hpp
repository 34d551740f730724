#pragma once
// Splines are the one kind of plotted curve the writers cannot draw alone: turning one into
// straight runs is the sketch's curve tools' work, and those sit above this library. Whoever hands
// a plot to a writer hands in the flattening too (the drawing library offers the sketch's).
#include <functional>
#include <optional>
#include <vector>

#include "kelvo/curve_geometry.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::plot {

struct SplinePolyline {
  std::vector<Vec2> points;
  bool closed = false;  // the first point is not repeated at the end
};

// The polyline of a spline within `tolerance` mm, or none when the spline has nothing usable to
// draw. An empty function draws no spline at all.
using SplineFlattening = std::function<std::optional<SplinePolyline>(const CurveGeometry& spline, double tolerance)>;

}  // namespace kelvo::plot
