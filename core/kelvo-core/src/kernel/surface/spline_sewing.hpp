#pragma once
// The tight box of B-spline surfaces, which the sewing and its tests reach.
#include <Geom_BSplineSurface.hxx>

#include <vector>

#include "kernel/types.hpp"

namespace kelvo::kernel {

// The surfaces' own extent (within 1e-9 mm unless the split limit is reached), from their Bezier
// pieces; minima +infinity and maxima -infinity for none.
Box spline_patches_bounding_box(const std::vector<Handle(Geom_BSplineSurface)>& surfaces);

}  // namespace kelvo::kernel
