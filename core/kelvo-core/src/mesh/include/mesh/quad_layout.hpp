#pragma once
// The coarse form of a cage fitted to a scan: the scan evened out into about as many near-equilateral
// triangles as the cage is to have quads over two, neighbours paired into quads as square and flat
// as they come.
#include <cstdint>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/reason.hpp"
#include "mesh/subdivision.hpp"

namespace kelvo::mesh {

struct QuadLayout {
  WorkingCage layout;         // points and faces only, wound outward
  double edge_length = 0.0;   // the length the scan was evened out to, mm
  std::uint64_t quads = 0;
  std::uint64_t triangles = 0;  // left unpaired
  bool decimated = false;       // the scan was reduced before it was evened out
  Reason reason;                // set when there is no layout
};

// The even triangle count a request for `faces` cage faces lays out: half of them, at least 8.
std::uint64_t layout_triangle_target(std::int64_t faces);

// `area` is the scan's own. Fails with "subdiv.fit.unreadable" or "subdiv.fit.not_evened".
QuadLayout lay_out_quads(const std::vector<double>& positions, const std::vector<std::uint32_t>& triangles,
                         double area, std::int64_t faces);

struct QuadCandidate {
  double score = 0.0;          // squared degrees off a flat square; smaller is better
  std::uint64_t first = 0;     // the triangle that met the shared edge first
  std::uint64_t second = 0;
  std::uint64_t corners[4]{};  // in winding order
};

// Consistently wound triangles, each kept or paired with a neighbour into a quad: the best-scored
// pairs first, a pair taking the place of its first triangle.
std::vector<std::vector<std::uint64_t>> pair_triangles_into_quads(const std::vector<Vec3>& points,
                                                                  const std::vector<std::vector<std::uint64_t>>& faces);

}  // namespace kelvo::mesh
