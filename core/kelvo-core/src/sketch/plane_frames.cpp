/*
 * Builds right-handed plane frames from normals, points, axes and other frames, and compares
 * planes with each other. rotate_frame does the turning for both angle_plane and tangent_plane,
 * which then use planes_coincide to turn down a result that is just the base plane again.
 * Functions with an out parameter write it only on success. Directions are compared within the
 * angular tolerance and distances within the linear one, and both tests rely on unit normals.
 */
#include "sketch/plane_frames.hpp"

#include <cmath>
#include <numbers>

#include "kelvo/tolerance.hpp"
#include "signed_zero.hpp"

namespace kelvo::sketch {
namespace {

// Below this the plane's normal is taken as vertical and world Y replaces world Z as the up
// direction of its axes.
constexpr double kHorizontalPlane = 1e-9;

Vec3 positive_zeros(const Vec3& v) { return {positive_zero(v.x), positive_zero(v.y), positive_zero(v.z)}; }
PlaneFrame positive_zeros(const PlaneFrame& f) {
  return {positive_zeros(f.origin), positive_zeros(f.x_axis), positive_zeros(f.y_axis), positive_zeros(f.normal)};
}

// For unit vectors the cross product's length is the sine of the angle between them, so opposite
// normals count as parallel too.
bool normals_parallel(const Vec3& a, const Vec3& b) { return length3(cross3(a, b)) <= tolerance::kAngular; }

}  // namespace

// Rodrigues' rotation formula; k has to be of unit length. Turning (1, 0, 0) about (0, 0, 1) by a
// quarter turn gives (0, 1, 0).
Vec3 rotate_vector(const Vec3& v, const Vec3& k, double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return add3(add3(scale3(v, c), scale3(cross3(k, v), s)),
                    scale3(k, dot3(k, v) * (1.0 - c)));
}

// The origin is the plane's nearest point to the world origin, not the point given: normal (0, 0,
// 1) through (3, 4, 5) gives (0, 0, 5). A zero normal yields the world XY frame and ignores the
// point.
PlaneFrame frame_from_plane(const Vec3& normal, const Vec3& point) {
  const Vec3 n = unit_vector_or_zero(normal);
  if (n == Vec3{}) return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const Vec3 world_z{0, 0, 1};
  Vec3 up = sub3(world_z, scale3(n, dot3(n, world_z)));
  // World Z has no part left in the plane when the normal is parallel to it, and normalising the
  // remainder would give no usable axis. For normal (0, 0, 1), world Y becomes the y axis and the
  // x axis comes out as (1, 0, 0).
  if (length3(up) < kHorizontalPlane) {
    const Vec3 world_y{0, 1, 0};
    up = sub3(world_y, scale3(n, dot3(n, world_y)));
  }
  const Vec3 y_axis = unit_vector_or_zero(up);
  const Vec3 x_axis = unit_vector_or_zero(cross3(y_axis, n));
  return positive_zeros(PlaneFrame{scale3(n, dot3(n, point)), x_axis, y_axis, n});
}

PlaneFrame point_normal_plane(const Vec3& point, const Vec3& normal) {
  PlaneFrame frame = frame_from_plane(normal, point);
  frame.origin = positive_zeros(point);
  return frame;
}

PlaneFrame offset_plane(const PlaneFrame& frame, double distance) {
  PlaneFrame moved = frame;
  moved.origin = positive_zeros(add3(frame.origin, scale3(frame.normal, distance)));
  return moved;
}

FrameStatus midplane(const PlaneFrame& a, const PlaneFrame& b, PlaneFrame& out) {
  if (!normals_parallel(a.normal, b.normal)) return FrameStatus::impossible;
  // The gap is signed along a's normal, so half of it leads towards b on either side, and any
  // sideways offset between the origins drops out. The result keeps a's axes.
  const double gap = dot3(sub3(b.origin, a.origin), a.normal);
  if (std::abs(gap) <= tolerance::kLinear) return FrameStatus::degenerate;
  PlaneFrame middle = a;
  middle.origin = add3(a.origin, scale3(a.normal, 0.5 * gap));
  out = positive_zeros(middle);
  return FrameStatus::made;
}

FrameStatus three_point_plane(const Vec3& p1, const Vec3& p2, const Vec3& p3, PlaneFrame& out) {
  const Vec3 a = sub3(p2, p1);
  const Vec3 b = sub3(p3, p1);
  const double la = length3(a);
  const double lb = length3(b);
  if (la <= tolerance::kLinear || lb <= tolerance::kLinear || length3(sub3(p3, p2)) <= tolerance::kLinear) {
    return FrameStatus::impossible;
  }
  const Vec3 c = cross3(a, b);
  // Dividing by both lengths leaves the sine of the angle at p1, so the collinearity test does not
  // depend on the size of the triangle.
  if (length3(c) / (la * lb) <= tolerance::kAngular) return FrameStatus::degenerate;
  // The normal follows the order of the points: swapping p2 and p3 flips it.
  const Vec3 normal = unit_vector_or_zero(c);
  const Vec3 x_axis = unit_vector_or_zero(a);
  out = positive_zeros(PlaneFrame{p1, x_axis, cross3(normal, x_axis), normal});
  return FrameStatus::made;
}

bool rotate_frame(const PlaneFrame& frame, const Vec3& axis_point, const Vec3& axis_direction, double degrees,
                  PlaneFrame& out) {
  const Vec3 k = unit_vector_or_zero(axis_direction);
  if (k == Vec3{}) return false;
  // The axis has to run parallel to the plane, though it may lie above or below it.
  if (std::abs(dot3(k, frame.normal)) > tolerance::kAngular) return false;
  const double angle = degrees * std::numbers::pi / 180.0;
  // The origin carried along the normal to the axis's level first, so the turned plane holds the
  // axis wherever the axis lies.
  const double level = dot3(sub3(axis_point, frame.origin), frame.normal);
  const Vec3 lifted = add3(frame.origin, scale3(frame.normal, level));
  PlaneFrame turned;
  turned.origin = add3(axis_point, rotate_vector(sub3(lifted, axis_point), k, angle));
  turned.x_axis = unit_vector_or_zero(rotate_vector(frame.x_axis, k, angle));
  turned.y_axis = unit_vector_or_zero(rotate_vector(frame.y_axis, k, angle));
  turned.normal = unit_vector_or_zero(rotate_vector(frame.normal, k, angle));
  out = positive_zeros(turned);
  return true;
}

FrameStatus angle_plane(const PlaneFrame& base, const Vec3& axis_point, const Vec3& axis_direction, double degrees,
                        PlaneFrame& out) {
  PlaneFrame turned;
  if (!rotate_frame(base, axis_point, axis_direction, degrees, turned)) return FrameStatus::impossible;
  // With the axis in the base plane, 0 and 180 degrees both count as degenerate. With the axis 5
  // above it, 0 degrees gives a parallel plane 5 up, which is accepted.
  if (planes_coincide(base, turned)) return FrameStatus::degenerate;
  out = turned;
  return FrameStatus::made;
}

FrameStatus tangent_plane(const PlaneFrame& base, const Vec3& axis_point, const Vec3& axis_direction, double radius,
                          double degrees, PlaneFrame& out) {
  PlaneFrame turned;
  if (!rotate_frame(base, axis_point, axis_direction, degrees, turned)) return FrameStatus::impossible;
  // The turned plane holds the axis, so shifting it by the radius along its own normal makes it
  // touch the cylinder around that axis.
  const PlaneFrame touching = offset_plane(turned, radius);
  if (planes_coincide(base, touching)) return FrameStatus::degenerate;
  out = touching;
  return FrameStatus::made;
}

bool planes_coincide(const PlaneFrame& a, const PlaneFrame& b) {
  return normals_parallel(a.normal, b.normal) &&
         std::abs(dot3(sub3(b.origin, a.origin), a.normal)) <= tolerance::kLinear;
}

FrameStatus axis_in_plane(const PlaneFrame& frame, const Vec3& axis_point, const Vec3& axis_direction) {
  const Vec3 u = unit_vector_or_zero(axis_direction);
  if (u == Vec3{} || std::abs(dot3(u, frame.normal)) > tolerance::kAngular) return FrameStatus::impossible;
  // Here the axis is already known to be parallel to the plane, so the distance of one of its
  // points holds for the whole line.
  if (std::abs(dot3(sub3(axis_point, frame.origin), frame.normal)) > tolerance::kLinear) {
    return FrameStatus::degenerate;
  }
  return FrameStatus::made;
}

}  // namespace kelvo::sketch
