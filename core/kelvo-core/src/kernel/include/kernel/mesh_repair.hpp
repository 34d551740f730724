#pragma once
// Mending a scanned triangle mesh where it stands: corners at exactly one position become one,
// slivers and repeated triangles go, every connected stretch of surface is wound one way and each
// one that closes faces outward, and holes whose rim is one simple loop are filled. Nothing is
// moved, smoothed or decimated. No Open CASCADE here.
#include <cstdint>

#include "kelvo/mesh_triangles.hpp"

namespace kelvo::mesh {

struct RepairOptions {
  bool fill_holes = true;
  std::uint64_t max_hole_edges = 0;  // the most rim edges a filled hole may have; 0: no limit
};

struct RepairStats {
  Triangles mesh;                          // the repaired mesh
  std::uint64_t removed_degenerate = 0;    // triangles with two corners in one place
  std::uint64_t removed_duplicates = 0;    // triangles over the same three corners as an earlier one
  std::uint64_t mended_slivers = 0;        // triangles whose corners stand in a line, flipped into a neighbour
  std::uint64_t flipped = 0;               // kept triangles wound otherwise than they came in
  std::uint64_t holes_filled = 0;
  std::uint64_t holes_left = 0;            // rim traces left open
  std::uint64_t non_manifold_edges = 0;    // edges carrying three or more triangles
  // Stopped before its end by the command's bounds (mesh/stopping.hpp): nothing is a result.
  bool stopped = false;

  // Whether the repair changed the surface: welding alone, holes left open and non-manifold
  // edges do not.
  bool changed() const {
    return removed_degenerate || removed_duplicates || mended_slivers || flipped || holes_filled;
  }
};

// Resets `stats` and fills it. False when the index list is not whole triangles or names a vertex
// `positions` does not have; `stats.mesh` is then not a result. Kept triangles stay in their input
// order, fill triangles follow; vertices are renumbered by first use (unused ones dropped) and
// fill vertices come last.
bool repair(const Triangles& input, const RepairOptions& options, RepairStats& stats);

}  // namespace kelvo::mesh
