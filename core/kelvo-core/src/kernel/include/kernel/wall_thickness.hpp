#pragma once
// How thick the material behind each face of a solid body is, measured by rays shot straight into
// it from a grid of points on the face. No Open CASCADE here.
#include <vector>

#include "kernel/solid.hpp"

namespace kelvo::kernel {

// A face without a measurement keeps zeros and `defined` false.
struct FaceWallThickness {
  double min_thickness = 0.0;  // mm
  double max_thickness = 0.0;  // mm
  bool defined = false;  // at least one ray from the face found the far side of its wall

  bool operator==(const FaceWallThickness&) const = default;
};

// One entry per face, in face order: 25 x 25 samples of the face's parameter rectangle (those that
// fall outside its trimmed boundary skipped), each ray running against the face's outward normal to
// the first proper hit. Empty without a shape; one undefined entry per face without a solid.
// A face Open CASCADE fails to measure stays undefined; the others are still measured.
std::vector<FaceWallThickness> face_wall_thickness(const Shape& body);

}  // namespace kelvo::kernel
