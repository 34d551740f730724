/*
 * Plans where a body is cut into jointed segments, then hands the plan to the cut. size_flexify
 * fills the sizes, plan_flexify places joints along the spine and tests them against the skin, and
 * cut_flexify picks the hinge, fitted-ball or single-size cut. The stages of planning write into
 * one FlexifyPlan and stop at the first status other than planned, leaving in it the figures that
 * explain the stop. Their order matters, since each later stage reads the joints, axis or fitted
 * balls an earlier one stored.
 */
#include "mesh/flexify_plan.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "mesh/chain_geometry.hpp"
#include "mesh/flexify_joints.hpp"
#include "mesh/joint_placement.hpp"
#include "mesh/mesh_probe.hpp"

namespace kelvo::mesh {
namespace flexify_plan_detail {

using mesh_flexify::HingeSizes;
using mesh_flexify::Joint;
using mesh_flexify::JointSizes;

// 15 degrees unless the ball swings less.
constexpr double kDefaultBend = 15.0 * std::numbers::pi / 180.0;

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// The joints along the spine, each one pitch from the last (open) or spaced evenly round it
// (closed).
FlexifyPlanStatus place_joints(FlexifyPlan& plan, const SampledPath& spine, double pitch, std::size_t most_joints) {
  plan.pitch = pitch;
  if (spine.closed) {
    RingSpacing spacing = RingSpacing::spaced;
    const RingJoints ring = space_ring_joints(*spine.samples, pitch, plan.sizes.minimum, spacing);
    if (spacing == RingSpacing::too_few_links) return FlexifyPlanStatus::too_few_segments;
    if (spacing == RingSpacing::spaced) plan.joints = mesh_flexify::joints_from_ring(ring);
    // joints_from_ring returns nothing when a direction vanishes, so the count is checked as well
    // as the spacing.
    if (spacing != RingSpacing::spaced || plan.joints.size() != ring.links) return FlexifyPlanStatus::ring_not_even;
    plan.pitch = ring.pitch;
  } else {
    // One point past the most joints, so an over-long spine is found without placing every joint.
    const JointRun run = place_joints_by_chord(*spine.samples, pitch, most_joints + 2);
    // The run's first point makes no joint: with a limit of 50, 52 points give up to 51 joints,
    // just enough to trip the limit below.
    plan.joints = mesh_flexify::joints_from_run(run);
    plan.leftover = std::max(0.0, run.total - run.reached);
  }
  if (plan.joints.empty()) return FlexifyPlanStatus::no_chord_of_pitch;
  if (plan.joints.size() > most_joints) return FlexifyPlanStatus::too_many_segments;
  return FlexifyPlanStatus::planned;
}

// Hinges turn about the normal of the one plane the spine and every joint's direction lie in.
FlexifyPlanStatus fit_hinge_plane(FlexifyPlan& plan, const SampledPath& spine) {
  const std::vector<Vec3>& samples = *spine.samples;
  std::vector<Vec3> points;
  // An open spine adds its two ends, so the end segments must lie in the plane too; a closed one
  // repeats its first joint to close the loop. Taking front() relies on place_joints having
  // refused an empty list.
  if (!spine.closed) points.push_back(samples.front());
  for (const Joint& joint : plan.joints) points.push_back(joint.position);
  if (spine.closed) {
    points.push_back(plan.joints.front().position);
  } else if (samples.size() > 1) {
    points.push_back(samples.back());
  }
  const ChainPlane plane = fit_chain_plane(points, spine.plane);
  bool flat = !plane.leaves;
  for (const Joint& joint : plan.joints) flat = flat && std::abs(dot3(joint.direction, plane.normal)) <= 1e-6;
  if (!flat) return FlexifyPlanStatus::leaves_plane;
  plan.axis = plane.normal;
  return FlexifyPlanStatus::planned;
}

// Every joint against the body's skin: inside it, with room for its socket or hinge, and its neck
// or knuckles inside too. With fitted balls a joint short of room takes the largest ball that fits.
FlexifyPlanStatus check_joints(FlexifyPlan& plan, const Triangles& skin) {
  const FlexifySizes& sizes = plan.sizes;
  const double c = sizes.clearance;
  for (std::size_t index = 0; index < plan.joints.size(); ++index) {
    const Joint& joint = plan.joints[index];
    // Stored before any test, so a failing status leaves the index of the joint at fault in the
    // plan.
    plan.joint = index;
    const MeshProbe centre = probe_mesh_point(skin, joint.position);
    if (!centre.inside) return FlexifyPlanStatus::joint_outside;
    const double room = centre.distance;
    plan.room = room;
    if (sizes.hinged) {
      const HingeSizes& h = sizes.hinge;
      if (h.room_radius > room + 1e-9) {
        // Inverts the hinge's room_radius, which works out as the pin diameter plus twice the
        // clearance: a room of 6 with a clearance of 0.5 allows a pin of 5.
        plan.largest = room - 2 * c;
        return FlexifyPlanStatus::hinge_near_skin;
      }
      for (const double side : {-1.0, 1.0}) {
        // A temporary joint with the hinge axis as its direction lets the same helper step
        // sideways to both ends of the hinge.
        const Vec3 at = mesh_flexify::point_along_joint({joint.position, plan.axis, 0.0}, side * h.half_width);
        const MeshProbe knuckle = probe_mesh_point(skin, at);
        if (!knuckle.inside || knuckle.distance + 1e-9 < h.knuckle_radius) {
          return FlexifyPlanStatus::knuckle_leaves_skin;
        }
      }
    } else {
      JointSizes ball = sizes.ball;
      if (room + 1e-9 < sizes.ball.socket_radius) {
        plan.largest = mesh_flexify::largest_ball_for_room(room, c);
        if (!sizes.fit) return FlexifyPlanStatus::joint_near_skin;
        // Rounds down to a tenth so the ball never outgrows its room: a room of 6 with a clearance
        // of 0.5 allows 8.46, which becomes 8.4. The small addition keeps a value a hair under a
        // whole tenth from losing that tenth.
        const double fitted = std::floor(plan.largest * 10 + 1e-9) / 10;
        if (fitted + 1e-9 < kSmallestFittedBall) return FlexifyPlanStatus::joint_too_thin;
        ball = mesh_flexify::joint_sizes(fitted, c, sizes.bend);
      }
      // The neck is probed behind the joint, against its direction, and with the fitted ball's own
      // shorter length where one was chosen.
      const MeshProbe neck = probe_mesh_point(skin, mesh_flexify::point_along_joint(joint, -ball.neck_length));
      if (!neck.inside || ball.neck_radius > neck.distance + 1e-9) {
        plan.neck = ball.neck_length;
        return FlexifyPlanStatus::neck_leaves_skin;
      }
      // Joints with enough room store the unreduced ball, so fitted holds one entry per joint in
      // the same order, as the cut needs.
      if (sizes.fit) plan.fitted.push_back(ball);
    }
    plan.rooms.push_back(room);
  }
  return FlexifyPlanStatus::planned;
}

// With fitted balls the smallest ball's swing bounds the bend. A ball that cannot swing at all
// makes no joint, which is said as such rather than left for the cut to fail on.
FlexifyPlanStatus fit_bend(FlexifyPlan& plan, bool bend_given) {
  std::size_t smallest = 0;
  for (std::size_t k = 1; k < plan.fitted.size(); ++k) {
    if (plan.fitted[k].swing_angle < plan.fitted[smallest].swing_angle) smallest = k;
  }
  const JointSizes& least = plan.fitted[smallest];
  plan.joint = smallest;
  plan.diameter = 2 * least.ball_radius;
  plan.swing = least.swing_angle;
  // Written as a negation so that a swing that is not a number is refused as well.
  if (!(least.swing_angle > 0.0)) return FlexifyPlanStatus::fitted_ball_no_joint;
  FlexifySizes& sizes = plan.sizes;
  if (!(sizes.bend > least.swing_angle + 1e-9)) return FlexifyPlanStatus::planned;
  // A bend that was asked for is refused, while a default one is lowered: 15 degrees becomes 12 if
  // the smallest swing is 12.
  if (bend_given) return FlexifyPlanStatus::bend_beyond_smallest;
  sizes.bend = least.swing_angle;
  sizes.bend_degrees = degrees(sizes.bend);
  for (JointSizes& fitted : plan.fitted) {
    // Only bend_angle changes here, as joint_sizes derives no other size from the bend, so the
    // room and neck checks already made still hold.
    fitted = mesh_flexify::joint_sizes(2 * fitted.ball_radius, sizes.clearance, sizes.bend);
  }
  return FlexifyPlanStatus::planned;
}

}  // namespace flexify_plan_detail

FlexifySizing size_flexify(bool hinged, double diameter, double clearance, std::optional<double> bend_degrees,
                           bool fit, double pitch, FlexifySizes& sizes) {
  using namespace flexify_plan_detail;
  sizes.hinged = hinged;
  sizes.fit = fit;
  sizes.diameter = diameter;
  sizes.clearance = clearance;
  // Sized with no bend just to learn the swing, which bounds the bend chosen below. The real sizes
  // follow once the bend is known.
  sizes.first = mesh_flexify::joint_sizes(diameter, clearance, 0.0);
  if (!hinged && !(sizes.first.swing_angle > 0.0)) return FlexifySizing::ball_makes_no_joint;
  if (bend_degrees) {
    sizes.bend = *bend_degrees * std::numbers::pi / 180.0;
    sizes.bend_degrees = *bend_degrees;
    if (!hinged && sizes.bend > sizes.first.swing_angle + 1e-9) return FlexifySizing::bend_beyond_swing;
  } else {
    const bool swings_past_default = hinged || sizes.first.swing_angle >= kDefaultBend;
    sizes.bend = swings_past_default ? kDefaultBend : sizes.first.swing_angle;
    // The default is written as 15.0 rather than converted back from radians, which could show a
    // rounding error.
    sizes.bend_degrees = swings_past_default ? 15.0 : degrees(sizes.bend);
  }
  if (hinged) {
    sizes.hinge = mesh_flexify::hinge_sizes(diameter, clearance, sizes.bend);
    // This minimum is used again after sizing, for spacing a ring and for finding crowded joints.
    // On an earlier return it has not been set by this call.
    sizes.minimum = sizes.hinge.min_pitch;
    if (pitch + 1e-9 < sizes.minimum) return FlexifySizing::pitch_too_short;
  } else {
    sizes.ball = mesh_flexify::joint_sizes(diameter, clearance, sizes.bend);
    sizes.minimum = sizes.ball.min_pitch;
    if (sizes.minimum > pitch + 1e-9) return FlexifySizing::pitch_too_short;
  }
  return FlexifySizing::sized;
}

FlexifyPlan plan_flexify(const FlexifySizes& sizes, const SampledPath& spine, double pitch, const Triangles& skin,
                         bool bend_given, std::size_t most_joints) {
  using namespace flexify_plan_detail;
  FlexifyPlan plan;
  plan.sizes = sizes;
  // Records the status and returns true when planning must stop, so each stage below can return
  // the plan at once.
  const auto settled = [&](FlexifyPlanStatus status) {
    plan.status = status;
    return status != FlexifyPlanStatus::planned;
  };
  if (pitch > spine.length + 1e-9) {
    plan.status = FlexifyPlanStatus::spine_shorter_than_pitch;
    return plan;
  }
  if (settled(place_joints(plan, spine, pitch, most_joints))) return plan;
  if (sizes.hinged && settled(fit_hinge_plane(plan, spine))) return plan;
  // Chords keep neighbours apart, but a spine that doubles back can bring distant joints together,
  // which this catches before the skin is probed.
  const mesh_flexify::JointCrowding crowded =
      mesh_flexify::find_crowded_joints(plan.joints, sizes.minimum, spine.closed);
  if (crowded.found) {
    plan.joint = crowded.first;
    plan.other = crowded.second;
    plan.gap = crowded.gap;
    plan.status = FlexifyPlanStatus::joints_crowded;
    return plan;
  }
  if (settled(check_joints(plan, skin))) return plan;
  if (sizes.fit && settled(fit_bend(plan, bend_given))) return plan;
  return plan;
}

FlexifyResult cut_flexify(const Triangles& body, const FlexifyPlan& plan, bool closed,
                          std::span<SelfIntersection> known) {
  // The sizes are read from the plan, not from the caller's copy, because fitting may have lowered
  // the bend. The status is not looked at here, so call this only with a plan whose status is
  // planned, and with closed matching the spine it was made from.
  const FlexifySizes& sizes = plan.sizes;
  if (sizes.hinged) return flexify_hinged(body, plan.joints, plan.axis, sizes.hinge, closed, known);
  if (sizes.fit) return flexify_segments(body, plan.joints, plan.fitted, closed, known);
  return flexify_segments(body, plan.joints, sizes.ball, closed, known);
}

}  // namespace kelvo::mesh
