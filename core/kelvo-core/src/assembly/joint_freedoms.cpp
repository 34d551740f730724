#include "assembly/joint_freedoms.hpp"

#include <algorithm>
#include <array>

namespace kelvo::assembly {
namespace joint_freedoms_detail {

using F = JointFreedom;
constexpr std::array<JointFreedom, 1> kRevolute{F::turn_z};
constexpr std::array<JointFreedom, 1> kSlider{F::travel_z};
constexpr std::array<JointFreedom, 2> kCylindrical{F::turn_z, F::travel_z};
constexpr std::array<JointFreedom, 2> kPinSlot{F::turn_z, F::travel_x};
constexpr std::array<JointFreedom, 3> kPlanar{F::travel_x, F::travel_y, F::turn_z};
constexpr std::array<JointFreedom, 3> kBall{F::turn_z, F::turn_y, F::turn_x};

constexpr std::array<std::string_view, 6> kFreedomPhrases{
    "the turn about the joint axis",       "the turn about the joint's Y axis",   "the turn about the joint's X axis",
    "the travel along the joint's X axis", "the travel along the joint's Y axis", "the travel along the joint axis",
};

}  // namespace joint_freedoms_detail

using namespace joint_freedoms_detail;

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

std::string_view joint_freedom_phrase(JointFreedom freedom) {
  return kFreedomPhrases[std::min<std::size_t>(static_cast<std::uint8_t>(freedom), kFreedomPhrases.size() - 1)];
}

}  // namespace kelvo::assembly
