#pragma once
// The frames of everything that lies on a plane: from a normal, through three points, offset,
// halfway between two planes, turned about an axis and tangent to a cylinder. Pure functions over
// document-space vectors.
//
// The makers that can fail answer `made` when the frame was made and written to `out`,
// `impossible` when it cannot be made from these inputs and `degenerate` when the inputs are
// degenerate (the result would coincide with its base, or the points are collinear); on the last
// two `out` is left as it was. Components that come out as zero are written as +0. Non-finite
// inputs get no special treatment: callers refuse them.
#include <cstdint>

#include "kelvo/geometry.hpp"

namespace kelvo::sketch {

using kelvo::PlaneFrame;
using kelvo::Vec3;

// The answers of the makers.
enum class FrameStatus : std::int32_t {
  made = 0,
  impossible = 1,
  degenerate = 2,
};

// v turned by `angle` radians about the unit axis k, counter-clockwise seen from the tip of k.
Vec3 rotate_vector(const Vec3& v, const Vec3& k, double angle);

// The plane with this normal through this point. The axes depend on the normal alone (y is world Z
// laid onto the plane, or world Y for a horizontal plane), so every plane with the same normal gets
// the same axes; the origin is the plane's point nearest the world origin. A zero normal gives XY.
PlaneFrame frame_from_plane(const Vec3& normal, const Vec3& point);
// The axes of frame_from_plane, with the point itself as origin.
PlaneFrame point_normal_plane(const Vec3& point, const Vec3& normal);
// The frame moved `distance` along its normal.
PlaneFrame offset_plane(const PlaneFrame& frame, double distance);
// Halfway between two parallel planes (opposite normals count as parallel), with a's axes.
// Impossible when they are not parallel, degenerate when they coincide.
FrameStatus midplane(const PlaneFrame& a, const PlaneFrame& b, PlaneFrame& out);
// Origin p1, x towards p2, normal (p2 - p1) x (p3 - p1). Impossible when two points
// coincide, degenerate when the three are collinear.
FrameStatus three_point_plane(const Vec3& p1, const Vec3& p2, const Vec3& p3, PlaneFrame& out);
// The frame turned by `degrees` about the axis through `axis_point` along `axis_direction`, which
// must be parallel to the frame's plane. The turned plane contains the axis, also when the axis
// lies off the plane the frame started on. False for a zero or non-parallel axis.
bool rotate_frame(const PlaneFrame& frame, const Vec3& axis_point, const Vec3& axis_direction, double degrees,
                  PlaneFrame& out);
// rotate_frame; impossible when it cannot turn, degenerate when the turned plane coincides with the
// base.
FrameStatus angle_plane(const PlaneFrame& base, const Vec3& axis_point, const Vec3& axis_direction, double degrees,
                        PlaneFrame& out);
// The turned frame moved `radius` along its own normal: with the axis and radius of a cylinder,
// the plane touching it along a line. Impossible when it cannot turn, degenerate when it coincides
// with the base.
FrameStatus tangent_plane(const PlaneFrame& base, const Vec3& axis_point, const Vec3& axis_direction, double radius,
                          double degrees, PlaneFrame& out);
// Parallel normals (either way round) and b's origin on a's plane.
bool planes_coincide(const PlaneFrame& a, const PlaneFrame& b);
// Made when the axis lies in the plane, impossible when it is zero or not parallel to the plane,
// degenerate when it is parallel but off the plane.
FrameStatus axis_in_plane(const PlaneFrame& frame, const Vec3& axis_point, const Vec3& axis_direction);

}  // namespace kelvo::sketch
