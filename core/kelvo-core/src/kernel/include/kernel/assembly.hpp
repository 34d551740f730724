#pragma once
// Two bodies held as one without a boolean, for bodies a fuse cannot take (sheets) and for pieces
// that must stay apart inside one body. No Open CASCADE here.
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// A compound of both operands' shapes, each with its own location and orientation. `history` is
// filled on success: every result face and edge lists the operand element it is (`first` or
// `second`); the generated aspects and the vertices are sized to the result and left empty. On
// failure the result is empty and `history` is left as it was, unless Open CASCADE failed while
// filling it.
Solid assemble_bodies(const Solid& first, const Solid& second, KernelError& error,
                      CombineHistory& history);

// One compound of every body's shape, made in one step, so that a tool of many separate pieces
// costs its pieces' count and no more. Fewer than two bodies, or an empty one, is refused with the
// texts of assemble_bodies.
Solid assemble_all(const std::vector<Solid>& bodies, KernelError& error);

}  // namespace kelvo::kernel
