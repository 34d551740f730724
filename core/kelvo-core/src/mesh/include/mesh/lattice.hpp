#pragma once
// A graph of nodes and straight struts made one solid mesh: a round strut along every edge and a
// ball at every node a strut reaches, all united. The lattice command builds the graph and turns
// the result into a body.
#include <cstdint>
#include <stop_token>
#include <utility>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/mesh_triangles.hpp"
#include "kelvo/reason.hpp"

namespace kelvo::mesh {

// Every strut names two existing nodes; a strut whose nodes coincide has no length.
struct StrutGraph {
  std::vector<Vec3> nodes;  // mm
  std::vector<std::pair<std::uint32_t, std::uint32_t>> struts;
};

struct LatticeResult {
  bool ok = false;
  Reason reason;
  Triangles triangles;  // the whole union
  double volume = 0.0;  // mm3
  std::uint64_t piece_count = 0;  // separate solids in the union
};

// Once `stop` is asked, or the bounds lent to this thread are reached, no more struts are made or
// joined: the result is not ok, its reason "mesh.stopped" (mesh/stopping.hpp).
LatticeResult strut_lattice(const StrutGraph& graph, double strut_radius, double node_radius,
                            std::stop_token stop = {});

// The closed pieces a lattice unites, in order: a strut for every strut with length, then a ball at
// every node one reaches. Each ball is the polygon round a sphere of the node radius, and never
// less than a hair over the strut radius, so every strut's end rim lies strictly inside its balls
// rather than on their skin, where the union would cut slivers. Empty when the sizes make no strut.
// Stopped by the bounds lent to this thread, it gives none.
std::vector<Triangles> lattice_parts(const StrutGraph& graph, double strut_radius, double node_radius);

// Sides of a strut or node: a chordal tolerance of 0.05 mm with between 8 and 32 sides, a multiple
// of 4.
std::uint32_t lattice_sides(double radius);

}  // namespace kelvo::mesh
