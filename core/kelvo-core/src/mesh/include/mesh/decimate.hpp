#pragma once
// Quadric-error decimation of a triangle mesh: edges collapsed cheapest first until the triangle
// count is at or below a target. Corners of open or faulty edges and of degenerate or repeated
// triangles never move; no collapse folds the surface or changes its topology; corners that did not
// move keep their coordinates bit for bit. The order of collapses is fixed, so a result depends on
// its input alone. With `keep_shape`, a collapse that would move the surface past the tolerance is
// not made either, so the target may not be reached.
#include <cstdint>
#include <vector>

#include "kelvo/mesh_triangles.hpp"

namespace kelvo::mesh {

struct DecimateStats {
  Triangles mesh;                       // the result
  std::uint64_t triangles_before = 0;   // of the input
  std::uint64_t collapses = 0;          // 0: the result is the welded input
  std::uint64_t fixed_corners = 0;      // corners fixed before any collapse
  double tolerance = 0.0;               // keeping the shape: the most a collapse may move the surface, mm
  // Stopped before its end by the bounds lent to this thread (stopping.hpp): nothing is a result.
  bool stopped = false;
};

// A decimation that keeps the shape lets no collapse move the surface by more than this fraction of
// the mesh's box diagonal (the root mean square distance of the new place from the planes of the
// original triangles merged into it), so corners and creases stay where flat regions melt.
inline constexpr double shape_tolerance_fraction = 0.002;

// Resets `stats` and fills it. False when the index list is not whole triangles or names a vertex
// `positions` lacks. The target is a ceiling; the result may end one below it, since each collapse
// takes two triangles.
bool decimate(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
              std::uint64_t target, DecimateStats& stats, bool keep_shape = false);

}  // namespace kelvo::mesh
