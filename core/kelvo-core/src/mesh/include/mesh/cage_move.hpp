#pragma once
// Moving cage points: by one motion, to given places, and with a symmetry's partners following.
#include <cstdint>
#include <vector>

#include "kelvo/geometry.hpp"
#include "mesh/cage_edit.hpp"
#include "mesh/cage_symmetry.hpp"

namespace kelvo::mesh {

// `indices` of the result: the points whose position changed, ascending. A point past the cage, one
// no face uses, or one that would land on a coordinate that is not a finite number fails the move.
CageEditResult move_cage_points(const WorkingCage& cage, std::vector<std::uint64_t> points,
                                const RigidMotion& motion);

struct CagePointTarget {
  std::uint64_t point = 0;
  Vec3 position;
};
CageEditResult place_cage_points(const WorkingCage& cage, const std::vector<CagePointTarget>& targets);

struct SymmetricMoveTargets {
  std::vector<CagePointTarget> targets;  // ascending by point
  std::vector<std::uint64_t> followed;   // targets the move list does not hold, ascending
};
// Each named point's new place, a point on the plane or the axis held on it, and its partners at the
// images of that place. A named point that is the partner of a lower named one takes that point's
// image rather than its own motion.
SymmetricMoveTargets symmetric_move_targets(const WorkingCage& cage, const SymmetrySummary& symmetry,
                                            const PointPairing& pairing, std::vector<std::uint64_t> points,
                                            const RigidMotion& motion);

}  // namespace kelvo::mesh
