#pragma once
// The commands that build bodies by rule rather than by modelling: field bodies defined by a node
// list and the meshes sampled from them, strut lattices made of a mesh body's surface, chains of
// links laid along a path, and mesh bodies cut into jointed segments along a spine. Also what the
// field commands share to answer, and what the jointed ones share: the two joint kinds, and the
// hints a flexi body's ball refusals take from the chain's, whose joint it is.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::bus {

class Registry;

void register_generated_commands(Registry& registry);

// A field's box (least x, y, z, greatest x, y, z) that holds nothing: a least bound above its
// greatest.
bool field_box_empty(const std::array<double, 6>& box);
// {"min", "max"} of a field's box.
json field_box_json(const std::array<double, 6>& box);
// A size in millimetres; null for a list that names no size, which JSON has no number for.
json size_json(double size);
// Four decimals, zeros kept: 0.5 gives "0.5000".
std::string four_decimals(double value);
// The same for a number said to lie past `limit`: with as many more decimals as it takes to read
// apart from the limit written alike, so that 1.00001 past 1 is not written as 1.0000.
std::string four_decimals(double value, double limit);
// A positive finite number rounded up or down to two significant figures (2.345 down to 2.3, 0.01234
// up to 0.013); a number already on a two-figure step stays as it is, however its division by the
// step rounds. Anything else comes back as it was.
double two_figures(double x, bool up);

enum class JointKind : std::uint8_t { ball, hinge };

// The kind as the arguments and the messages spell it.
inline std::string joint_word(JointKind kind) { return kind == JointKind::hinge ? "hinge" : "ball"; }

// Each kind is sized by its own diameter alone: `ball` for balls, `pin` for hinges. The refusal when
// the other kind's is given, or the own one is not, each with the kind's word as `joint`.
struct JointDiameter {
  double value = 0.0;
  std::optional<Outcome> refusal;
};
// The gap a joint is printed with, over 0 and at most 5 mm, 0.4 when left out.
NumberField joint_clearance_field(std::string description);

JointDiameter read_joint_diameter(const json& args, JointKind kind, const NumberField& ball, const NumberField& pin,
                                  const Refusal& other_size, const Refusal& size_missing);

inline constexpr MessageTemplate ball_makes_no_joint_hint{
    "chain_body.ball_makes_no_joint.hint",
    "Use a larger ball or a smaller clearance - the clearance should be well under a tenth of the ball's diameter."};
inline constexpr MessageTemplate ball_pitch_too_short_hint{"chain_body.ball_pitch_too_short.hint",
                                                           "Make pitch at least {minimum} mm, or use a smaller ball."};

}  // namespace kelvo::bus
