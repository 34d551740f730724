#pragma once
// The one motion a move applies to everything it moves, read from the request: a slide, a turn
// about an axis or a uniform resize about a point, in the form the kernel takes and as the matrix
// the document keeps. A request that is missing something, mixes two motions or would move
// nothing is refused.
#include <optional>

#include "bus/outcome.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

enum class MoveKind : std::uint8_t { translate, rotate, scale };

struct MoveMotion {
  MoveKind kind = MoveKind::translate;
  Vec3 displacement;    // translate
  Vec3 axis_origin;     // rotate
  Vec3 axis_direction;  // rotate, any length
  double angle = 0.0;   // rotate, radians
  Vec3 centre;          // scale
  double factor = 1.0;  // scale
  RigidMotion motion;
  std::optional<Outcome> refusal;  // when set, nothing above means anything
};

// `occurrences_given`: placements move as units and are never resized.
MoveMotion read_move_motion(const json& args, bool occurrences_given);

}  // namespace kelvo::bus
