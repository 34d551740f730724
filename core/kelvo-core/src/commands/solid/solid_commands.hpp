#pragma once
// The solid features: extrude, revolve, sweep, loft, rib, emboss and hole, each building a tool from
// sketch profiles or curves and applying it to the part; the pattern and the mirror, which copy a
// body under a rigid motion; and the composite curve, which joins curves and edges into a wire.
#include "kelvo/message_template.hpp"

namespace kelvo::bus {

// What a surface feature cannot be asked for, each with a hint of the feature's own.
inline constexpr MessageTemplate surface_with_operation{
    "sketch.surface_true_given_operation",
    "`surface: true` was given with operation \"{operation}\", and a sheet has no material to join, cut or intersect "
    "with."};
inline constexpr MessageTemplate thin_surface{
    "sketch.thin_given_surface_true", "`thin` was given with `surface: true`, and a sheet has no area to wall."};

class Registry;

void register_solid_commands(Registry& registry);

}  // namespace kelvo::bus
