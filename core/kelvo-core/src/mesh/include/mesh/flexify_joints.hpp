#pragma once
// The sizes of a ball joint and of a hinge from one diameter and the clearance (the same rules
// size a printed chain's links), the joint records made from joints placed along a spine, and the
// check that two joints which are not neighbours keep apart. Lengths in mm, angles in radians.
#include <cstdint>
#include <vector>

#include "mesh/flexify.hpp"
#include "mesh/joint_placement.hpp"

namespace kelvo::mesh_flexify {

// Every size a ball of `ball_diameter` needs with `clearance` all round; `bend` is kept as given.
// The swing is -1 when the neck and its clearance reach the cavity's radius, which positive sizes
// never do.
JointSizes joint_sizes(double ball_diameter, double clearance, double bend);
// The same for a hinge round a pin of `pin_diameter`.
HingeSizes hinge_sizes(double pin_diameter, double clearance, double bend);

// The largest ball whose socket fits in `room` (the socket's outside is 0.65 of the ball's
// diameter plus the clearance); 0 when none does.
double largest_ball_for_room(double room, double clearance);

// `t` along the joint's direction from its position; behind it when negative.
Vec3 point_along_joint(const Joint& joint, double t);

// One joint for every point of the run after its first, pointing along the bisector of the chords
// arriving and leaving (the last along the one arriving); a point on top of the one before gives
// none.
std::vector<Joint> joints_from_run(const mesh::JointRun& run);
// One joint for every link of the ring, the first at its start; none at all when two neighbouring
// points coincide.
std::vector<Joint> joints_from_ring(const mesh::RingJoints& ring);

struct JointCrowding {
  std::uint64_t first = 0;   // zero-based, first < second
  std::uint64_t second = 0;
  double gap = 0.0;          // between their positions
  bool found = false;
};
// The first pair in scan order (by first index, then second) of joints that are not neighbours
// and lie closer than `minimum`; round a closed spine the first and last are neighbours.
JointCrowding find_crowded_joints(const std::vector<Joint>& joints, double minimum, bool closed);

}  // namespace kelvo::mesh_flexify
