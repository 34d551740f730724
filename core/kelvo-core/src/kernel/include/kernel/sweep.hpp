#pragma once
// A closed sketch region carried along a path into a solid (with naming history) or a sheet. The
// profile is never moved onto the path: exactly one end of an open path must start on the
// profile's plane, and a closed path must cross it. No Open CASCADE here.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

struct SweepOptions {
  std::uint8_t fixed = 0;  // 1: every section stays parallel to the profile as drawn
  double twist = 0.0;  // degrees from the path's start to its end, right-handed about its start
};

// The sections a twist is carried by: one per 7.5 degrees, at least 6 and at most 360. The twist
// must be finite.
std::uint64_t twist_station_count(double twist);

// The path and rail as sketch curves (an empty rail means none); solid result.
Solid sweep_along_curves(const kelvo::SketchRegion& profile, const PlaneFrame& path_frame,
                         const std::vector<Curve2d>& path, const CurveChain& rail,
                         const SweepOptions& options, KernelError& error,
                         NamingHistory* history);
// The path and rail as edges of one body, by index into its edge order (no rail indices means
// no rail); solid result.
Solid sweep_along_edges(const kelvo::SketchRegion& profile, const Shape& body,
                        const std::vector<std::uint64_t>& path_edges,
                        const std::vector<std::uint64_t>& rail_edges, const SweepOptions& options,
                        KernelError& error, NamingHistory* history);
// The same into a sheet, one per boundary loop, without naming history.
Solid sweep_surface_along_curves(const kelvo::SketchRegion& profile, const PlaneFrame& path_frame,
                                 const std::vector<Curve2d>& path, const CurveChain& rail,
                                 const SweepOptions& options, KernelError& error);
Solid sweep_surface_along_edges(const kelvo::SketchRegion& profile, const Shape& body,
                                const std::vector<std::uint64_t>& path_edges,
                                const std::vector<std::uint64_t>& rail_edges,
                                const SweepOptions& options, KernelError& error);

}  // namespace kelvo::kernel
