#pragma once
// The smooth runs of edges a body's boundary is made of. No Open CASCADE here.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// Two edges meeting at a vertex continue each other when one leaves it exactly opposite to where
// the other arrives, to within this angle (a thousandth of a degree): a rounded corner's arc
// chains with its lines, two lines meeting at 179.9 degrees do not.
inline constexpr double kTangentChainAngle = 1.7453292519943296e-05;

// Every edge reachable from the edge at `start` by stepping across vertices where the curve
// carries straight on, the start included, in increasing index. Empty with `error` set for a body
// without geometry or a start past its edges.
std::vector<std::uint64_t> tangent_edge_chain(const Shape& shape, std::uint64_t start, KernelError& error);

}  // namespace kelvo::kernel
