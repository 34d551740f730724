#pragma once
// One face filling one closed loop of edges, returned as a sheet: a ring of sketch curves, or free
// edges of a sheet body each meeting the patch at G0, G1 or G2. Rails and points shape the
// interior. No Open CASCADE here.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// The ring's curves on the sketch's plane; every boundary is positional.
Solid patch_from_curves(const PlaneFrame& frame, const std::vector<Curve2d>& ring,
                        const std::vector<CurveChain>& rails, const std::vector<Vec3>& points,
                        KernelError& error);
// Edges of the sheet body (indices into its edge order), each with its continuity: 0 G0, 1 G1,
// 2 G2.
Solid patch_from_edges(const Shape& body, const std::vector<std::uint64_t>& edges,
                       const std::vector<int>& continuities, const std::vector<CurveChain>& rails,
                       const std::vector<Vec3>& points, KernelError& error);

}  // namespace kelvo::kernel
