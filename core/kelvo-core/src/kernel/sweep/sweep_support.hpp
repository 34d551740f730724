#pragma once
// Small decisions the sweep, twisted-sweep and loft builders share: whether a guide rail reaches
// both ends of a path, how a profile is rolled for a twist without moving the seams of its closed
// curves, how a loft section is rotated to start at a chosen edge, and whether two section planes
// coincide. None reports a KernelError; Open CASCADE failures reach the caller's guard.
#include <TopoDS_Wire.hxx>
#include <gp_Trsf.hxx>

#include <cstdint>

#include "kernel/types.hpp"
#include "loft/loft_sections.hpp"

namespace kelvo::kernel {

// The rail meets the plane square to the path at its start and at its end (within 1e-6, or by
// crossing it between two of 257 samples). False with `miss` the nearest sample's distance from the
// first plane it misses and `at_start` telling which end that is.
bool guide_rail_reaches_path_ends(const TopoDS_Wire& path, const TopoDS_Wire& rail, double& miss,
                                  bool& at_start);

// The profile carried by `twisted`, except that each closed periodic edge is rebuilt so its seam
// sits where `untwisted` puts it, carried along with the edge's centre: a turned circle would
// otherwise drag its seam round and skew the sweep's side faces. False when a copy fails.
bool roll_profile(const TopoDS_Wire& profile, const gp_Trsf& untwisted, const gp_Trsf& twisted,
                  TopoDS_Wire& rolled);

// The section starting at edge `start` (modulo its edge count), its numbers rotated with it. Second
// numbers are kept only when every edge has one: rotating a partial list would leave gaps in it.
LoftSection rotate_section(const LoftSection& section, std::uint64_t start);

// Normals parallel or opposite (1e-12 rad) and the second origin within 1e-6 of the first plane.
// Frames without a usable normal describe no plane.
bool same_plane(const PlaneFrame& first, const PlaneFrame& second);

}  // namespace kelvo::kernel
