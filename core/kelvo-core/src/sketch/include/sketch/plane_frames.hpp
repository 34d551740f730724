#pragma once
// The frames of everything that lies on a plane: from a normal, through three points, offset,
// halfway between two planes, turned about an axis and tangent to a cylinder. Pure functions over
// document-space vectors.
//
// The makers that can fail answer 0 when the frame was made and written to `out`, 1 when it cannot
// be made from these inputs and 2 when the inputs are degenerate (the result would coincide with
// its base, or the points are collinear); on 1 or 2 `out` is left as it was. Components that come
// out as zero are written as +0. Non-finite inputs get no special treatment: callers refuse them.
#include "kelvo/geometry.hpp"

namespace kelvo::sketch {

using kelvo::PlaneFrame;
using kelvo::Vec3;

// The answers of the makers.
inline constexpr int kFrameMade = 0;
inline constexpr int kFrameImpossible = 1;
inline constexpr int kFrameDegenerate = 2;

// v divided by its length; the zero vector stays zero.
Vec3 unit_vector_or_zero(const Vec3& v);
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
// 1 when they are not parallel, 2 when they coincide.
int midplane(const PlaneFrame& a, const PlaneFrame& b, PlaneFrame& out);
// Origin p1, x towards p2, normal (p2 - p1) x (p3 - p1). 1 when two points coincide, 2 when the
// three are collinear.
int three_point_plane(const Vec3& p1, const Vec3& p2, const Vec3& p3, PlaneFrame& out);
// The frame turned by `degrees` about the axis through `axis_point` along `axis_direction`, which
// must be parallel to the frame's plane. The turned plane contains the axis, also when the axis
// lies off the plane the frame started on. False for a zero or non-parallel axis.
bool rotate_frame(const PlaneFrame& frame, const Vec3& axis_point, const Vec3& axis_direction, double degrees,
                  PlaneFrame& out);
// rotate_frame; 1 when it cannot turn, 2 when the turned plane coincides with the base.
int angle_plane(const PlaneFrame& base, const Vec3& axis_point, const Vec3& axis_direction, double degrees,
                PlaneFrame& out);
// The turned frame moved `radius` along its own normal: with the axis and radius of a cylinder,
// the plane touching it along a line. 1 when it cannot turn, 2 when it coincides with the base.
int tangent_plane(const PlaneFrame& base, const Vec3& axis_point, const Vec3& axis_direction, double radius,
                  double degrees, PlaneFrame& out);
// Parallel normals (either way round) and b's origin on a's plane.
bool planes_coincide(const PlaneFrame& a, const PlaneFrame& b);
// 0 when the axis lies in the plane, 1 when it is zero or not parallel to the plane, 2 when it is
// parallel but off the plane.
int axis_in_plane(const PlaneFrame& frame, const Vec3& axis_point, const Vec3& axis_direction);

}  // namespace kelvo::sketch
