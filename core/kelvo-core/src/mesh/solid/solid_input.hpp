#pragma once
// The checks a solid's welded triangles pass before the exact library sees them.
#include "kelvo/mesh_triangles.hpp"
#include "mesh/solid.hpp"

namespace kelvo::mesh {

// Most vertices or triangles a solid may hold: the library counts them in 32-bit signed indices.
inline constexpr std::uint64_t kMostSolidElements = std::uint64_t{1} << 31;

// ok, non_finite_vertex, not_manifold (an edge not used once in each direction) or
// result_too_large, in that order of precedence.
SolidStatus check_welded(const Triangles& welded);

// Whether the welded triangles, which pass check_welded, have a vertex where skins touch at a point:
// the triangles round it make two or more fans. Such a vertex needs a copy per fan before the exact
// library can hold the mesh.
bool has_singular_vertex(const Triangles& welded);

// The same welded triangles in an order of their own: the vertices by their coordinates, each
// triangle from its least vertex on (its winding kept), the triangles by their vertices. A result
// read back from the exact library comes out in an order that follows where in memory its parts
// were made; in this order it is the same whenever the geometry is.
Triangles in_canonical_order(const Triangles& welded);

}  // namespace kelvo::mesh
