/*
 * Derives the dimensions of ball joints and hinges from one diameter and a clearance, and turns
 * points placed along a path into joints with a position and a unit direction. The functions share
 * no state. The sizes come first in use, because their min_pitch is the minimum that the crowding
 * check later holds the joints to.
 */
#include "mesh/flexify_joints.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vector_ops.hpp"

namespace kelvo::mesh_flexify {
namespace flexify_joints_detail {

using namespace vector_ops;

// The unit bisector of two directions, or the first alone when they cancel.
Vec3 bisector(const Vec3& arriving, const Vec3& leaving) {
  const Vec3 sum = unit_vector_or_zero(add3(arriving, leaving));
  return sum == Vec3{} ? arriving : sum;
}

}  // namespace flexify_joints_detail

JointSizes joint_sizes(double ball_diameter, double clearance, double bend) {
  JointSizes s;
  // For a diameter of 10 and a clearance of 0.5: r is 5, the cavity 5.5, the wall 1.5, the socket
  // 7, the neck length 9 and min_pitch 16.
  const double r = ball_diameter * 0.5, c = clearance;
  s.ball_radius = r;
  s.clearance = c;
  s.cavity_radius = r + c;
  s.wall = 0.3 * r;
  s.socket_radius = s.cavity_radius + s.wall;
  s.neck_radius = 0.3 * r;
  // The rim's radius is 0.85 of the ball's: the mouth holds the ball by 0.075 of its diameter.
  s.opening_angle = std::asin(std::clamp(0.85 * r / s.cavity_radius, 0.0, 1.0));
  const double past_rim = (s.neck_radius + c) / s.cavity_radius;
  // The swing is what the opening leaves once the neck and its clearance are taken off, about 29
  // degrees in that example. It falls to zero or below once the clearance reaches 0.55 of r, so
  // callers test for a swing above zero, not just for -1.
  s.swing_angle = past_rim < 1.0 ? s.opening_angle - std::asin(past_rim) : -1.0;
  s.socket_span = 2.0 * s.socket_radius + c;
  s.room_radius = s.socket_radius + c;
  s.neck_length = s.socket_radius + c + s.wall;
  s.min_pitch = 2.0 * s.socket_radius + c + s.wall;
  s.bend_angle = bend;
  return s;
}

HingeSizes hinge_sizes(double pin_diameter, double clearance, double bend) {
  HingeSizes s;
  const double p = pin_diameter * 0.5, c = clearance, k = 2.0 * p + c;
  s.pin_radius = p;
  s.clearance = c;
  s.bore_radius = p + c;
  s.knuckle_radius = k;
  s.half_knuckle = k * 0.5;
  s.knuckle_room = k + c;
  s.half_knuckle_again = k * 0.5;
  s.width = 2.0 * c + 4.0 * k;
  // How far a link turns before its bar meets the next link's crossbar, as a printed chain's.
  const double bar_reach = std::sqrt((k + c) * (k + c) + (k / 2) * (k / 2));
  const double meeting = (k / 2 + c) / bar_reach;
  s.check_angle = meeting < 1.0 ? std::numbers::pi - std::atan2(k / 2, k + c) - std::asin(meeting) : -1.0;
  const double e = std::hypot(k + c + k / 2, k / 2) + (k + c + k / 2) + c;
  // The cosine nears zero as check_angle nears pi, so this length is used only strictly between 0
  // and pi; otherwise e stands in and the maximum below is simply e.
  const double a = s.check_angle > 0.0 && s.check_angle < std::numbers::pi
                       ? (2.0 * k + c) / (2.0 * std::cos(s.check_angle / 2.0))
                       : e;
  s.check_length = std::max(a, e);
  s.room_radius = k + c;
  s.half_width = c + 2.0 * k;
  s.min_pitch = 3.0 * k + 2.0 * c;
  s.bend_angle = bend;
  return s;
}

double largest_ball_for_room(double room, double clearance) {
  // Inverts socket_radius, which is 1.3 r plus the clearance: a room of 7 with a clearance of 0.5
  // gives r = 5, so a ball of 10. Change it together with the wall factor in joint_sizes.
  const double t = (room - clearance) / 1.3;
  return t > 0.0 ? 2.0 * t : 0.0;
}

Vec3 point_along_joint(const Joint& joint, double t) {
  return add3(joint.position, scale3(joint.direction, t));
}

std::vector<Joint> joints_from_run(const mesh::JointRun& run) {
  using namespace flexify_joints_detail;
  std::vector<Joint> joints;
  const std::vector<Vec3>& p = run.joints;
  // Point 0 is only the start of the run and gets no joint.
  for (std::size_t i = 1; i < p.size(); ++i) {
    const Vec3 arriving = unit_vector_or_zero(sub3(p[i], p[i - 1]));
    // A point on top of the one before has no direction and is dropped, so there can be fewer
    // joints than points.
    if (arriving == Vec3{}) continue;
    Vec3 axis = arriving;
    if (i + 1 < p.size()) {
      const Vec3 leaving = unit_vector_or_zero(sub3(p[i + 1], p[i]));
      if (leaving != Vec3{}) axis = bisector(arriving, leaving);
    }
    joints.push_back({p[i], axis, i < run.arcs.size() ? run.arcs[i] : 0.0});
  }
  return joints;
}

std::vector<Joint> joints_from_ring(const mesh::RingJoints& ring) {
  using namespace flexify_joints_detail;
  const std::size_t n = ring.links;
  const std::vector<Vec3>& p = ring.joints;
  if (n < 3 || p.size() < n + 1) return {};
  std::vector<Joint> joints;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3 arriving = unit_vector_or_zero(sub3(p[i], p[(i + n - 1) % n]));
    const Vec3 leaving = unit_vector_or_zero(sub3(p[(i + 1) % n], p[i]));
    // One missing direction voids the whole ring; the caller notices because the count no longer
    // equals the links.
    if (arriving == Vec3{} || leaving == Vec3{}) return {};
    joints.push_back({p[i], bisector(arriving, leaving), i < ring.arcs.size() ? ring.arcs[i] : 0.0});
  }
  return joints;
}

JointCrowding find_crowded_joints(const std::vector<Joint>& joints, double minimum, bool closed) {
  using namespace flexify_joints_detail;
  const std::size_t n = joints.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 2; j < n; ++j) {
      // Neighbours are skipped, and in a closed ring the first and last are neighbours too: of
      // five joints, joint 0 is compared only with 2 and 3. The pair returned is the first found
      // in index order, not the closest.
      if (closed && i == 0 && j == n - 1) continue;
      const double gap = length3(sub3(joints[i].position, joints[j].position));
      if (minimum > gap + 1e-9) return {i, j, gap, true};
    }
  }
  return {};
}

}  // namespace kelvo::mesh_flexify
