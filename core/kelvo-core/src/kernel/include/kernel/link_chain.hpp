#pragma once
// Printable chains: one link shape repeated along a row of equally spaced joints, each copy moved
// onto one pair of neighbouring joints so that the printed links hold each other and still move.
// No Open CASCADE here.
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/region.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// A hollow socket with a mouth at a link's near joint and a ball on a neck at its far joint (mm).
struct BallLinkSizes {
  double ball_radius = 0.0;
  double cavity_radius = 0.0;  // larger than the ball
  double outer_radius = 0.0;  // the socket's outside, larger than the cavity
  double neck_radius = 0.0;  // only without a section
  double opening_angle = 0.0;  // radians, the mouth's half-angle, in (0, 1.5)
};

// A flat fork: two outer knuckles with a bore at the near joint, a middle knuckle with a pin at the
// far joint (mm).
struct HingeLinkSizes {
  double pin_radius = 0.0;
  double bore_radius = 0.0;  // larger than the pin
  double knuckle_radius = 0.0;  // larger than the bore
  double half_thickness = 0.0;  // across the plane the link bends in, at most the knuckle radius
  double bar_start = 0.0;  // from the near joint, at least the knuckle radius
  double bar_depth = 0.0;  // the crossbar's extent along the link
  double gap = 0.0;  // play along the hinge axis beside the middle knuckle
};

// Link i runs from joint i - 1 to joint i; every link must be as long as the first. The result's
// shape is one compound of the placed links in order. Refusals of the input have kind
// invalid_argument; the empty Solid with `error` set on every failure.
Solid ball_chain(const std::vector<Vec3>& joints, const BallLinkSizes& sizes, KernelError& error);
// The neck swept from `section` (its own frame ignored), whose y axis follows each link's unit up
// direction, square to the link.
Solid ball_chain(const std::vector<Vec3>& joints, const BallLinkSizes& sizes, const std::vector<Vec3>& ups,
                 const Region& section, KernelError& error);
// Every pin lies along `axis` (any length above 0), which every link must be square to.
Solid hinge_chain(const std::vector<Vec3>& joints, const Vec3& axis, const HingeLinkSizes& sizes,
                  KernelError& error);

}  // namespace kelvo::kernel
