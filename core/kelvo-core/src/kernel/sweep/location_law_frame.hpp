#pragma once
// The frame a sweep's location law places its section in at one point of the path.
// Kernel-private.
#include <BRepFill_LocationLaw.hxx>
#include <gp_Ax3.hxx>

namespace kelvo::kernel {

// The frame at `abscissa` along the law: origin the law's point, main direction its third column
// and x direction its first. False when the abscissa falls outside the laws, the law cannot be
// evaluated there, or either column is too short (1e-7) to give a direction.
bool location_law_frame(BRepFill_LocationLaw& law, double abscissa, gp_Ax3& frame);

}  // namespace kelvo::kernel
