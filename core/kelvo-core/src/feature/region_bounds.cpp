/*
 * Estimates a box around a region in its sketch plane by growing an inside-out box over the curves
 * of the outer loop and the holes. It may come out larger than the region, since arcs count as
 * whole circles and splines by their poles.
 */
#include "feature/region_bounds.hpp"

#include <algorithm>
#include <limits>

namespace kelvo::feature {

namespace {

void grow_region_bounds(RegionBounds& bounds, double u, double v) {
  bounds.umin = std::min(bounds.umin, u);
  bounds.vmin = std::min(bounds.vmin, v);
  bounds.umax = std::max(bounds.umax, u);
  bounds.vmax = std::max(bounds.vmax, v);
}

void grow_by_curve(RegionBounds& bounds, const CurveGeometry& curve) {
  switch (curve.kind) {
    case CurveGeometryKind::line:
      grow_region_bounds(bounds, curve.start.x, curve.start.y);
      grow_region_bounds(bounds, curve.end.x, curve.end.y);
      return;
    case CurveGeometryKind::circle:
    case CurveGeometryKind::arc:
    case CurveGeometryKind::ellipse:
      // A quarter arc of radius 2 about the origin gives -2 to 2 both ways, not 0 to 2.
      grow_region_bounds(bounds, curve.center.x - curve.radius, curve.center.y - curve.radius);
      grow_region_bounds(bounds, curve.center.x + curve.radius, curve.center.y + curve.radius);
      return;
    case CurveGeometryKind::spline:
      // Poles lie flat as u, v pairs; a last value without a partner is passed over.
      for (std::size_t i = 0; i + 1 < curve.poles.size(); i += 2) grow_region_bounds(bounds, curve.poles[i], curve.poles[i + 1]);
      return;
  }
}

}  // namespace

RegionBounds profile_bounds(const kelvo::SketchRegion& region) {
  constexpr double big = std::numeric_limits<double>::max();
  // The first point replaces all four limits; a region without curves keeps its min above its max.
  RegionBounds bounds{big, big, -big, -big};
  for (const CurveGeometry& curve : region.outer) grow_by_curve(bounds, curve);
  for (const std::vector<CurveGeometry>& hole : region.holes) {
    for (const CurveGeometry& curve : hole) grow_by_curve(bounds, curve);
  }
  return bounds;
}

}  // namespace kelvo::feature
