#pragma once
// The one motion type that moves bodies, placements and cages: x' = linear * x + offset. The
// same layout also carries a uniform scaling, which is not rigid.
#include <array>

#include "document/sketch_record.hpp"
#include "document/values.hpp"

namespace kelvo::doc {

struct RigidMotion {
  // 3 x 3, row by row; the identity by default.
  std::array<double, 9> linear{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  Vec3 offset;

  static RigidMotion translation(const Vec3& displacement);
  // A turn by `angle` radians about the line through `point` along `axis` (any length; a zero
  // axis gives the identity), counter-clockwise seen from the tip of the axis.
  static RigidMotion rotation(const Vec3& point, const Vec3& axis, double angle);
  static RigidMotion scaling(const Vec3& centre, double factor);
  // The motion that carries frame `from` onto frame `to`; a frame's Z axis is its normal.
  static RigidMotion between_frames(const sketch::PlaneFrame& from, const sketch::PlaneFrame& to);
  static Vec3 apply(const RigidMotion& motion, const Vec3& point);

  bool operator==(const RigidMotion&) const = default;
};

}  // namespace kelvo::doc
