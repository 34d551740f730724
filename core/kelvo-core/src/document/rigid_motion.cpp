/*
 * Builds motions as a 3 x 3 matrix and an offset, and applies them to points. Each builder starts
 * from the identity and changes only what it needs; those that turn or scale set the matrix first
 * and then work out the offset that brings the chosen point to its place. Applying uses the same
 * order: matrix, then offset.
 */
#include "document/rigid_motion.hpp"

#include <cmath>

namespace kelvo::doc {
namespace {

Vec3 linear_times(const std::array<double, 9>& m, const Vec3& p) {
  return {m[0] * p.x + m[1] * p.y + m[2] * p.z, m[3] * p.x + m[4] * p.y + m[5] * p.z,
          m[6] * p.x + m[7] * p.y + m[8] * p.z};
}

Vec3 minus(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

}  // namespace

RigidMotion RigidMotion::translation(const Vec3& displacement) {
  RigidMotion motion;
  motion.offset = displacement;
  return motion;
}

RigidMotion RigidMotion::rotation(const Vec3& point, const Vec3& axis, double angle) {
  RigidMotion motion;
  const double n = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  // Written as a negation so that a NaN length also gives the identity instead of being divided
  // by.
  if (!(n > 0.0)) return motion;
  const double ux = axis.x / n, uy = axis.y / n, uz = axis.z / n;
  const double c = std::cos(angle), s = std::sin(angle), C = 1.0 - c;
  // A quarter turn about Z gives rows (0, -1, 0), (1, 0, 0), (0, 0, 1), which take X to Y.
  motion.linear = {C * ux * ux + c,      C * ux * uy - s * uz, C * ux * uz + s * uy,
                   C * ux * uy + s * uz, C * uy * uy + c,      C * uy * uz - s * ux,
                   C * ux * uz - s * uy, C * uy * uz + s * ux, C * uz * uz + c};
  // Keeps `point` fixed: for that quarter turn about (1, 0, 0) the matrix gives (0, 1, 0), so the
  // offset is (1, -1, 0).
  motion.offset = minus(point, linear_times(motion.linear, point));
  return motion;
}

RigidMotion RigidMotion::scaling(const Vec3& centre, double factor) {
  RigidMotion motion;
  motion.linear = {factor, 0.0, 0.0, 0.0, factor, 0.0, 0.0, 0.0, factor};
  // With centre x 10 and factor 2 the offset is -10, so 10 maps to 20 - 10 = 10.
  motion.offset = {centre.x - factor * centre.x, centre.y - factor * centre.y,
                   centre.z - factor * centre.z};
  return motion;
}

RigidMotion RigidMotion::between_frames(const sketch::PlaneFrame& from,
                                        const sketch::PlaneFrame& to) {
  const auto component = [](const Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; };
  RigidMotion motion;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Each product reads a point's share along a `from` axis and lays it along the matching `to`
      // axis. This is a pure turn only if both frames have perpendicular unit axes of the same
      // handedness.
      motion.linear[i * 3 + j] = component(to.normal, i) * component(from.normal, j) +
                                 component(to.y_axis, i) * component(from.y_axis, j) +
                                 component(to.x_axis, i) * component(from.x_axis, j);
    }
  }
  motion.offset = minus(to.origin, linear_times(motion.linear, from.origin));
  return motion;
}

Vec3 RigidMotion::apply(const RigidMotion& motion, const Vec3& point) {
  const Vec3 turned = linear_times(motion.linear, point);
  return {turned.x + motion.offset.x, turned.y + motion.offset.y, turned.z + motion.offset.z};
}

}  // namespace kelvo::doc
