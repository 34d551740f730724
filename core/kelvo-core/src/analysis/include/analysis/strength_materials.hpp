#pragma once
// What a strength check knows of the materials a body can carry: stiffness and strength by the
// material's name, so a check of a body set in aluminium is a check of aluminium.
#include <optional>
#include <string_view>

#include "analysis/strength_solver.hpp"

namespace kelvo::analysis {

// The material a check assumes when the body carries none it knows: PLA as printed.
inline constexpr std::string_view default_strength_material = "PLA";

// Typical figures of a material of the shipped catalogue, by its exact name; none for one the check
// does not know (a material added by a catalogue overlay, or one with no linear-elastic yield such
// as TPU). A metal has no layers, so its layer strength is its yield.
std::optional<StrengthMaterial> known_strength_material(std::string_view name);

}  // namespace kelvo::analysis
