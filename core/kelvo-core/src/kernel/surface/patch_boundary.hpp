#pragma once
// The boundary a patch fills, and the check that it is one closed ring. Kernel-private.
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>

#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

struct PatchBound {
  TopoDS_Edge edge;
  TopoDS_Face face;  // null when the edge has no neighbouring face
  int continuity = 0;  // 0 G0, 1 G1, 2 G2
};

// True when the edges form exactly one closed loop; otherwise false with the error's kind
// boundary_not_one_loop and, for ends that do not pair up, the positions of the edges there in
// `edges`.
bool patch_boundary_closes(const std::vector<PatchBound>& bounds, KernelError& error);

// The face over the boundary: exact and planar when it can be, else a filling.
Solid patch_impl(const std::vector<PatchBound>& bounds, const std::vector<CurveChain>& rails,
                 const std::vector<Vec3>& points, KernelError& error);

}  // namespace kelvo::kernel
