#pragma once
// What the kernel tells the document's element naming about a result: where each face, edge and
// vertex came from, as plain index lists into the inputs' fixed element orders, and the corner
// positions the naming orders vertices by. No Open CASCADE here.
#include <cstdint>
#include <vector>

#include "kernel/combine.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/separation.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

struct VertexInfo {
  Vec3 position{};
  std::uint64_t valence = 0;  // distinct edges meeting at the vertex
};

// One record per vertex of the shape, in its fixed vertex order; empty with `error` set when the
// shape has no geometry or cannot be read.
std::vector<VertexInfo> vertices(const Shape& shape, KernelError& error);
// The same records, kept on the shape from the first call on, for readers that come back to one
// shape again and again (every view of a drawing reads every corner it draws). The naming of each
// new shape lists them once through vertices() and keeps nothing: the shapes undo keeps would
// hold them all.
const std::vector<VertexInfo>& kept_vertices(const Shape& shape, KernelError& error);

}  // namespace kelvo::kernel
