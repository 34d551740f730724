#pragma once
// Chamfers whose two setbacks differ, each measured on a face chosen by index so that a request
// cuts the same chamfer on every rebuild. No Open CASCADE here.
#include <vector>

#include "kernel/blend_operands.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// The first setback lies on the lower-numbered of the edge's two faces. Refusals: the operand
// checks (kind left as it was); an edge with fewer than two distinct faces (edge_not_between_faces,
// the edge set as the one at fault); setbacks the geometry cannot take (result_invalid); an edge no
// chamfer can rest on (invalid_argument); any other Open CASCADE failure (kind left as it was).
// A given history is filled on success.
Solid chamfer_setbacks(const Solid& body, const std::vector<SetbackChamfer>& chamfers,
                       KernelError& error, BlendHistory* history);
Solid chamfer_setbacks_without_history(const Solid& body,
                                       const std::vector<SetbackChamfer>& chamfers,
                                       KernelError& error);
// Empties `history` first.
Solid chamfer_setbacks_with_history(const Solid& body, const std::vector<SetbackChamfer>& chamfers,
                                    KernelError& error, BlendHistory& history);

}  // namespace kelvo::kernel
