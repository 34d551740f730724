#pragma once
// Sewing sheet bodies whose edges meet within a tolerance into one sheet, closed into a solid when
// asked and when nothing is left open. No Open CASCADE here.
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// The target and the other sheets, in order, sewn at `tolerance` (mm); the target alone sews its
// own faces. Sheets that do not all meet are refused with the kind result_invalid. With
// `make_solid`, a sewn sheet without free edges becomes a solid of positive volume, turned
// outward when it closed inward; one that cannot stays the sheet, without a failure. A given
// history gets faces, edges and vertices: the target's positions in `first`, the other sheets'
// in `second`, numbered on across them in order; it is emptied first and stays empty on failure.
Solid stitch(const Shape& target, const std::vector<Shape>& others, double tolerance,
             bool make_solid, KernelError& error, CombineHistory* history);
// The same, always with a history.
Solid stitch_with_history(const Shape& target, const std::vector<Shape>& others, double tolerance,
                          bool make_solid, KernelError& error, CombineHistory& history);

}  // namespace kelvo::kernel
