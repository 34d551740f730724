#pragma once
// A finger joint cut at the square corner where the first of two exact plates ends against the
// second's side: the corner measured (the end smaller than the side, their shared rectangle whole,
// the second plate one even thickness behind it), the fingers laid out along it, and the two tools
// the joint moves material with: the sockets cut from the second plate and the fingers it gives the
// first. The caller words each status.
#include <cstdint>
#include <optional>

#include "feature/finger_corner.hpp"
#include "feature/finger_layout.hpp"
#include "feature/joint_faces.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::feature {

struct FingerJointRequest {
  ExactPieces pieces;
  std::optional<std::int64_t> fingers;     // an odd count, or
  std::optional<double> finger_width;      // a width; neither for about twice the plate's thickness
  double clearance = 0.0;
};

enum class FingerJointStatus : std::uint8_t {
  cut = 0,
  kernel_failed,         // `error` says why
  no_shared_face,
  not_a_corner,          // the first's part of the plane is not the smaller: `area_first`, `area_second`
  faces_do_not_overlap,
  not_rectangular,       // a hole or notch at `at`
  uneven_plate,          // the second plate's thickness changes at `plate.at`
  fingers_too_fine,      // the narrowest of `layout` is under a millimetre
  fingers_hold_none,     // the fingers take nothing of the second plate
};

struct FingerJoint {
  FingerJointStatus status = FingerJointStatus::cut;
  kernel::KernelError error;
  SharedPlane plane;
  double area_first = 0.0;
  double area_second = 0.0;
  Vec3 at;                  // not rectangular: the first point of the notch, in model space
  JointRectangle rectangle;
  PlateProbe plate;
  FingerLayout layout;
  Vec3 direction;           // along the joint
  Vec3 origin;              // the rectangle's corner where the joint starts
  kernel::Solid sockets;    // cut from the second plate
  kernel::Solid taken;      // the second plate's material the first plate gains
};

// Checked in this order: the plane, the corner, the overlap, the rectangle, the plate, the fingers'
// width, what the fingers take.
FingerJoint cut_finger_joint(const FingerJointRequest& request);

}  // namespace kelvo::feature
