#pragma once
// The `thin` argument of a sweep feature: a wall of one thickness along every boundary loop of the
// profile, on a chosen side of it, in place of the swept area.
#include <string_view>

#include "kelvo/json.hpp"

namespace kelvo::feature {

// Distances from a boundary loop in the profile's plane, positive away from the material (out of
// the outer loop, into a hole): the wall fills the band between the two offset loops.
struct WallOffsets {
  double inner = 0.0;
  double outer = 0.0;

  bool operator==(const WallOffsets&) const = default;
};

// The schema of `thin`, under the feature's own description.
json thin_schema(std::string_view description);

// `thin` as its schema let it through. Any side but "outside" and "inside" straddles the boundary.
WallOffsets read_thin_wall(const json& thin);

}  // namespace kelvo::feature
