#pragma once
// What the kernel tells the document's element naming about a result: where each face, edge and
// vertex came from, as plain index lists into the inputs' fixed element orders, and the corner
// positions the naming orders vertices by. No Open CASCADE here.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// The origins of one result element: positions in the first and in the second input's list.
struct CombineOrigins {
  std::vector<std::uint64_t> first;
  std::vector<std::uint64_t> second;

  bool operator==(const CombineOrigins&) const = default;
};

// One entry per result element in each list, in the result's fixed order. The "from" lists hold
// what a result edge (vertex) was generated from: the faces (edges) whose meeting made it.
struct CombineHistory {
  std::vector<CombineOrigins> faces;
  std::vector<CombineOrigins> edges;
  std::vector<CombineOrigins> edges_from_faces;
  std::vector<CombineOrigins> vertices;
  std::vector<CombineOrigins> vertices_from_edges;

  bool operator==(const CombineHistory&) const = default;
};

// One connected piece of a result: its elements as positions in the whole result, in the
// piece's own element order.
struct LumpOrigins {
  std::vector<std::uint64_t> faces;
  std::vector<std::uint64_t> edges;
  std::vector<std::uint64_t> vertices;

  bool operator==(const LumpOrigins&) const = default;
};

struct VertexInfo {
  Vec3 position{};
  std::uint64_t valence = 0;  // distinct edges meeting at the vertex
};

// One record per vertex of the shape, in its fixed vertex order; empty with `error` set when the
// shape has no geometry or cannot be read.
std::vector<VertexInfo> vertices(const Shape& shape, KernelError& error);

// The boolean of two exact bodies: 0 fuse, 1 cut (first minus second), 2 common. The operands are
// only read. An empty result with no failure in `error` means nothing solid was left; the history
// is then emptied. With a history, every list is sized to the result and normalised.
enum : std::uint8_t { combine_fuse = 0, combine_cut = 1, combine_common = 2 };
Solid combine(const Solid& first, const Solid& second, std::uint8_t operation, KernelError& error,
              CombineHistory* history);
Solid combine_without_history(const Solid& first, const Solid& second, std::uint8_t operation,
                              KernelError& error);

// Sorts both index lists of every entry ascending and drops repeats.
void normalize_index_lists(std::vector<CombineOrigins>& list);

}  // namespace kelvo::kernel
