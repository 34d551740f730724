#pragma once
// The plate the offset benchmarks work on: 100 x 100 x 10 with 64 through holes of radius 3 on a
// 12.5 mm grid, made once.
#include "drilled_plate.hpp"
#include "kernel/solid.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::bench {

inline const kernel::Solid& perforated_plate() {
  static const kernel::Solid plate = kernel::wrap_shape(drilled_plate_shape(
      100.0, 100.0, 10.0, {.count = 64, .per_row = 8, .pitch = 12.5, .radius = 3.0, .first_x = 6.25, .first_y = 6.25}));
  return plate;
}

}  // namespace kelvo::bench
