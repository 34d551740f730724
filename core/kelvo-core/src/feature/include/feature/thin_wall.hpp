#pragma once
// A sweep feature's thin wall: a wall of one thickness along every boundary loop of the profile,
// on a chosen side of it, in place of the swept area.

namespace kelvo::feature {

// Which side of the boundary the wall sits on: outside grows away from the material, inside eats
// into it, center takes half of each.
enum class WallSide { inside, outside, center };

// Distances from a boundary loop in the profile's plane, positive away from the material (out of
// the outer loop, into a hole): the wall fills the band between the two offset loops.
struct WallOffsets {
  double inner = 0.0;
  double outer = 0.0;

  bool operator==(const WallOffsets&) const = default;
};

WallOffsets wall_offsets(double thickness, WallSide side);

}  // namespace kelvo::feature
