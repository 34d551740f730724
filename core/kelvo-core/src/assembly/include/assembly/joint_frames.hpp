#pragma once
// Joint frames: where a joint origin sits on a face, how a child's frame follows from its parent's,
// and the offset, angle and flip that two frames the parts already share amount to. Pure maths
// over document-space vectors; the frame's normal is its Z axis, the joint axis.
#include <array>
#include <optional>

#include "document/assembly.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/solid.hpp"

namespace kelvo::assembly {

using JointFrame = PlaneFrame;

// Turns A towards B by `degrees`, both from their old values; exactly 0 leaves them bit for bit.
void turn_vector_pair(Vec3& a, Vec3& b, double degrees);
// The length of a × b: zero for parallel or zero vectors, the test of two directions lining up.
double cross_product_length(const Vec3& a, const Vec3& b);

// The parent frame moved by `offset` (in its own axes) and turned about its Z by `angle`, with no
// freedom applied.
JointFrame joint_rest_frame(const JointFrame& parent, const Vec3& offset, double angle);
// The rest frame with the kind's freedoms applied in order, each about or along the axes the ones
// before it left; a pin slot travels before it turns, so its slot runs along the unturned X.
JointFrame joint_frame_at(const JointFrame& parent, const Vec3& offset, double angle, doc::JointKind kind,
                          const std::array<double, 3>& values);
// The frame turned half a turn about its own Y: X and Z reversed, never a reflection.
JointFrame flipped_frame(JointFrame frame);

// A cylindrical face gives its axis through the axis point nearest its centroid, a flat face its
// centroid and outward normal; X and Y follow from Z alone. Nothing for any other surface.
std::optional<JointFrame> joint_origin_of_face(const kernel::Face& face);

struct AsBuilt {
  Vec3 offset;
  double angle = 0.0;
  bool flip = false;
};
// The offset, angle and flip that reproduce the child frame from the parent frame; nothing when
// their axes are not parallel (the cross product of the two Z axes longer than 1e-12).
std::optional<AsBuilt> capture_as_built(const JointFrame& parent, const JointFrame& child);

// Whether `moving` already sits exactly on `goal`: origins within 1e-7 mm, Z and X axes parallel
// to 1e-12 and pointing the same way.
bool frames_coincide(const JointFrame& goal, const JointFrame& moving);

}  // namespace kelvo::assembly
