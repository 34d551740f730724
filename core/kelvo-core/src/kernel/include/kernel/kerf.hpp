#pragma once
// The path a cutter of a given width follows so that its cut lands on a flat face's boundary. No
// Open CASCADE here.
#include <vector>

#include "kernel/distance.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// The face's outline moved out by half the kerf and every hole moved in by half the kerf, as
// curves in the frame's 2-D coordinates, loop by loop in the face's wire order. A kerf of 0 gives
// the face's own boundary. Empty with `error` set when refused: kind kerf_closes (with
// `kerf_hole` saying which loop) when the cutter closes a hole or pinches the outline.
std::vector<Curve2d> kerf_path(const Solid& body, const SubShapeRef& ref, const PlaneFrame& frame,
                               double kerf, KernelError& error);

}  // namespace kelvo::kernel
