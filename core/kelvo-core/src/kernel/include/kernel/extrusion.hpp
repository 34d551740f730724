#pragma once
// Extrusions: a planar region, or a run of sketch curves, swept straight along its plane's normal.
// Distances are signed millimetres along the region's unit normal from its plane; either may be the
// larger. Solids label their faces "Bottom" (the cap at the start), "Top" (the cap at the end) and
// "Side". Each returns an empty Solid and fills `error` when it refuses. No Open CASCADE here.
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"
#include "kernel/region.hpp"

namespace kelvo::kernel {

// The straight prism from `start` to `end`. With a history, every face, edge and vertex lists the
// boundary curves it came from (numbered through the outer loop, then each hole), and the caps
// carry at_start and at_end.
Solid make_prism_impl(const Region& region, double start, double end, KernelError& error,
                      NamingHistory* history);
Solid make_prism(const Region& region, double start, double end, KernelError& error);
Solid make_prism_with_history(const Region& region, double start, double end, KernelError& error,
                              NamingHistory& history);

// The prism with its walls leaned: `taper_below` (degrees) for the material below the region's
// plane, `taper_above` for the material above it. A positive taper grows the section away from the
// plane. Both exactly zero: the straight prism. A taper the geometry cannot carry through is kind
// result_invalid.
Solid make_drafted_prism(const Region& region, double start, double end, double taper_below,
                         double taper_above, KernelError& error, NamingHistory* history);

// Sheets of walls, without caps and without labels: one open or closed run of curves, or every
// boundary loop of a region (a compound of one sheet per loop when there are several).
Solid extrude_run(const PlaneFrame& frame, const std::vector<Curve2d>& run, double start,
                  double end, KernelError& error);
Solid extrude_tool_region(const Region& region, double start, double end, KernelError& error);
Solid sweep_loops_into_sheet(const PlaneFrame& frame,
                             const std::vector<const std::vector<Curve2d>*>& loops, double start,
                             double end, KernelError& error);

}  // namespace kelvo::kernel
