#pragma once
// A closed mesh body's cut into rigid segments along a spine, planned before anything is cut: the
// joints' sizes from one diameter, the clearance and the bend, the joints a pitch apart along the
// sampled spine or spaced evenly round a ring, the plane hinges turn in, and every joint checked
// against the body's skin (inside it, with room for its socket or hinge, its neck or knuckles inside
// too), each ball fitted to the room there when asked. Lengths in mm, angles in radians.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/mesh_triangles.hpp"
#include "mesh/flexify.hpp"
#include "mesh/joint_placement.hpp"

namespace kelvo::mesh {

// No fitted ball is smaller: under it a joint does not print free.
inline constexpr double kSmallestFittedBall = 2.0;

struct FlexifySizes {
  bool hinged = false;
  bool fit = false;           // each ball fitted to the room the body has at its joint
  double diameter = 0.0;      // the ball's, or the pin's
  double clearance = 0.0;
  double bend = 0.0;
  double bend_degrees = 0.0;  // as given, 15, or a swing: the reply's, never turned round twice
  mesh_flexify::JointSizes first;  // the ball unbent: its swing, and the sizes a reply gives
  mesh_flexify::JointSizes ball;   // the ball at the bend
  mesh_flexify::HingeSizes hinge;
  double minimum = 0.0;            // the least pitch
};

enum class FlexifySizing : std::uint8_t {
  sized = 0,
  ball_makes_no_joint,  // the ball's neck cannot pass the socket's rim
  bend_beyond_swing,    // the bend given is more than the ball swings
  pitch_too_short,      // the pitch is under `minimum`
};

// The sizes of ball joints, or hinges, of `diameter` with `clearance`, bent `bend_degrees` (else 15
// degrees, or a ball's swing when that is less).
FlexifySizing size_flexify(bool hinged, double diameter, double clearance, std::optional<double> bend_degrees,
                           bool fit, double pitch, FlexifySizes& sizes);

enum class FlexifyPlanStatus : std::uint8_t {
  planned = 0,
  spine_shorter_than_pitch,
  too_few_segments,     // fewer than three go round the ring
  ring_not_even,
  no_chord_of_pitch,
  too_many_segments,
  leaves_plane,         // the hinges' spine does not lie in one plane
  joints_crowded,       // `joint` and `other` come `gap` apart
  joint_outside,        // `joint` is outside the body
  hinge_near_skin,      // `joint` has `room`; `largest` pin fits there
  knuckle_leaves_skin,  // a knuckle of `joint` comes through the skin
  joint_near_skin,      // `joint` has `room`; `largest` ball fits there
  joint_too_thin,       // `joint` has `room`, which fits no ball of the smallest
  neck_leaves_skin,     // the `neck` of `joint` leaves the skin
  fitted_ball_no_joint, // the smallest fitted ball, `diameter` across, makes no joint
  bend_beyond_smallest, // the bend given is more than `joint`'s fitted ball of `diameter` swings, `swing`
};

struct FlexifyPlan {
  FlexifyPlanStatus status = FlexifyPlanStatus::planned;
  FlexifySizes sizes;  // with fitted balls and no bend given, bent as far as the smallest swings
  std::vector<mesh_flexify::Joint> joints;
  double pitch = 0.0;                           // the pitch used: round a ring, the one that closes it
  double leftover = 0.0;                        // the open spine's length past the last joint
  Vec3 axis;                                    // the hinges'
  std::vector<double> rooms;                    // per joint: its distance to the skin
  std::vector<mesh_flexify::JointSizes> fitted; // per joint, with fitted balls
  // Where a refused plan fails.
  std::uint64_t joint = 0;  // counted from 0
  std::uint64_t other = 0;
  double room = 0.0;
  double gap = 0.0;
  double largest = 0.0;     // not above 0 when none fits
  double neck = 0.0;
  double diameter = 0.0;
  double swing = 0.0;
};

// The joints along `spine`, `pitch` apart, at most `most_joints`, each checked against `skin`.
FlexifyPlan plan_flexify(const FlexifySizes& sizes, const SampledPath& spine, double pitch, const Triangles& skin,
                         bool bend_given, std::size_t most_joints);

// The body cut at the planned joints: hinges, balls fitted joint by joint, or balls of one size.
FlexifyResult cut_flexify(const Triangles& body, const FlexifyPlan& plan, bool closed,
                          std::span<SelfIntersection> known);

}  // namespace kelvo::mesh
