#pragma once
// The commands that build bodies by rule rather than by modelling: field bodies defined by a node
// list and the meshes sampled from them, and strut lattices made of a mesh body's surface. Also
// what the field commands share to answer.
#include <array>
#include <string>

#include "kelvo/json.hpp"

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
// A positive finite number rounded up or down to two significant figures (2.345 down to 2.3, 0.01234
// up to 0.013); a number already on a two-figure step stays as it is, however its division by the
// step rounds. Anything else comes back as it was.
double two_figures(double x, bool up);

}  // namespace kelvo::bus
