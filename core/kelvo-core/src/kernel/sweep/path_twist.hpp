#pragma once
// Where a twisting sweep places its section: the axis the twist turns about and the stations at
// equal arc-length steps along the path, each with the motion that carries the section there from
// the path's start. Kernel-private.
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"

namespace kelvo::kernel {

struct PathStation {
  TopoDS_Vertex vertex;  // on the path
  double fraction = 0.0;  // of the path's length, 0 at its start and 1 at its end
  gp_Trsf motion;  // carries the path's start onto this station
};

// The orientation mode in which sections keep the profile's own orientation; any other mode
// follows the path's moving frame.
inline constexpr int kFixedOrientation = 1;

// The path's start point and its unit tangent there, +Z where the tangent vanishes.
gp_Ax1 path_start_axis(const TopoDS_Wire& path);

// Appends steps + 1 stations (steps at least 1), fractions i / steps. False with `error` set when
// the path is too short or cannot be followed; stations appended before the refusal stay. Only the
// building of the path's frame law is guarded: other Open CASCADE failures reach the caller.
bool path_stations(const TopoDS_Wire& path, std::uint64_t steps, int mode,
                   std::vector<PathStation>& stations, KernelError& error);

}  // namespace kelvo::kernel
