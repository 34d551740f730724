#pragma once
// Solids from the closed cells a set of sheet bodies encloses between them.
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// The sheets are intersected with each other and every closed cell they bound is found; the cells
// come back largest first (equal volumes by the lower minimum corner: x, then y, then z). With keep
// points only the cells they name are returned, in that same order; each point must lie inside
// exactly one cell and on no cell's wall. The sheets are not changed. Empty after a refusal.
std::vector<Solid> boundary_fill(const std::vector<Shape>& operands, const std::vector<Vec3>& keep,
                                 KernelError& error);

}  // namespace kelvo::kernel
