#pragma once
// Rounding edges of one body, each with a constant radius or a radius law. No Open CASCADE here.
#include <vector>

#include "kernel/blend_operands.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// All rounds built at once. Refusals: the operand checks and the radius-law rules (kind left as it
// was); a radius the geometry cannot take (kind result_invalid, which the fillet command answers
// by looking for the edge to blame); an edge no round can rest on (invalid_argument); any other
// Open CASCADE failure (kind left as it was). The result is empty on refusal.
Solid fillet_edges(const Solid& solid, const std::vector<FilletEdge>& edges, KernelError& error);
// The same, and `history` is filled; it is emptied first, so a refused call leaves it empty.
Solid fillet_edges(const Solid& solid, const std::vector<FilletEdge>& edges, KernelError& error,
                   BlendHistory& history);

}  // namespace kelvo::kernel
