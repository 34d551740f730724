#pragma once
// Which faces of a body are whole cylinders (bores and bosses), with their size and axis. No Open
// CASCADE here.
#include <vector>

#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// All zero unless `present`.
struct CylindricalFace {
  bool present = false;  // a cylinder covering the full turn, read without error
  bool bore = false;     // its outward normal points toward the axis: a hole
  double diameter = 0.0;
  Vec3 axis_start{};  // the axis point at the face's lower axial parameter
  Vec3 axis_end{};    // and at its upper one
};

// One entry per face in the body's face order; none without a shape. A face that cannot be read
// keeps a clear entry, and the rest are still read.
std::vector<CylindricalFace> find_cylindrical_faces(const Shape& body);

}  // namespace kelvo::kernel
