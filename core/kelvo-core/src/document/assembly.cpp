/*
 * Maps each joint kind to a display name and a wire name through one table, which the two name
 * lookups scan by kind and the parser scans by wire name, so both directions read the same rows.
 */
#include "document/assembly.hpp"

namespace kelvo::doc {
namespace {

struct JointKindNames {
  JointKind kind;
  std::string_view display;
  std::string_view wire;
};

constexpr JointKindNames kJointKindNames[] = {
    {JointKind::rigid, "Rigid", "rigid"},
    {JointKind::revolute, "Revolute", "revolute"},
    {JointKind::slider, "Slider", "slider"},
    {JointKind::cylindrical, "Cylindrical", "cylindrical"},
    {JointKind::pin_slot, "PinSlot", "pin_slot"},
    {JointKind::planar, "Planar", "planar"},
    {JointKind::ball, "Ball", "ball"},
};

const JointKindNames& names_of(JointKind kind) {
  for (const JointKindNames& names : kJointKindNames) {
    if (names.kind == kind) return names;
  }
  // A kind without a row reads as rigid, because a reference must be returned.
  return kJointKindNames[0];
}

}  // namespace

std::string_view joint_kind_display_name(JointKind kind) { return names_of(kind).display; }

std::string_view joint_kind_wire_name(JointKind kind) { return names_of(kind).wire; }

std::optional<JointKind> parse_joint_kind(std::string_view text) {
  for (const JointKindNames& names : kJointKindNames) {
    // Exact, case-sensitive match: "pin_slot" parses, while the display form "PinSlot" gives
    // nullopt.
    if (names.wire == text) return names.kind;
  }
  return std::nullopt;
}

}  // namespace kelvo::doc
