#pragma once
// The generated bodies: chains of links laid along a path and mesh bodies cut into jointed
// segments along a spine. What their commands share: the two joint kinds, and the hints a flexi
// body's ball refusals take from the chain's, whose joint it is.
#include <cstdint>

#include "kelvo/message_template.hpp"

namespace kelvo::bus {

class Registry;

void register_generated_commands(Registry& registry);

enum class JointKind : std::uint8_t { ball, hinge };

inline constexpr MessageTemplate ball_makes_no_joint_hint{
    "chain_body.ball_makes_no_joint.hint",
    "Use a larger ball or a smaller clearance - the clearance should be well under a tenth of the ball's diameter."};
inline constexpr MessageTemplate ball_pitch_too_short_hint{"chain_body.ball_pitch_too_short.hint",
                                                           "Make pitch at least {minimum} mm, or use a smaller ball."};

}  // namespace kelvo::bus
