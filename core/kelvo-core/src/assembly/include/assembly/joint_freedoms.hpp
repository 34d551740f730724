#pragma once
// The freedoms each joint kind leaves its child and the words and units messages use for them.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "assembly/assembly_refusal.hpp"
#include "document/assembly.hpp"

namespace kelvo::assembly {

// A turn (degrees) or a travel (millimetres) in the axes of the parent's joint origin, whose Z is
// the joint axis.
enum class JointFreedom : std::uint8_t {
  turn_z = 0,
  turn_y = 1,
  turn_x = 2,
  travel_x = 3,
  travel_y = 4,
  travel_z = 5,
};

// The kind's freedoms in the order a joint's values and limits hold them; empty for rigid and for
// every value above 6. The view points into constant tables.
std::span<const JointFreedom> joint_freedoms(doc::JointKind kind);
// The turns pick degrees, every other code millimetres.
bool joint_freedom_is_turn(JointFreedom freedom);
// "the turn about the joint axis", ...; any code above 4 is "the travel along the joint axis".
std::string_view joint_freedom_phrase(JointFreedom freedom);
// "turn_z", "turn_y", "turn_x", "slide_x", "slide_y", "slide_z".
std::string_view joint_motion_name(JointFreedom freedom);
// "degrees" or "millimetres".
std::string_view joint_motion_unit(JointFreedom freedom);
// The phrase as a message object, identified while the shipped template still says it.
Phrase joint_motion_message(JointFreedom freedom);

// Every freedom's phrase and unit, joined by ", then "; empty for rigid.
std::string joint_freedoms_text(doc::JointKind kind);
// The same as a message object; rigid gives an empty message without an id.
Phrase joint_freedoms_message(doc::JointKind kind);

// The value as format_number writes it, then "°" for a turn or " mm" for a travel: "30°", "-4 mm".
std::string joint_value_text(double value, JointFreedom freedom);
// Each freedom's value text in the kind's order, joined by ", "; empty for rigid.
std::string joint_values_text(doc::JointKind kind, const std::array<double, 3>& values);

}  // namespace kelvo::assembly
