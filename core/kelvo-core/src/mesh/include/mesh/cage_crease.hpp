#pragma once
// Setting how sharp named cage edges are, the partners a symmetry gives them, and how deep a soft
// crease makes the drawn surface.
#include <cstdint>
#include <vector>

#include "mesh/cage_edit.hpp"
#include "mesh/cage_symmetry.hpp"

namespace kelvo::mesh {

// Edges that already have `sharpness` (infinite for a crease at every level, 0 for none) keep their
// records unless another edge changes; `indices` are the edge numbers whose sharpness changed.
CageEditResult crease_cage_edges(const WorkingCage& cage, std::vector<std::uint64_t> edges, double sharpness);

// The live edges between two faces that a symmetry copy sends a named edge onto, the named ones left
// out; ascending.
std::vector<std::uint64_t> symmetry_partner_edges(const WorkingCage& cage, const PointPairing& pairing,
                                                  std::vector<std::uint64_t> edges);

// The four-sided faces a freeform body is drawn with at most.
inline constexpr double kMostDrawnQuads = 250000.0;

struct SoftCreaseDepth {
  double sharpness = 0.0;
  double levels = 0.0;
  double quads = 0.0;
  std::int32_t largest_fitting_level = -1;
  bool too_deep = false;
};
// A soft crease of sharpness s keeps the surface sharp for ceil(s) levels, so drawing it needs them.
SoftCreaseDepth soft_crease_depth(const WorkingCage& cage);

}  // namespace kelvo::mesh
