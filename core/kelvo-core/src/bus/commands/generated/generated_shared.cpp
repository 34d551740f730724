/*
 * Argument handling for ball and hinge joints: the clearance field, and the one diameter that
 * suits the joint kind, either read or refused.
 */
#include "commands/generated/generated_commands.hpp"

#include "pipeline/arguments.hpp"

namespace kelvo::bus {

NumberField joint_clearance_field(std::string description) {
  return NumberField("clearance",
                     json{{"type", "number"},
                          {"exclusiveMinimum", 0},
                          {"maximum", 5},
                          {"default", 0.4},
                          {"description", std::move(description)}},
                     false);
}

// The other kind's size is looked for first, so a hinge sent both `ball` and `pin` is refused with
// `other_size`, and one sent neither with `size_missing`. The 0.0 beside a refusal is only a
// placeholder.
JointDiameter read_joint_diameter(const json& args, JointKind kind, const NumberField& ball, const NumberField& pin,
                                  const Refusal& other_size, const Refusal& size_missing) {
  const bool hinged = kind == JointKind::hinge;
  const NumberField& own = hinged ? pin : ball;
  const NumberField& other = hinged ? ball : pin;
  const json word = {{"joint", joint_word(kind)}};
  if (other.present(args)) return {0.0, Outcome::failure(other_size, word)};
  if (!own.present(args)) return {0.0, Outcome::failure(size_missing, word)};
  return {own.read(args), std::nullopt};
}

}  // namespace kelvo::bus
