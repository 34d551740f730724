/*
 * Positions a joint as a coordinate frame: an origin with x, y and normal axes. joint_rest_frame
 * places the joint on the parent from its offset and angle, and joint_frame_at then applies the
 * joint's values, one freedom after another. capture_as_built goes the other way and reads offset,
 * angle and flip from two frames already in place. Angles are in degrees, and the axes are taken
 * to be unit length and perpendicular.
 */
#include "assembly/joint_frames.hpp"

#include <cmath>

#include "assembly/joint_freedoms.hpp"
#include "sketch/plane_frames.hpp"

namespace kelvo::assembly {
namespace joint_frames_detail {

constexpr double kPi = 3.141592653589793;

Vec3 negated(const Vec3& a) { return {-a.x, -a.y, -a.z}; }
// -0.0 compares equal to 0.0, so it comes back as plain 0.0 and captured numbers carry no stray
// minus sign.
double no_negative_zero(double value) { return value == 0.0 ? 0.0 : value; }

void apply_freedom(JointFrame& frame, JointFreedom freedom, double value) {
  if (value == 0.0) return;
  switch (freedom) {
    // The pair order sets the sense of a turn: a positive value carries the first vector toward
    // the second. x to y, normal to x and y to normal are the right-handed turns about the third
    // axis.
    case JointFreedom::turn_z: turn_vector_pair(frame.x_axis, frame.y_axis, value); break;
    case JointFreedom::turn_y: turn_vector_pair(frame.normal, frame.x_axis, value); break;
    case JointFreedom::turn_x: turn_vector_pair(frame.y_axis, frame.normal, value); break;
    case JointFreedom::travel_x: frame.origin = add3(frame.origin, scale3(frame.x_axis, value)); break;
    case JointFreedom::travel_y: frame.origin = add3(frame.origin, scale3(frame.y_axis, value)); break;
    case JointFreedom::travel_z: frame.origin = add3(frame.origin, scale3(frame.normal, value)); break;
  }
}

}  // namespace joint_frames_detail

using namespace joint_frames_detail;

double cross_product_length(const Vec3& a, const Vec3& b) { return length3(cross3(a, b)); }

void turn_vector_pair(Vec3& a, Vec3& b, double degrees) {
  if (degrees == 0.0) return;
  const double radians = degrees * kPi / 180.0;
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  // Both old vectors are kept because b's formula needs a as it was. At 90 degrees a becomes the
  // old b, and b becomes the old a negated.
  const Vec3 old_a = a;
  const Vec3 old_b = b;
  a = add3(scale3(old_a, c), scale3(old_b, s));
  b = add3(scale3(old_a, -s), scale3(old_b, c));
}

JointFrame joint_rest_frame(const JointFrame& parent, const Vec3& offset, double angle) {
  JointFrame frame = parent;
  frame.origin = add3(add3(add3(parent.origin, scale3(parent.x_axis, offset.x)), scale3(parent.y_axis, offset.y)),
                      scale3(parent.normal, offset.z));
  turn_vector_pair(frame.x_axis, frame.y_axis, angle);
  return frame;
}

JointFrame joint_frame_at(const JointFrame& parent, const Vec3& offset, double angle, doc::JointKind kind,
                          const std::array<double, 3>& values) {
  JointFrame frame = joint_rest_frame(parent, offset, angle);
  const auto freedoms = joint_freedoms(kind);
  // The slot follows the x axis of the rest frame, so the travel goes in before the turn. With
  // values {90, 5} the origin moves 5 along the unturned x; turning first would send it along the
  // old y.
  if (kind == doc::JointKind::pin_slot) {
    apply_freedom(frame, freedoms[1], values[1]);
    apply_freedom(frame, freedoms[0], values[0]);
    return frame;
  }
  // Each freedom uses the axes left by the one before, so a ball joint's Y turn is about a y axis
  // its Z turn has already moved.
  for (std::size_t i = 0; i < freedoms.size(); ++i) apply_freedom(frame, freedoms[i], values[i]);
  return frame;
}

// Negating two axes is a half turn about y_axis, so the frame keeps its handedness.
JointFrame flipped_frame(JointFrame frame) {
  frame.x_axis = negated(frame.x_axis);
  frame.normal = negated(frame.normal);
  return frame;
}

std::optional<JointFrame> joint_origin_of_face(const kernel::Face& face) {
  Vec3 direction;
  Vec3 point;
  if (face.has_axis) {
    direction = face.axis;
    point = face.axis_point;
  } else if (face.has_normal) {
    direction = face.normal;
    point = face.centroid;
  } else {
    return std::nullopt;
  }
  JointFrame frame = sketch::frame_from_plane(direction, point);
  frame.origin = point;
  return frame;
}

std::optional<AsBuilt> capture_as_built(const JointFrame& parent, const JointFrame& child) {
  // For unit normals this length is the sine of the angle between them. Parallel and opposed
  // normals both pass, and the dot product tells them apart.
  if (cross_product_length(parent.normal, child.normal) > 1e-12) return std::nullopt;
  AsBuilt captured;
  captured.flip = dot3(parent.normal, child.normal) < 0.0;
  const Vec3 x = captured.flip ? negated(child.x_axis) : child.x_axis;
  const Vec3 apart = sub3(child.origin, parent.origin);
  captured.offset = {no_negative_zero(dot3(apart, parent.x_axis)), no_negative_zero(dot3(apart, parent.y_axis)),
                     no_negative_zero(dot3(apart, parent.normal))};
  // Measured in the parent's x-y plane after undoing the flip: an x along parent.y_axis gives 90.
  captured.angle = no_negative_zero(std::atan2(dot3(x, parent.y_axis), dot3(x, parent.x_axis)) * 180.0 / kPi);
  return captured;
}

bool frames_coincide(const JointFrame& goal, const JointFrame& moving) {
  // Opposed vectors also have a zero cross product, hence the extra dot product tests.
  return length3(sub3(goal.origin, moving.origin)) <= 1e-7 && cross_product_length(goal.normal, moving.normal) <= 1e-12 &&
         dot3(goal.normal, moving.normal) > 0.0 && cross_product_length(goal.x_axis, moving.x_axis) <= 1e-12 &&
         dot3(goal.x_axis, moving.x_axis) > 0.0;
}

}  // namespace kelvo::assembly
