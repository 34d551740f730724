#pragma once
// The checks a solid's welded triangles pass before the exact library sees them.
#include "kelvo/mesh_triangles.hpp"
#include "mesh/solid.hpp"

namespace kelvo::mesh {

// Most vertices or triangles a solid may hold: the library counts them in 32-bit signed indices.
inline constexpr std::uint64_t kMostSolidElements = std::uint64_t{1} << 31;

// ok, non_finite_vertex, not_manifold (an edge not used once in each direction) or
// result_too_large, in that order of precedence. When ok and `pinched` is given, it says whether
// skins touch at a corner: the one thing the library's mesh still needs mended.
SolidStatus check_welded(const Triangles& welded, bool* pinched = nullptr);

// The same surface in an order of its own: points by their coordinates, each triangle from its
// lowest point on, triangles in order. The library hands its triangles out in an order that follows
// where in memory its operands happened to lie, and a result must be the same bytes on every run.
Triangles in_canonical_order(const Triangles& triangles);

}  // namespace kelvo::mesh
