#pragma once
// Where a plane cuts a body, drawn in the plane's own 2-D coordinates, and which edges of a body
// are seams. Read-only questions that drawings, sketches and the entity search ask of an exact
// body. No Open CASCADE here.
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// The curves where the plane through the frame's origin, square to its normal, cuts the body,
// measured along the frame's x and y axes. They come as the intersection finds them: not sorted,
// not joined into loops, each running either way along its loop. A plane that misses the body gives
// none and no failure. Empty with `error` set when the body has no geometry or cannot be cut.
std::vector<Curve2d> section_of(const Solid& body, const PlaneFrame& frame, KernelError& error);

// One flag per edge, in the body's edge order: set when the edge is a seam, a face meeting itself
// along it (the line down a cylinder's side). Empty with `error` set for a body without geometry.
std::vector<bool> seam_edges(const Shape& shape, KernelError& error);

}  // namespace kelvo::kernel
