#pragma once
// Growing a sheet body outward past chosen free edges.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// Only extensions with an exact form are built: a straight strip from an edge whose outward
// direction is the same all along it, and a flat ring round a full circle bounding a flat face;
// anything else is refused, never approximated. `history` is emptied first; after success each
// result face, edge and vertex lists (in `first`) the input element it continues, and the "from"
// aspects are sized and empty.
Solid extend_sheet(const Shape& sheet, const std::vector<std::uint64_t>& edges, double distance,
                   KernelError& error, CombineHistory& history);

}  // namespace kelvo::kernel
