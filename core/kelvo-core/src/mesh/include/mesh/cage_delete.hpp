#pragma once
// Deleting cage faces to open a hole, and the faces a symmetry deletes with them.
#include <cstdint>
#include <vector>

#include "kelvo/reason.hpp"
#include "mesh/cage_edit.hpp"
#include "mesh/cage_symmetry.hpp"

namespace kelvo::mesh {

struct FaceDeletion {
  WorkingCage cage;  // every point kept at its index; the kept faces with their public numbers
  std::vector<std::uint64_t> deleted_faces;   // public numbers, by ascending position
  std::vector<std::uint64_t> retired_points;  // used before, by no kept face now; ascending
  std::vector<std::uint64_t> rim;             // edge numbers the hole opened; ascending
  Reason reason;
};
// `positions` address the working cage's faces, in any order, repeats counting once. What is left must
// still be one surface round every point; parts that share no point at all are allowed.
FaceDeletion delete_cage_faces(const WorkingCage& cage, const std::vector<std::uint64_t>& positions);

// The images of the listed faces under every copy of the symmetry, those listed left out; ascending.
std::vector<std::uint64_t> symmetric_partner_faces(const WorkingCage& cage, const PointPairing& pairing,
                                                   std::vector<std::uint64_t> positions);

}  // namespace kelvo::mesh
