#pragma once
// A face or an edge of a body drawn flat in a sketch plane, and sketch curves projected onto a
// sheet body and imprinted into its faces. No Open CASCADE here.
#include <vector>

#include "kernel/distance.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// The referenced edge, or every edge of the referenced face or corner, as curves in the frame's
// 2-D coordinates (seen along x * y). Edges seen edge-on are left out, and then coinciding curves
// are merged; when nothing is left the refusal's kind is degenerate. A whole body is refused: it
// has no single projection. Empty with `error` set when refused.
std::vector<Curve2d> project_to_plane(const Solid& body, const SubShapeRef& ref,
                                      const PlaneFrame& frame, KernelError& error);

// The curves, joined in order into one chain on the frame's plane, projected along the frame's
// normal onto the sheet and split into its faces. `history` is emptied, then every element of the
// result names the sheet's elements it came from (in `first`); the imprinted edges name the face
// they cut in `edges_from_faces`. Empty with `error` set when refused; kind no_effect when the
// curves miss the sheet or land only on its existing edges.
Solid imprint_projection(const Solid& sheet, const PlaneFrame& frame,
                         const std::vector<Curve2d>& curves, KernelError& error,
                         CombineHistory& history);

}  // namespace kelvo::kernel
