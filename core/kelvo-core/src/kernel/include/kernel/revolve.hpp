#pragma once
// Revolves: a closed sketch region, or runs of sketch curves, turned about an axis lying in their
// plane. Angles in radians (either order; at most one full turn), lengths in millimetres. The solid
// labels its faces "Start" (the cap at the start angle), "End" and "Side"; a full turn has no
// caps. Every refusal returns an empty Solid with `error` filled and leaves the history untouched.
// A profile that crosses its axis is kind crosses_axis. No Open CASCADE here.
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"
#include "kernel/region.hpp"

namespace kelvo::kernel {

// The solid of the region turned from `start` to `end`. With a history, every element lists the
// boundary curves it came from (numbered through the outer loop, then each hole).
Solid revolve(const Region& region, Vec3 axis_point, Vec3 axis_direction, double start,
              double end, KernelError& error, NamingHistory* history);
Solid revolve_impl(const Region& region, const Vec3& axis_point, const Vec3& axis_direction,
                   double start, double end, KernelError& error, NamingHistory* history);

// Sheets: one run of curves on the sketch's plane, or every boundary loop of a region (a compound
// of one sheet per loop, in loop order, when there are several).
Solid revolve_run_surface(const PlaneFrame& plane, const std::vector<Curve2d>& run,
                          const Vec3& axis_point, const Vec3& axis_direction, double start,
                          double end, KernelError& error);
Solid revolve_boundary_surface(const Region& region, const Vec3& axis_point,
                               const Vec3& axis_direction, double start, double end,
                               KernelError& error);
Solid revolve_surface_impl(const PlaneFrame& plane,
                           const std::vector<const std::vector<Curve2d>*>& runs,
                           const Vec3& axis_point, const Vec3& axis_direction, double start,
                           double end, KernelError& error);

}  // namespace kelvo::kernel
