#pragma once
// Prisms that drawing views and cuts use as cutting tools. No Open CASCADE here.
#include <array>
#include <optional>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// A block standing on the frame's plane that covers, with a wide margin, everything the extent
// (as extents_in_frame gives it: heights along the normal, then u along X, then v along Y) says
// lies above the plane, reaching 1 mm past the highest point. None, and nothing recorded, when
// nothing lies above the plane; none with `error` set when the prism refuses.
std::optional<Solid> covering_block(const std::array<double, 6>& extent, const PlaneFrame& frame,
                                    KernelError& error);

// The cylinder of the given radius about (centre_x, centre_y) of the frame's plane, between two
// depths along its normal. The prism's refusals stand.
Solid window_prism(const PlaneFrame& frame, double centre_x, double centre_y, double radius,
                   double start_depth, double end_depth, KernelError& error);

}  // namespace kelvo::kernel
