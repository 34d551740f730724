#pragma once
// The rectangle in a sketch region's own plane coordinates that holds its boundary.
#include "kelvo/curve_geometry.hpp"

namespace kelvo::feature {

struct RegionBounds {
  double umin = 0.0;
  double vmin = 0.0;
  double umax = 0.0;
  double vmax = 0.0;
};

// Lines count both ends, splines their poles, circles, arcs and ellipses the square of centre plus
// and minus their (major) radius. A region with no curves gives the inverted rectangle of the
// largest doubles, which holds nothing.
RegionBounds profile_bounds(const kelvo::SketchRegion& region);

}  // namespace kelvo::feature
