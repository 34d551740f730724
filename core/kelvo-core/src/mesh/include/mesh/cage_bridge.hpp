#pragma once
// Joining two ends of a cage - patches of faces to open, or holes already there - with a tube of quads.
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "kelvo/reason.hpp"
#include "mesh/cage_edit.hpp"

namespace kelvo::mesh {

struct BridgeEnd {
  std::vector<std::uint64_t> faces;  // working-cage positions, ascending, each once
  std::vector<PointPair> edges;      // each named edge's points, smaller first, by ascending edge number
};

struct BridgeResult {
  WorkingCage cage;
  std::vector<std::uint64_t> deleted;     // public numbers of the faces the ends opened
  std::vector<std::uint64_t> tube_faces;  // positions in `cage`, in the order made
  std::uint64_t around = 0;               // points on each end's loop
  Reason reason;
};
// `faces_along` faces from end to end; the intermediate rings arch out along the way each end faced.
BridgeResult bridge_cage_ends(const WorkingCage& cage, const BridgeEnd& first, const BridgeEnd& second,
                              std::uint64_t faces_along);

// The one closed loop a point -> next point map makes, from its smallest point; empty for anything else.
std::vector<std::uint64_t> chain_rim_loop(const std::map<std::uint64_t, std::uint64_t>& next);

}  // namespace kelvo::mesh
