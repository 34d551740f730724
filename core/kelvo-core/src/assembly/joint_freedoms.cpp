/*
 * Holds, for each joint kind, the ordered list of ways it can move, and builds the wording and
 * units for them. The order in joint_freedoms is the contract: entry i says what values[i] of a
 * joint means, and the text functions walk the same list. Tables of phrases, names and message
 * templates are looked up by the numeric code of the freedom or the kind, so their rows have to
 * follow the enum order.
 */
#include "assembly/joint_freedoms.hpp"

#include <algorithm>
#include <array>

#include "kelvo/messages.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::assembly {
namespace joint_freedoms_detail {

using F = JointFreedom;
// The order inside these lists fixes the meaning of stored values. For kPinSlot, values[0] is the
// turn and values[1] the travel, whatever order the motions are applied in.
constexpr std::array<JointFreedom, 1> kRevolute{F::turn_z};
constexpr std::array<JointFreedom, 1> kSlider{F::travel_z};
constexpr std::array<JointFreedom, 2> kCylindrical{F::turn_z, F::travel_z};
constexpr std::array<JointFreedom, 2> kPinSlot{F::turn_z, F::travel_x};
constexpr std::array<JointFreedom, 3> kPlanar{F::travel_x, F::travel_y, F::turn_z};
constexpr std::array<JointFreedom, 3> kBall{F::turn_z, F::turn_y, F::turn_x};

// Indexed by freedom code: the turns are 0 to 2 and the travels 3 to 5. joint_freedom_is_turn
// depends on the same split, and the two tables below use the same index.
constexpr std::array<std::string_view, 6> kFreedomPhrases{
    "the turn about the joint axis",       "the turn about the joint's Y axis",   "the turn about the joint's X axis",
    "the travel along the joint's X axis", "the travel along the joint's Y axis", "the travel along the joint axis",
};
constexpr std::array<std::string_view, 6> kMotionNames{"turn_z", "turn_y", "turn_x", "slide_x", "slide_y", "slide_z"};
// Each text has to equal its row in kFreedomPhrases apart from the capital first letter; otherwise
// identified returns the message without an id.
constexpr std::array<MessageTemplate, 6> kMotionTemplates{{
    {"joint_motion.turn_z", "The turn about the joint axis"},
    {"joint_motion.turn_y", "The turn about the joint's Y axis"},
    {"joint_motion.turn_x", "The turn about the joint's X axis"},
    {"joint_motion.slide_x", "The travel along the joint's X axis"},
    {"joint_motion.slide_y", "The travel along the joint's Y axis"},
    {"joint_motion.slide_z", "The travel along the joint axis"},
}};
// By kind code; rigid has none.
constexpr std::array<MessageTemplate, 7> kFreedomTemplates{{
    {"", ""},
    {"joint_freedoms.revolute", "The turn about the joint axis in degrees"},
    {"joint_freedoms.slider", "The travel along the joint axis in millimetres"},
    {"joint_freedoms.cylindrical",
     "The turn about the joint axis in degrees, then the travel along the joint axis in millimetres"},
    {"joint_freedoms.pin_slot",
     "The turn about the joint axis in degrees, then the travel along the joint's X axis in millimetres"},
    {"joint_freedoms.planar",
     "The travel along the joint's X axis in millimetres, then the travel along the joint's Y axis in millimetres, "
     "then the turn about the joint axis in degrees"},
    {"joint_freedoms.ball",
     "The turn about the joint axis in degrees, then the turn about the joint's Y axis in degrees, then the turn "
     "about the joint's X axis in degrees"},
}};

std::size_t code_of(JointFreedom freedom) {
  // Clamps a code past the table to the last row, so a value of 9 reads row 5 instead of running
  // off the end.
  return std::min<std::size_t>(static_cast<std::uint8_t>(freedom), kFreedomPhrases.size() - 1);
}

// The message carries the id only while the template, lowered, still says exactly the text.
Phrase identified(const std::string& text, const MessageTemplate& shipped) {
  // A row with an empty id, like the one for rigid, gives no id whatever its text says.
  const bool same = !shipped.id.empty() && lower_first_letter(std::string(shipped.text)) == text;
  return {text, same ? std::string(shipped.id) : std::string()};
}

}  // namespace joint_freedoms_detail

using namespace joint_freedoms_detail;

// The span points at constants with static lifetime, so callers may keep it. Rigid and unlisted
// kinds give an empty span, which callers use as the sign that nothing moves.
std::span<const JointFreedom> joint_freedoms(doc::JointKind kind) {
  using doc::JointKind;
  switch (kind) {
    case JointKind::revolute: return kRevolute;
    case JointKind::slider: return kSlider;
    case JointKind::cylindrical: return kCylindrical;
    case JointKind::pin_slot: return kPinSlot;
    case JointKind::planar: return kPlanar;
    case JointKind::ball: return kBall;
    default: return {};
  }
}

bool joint_freedom_is_turn(JointFreedom freedom) { return static_cast<std::uint8_t>(freedom) <= 2; }

std::string_view joint_freedom_phrase(JointFreedom freedom) { return kFreedomPhrases[code_of(freedom)]; }

std::string_view joint_motion_name(JointFreedom freedom) { return kMotionNames[code_of(freedom)]; }

std::string_view joint_motion_unit(JointFreedom freedom) {
  return joint_freedom_is_turn(freedom) ? "degrees" : "millimetres";
}

Phrase joint_motion_message(JointFreedom freedom) {
  return identified(std::string(joint_freedom_phrase(freedom)), kMotionTemplates[code_of(freedom)]);
}

// For a cylindrical joint this gives "the turn about the joint axis in degrees, then the travel
// along the joint axis in millimetres". A change to the joining words here has to be made in
// kFreedomTemplates as well, or the message loses its id.
std::string joint_freedoms_text(doc::JointKind kind) {
  std::string text;
  for (JointFreedom freedom : joint_freedoms(kind)) {
    if (!text.empty()) text += ", then ";
    text += joint_freedom_phrase(freedom);
    text += " in ";
    text += joint_motion_unit(freedom);
  }
  return text;
}

Phrase joint_freedoms_message(doc::JointKind kind) {
  const std::size_t code = static_cast<std::uint8_t>(kind);
  const std::string text = joint_freedoms_text(kind);
  // Returns before the table is indexed, so a kind without freedoms or with a code past the last
  // row yields its text and no id.
  if (text.empty() || code >= kFreedomTemplates.size()) return {text, {}};
  return identified(text, kFreedomTemplates[code]);
}

std::string joint_value_text(double value, JointFreedom freedom) {
  return format_number(value) + (joint_freedom_is_turn(freedom) ? "\u00b0" : " mm");
}

// Reads as many values as the kind has freedoms and ignores the rest of the array: a slider uses
// values[0] alone, and a rigid joint gives an empty string.
std::string joint_values_text(doc::JointKind kind, const std::array<double, 3>& values) {
  std::string text;
  const std::span<const JointFreedom> freedoms = joint_freedoms(kind);
  for (std::size_t i = 0; i < freedoms.size(); ++i) {
    if (i > 0) text += ", ";
    text += joint_value_text(values[i], freedoms[i]);
  }
  return text;
}

}  // namespace kelvo::assembly
