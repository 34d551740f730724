#pragma once
// The builder behind both path-frame entries. Kernel-private.
#include <TopoDS_Wire.hxx>
#include <gp_Dir.hxx>

#include <optional>

#include "kernel/path_frames.hpp"

namespace kelvo::kernel {

// `normal` given: the path lies in the plane with that normal. Refusals return an empty list;
// Open CASCADE failures become a refusal.
std::vector<PlaneFrame> path_stations_impl(const TopoDS_Wire& path, const Vec3& start,
                                           const std::vector<double>& stations,
                                           std::optional<gp_Dir> normal, KernelError& error);

}  // namespace kelvo::kernel
