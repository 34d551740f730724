#pragma once
// Every triangle mesh the core makes is handed on clean: no two vertices at one point, and no
// triangle without area. Marching a field puts corners of several cells onto one grid point, a cut
// leaves corners a rounding error off its plane, and a remesh or a decimation can end an edge a
// rounding error long; outside tools count each such triangle as a fault, drop it and open the mesh.
// Since the mesh files hold single-precision numbers, corners closer than a float can tell apart
// count as one point too.
// Cleaning keeps the surface where it is and closed where it was closed: corners at one point become
// one vertex, a triangle two of whose corners (nearly) meet goes with the edge between them, a
// triangle whose corners stand in a line is flipped into its neighbour across the long edge (the pair
// covers the same ground with two triangles that have area), and two triangles over the same corners
// facing opposite ways, which enclose nothing, go together. No Open CASCADE here.
#include <cstdint>

#include "kelvo/mesh_triangles.hpp"

namespace kelvo::mesh {

struct CleanStats {
  std::uint64_t welded = 0;     // vertices that were at the point of an earlier one
  std::uint64_t collapsed = 0;  // triangles gone with an edge too short to hold area
  std::uint64_t flipped = 0;    // flat triangles flipped into their neighbour
  std::uint64_t cancelled = 0;  // triangles gone in pairs that face each other
  std::uint64_t left = 0;       // flat triangles no change could mend (at an open edge, say)

  bool changed() const { return welded || collapsed || flipped || cancelled; }
};

// A triangle is flat when its least height is at most this fraction of its longest edge.
inline constexpr double kFlatTriangle = 1e-10;

// Cleans the mesh in place: vertices renumbered by first use (unused ones dropped), the triangles
// that stay in their order with the mended ones where they stood. Indices must name vertices the
// mesh has. The result depends on the input alone.
CleanStats clean_triangles(Triangles& mesh);

// The triangles that repeat a vertex, have two corners at one point (in single precision too) or
// are flat.
std::uint64_t count_degenerate_triangles(const Triangles& mesh);

}  // namespace kelvo::mesh
