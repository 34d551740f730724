#pragma once
// The one motion a move applies to everything it moves, read from the request: a slide, a turn
// about an axis or a uniform resize about a point, in the form the kernel takes and as the matrix
// the document keeps. A request that is missing something, mixes two motions or would move
// nothing is refused.
#include <optional>
#include <string_view>

#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"
#include "modelling/geometry_arguments.hpp"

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

// The sentences of a motion missing what it needs or moving nothing, in every command that moves,
// each with a hint of the command's own.
inline constexpr MessageTemplate missing_delta{"sketch.move.translate_needs_delta",
                                               "A translate needs `delta`, and it is missing."};
inline constexpr MessageTemplate angle_whole_turns{"sketch.move.angle_whole_turns",
                                                   "`angle` is a whole number of turns."};
inline constexpr MessageTemplate missing_centre_or_factor{
    "sketch.move.scale_needs_center_and_factor", "A scale needs `center` and `factor`, and one of them is missing."};
inline constexpr MessageTemplate non_positive_factor{"sketch.move.factor_not_positive",
                                                     "`factor` is not greater than zero."};
inline constexpr MessageTemplate factor_of_one{"sketch.move.factor_one", "`factor` is 1."};

// How a command that moves things words the refusals of its motion. The sentences of a missing
// delta, of whole turns, of a missing centre or factor and of a factor that is not positive or is 1
// are the same everywhere; their hints say what the command moves.
struct MoveMotionWords {
  Refusal stray_in_translate;
  MessageTemplate translate_incomplete_hint;
  Refusal delta_zero;  // {example}
  std::string_view delta_example;
  Refusal stray_in_rotate;  // {stray}
  Refusal rotate_incomplete;
  Refusal axis_without_length;  // {example}
  MessageTemplate whole_turns_hint;
  Refusal stray_in_scale;  // {stray}
  MessageTemplate scale_incomplete_hint;
  MessageTemplate factor_not_positive_hint;
  MessageTemplate factor_one_hint;
};

// The members a motion is read from, as the moving command declares them.
struct MotionFields {
  const TextField& type;
  const SchemaField& delta;
  const AxisField& axis;
  const NumberField& angle;
  const NumberField& factor;
  const SchemaField& center;
};

// `occurrences_given`: placements move as units and are never resized.
MoveMotion read_move_motion(const json& args, const MotionFields& fields, bool occurrences_given);
MoveMotion read_move_motion(const json& args, const MotionFields& fields, const MoveMotionWords& words);

}  // namespace kelvo::bus
