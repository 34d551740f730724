/*
 * Splits a wall's thickness into signed offsets: 2 gives outer 2 outside, inner -2 inside,
 * otherwise -1 and 1.
 */
#include "feature/thin_wall.hpp"

namespace kelvo::feature {

WallOffsets wall_offsets(double thickness, WallSide side) {
  WallOffsets offsets;
  if (side == WallSide::outside) {
    offsets.outer = thickness;
  } else if (side == WallSide::inside) {
    offsets.inner = -thickness;
  } else {
    offsets.inner = -thickness / 2;
    offsets.outer = thickness / 2;
  }
  return offsets;
}

}  // namespace kelvo::feature
