#pragma once
// One brush stroke on a triangle mesh: a ball of a radius rolled along a path moves every corner
// within reach, most at the path and smoothly less to nothing at the radius. Only corners move:
// the triangles and the vertex list keep their number and order, and vertices at one position
// move together, so a closed surface stays closed unless the stroke folds it through itself.
#include <cstdint>
#include <string_view>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/mesh_triangles.hpp"

namespace kelvo::mesh {

enum class SculptBrush : std::uint8_t { grab = 0, smooth = 1, inflate = 2, crease = 3 };

// The brush's word in an undo label ("Grab"); "Sculpt" for a value that names no brush.
std::string_view brush_label(SculptBrush brush);

struct SculptStroke {
  SculptBrush brush = SculptBrush::inflate;
  std::vector<Vec3> points;  // the path, in order
  double radius = 0.0;       // mm
  double strength = 0.5;     // above 0 up to 1
};

struct SculptStats {
  std::vector<double> positions;  // x, y, z per vertex, as many as the input's
  std::uint64_t reached = 0;      // corners with some weight
  std::uint64_t moved = 0;        // corners that moved at all
  double farthest = 0.0;          // mm
  // Stopped before its end by the bounds lent to this thread (stopping.hpp): nothing is a result.
  bool stopped = false;
};

// Fills `stats`. False when the index list is not whole triangles or names a missing vertex, the
// stroke has no point or no radius, or a grab has fewer than two points. With fewer than four
// corners reached nothing moves.
bool sculpt(const Triangles& input, const SculptStroke& stroke, SculptStats& stats);

// The point of the polyline nearest to `x`; on a tie the earlier segment's.
Vec3 closest_point_on_path(const std::vector<Vec3>& path, const Vec3& x);

}  // namespace kelvo::mesh
