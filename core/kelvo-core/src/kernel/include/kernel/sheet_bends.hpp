#pragma once
// The bends of a sheet-metal body: each the pair of coaxial cylindrical faces on either side of the
// metal, with the flat faces that run into it. Flattening, unbending and the bends query read them.
// No Open CASCADE here.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

struct SheetBend {
  std::uint64_t inner_face = 0;  // the smaller-radius cylinder, by position in the face list
  std::uint64_t outer_face = 0;
  double radius = 0.0;  // inner, mm
  double thickness = 0.0;  // outer radius less inner, mm
  double angle = 0.0;  // the inner face's span round the axis, radians
  double length = 0.0;  // the inner face's extent along the axis, mm
  Vec3 axis_point;  // on the axis, half-way along the inner face
  Vec3 axis_direction;
  // The planar faces that meet the inner face along an edge, their normals square to the axis;
  // ascending positions.
  std::vector<std::uint64_t> flats;

  bool operator==(const SheetBend&) const = default;
};

// Ascending by inner face. A body without bends gives none and no failure.
std::vector<SheetBend> sheet_bends(const Shape& body, KernelError& error);

}  // namespace kelvo::kernel
