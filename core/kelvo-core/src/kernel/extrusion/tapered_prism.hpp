#pragma once
// One side of a tapered extrusion: a region swept straight along its normal between two distances,
// its walls then leaned by the taper about the region's own plane. The tapered extrusion builds one
// such piece per side of the sketch plane and joins them. Kernel-private; Open CASCADE failures
// reach the caller's guard.
#include <TopoDS_Shape.hxx>
#include <gp_Dir.hxx>

#include "kelvo/message_template.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/region.hpp"
#include "naming/naming_history.hpp"

namespace kelvo::kernel {

inline constexpr MessageTemplate kTaperConsumesProfile{
    "kernel.taper_consumes_profile_before_sweep_ends",
    "That taper consumes the profile before the sweep ends"};

// The region swept from `from` to `to` along its unit normal; with a taper (degrees, anything but
// exactly 0) every wall except the caps is drafted by -taper about the region's plane, pulled along
// `draft_direction`. `start` and `end` are the whole feature's distances: a cap of this piece is
// flagged when it lies exactly at one of them. A null shape with `error` set on refusal; distances
// or a taper that are not finite never reach the sweep.
TopoDS_Shape tapered_prism_side(const Region& region, double from, double to, double taper,
                                const gp_Dir& draft_direction, KernelError& error, double start,
                                double end, OriginHistory* history);

}  // namespace kelvo::kernel
