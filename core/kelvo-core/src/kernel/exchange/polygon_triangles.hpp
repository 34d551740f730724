#pragma once
// The triangles of one polygon face of a mesh file, however many corners it has.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvo::kernel {

using PolygonCorner = std::array<double, 3>;

// The n - 2 triangles that cover a polygon of n corners given in order, as triples of corner
// numbers in the polygon's own winding. The polygon is laid flat on the plane its corners best
// span and cut ear by ear, so a concave outline keeps its notches; a polygon that crosses itself or
// folds flat still gets n - 2 triangles (some of them slivers) rather than none. Work grows with
// the corners times the concave corners.
std::vector<std::array<std::uint32_t, 3>> polygon_triangles(std::span<const PolygonCorner> corners);

}  // namespace kelvo::kernel
