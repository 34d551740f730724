#pragma once
// Hollowing a solid: a closed wall of a given thickness round a sealed void, every face keeping its
// wall. A body of several separate solids is hollowed piece by piece.
#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// Per result face, edge and vertex, the body's elements of that kind it is a moved or kept copy
// of, and those it was generated from; elements traced through either skin land in the same lists.
using HollowHistory = OffsetHistory;

// A positive thickness grows the wall outward (the body's own interior becomes the void), a
// negative one eats it inward (the outside stays). `history` is reset first and filled only on
// success; an empty Solid after a refusal.
Solid hollow_body(const Solid& solid, double thickness, KernelError& error, HollowHistory& history);
// Half the (positive) thickness to each side of the skin.
Solid hollow_body_middle(const Solid& solid, double thickness, KernelError& error,
                         HollowHistory& history);

}  // namespace kelvo::kernel
