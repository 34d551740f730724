#pragma once
// The strut graph of a triangle surface, in one of two patterns: a strut along every edge
// (wireframe, triangular cells), or a strut across every edge between the centres of the two
// triangles that share it (voronoi, one cell round every corner). Open rims and edges of three or
// more triangles become chains through their corners and midpoints, so no triangle is left loose.
#include <cstdint>
#include <vector>

#include "mesh/lattice.hpp"

namespace kelvo::mesh {

struct LatticeGraph : StrutGraph {
  double mean_edge = 0.0;         // mean length of the surface's distinct edges, mm; 0 without one
  std::uint64_t rim_edges = 0;    // distinct edges used by exactly one triangle
};

// Corners are welded by exact position (-0.0 as 0.0); triangles naming a missing corner, or with
// two corners welded into one, are left out. It never fails: input that says nothing gives a graph
// without struts. Every order follows the input's, so the graph depends on the input alone.
LatticeGraph build_lattice_graph(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                                 bool voronoi);

}  // namespace kelvo::mesh
