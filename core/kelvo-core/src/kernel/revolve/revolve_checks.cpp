/*
 * Decides whether a revolve's angles and axis can be used, and turns an accepted axis into the
 * forms in RevolveAxis. The first two checks look at bare numbers and mark a refusal
 * invalid_argument; axis_in_plane then compares the axis with the profile's plane. It divides by
 * the direction's largest part, so the direction must have passed revolve_axis_usable first. The
 * angle of a face's centre is measured in the frame that axis_in_plane fills.
 */
#include "revolve/revolve_checks.hpp"

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "kernel/kernel.hpp"
#include "shape/occt_values.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kAnglesNotFinite{
    "kernel.revolve_start_end_must_both_finite",
    "A revolve's start and end must both be finite angles in radians"};
constexpr MessageTemplate kMoreThanOneTurn{
    "kernel.revolve_turn_most_full_revolution_longer",
    "A revolve may turn at most one full revolution; a longer sweep would pass back through "
    "material it has already made. Use a start and an end no more than 2*pi radians apart."};
constexpr MessageTemplate kAxisWithoutLength{
    "kernel.revolve_axis_needs_direction_no_length",
    "A revolve's axis needs a direction; that one has no length"};
constexpr MessageTemplate kAxisPointNotFinite{"kernel.revolve_axis_must_pass_through_finite",
                                              "A revolve's axis must pass through a finite point"};
constexpr MessageTemplate kAxisOutOfPlane{
    "kernel.revolve_axis_must_lie_profile_plane",
    "A revolve's axis must lie in the profile's own plane; that one points out of it, which would "
    "sweep the profile through itself. Pick an axis drawn in the same sketch."};
constexpr MessageTemplate kAxisOffPlane{
    "kernel.revolve_axis_must_lie_profile_plane_2",
    "A revolve's axis must lie in the profile's own plane; that one is parallel to it but offset "
    "from it. Pick an axis drawn in the same sketch."};

// One full turn plus 1e-12, so that a start and end whose difference rounds just above 2*pi still
// pass; a sweep of 6.2831853072 is already refused.
constexpr double kLongestSweep = 6.283185307180586;
// Compared with the dot product of two unit vectors, the sine of the angle between axis and plane:
// about 1e-9 radians.
constexpr double kAxisAcrossPlane = 1e-9;
// A distance in model units, not an angle.
constexpr double kAxisOffsetFromPlane = 1e-7;

// The vector scaled to unit length; scaled by its largest part first so that tiny directions
// do not underflow on the way.
gp_Dir unit_of(const Vec3& v) {
  // Needs a finite vector other than zero, or the divisions below have no meaning.
  const double largest = std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
  return gp_Dir(v[0] / largest, v[1] / largest, v[2] / largest);
}

double length_of(const Vec3& v) {
  const double largest = std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
  // A zero vector ends here, before the division. Otherwise (3e-200, 4e-200, 0) scales to (0.75,
  // 1, 0) and gives 4e-200 * 1.25 = 5e-200, where squaring the raw parts would have given 0.
  if (!(largest > 0.0)) return 0.0;
  const double x = v[0] / largest, y = v[1] / largest, z = v[2] / largest;
  return largest * std::sqrt(x * x + y * y + z * z);
}

}  // namespace

bool revolve_angles_usable(double start, double end, KernelError& error) {
  // Must come before the sweep test: a NaN difference compares false there and would pass.
  if (!std::isfinite(start) || !std::isfinite(end)) {
    error.kind = KernelError::Kind::invalid_argument;
    error.set(kAnglesNotFinite);
    return false;
  }
  // The sign is dropped, so a backward turn is measured alike: 1 to -5 is a sweep of 6 and passes.
  if (std::fabs(end - start) > kLongestSweep) {
    error.kind = KernelError::Kind::invalid_argument;
    error.set(kMoreThanOneTurn);
    return false;
  }
  return true;
}

bool revolve_axis_usable(const Vec3& point, const Vec3& direction, KernelError& error) {
  if (!all_finite(direction) || !(length_of(direction) > DBL_MIN)) {
    error.kind = KernelError::Kind::invalid_argument;
    error.set(kAxisWithoutLength);
    return false;
  }
  if (!all_finite(point)) {
    error.kind = KernelError::Kind::invalid_argument;
    error.set(kAxisPointNotFinite);
    return false;
  }
  return true;
}

bool axis_in_plane(const PlaneFrame& plane, const Vec3& point, const Vec3& direction,
                   RevolveAxis& axis, KernelError& error) {
  const gp_Dir x = to_dir(plane.x_axis);
  const gp_Dir y = to_dir(plane.y_axis);
  const gp_Dir n = to_dir(plane.normal);
  const gp_Dir a = unit_of(direction);
  const gp_Pnt p = to_pnt(point);
  const gp_Vec from_origin(to_pnt(plane.origin), p);
  // Either sense of the axis is allowed, hence the absolute value. `axis` is not written until
  // both tests have passed.
  if (std::fabs(n.Dot(a)) > kAxisAcrossPlane) {
    error.set(kAxisOutOfPlane);
    return false;
  }
  // Means something only after the test above: once the axis runs parallel to the plane, any point
  // on it has the same distance from it.
  if (std::fabs(from_origin.Dot(gp_Vec(n))) > kAxisOffsetFromPlane) {
    error.set(kAxisOffPlane);
    return false;
  }
  axis.line = gp_Ax1(p, a);
  // The order is origin, axis, X, Y. With n = (0,0,1) and a = (0,1,0), X is (-1,0,0), and X cross
  // Y gives a again, so the frame is right-handed about the axis.
  axis.frame = {point, to_vec3(a), to_vec3(n.Crossed(a)), to_vec3(n)};
  const double m = x.Dot(a);
  const double q = y.Dot(a);
  const double in_plane = std::hypot(m, q);
  axis.across.origin = {from_origin.Dot(gp_Vec(x)), from_origin.Dot(gp_Vec(y))};
  // The axis direction (m, q) turned a quarter turn in the plane, so that it measures distance
  // across the axis. An axis along the plane's y has m = 0, q = 1 and gives (-1, 0), the same
  // sense as the frame's X.
  axis.across.direction = {-q / in_plane, m / in_plane};
  return true;
}

double profile_angle_of(const TopoDS_Face& face, const AxisFrame& frame) {
  GProp_GProps properties;
  // A surface's mass here is its area, so the centre of mass is the centre of area.
  BRepGProp::SurfaceProperties(face, properties);
  return frame_angle_of(frame, to_vec3(properties.CentreOfMass()));
}

}  // namespace kelvo::kernel
