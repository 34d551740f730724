#pragma once
// A closed mesh cut into rigid segments along a spine, neighbours joined by a joint that prints in
// place: a ball and socket, or a hinge about one axis. Between two segments a gap of one clearance
// opens into a V of the bend angle. The command that calls these chooses the spine, the joints and
// every size, and turns the segments into bodies.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/mesh_triangles.hpp"
#include "kelvo/reason.hpp"

namespace kelvo::mesh_flexify {

struct Joint {
  Vec3 position;   // on the spine, mm
  Vec3 direction;  // unit, from the segment behind to the one ahead
  double station = 0.0;  // mm along the spine; for the caller's messages
};

// Lengths in mm, angles in radians. Joints of equal ball radius share one set of joint solids.
struct JointSizes {
  double ball_radius = 0.0;
  double clearance = 0.0;  // between moving parts, and between segments on the spine
  double cavity_radius = 0.0;
  double wall = 0.0;  // the caller's
  double socket_radius = 0.0;
  double neck_radius = 0.0;
  double opening_angle = 0.0;  // half-angle of the socket's conical mouth
  double swing_angle = 0.0;    // the caller's
  double socket_span = 0.0;    // the caller's
  double room_radius = 0.0;    // cleared around the socket in the segment carrying the ball
  double neck_length = 0.0;    // how far the neck reaches back from the ball's centre
  double min_pitch = 0.0;      // the caller's
  double bend_angle = 0.0;     // total bend between neighbouring segments
};

struct HingeSizes {
  double pin_radius = 0.0;
  double clearance = 0.0;
  double bore_radius = 0.0;
  double knuckle_radius = 0.0;  // also the middle knuckle's half-length along the pin
  double half_knuckle = 0.0;     // the caller's
  double knuckle_room = 0.0;     // the caller's
  double half_knuckle_again = 0.0;  // the caller's
  double width = 0.0;            // the caller's
  double check_angle = 0.0;      // the caller's
  double check_length = 0.0;     // the caller's
  double room_radius = 0.0;      // knuckle radius plus clearance
  double half_width = 0.0;       // the knuckles span -half_width .. half_width along the pin
  double min_pitch = 0.0;        // the caller's
  double bend_angle = 0.0;
};

}  // namespace kelvo::mesh_flexify

namespace kelvo::mesh {

// On failure no segments and no volumes; `failed_segment` and `piece_count` only when a segment
// did not come out as one piece.
struct FlexifyResult {
  bool ok = false;
  Reason reason;
  std::optional<std::uint64_t> failed_segment;
  std::uint64_t piece_count = 0;
  std::vector<Triangles> segments;  // in spine order
  std::vector<double> volumes;      // mm3
  double body_volume = 0.0;         // mm3, before cutting
  // clean when every segment was made of solids known not to pass through themselves.
  SelfIntersection segments_self_intersection = SelfIntersection::unknown;
};

// Ball joints, one set of sizes per joint, or one for all. A ring (a closed spine) gives as many
// segments as joints, an open spine one more. `known`, when given, holds what is known of the body
// passing through itself; an unknown answer is worked out before the cut and written back.
FlexifyResult flexify_segments(const Triangles& body, const std::vector<mesh_flexify::Joint>& joints,
                               const std::vector<mesh_flexify::JointSizes>& sizes, bool ring,
                               std::span<SelfIntersection> known = {});
FlexifyResult flexify_segments(const Triangles& body, const std::vector<mesh_flexify::Joint>& joints,
                               const mesh_flexify::JointSizes& sizes, bool ring, std::span<SelfIntersection> known = {});
// Hinges about `axis` (unit length), one set of sizes for all.
FlexifyResult flexify_hinged(const Triangles& body, const std::vector<mesh_flexify::Joint>& joints, const Vec3& axis,
                             const mesh_flexify::HingeSizes& sizes, bool ring, std::span<SelfIntersection> known = {});

// Sides of a circle whose chords stray at most `tolerance` from it: between 24 and `cap`, a
// multiple of 4.
std::uint32_t circle_segments(double radius, double tolerance, std::uint32_t cap);
// A cylinder about the X axis from x0 to x1.
Triangles cylinder_along_x(double radius, double x0, double x1, std::uint32_t sides);
// A ball joint's frame at `position`: Z along `direction`, X and Y square to it.
RigidMotion joint_frame(const Vec3& position, const Vec3& direction);

}  // namespace kelvo::mesh
