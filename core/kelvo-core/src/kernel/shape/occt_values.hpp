#pragma once
// Conversions between the kernel's plain values and Open CASCADE's, and the finiteness test that
// keeps non-finite numbers away from Open CASCADE.
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#include <gp_XYZ.hxx>

#include <cmath>

#include "kernel/types.hpp"

namespace kelvo::kernel {

inline Vec3 to_vec3(const gp_XYZ& xyz) { return {xyz.X(), xyz.Y(), xyz.Z()}; }
inline Vec3 to_vec3(const gp_Pnt& point) { return to_vec3(point.XYZ()); }
inline Vec3 to_vec3(const gp_Dir& direction) { return to_vec3(direction.XYZ()); }
inline Vec3 to_vec3(const gp_Vec& vector) { return to_vec3(vector.XYZ()); }
inline gp_XYZ to_xyz(const Vec3& v) { return gp_XYZ(v[0], v[1], v[2]); }
inline gp_Pnt to_pnt(const Vec3& v) { return gp_Pnt(v[0], v[1], v[2]); }
// Raises Standard_ConstructionError for a vector too short to give a direction.
inline gp_Dir to_dir(const Vec3& v) { return gp_Dir(v[0], v[1], v[2]); }

inline bool all_finite(const Vec3& v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// The vector made a unit direction. False, writing nothing, when a coordinate is not finite or the
// length is below 1e-7: too short to say which way it points.
inline bool unit_direction(const Vec3& v, gp_Dir& direction) {
  if (!all_finite(v)) return false;
  const double length = std::hypot(v[0], v[1], v[2]);  // no overflow for huge coordinates
  if (!(length >= 1e-7)) return false;
  direction = gp_Dir(v[0] / length, v[1] / length, v[2] / length);
  return true;
}

}  // namespace kelvo::kernel
