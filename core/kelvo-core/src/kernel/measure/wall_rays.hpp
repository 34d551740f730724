#pragma once
// The rays a face's wall thickness is measured along.
#include <TopoDS_Face.hxx>
#include <gp_Lin.hxx>

#include <vector>

namespace kelvo::kernel {

// One ray from every sample of a 25 x 25 grid over the face's parameter rectangle (both ends
// included) that is not outside the face and has a normal there, running against the outward
// normal into the material. None for a face without a surface or with an unbounded rectangle.
std::vector<gp_Lin> wall_rays(const TopoDS_Face& face);

}  // namespace kelvo::kernel
