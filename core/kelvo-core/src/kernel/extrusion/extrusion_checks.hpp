#pragma once
// The input checks and sentences every extrusion shares, so that a straight, drafted or targeted
// sweep refuses the same input in the same words. Kernel-private; no Open CASCADE here.
#include "kelvo/message_template.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/region.hpp"

namespace kelvo::kernel {

inline constexpr MessageTemplate kExtrusionNotFinite{
    "kernel.extrusion_start_end_must_both_finite",
    "An extrusion's start and end must both be finite numbers of millimetres"};
inline constexpr MessageTemplate kExtrusionTooShort{
    "kernel.extrusion_must_travel_least_mm_start",
    "An extrusion must travel at least {minimum} mm; a start and an end that close together do "
    "not enclose a solid"};
inline constexpr MessageTemplate kRegionNoBoundary{"kernel.region_no_boundary_extrude",
                                                   "That region has no boundary to extrude"};
inline constexpr MessageTemplate kRegionNotSwept{"kernel.not_sweep_region",
                                                 "The geometry kernel could not sweep that region"};
inline constexpr MessageTemplate kSweptWithoutVolume{"kernel.region_swept_shape_no_volume",
                                                     "That region swept into a shape with no volume"};
inline constexpr MessageTemplate kExtrusionRefused{
    "kernel.refused_extrusion", "The geometry kernel refused that extrusion{because}"};

// Both distances finite.
bool extrusion_distances_finite(double start, double end, KernelError& error);
// The travel end - start is at least 1e-6 long (refused with `too_short`, which names the
// minimum) and passes the length check as the extrusion distance.
bool extrusion_travel_usable(double start, double end, const MessageTemplate& too_short,
                             KernelError& error);
// The outer loop holds a curve.
bool region_has_boundary(const Region& region, KernelError& error);

}  // namespace kelvo::kernel
