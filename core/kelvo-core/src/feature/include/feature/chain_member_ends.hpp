#pragma once
// The travelled ends of one member of a chain: where travel along a straight run or an arc begins
// and ends, and its direction there.
#include <cstdint>

#include "kelvo/geometry.hpp"

namespace kelvo::feature {

// One member of a chain as the chain walk travels it: a straight run between two points, or an arc
// stored counter-clockwise from its first angle to its second (radians).
struct TravelledMember {
  std::uint8_t kind = 0;     // 0 straight, 2 arc
  std::uint8_t forward = 1;  // non-zero: travelled in its stored direction
  Vec2 first;
  Vec2 second;
  Vec2 centre;
  double radius = 0.0;
  double first_angle = 0.0;
  double second_angle = 0.0;
};

// Where travel along a member begins and ends, the unit tangents there in the direction of
// travel, and its length. All zero with `valid` false for a member too short to have ends or of
// another kind.
struct MemberEnds {
  Vec2 start;
  Vec2 start_direction;
  Vec2 end;
  Vec2 end_direction;
  double length = 0.0;
  bool straight = false;
  bool valid = false;
};

MemberEnds chain_member_ends(const TravelledMember& member);

}  // namespace kelvo::feature
