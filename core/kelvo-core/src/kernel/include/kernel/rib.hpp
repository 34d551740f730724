#pragma once
// Ribs: a wall of constant thickness standing on an open run of sketch curves (its spine), half
// on either side of it, rising from `start` to `end` along the sketch plane's normal (either
// order: a negative height grows against the normal). Faces are labelled "Bottom" (at the start),
// "Top" and "Side". Every refusal returns an empty Solid with `error` filled and leaves the history
// untouched. No Open CASCADE here.
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/region.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

Solid make_rib(const PlaneFrame& plane, const std::vector<Curve2d>& spine, double inner,
               double outer, double start, double end, KernelError& error);
// With the history, each side face lists the spine curve it runs along; the caps across the
// spine's ends list none.
Solid make_rib_with_history(const PlaneFrame& plane, const std::vector<Curve2d>& spine,
                            double inner, double outer, double start, double end,
                            KernelError& error, NamingHistory* history);
Solid make_rib_impl(const PlaneFrame& plane, const std::vector<Curve2d>& spine, double inner,
                    double outer, double start, double end, KernelError& error,
                    NamingHistory* history);

// The wall's footprint on the sketch plane, the band a rib stands on, as a region of the frame:
// counter-clockwise, without holes; empty loops on refusal, and a zeroed region when Open CASCADE
// fails.
Region rib_region(const PlaneFrame& frame, const std::vector<Curve2d>& spine, double inner,
                  double outer, KernelError& error);

}  // namespace kelvo::kernel
