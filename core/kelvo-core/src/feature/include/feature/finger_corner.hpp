#pragma once
// The corner a finger joint is cut into, where the first plate's end face lies against the second
// plate's side: the direction along the joint, the rectangle both plates cover on the plane they
// share and whether it is whole, the second plate's thickness behind it, and how far past each of
// the rectangle's sides the sockets must run. Measurement only: the kernel is asked for a box and
// one batch of probe rays.
#include <cstdint>
#include <vector>

#include "feature/joint_faces.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::feature {

// The direction along the joint, in the plane's coordinates: the long axis of the first plate's
// end face (the plane's own first axis when it has none), of unit length.
Vec2 joint_direction(const FaceRegion2d& first);

enum class RectangleStatus : std::uint8_t { ok = 0, no_overlap = 1, not_rectangular = 2 };

// In joint coordinates: `along` measured along the joint direction d, `across` along (-d.y, d.x),
// both from the plane's origin.
struct JointRectangle {
  RectangleStatus status = RectangleStatus::no_overlap;
  double along_min = 0.0;
  double along_max = 0.0;
  double across_min = 0.0;
  double across_max = 0.0;
  Vec2 notch;  // in plane coordinates: the first sample outside a region; only when not rectangular

  double length() const { return along_max - along_min; }
  double width() const { return across_max - across_min; }
};

// The overlap of the two regions' extents along and across the joint (none unless more than 1e-6
// mm both ways), whole when every cell centre of a 64 x 16 grid over it, along the joint first,
// lies in both regions; else the first centre that does not.
JointRectangle joint_rectangle(const FaceRegion2d& first, const FaceRegion2d& second, const Vec2& d);

// The point of joint coordinates (a, c) on the plane of `frame` (origin, x and y axes).
Vec3 joint_point(const PlaneFrame& frame, const Vec2& d, double a, double c);

// The summed area of the listed faces, in the list's order; 0 for none.
double planar_faces_area(const std::vector<PlanarFace>& faces, const std::vector<std::uint64_t>& indices);

// The second plate behind the rectangle: one even thickness, or the point on the shared plane
// where it is found not to be.
struct PlateProbe {
  bool even = false;
  double thickness = 0.0;  // only when even
  Vec3 at;                 // only when uneven
};

// Fifteen rays straight into the second plate from half a millimetre before the plane of `frame`
// (whose normal points into it), at fixed fractions of the rectangle, walked in one batch: each
// must meet material from the plane on, as deep as the first ray's, within 0.001 mm, with no more
// of the plate within 1 mm behind it. Uneven at the first that does not; `error` set on a failure of
// the probe.
PlateProbe measure_plate_thickness(const kernel::Solid& second, const PlaneFrame& frame, const Vec2& d,
                                   const JointRectangle& rectangle, kernel::KernelError& error);

// How far the sockets run past the rectangle's side at the least and the greatest along and across
// value: 1 mm out through the second plate's edge where its face ends at that side, else the
// clearance.
struct SocketOverruns {
  double low_along = 0.0;
  double high_along = 0.0;
  double low_across = 0.0;
  double high_across = 0.0;
};
SocketOverruns socket_overruns(const FaceRegion2d& second, const Vec2& d, const JointRectangle& rectangle,
                               double clearance);

}  // namespace kelvo::feature
