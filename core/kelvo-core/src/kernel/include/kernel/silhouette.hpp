#pragma once
// The outline of a body seen along one direction: the curves where its surfaces turn away from
// the viewer, which a sketch receives when a whole body is projected into it. No Open CASCADE
// here.
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// Seen along the frame's normal, measured along its x and y axes: the visible outline, then the
// hidden one, each curve once. Edges are no outline, so a body of flat faces has none; an outline
// seen end-on (a point) is left out. Empty with `error` set when the body has no geometry or the
// outline cannot be drawn.
std::vector<Curve2d> silhouette_curves(const Solid& body, const PlaneFrame& frame,
                                       KernelError& error);

}  // namespace kelvo::kernel
