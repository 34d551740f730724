/*
 * Builds vectors from frame axes: point_in_frame only weighs two vectors, so it suits directions,
 * while plane_point also adds the origin and gives a position.
 */
#include "feature/vectors.hpp"

namespace kelvo::feature {

Vec3 point_in_frame(const Vec3& u, double x, const Vec3& v, double y) {
  return {x * u.x + y * v.x, x * u.y + y * v.y, x * u.z + y * v.z};
}

Vec3 plane_point(const PlaneFrame& frame, double a, double b) {
  return {frame.origin.x + a * frame.x_axis.x + b * frame.y_axis.x,
          frame.origin.y + a * frame.x_axis.y + b * frame.y_axis.y,
          frame.origin.z + a * frame.x_axis.z + b * frame.y_axis.z};
}

}  // namespace kelvo::feature
