#pragma once
// The frames a pattern along a path places its copies on: for each station (an arc length in mm
// from the path's start) the point of the path there, with Z along the direction of travel. A path
// in one plane keeps that plane's normal as every frame's Y axis. No Open CASCADE here.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// The path as sketch curves; the sketch's normal is the frames' Y axis. The end of the path
// nearer `start` is its start. One frame per station in the order asked; empty on a refusal.
std::vector<PlaneFrame> path_stations_from_curves(const PlaneFrame& sketch,
                                                  const std::vector<Curve2d>& path,
                                                  const Vec3& start,
                                                  const std::vector<double>& stations,
                                                  KernelError& error);
// The path as edges of one body, by index into its edge order.
std::vector<PlaneFrame> path_stations_from_edges(const Shape& body,
                                                 const std::vector<std::uint64_t>& path,
                                                 const Vec3& start,
                                                 const std::vector<double>& stations,
                                                 KernelError& error);

}  // namespace kelvo::kernel
