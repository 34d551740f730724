#pragma once
// The geometric values the kernel, the document and the sketch model hand each other: points and
// directions, plane and axis frames, boxes and the one motion type. Millimetres in document axes,
// Z up; angles in radians. Plain values compared member by member, with no JSON and no kernel
// behind them, so that every library can hold them and none has to convert.
#include <array>
#include <cmath>
#include <cstddef>

namespace kelvo {

// Components are also reachable by position (0 x, 1 y), for code that loops over the axes.
struct Vec2 {
  double x = 0.0;
  double y = 0.0;

  double& operator[](std::size_t i) { return i == 0 ? x : y; }
  double operator[](std::size_t i) const { return i == 0 ? x : y; }

  bool operator==(const Vec2&) const = default;
};

// A point or a direction. Components are also reachable by position (0 x, 1 y, 2 z).
struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  double& operator[](std::size_t i) { return i == 0 ? x : i == 1 ? y : z; }
  double operator[](std::size_t i) const { return i == 0 ? x : i == 1 ? y : z; }

  bool operator==(const Vec3&) const = default;
};

inline double dot3(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross3(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 add3(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 sub3(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 scale3(const Vec3& v, double s) { return {v.x * s, v.y * s, v.z * s}; }
inline double length3(const Vec3& v) { return std::sqrt(dot3(v, v)); }

inline Vec2 add2(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 sub2(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 scale2(Vec2 v, double s) { return {v.x * s, v.y * s}; }
inline double dot2(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
// The z of the cross product: positive when b turns counter-clockwise from a.
inline double cross2(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
// Through hypot, so that a length near the limits of a double neither overflows nor underflows.
inline double length2(Vec2 v) { return std::hypot(v.x, v.y); }
// v divided by its length; the zero vector (and one whose length is not a number) gives zero.
inline Vec3 unit_vector_or_zero(const Vec3& v) {
  const double length = std::sqrt(dot3(v, v));
  if (!(length > 0.0)) return {};
  return {v.x / length, v.y / length, v.z / length};
}

// An origin and three axes; x and y span the plane and normal = x × y. Plane coordinates are
// measured from the origin along x and y.
struct PlaneFrame {
  Vec3 origin;
  Vec3 x_axis;
  Vec3 y_axis;
  Vec3 normal;

  bool operator==(const PlaneFrame&) const = default;
};

// An axis with two reference directions, for angles measured about the axis.
struct AxisFrame {
  Vec3 origin;
  Vec3 axis;
  Vec3 first_reference;
  Vec3 second_reference;

  bool operator==(const AxisFrame&) const = default;
};

// Axis-aligned; all zero stands for no box.
struct Box {
  Vec3 min;
  Vec3 max;

  bool operator==(const Box&) const = default;
};

// x' = linear * x + offset. Moves bodies, placements and cages; the same layout also carries a
// uniform scaling, which is not rigid.
struct RigidMotion {
  // 3 x 3, row by row; the identity by default.
  std::array<double, 9> linear{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  Vec3 offset;

  static RigidMotion translation(const Vec3& displacement) {
    RigidMotion motion;
    motion.offset = displacement;
    return motion;
  }

  // A turn by `angle` about the line through `point` along `axis` (any length; a zero axis gives
  // the identity), counter-clockwise seen from the tip of the axis.
  static RigidMotion rotation(const Vec3& point, const Vec3& axis, double angle) {
    RigidMotion motion;
    const double n = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    if (!(n > 0.0)) return motion;
    const double ux = axis.x / n, uy = axis.y / n, uz = axis.z / n;
    const double c = std::cos(angle), s = std::sin(angle), C = 1.0 - c;
    motion.linear = {C * ux * ux + c,      C * ux * uy - s * uz, C * ux * uz + s * uy,
                     C * ux * uy + s * uz, C * uy * uy + c,      C * uy * uz - s * ux,
                     C * ux * uz - s * uy, C * uy * uz + s * ux, C * uz * uz + c};
    motion.offset = difference(point, turn(motion.linear, point));
    return motion;
  }

  static RigidMotion scaling(const Vec3& centre, double factor) {
    RigidMotion motion;
    motion.linear = {factor, 0.0, 0.0, 0.0, factor, 0.0, 0.0, 0.0, factor};
    motion.offset = {centre.x - factor * centre.x, centre.y - factor * centre.y, centre.z - factor * centre.z};
    return motion;
  }

  // The motion that carries frame `from` onto frame `to`; a frame's Z axis is its normal.
  static RigidMotion between_frames(const PlaneFrame& from, const PlaneFrame& to) {
    RigidMotion motion;
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j < 3; ++j) {
        motion.linear[i * 3 + j] =
            to.normal[i] * from.normal[j] + to.y_axis[i] * from.y_axis[j] + to.x_axis[i] * from.x_axis[j];
      }
    }
    motion.offset = difference(to.origin, turn(motion.linear, from.origin));
    return motion;
  }

  static Vec3 apply(const RigidMotion& motion, const Vec3& point) {
    const Vec3 turned = turn(motion.linear, point);
    return {turned.x + motion.offset.x, turned.y + motion.offset.y, turned.z + motion.offset.z};
  }

  bool operator==(const RigidMotion&) const = default;

private:
  static Vec3 turn(const std::array<double, 9>& m, const Vec3& p) {
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z, m[3] * p.x + m[4] * p.y + m[5] * p.z,
            m[6] * p.x + m[7] * p.y + m[8] * p.z};
  }
  static Vec3 difference(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
};

}  // namespace kelvo
