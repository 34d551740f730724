#pragma once
// The vertices of a body with their positions and how many edges meet at each. No Open CASCADE
// here.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

struct VertexInfo {
  Vec3 position{};
  std::uint64_t valence = 0;  // distinct edges meeting at the vertex
};

// One entry per vertex in the body's canonical vertex order; empty after a failure.
std::vector<VertexInfo> vertices(const Shape& body, KernelError& error);

}  // namespace kelvo::kernel
