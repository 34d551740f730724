/*
 * Plans where the joints of a chain go along a path and refuses plans whose links could not bend
 * or would touch. chain_links sets the sizes and the allowed swing, take_neck_section may then
 * narrow that swing for a custom neck, and plan_chain has to come last because it tests the bends
 * against it. A refusal is a status on the plan together with the numbers its message needs, and
 * link numbers in it count from 1.
 */
#include "mesh/chain_plan.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "mesh/chain_geometry.hpp"
#include "mesh/flexify_joints.hpp"
#include "mesh/joint_placement.hpp"

namespace kelvo::mesh {
namespace chain_plan_detail {

// The plan is handed through so that what was already worked out, such as the link count or
// leftover, stays with the refusal.
ChainPlan refused(ChainPlan plan, ChainPlanStatus status) {
  plan.status = status;
  return plan;
}

// The first joint that bends further than the links' swing, between links `before` and `after`.
bool bent_too_far(const ChainLinks& links, double turn, std::uint64_t before, std::uint64_t after, ChainPlan& plan) {
  // The small slack lets a joint bent to exactly the limit pass in spite of rounding.
  if (!(turn > links.swing + 1e-9)) return false;
  plan.angle = turn;
  plan.first = before;
  plan.second = after;
  return true;
}

}  // namespace chain_plan_detail

ChainLinks chain_links(bool hinged, double diameter, double clearance) {
  ChainLinks links;
  links.hinged = hinged;
  links.diameter = diameter;
  links.clearance = clearance;
  links.ball = mesh_flexify::joint_sizes(diameter, clearance, 0.0);
  links.hinge = mesh_flexify::hinge_sizes(diameter, clearance, 0.0);
  // Both joint kinds are sized, but only the chosen one sets the swing and the smallest pitch.
  links.swing = hinged ? links.hinge.check_angle : links.ball.swing_angle;
  links.minimum_pitch = hinged ? links.hinge.check_length : links.ball.socket_span;
  return links;
}

NeckSection take_neck_section(ChainLinks& links, SketchRegion region, Vec2 centroid, double area) {
  NeckSection neck;
  neck.reach = section_reach(region, centroid);
  const mesh_flexify::JointSizes& ball = links.ball;
  const double past_rim = (neck.reach + links.clearance) / ball.cavity_radius;
  // The neck with its clearance takes up part of the socket's opening. With a cavity radius of 5,
  // reach 2 and clearance 0.5, the ratio 0.5 takes 30 degrees; an opening of 50 degrees leaves a
  // swing of 20. A ratio of 1 or more has no usable angle and counts as not fitting.
  const double swing = past_rim < 1.0 ? ball.opening_angle - std::asin(past_rim) : -1.0;
  if (!(swing > 0.0)) {
    // The reach at which the swing would be exactly zero, offered as the upper limit. links is
    // left unchanged in this case.
    neck.most = std::max(0.0, std::sin(ball.opening_angle) * ball.cavity_radius - links.clearance);
    return neck;
  }
  neck.fits = true;
  links.swing = swing;
  links.section_reach = neck.reach;
  links.section_area = area;
  // The region is moved away here, so its reach has to be measured before this. The centroid
  // becomes the section's origin.
  links.section = recentre_region(std::move(region), centroid);
  return neck;
}

ChainPlan plan_chain(const ChainLinks& links, const SampledPath& path, double pitch, std::uint64_t most_links) {
  using namespace chain_plan_detail;
  ChainPlan plan;
  plan.pitch = pitch;
  if (pitch > path.length + 1e-9) return refused(std::move(plan), ChainPlanStatus::path_shorter_than_pitch);
  const std::vector<Vec3>& samples = *path.samples;
  if (path.closed) {
    RingSpacing spacing = RingSpacing::spaced;
    RingJoints ring = space_ring_joints(samples, pitch, links.minimum_pitch, spacing);
    if (spacing == RingSpacing::too_few_links) return refused(std::move(plan), ChainPlanStatus::ring_too_few_links);
    if (spacing != RingSpacing::spaced) return refused(std::move(plan), ChainPlanStatus::ring_not_even);
    plan.joints = std::move(ring.joints);
    // A ring needs a whole number of links, so the pitch actually used replaces the requested one.
    plan.pitch = ring.pitch;
  } else {
    // The placement stops one joint past the most links allowed, so an over-long path is found
    // without placing every joint.
    JointRun run = place_joints_by_chord(samples, pitch, most_links + 2);
    // The length of path past the last joint; the maximum keeps rounding from making it negative.
    plan.leftover = std::max(0.0, run.total - run.reached);
    plan.joints = std::move(run.joints);
  }
  const std::vector<Vec3>& joints = plan.joints;
  if (joints.size() < 2) return refused(std::move(plan), ChainPlanStatus::no_chord_of_pitch);
  const std::uint64_t count = joints.size() - 1;
  plan.links = count;
  if (count > most_links) return refused(std::move(plan), ChainPlanStatus::too_many_links);

  if (links.hinged) {
    const ChainPlane plane = fit_chain_plane(joints, path.plane);
    if (plane.leaves) {
      // The plane's index counts links from 0, the plan from 1.
      plan.first = plane.index + 1;
      plan.angle = plane.lean;
      return refused(std::move(plan), ChainPlanStatus::hinge_leaves_plane);
    }
    plan.hinge_axis = plane.normal;
  }

  // Joint k sits between links k and k + 1, counted from 1; the two end joints have nothing to
  // bend against.
  for (std::uint64_t k = 1; k < count; ++k) {
    if (bent_too_far(links, joint_turn_angle(joints, k), k, k + 1, plan)) {
      return refused(std::move(plan), ChainPlanStatus::joint_bent_too_far);
    }
  }
  // A ring has one more joint, between its last link and link 1.
  if (path.closed && bent_too_far(links, ring_closing_turn_angle(joints), count, 1, plan)) {
    return refused(std::move(plan), ChainPlanStatus::joint_bent_too_far);
  }

  // Links that are not neighbours keep as far apart as two sockets or knuckles side by side.
  if (joints.size() > 3) {
    const double apart = links.hinged ? 2 * links.hinge.knuckle_radius + links.clearance : links.ball.socket_span;
    for (std::uint64_t i = 0; i < count; ++i) {
      // Starting at i + 2 leaves out the next link, which shares a joint with this one and would
      // measure zero.
      for (std::uint64_t j = i + 2; j < count; ++j) {
        // In a ring the first and last links share a joint too: with 6 links, the pair 0 and 5 is
        // skipped.
        if (path.closed && i == 0 && j == count - 1) continue;
        const double gap = segment_distance(joints[i], joints[i + 1], joints[j], joints[j + 1]);
        if (gap < apart - 1e-9) {
          plan.first = i + 1;
          plan.second = j + 1;
          plan.gap = gap;
          plan.apart = apart;
          return refused(std::move(plan), ChainPlanStatus::links_would_fuse);
        }
      }
    }
  }
  return plan;
}

}  // namespace kelvo::mesh
