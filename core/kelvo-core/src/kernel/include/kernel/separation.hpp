#pragma once
// Taking a shape of several solids apart into one body per lump, and asking whether two solids
// shared volume or merged, from the boolean run on them. No Open CASCADE here.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// Where each face, edge and vertex of one lump sits in the source shape's canonical lists: one
// entry per element of the lump, the source's count of that kind when it is not found there.
struct LumpOrigins {
  std::vector<std::uint64_t> faces;
  std::vector<std::uint64_t> edges;
  std::vector<std::uint64_t> vertices;

  bool operator==(const LumpOrigins&) const = default;
};

// One Solid per solid of more than (1e-6 mm)^3, larger volume first, then by the lower minimum
// corner (x, then y, then z). An empty or void shape gives no lumps and no report. `origins` is
// cleared, then gets one entry per lump.
std::vector<Solid> separate_solids(const Shape& source, KernelError& error,
                                   std::vector<LumpOrigins>& origins);
std::vector<Solid> separate_solids_without_origins(const Shape& source, KernelError& error);
// Where each piece's faces, edges and vertices sit in the source's lists, one entry per piece.
// Open CASCADE failures pass to the caller's guard.
std::vector<LumpOrigins> lump_origins(const Shape& source, const std::vector<Solid>& lumps);
// Whether the shape holds two solids or more: only then can taking it apart give two lumps, and
// counting them costs nothing beside measuring each one's volume.
bool holds_several_solids(const Shape& shape);

// Whether a cut of `body`, whose result and history are given, took material from it: nothing is
// left, or the result is bounded somewhere by the tool alone, or else it holds less volume than the
// body (the cut's face merged into a face of the body in the same plane). A face both operands gave
// is otherwise where the two only touch.
bool cut_took_material(const Shape& body, const Shape& result, const CombineHistory& history);
// Whether `fused`, the union of the two, holds fewer solids than they hold together: they share
// volume or touch over a face. The union a join makes anyway answers it, so no boolean of its own
// is run for the question.
bool fuse_joined(const Shape& first, const Shape& second, const Shape& fused);

}  // namespace kelvo::kernel
