/*
 * Works out a finger joint between two plates meeting at a corner, ending with the socket tool and
 * the material the fingers take from the second plate. Each step feeds the next: shared plane,
 * face areas, flattened regions, common rectangle, plate thickness, finger layout, tool solids.
 * The first step that cannot go on returns the joint with its status, along with what had been
 * measured by then.
 */
#include "feature/finger_joint.hpp"

#include <utility>

#include "feature/boolean_results.hpp"
#include "feature/dowel_layout.hpp"
#include "feature/vectors.hpp"
#include "kernel/combine.hpp"

namespace kelvo::feature {
namespace finger_joint_detail {

constexpr double kLeastVolume = 1e-6;         // mm3: less is a shape the booleans made of nothing
constexpr double kLeastFinger = 0.999999999;  // mm: a finger narrower snaps on assembly
constexpr double kSmallerEnd = 1.000001;      // the side's area over the end's, at the least

FingerJoint failed(FingerJoint joint, FingerJointStatus status) {
  joint.status = status;
  return joint;
}

}  // namespace finger_joint_detail

FingerJoint cut_finger_joint(const FingerJointRequest& request) {
  using namespace finger_joint_detail;
  FingerJoint joint;
  // This refers to the error inside the joint, so a kernel failure is returned with the joint and
  // needs no copying.
  kernel::KernelError& error = joint.error;
  const PiecesPlanarFaces planar = list_pieces_planar_faces(request.pieces, error);
  if (error.reports_failure()) return failed(std::move(joint), FingerJointStatus::kernel_failed);
  const std::optional<SharedPlane> plane = find_shared_plane(planar.first, planar.second);
  if (!plane) return failed(std::move(joint), FingerJointStatus::no_shared_face);
  joint.plane = *plane;
  // An end face meets a side: the first plate's part of the plane is the smaller.
  joint.area_first = planar_faces_area(planar.first, plane->first_faces);
  joint.area_second = planar_faces_area(planar.second, plane->second_faces);
  // The ratio keeps two equal faces from passing on rounding: 100 against 100 is refused, as the
  // second would have to exceed 100.0001.
  if (!(joint.area_second > joint.area_first * kSmallerEnd)) {
    return failed(std::move(joint), FingerJointStatus::not_a_corner);
  }
  const Vec3& n = plane->normal;
  const JointAxes axes = joint_frame(n);
  // The regions are flattened into this frame, so the direction and rectangle found below are in
  // its u and v and must be lifted through it to become points in space.
  const PlaneFrame frame{plane->origin, axes.u, axes.v, n};
  const PiecesRegions regions = flatten_pieces_faces(request.pieces, *plane, frame, error);
  if (error.reports_failure()) return failed(std::move(joint), FingerJointStatus::kernel_failed);

  const Vec2 d = joint_direction(regions.first);
  joint.rectangle = joint_rectangle(regions.first, regions.second, d);
  const JointRectangle& rectangle = joint.rectangle;
  if (rectangle.status == RectangleStatus::no_overlap) {
    return failed(std::move(joint), FingerJointStatus::faces_do_not_overlap);
  }
  if (rectangle.status == RectangleStatus::not_rectangular) {
    joint.at = plane_point(frame, rectangle.notch.x, rectangle.notch.y);
    return failed(std::move(joint), FingerJointStatus::not_rectangular);
  }
  const double length = rectangle.length();
  const kernel::Solid& second = *request.pieces.second;
  joint.plate = measure_plate_thickness(second, frame, d, rectangle, error);
  if (error.reports_failure()) return failed(std::move(joint), FingerJointStatus::kernel_failed);
  if (!joint.plate.even) return failed(std::move(joint), FingerJointStatus::uneven_plate);

  const double thickness = joint.plate.thickness;
  const std::uint64_t count = choose_finger_count(request.fingers, request.finger_width, length, thickness);
  joint.layout = layout_fingers(length, count, request.clearance);
  // Checked before any tool is built, so a layout with fingers that are too narrow costs no solid
  // operations.
  if (joint.layout.narrowest < kLeastFinger) return failed(std::move(joint), FingerJointStatus::fingers_too_fine);
  const SocketOverruns overruns = socket_overruns(regions.second, d, rectangle, request.clearance);

  // Turns the plane direction d into a direction in space by weighting the frame's two axes.
  joint.direction = add3(scale3(axes.u, d.x), scale3(axes.v, d.y));
  joint.origin = joint_point(frame, d, rectangle.along_min, rectangle.across_min);
  // The joint's direction becomes the frame's normal, so that prisms built in it run along the
  // joint, with x across the joint and y into the second plate. The origin stays at the plane's
  // own origin, not the joint's corner, because the rectangle's limits are measured from there.
  const PlaneFrame tool_frame{plane->origin, cross3(n, joint.direction), n, joint.direction};
  const kernel::Solid finger_tool_solid =
      finger_tool(FingerToolKind::fingers, joint.layout, rectangle, overruns, thickness, tool_frame, error);
  if (error.reports_failure()) return failed(std::move(joint), FingerJointStatus::kernel_failed);
  joint.sockets = finger_tool(FingerToolKind::sockets, joint.layout, rectangle, overruns, thickness, tool_frame, error);
  if (error.reports_failure()) return failed(std::move(joint), FingerJointStatus::kernel_failed);
  // What the fingers take is the part of the second plate that lies inside their blocks, so a
  // block's excess before and behind the plate does not count.
  joint.taken = kernel::common(second.shape, finger_tool_solid.shape, error);
  if (error.reports_failure()) return failed(std::move(joint), FingerJointStatus::kernel_failed);
  const double taken_volume = result_volume(joint.taken, error);
  if (error.reports_failure()) return failed(std::move(joint), FingerJointStatus::kernel_failed);
  // The two plates' faces can overlap and still leave the finger blocks with nothing to hold. The
  // negated test also refuses a NaN volume.
  if (!(taken_volume > kLeastVolume)) return failed(std::move(joint), FingerJointStatus::fingers_hold_none);
  return joint;
}

}  // namespace kelvo::feature
