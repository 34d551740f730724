#pragma once
// Thin features: a wall of constant thickness along every boundary loop of a closed region, the
// walls of one region joined into one solid, swept straight along the region's normal between two
// distances (faces "Bottom", "Top", "Side") or turned about an axis between two angles ("Start",
// "End", "Side"). `inner` and `outer` are the wall's edges as signed offsets from the boundary.
// A wall the offsets cannot make is kind result_invalid; a turned wall crossing its axis is kind
// crosses_axis. Every refusal returns an empty Solid and leaves the history untouched. No Open
// CASCADE here.
#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"
#include "kernel/region.hpp"

namespace kelvo::kernel {

Solid thin_extrude(const Region& region, double inner, double outer, double start, double end,
                   KernelError& error, NamingHistory* history);
Solid thin_extrude_impl(const Region& region, double inner, double outer, double start,
                        double end, KernelError& error, NamingHistory* history);

Solid thin_revolve(const Region& region, double inner, double outer, Vec3 axis_point,
                   Vec3 axis_direction, double start, double end, KernelError& error,
                   NamingHistory* history);
Solid thin_revolve_impl(const Region& region, double inner, double outer, const Vec3& axis_point,
                        const Vec3& axis_direction, double start, double end,
                        KernelError& error, NamingHistory* history);

}  // namespace kelvo::kernel
