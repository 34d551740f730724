#pragma once
// What the operations on a triangle mesh share before they start: corners that sit at exactly one
// position made one, and the corners no operation may move marked. Positions are compared bit for
// bit after +0.0 is added, so -0.0 and +0.0 are one coordinate and nothing that merely lies close
// is merged.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kelvo/geometry.hpp"
#include "mesh/stopping.hpp"

namespace kelvo::mesh::weld {

using Corners = std::array<std::uint32_t, 3>;

// The smaller vertex number in the high half, so that ascending keys visit edges by their lower end.
inline std::uint64_t edge_key(std::uint32_t a, std::uint32_t b) {
  return a < b ? (std::uint64_t{a} << 32) | b : (std::uint64_t{b} << 32) | a;
}
inline std::uint32_t key_low(std::uint64_t key) { return static_cast<std::uint32_t>(key >> 32); }
inline std::uint32_t key_high(std::uint64_t key) { return static_cast<std::uint32_t>(key); }

inline bool distinct(const Corners& t) { return t[0] != t[1] && t[1] != t[2] && t[0] != t[2]; }

// Corner number per vertex of a position list, numbered in the order their first vertex comes.
struct VertexWeld {
  std::vector<std::uint32_t> corner_of;  // per input vertex
  std::vector<Vec3> corners;             // per corner, the position with -0.0 read as +0.0
};
VertexWeld weld_vertices(const std::vector<double>& positions);

// Every vertex whose corner moved takes the corner's new place; the others keep their coordinates
// bit for bit.
inline void write_moved_corners(const VertexWeld& weld, const std::vector<char>& moved, const std::vector<Vec3>& places,
                                std::vector<double>& positions) {
  for (std::size_t v = 0; v < weld.corner_of.size(); ++v) {
    const std::uint32_t c = weld.corner_of[v];
    if (!moved[c]) continue;
    positions[3 * v] = places[c].x;
    positions[3 * v + 1] = places[c].y;
    positions[3 * v + 2] = places[c].z;
  }
}

// The triangles walked in order with their corners renumbered by first use; positions no triangle
// uses are gone. Every triangle, degenerate or not, is kept.
struct WeldedTriangles {
  std::vector<Vec3> points;
  std::vector<Corners> triangles;
};
// False when the index list is not whole triangles or names a vertex the positions lack. Once
// `gauge`, counting the work, says to stop, what it leaves is no weld.
bool weld_triangles(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                    WeldedTriangles& welded, WorkGauge* gauge = nullptr);

// Corners no operation may move: those of a triangle with two equal corners, of a repeated
// triangle, and both ends of every edge not used exactly twice in opposite directions. An edge used
// once also marks its ends as boundary.
struct CornerClasses {
  std::vector<char> fixed;
  std::vector<char> boundary;
  std::uint64_t fixed_count = 0;
  // Every distinct edge between two different corners of a triangle with three distinct corners,
  // ascending.
  std::vector<std::uint64_t> edges;
};
// Once `gauge` says to stop, what it gives is no result.
CornerClasses classify_corners(const WeldedTriangles& welded, WorkGauge* gauge = nullptr);

// The live triangles written out in order, vertices numbered by first use; cut short once `gauge`
// says to stop.
template <class Alive>
void compact(const std::vector<Vec3>& points, const std::vector<Corners>& triangles, const Alive& alive,
             std::vector<double>& positions, std::vector<std::uint32_t>& indices, WorkGauge* gauge = nullptr) {
  positions.clear();
  indices.clear();
  std::vector<std::uint32_t> out(points.size(), UINT32_MAX);
  std::uint32_t next = 0;
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    if (gauge && gauge->step(3)) return;
    if (!alive(t)) continue;
    for (std::uint32_t v : triangles[t]) {
      if (out[v] == UINT32_MAX) {
        out[v] = next++;
        positions.insert(positions.end(), {points[v].x, points[v].y, points[v].z});
      }
      indices.push_back(out[v]);
    }
  }
}

}  // namespace kelvo::mesh::weld
