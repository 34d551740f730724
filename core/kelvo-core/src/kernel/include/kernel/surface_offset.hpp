#pragma once
// A new sheet at a constant distance from a surface: named faces of any body sewn into one surface,
// or a whole sheet body.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// `faces` empty offsets the whole body, which must be a sheet. The distance is signed along each
// face's outward normal; one that reaches a curved face's own centre of curvature is refused, and so
// is an answer that closes into a solid. An empty Solid after a refusal.
Solid offset_surface(const Solid& body, const std::vector<std::uint64_t>& faces, double distance,
                     KernelError& error);

}  // namespace kelvo::kernel
