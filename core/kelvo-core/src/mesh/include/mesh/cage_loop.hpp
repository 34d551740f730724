#pragma once
// Cutting edge loops across named cage edges, round the rings of four-sided faces they belong to.
#include <cstdint>
#include <vector>

#include "kelvo/reason.hpp"
#include "mesh/cage_edit.hpp"

namespace kelvo::mesh {

struct CageLoop {
  std::vector<std::uint64_t> edges;   // the named edges it serves, ascending
  std::vector<std::uint64_t> split;   // the edge numbers it crossed, in ring order; retired by the cut
  std::vector<std::uint64_t> faces;   // positions of the face halves it added, in ring order
  std::vector<std::uint64_t> points;  // the points it added, in ring order
  bool closed = false;                // the ring came round and the loop runs all the way
};

struct LoopInsertion {
  WorkingCage cage;
  std::vector<CageLoop> loops;
  std::vector<std::uint64_t> loop_edges;  // every edge the loops laid down, as the last loop left them; ascending
  Reason reason;
};
// Each loop crosses its ring at `at` of every crossed edge, measured from the end on the side of the
// named edge's first point. A named edge an earlier loop of the call already split joins that loop.
LoopInsertion insert_cage_loops(const WorkingCage& cage, std::vector<std::uint64_t> edges, double at);

bool has_four_sided_face(const std::vector<std::uint64_t>& faces, const WorkingCage& cage);

}  // namespace kelvo::mesh
