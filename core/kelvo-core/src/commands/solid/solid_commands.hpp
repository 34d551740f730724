#pragma once
// The solid features: extrude, revolve, sweep, loft, rib, emboss and hole, each building a tool from
// sketch profiles or curves and applying it to the part; the pattern and the mirror, which copy a
// body under a rigid motion; and the composite curve, which joins curves and edges into a wire.

namespace kelvo::bus {

class Registry;

void register_solid_commands(Registry& registry);

}  // namespace kelvo::bus
