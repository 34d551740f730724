#pragma once
// The primitive bodies: box, cylinder, sphere, torus and helix, over the frame their commands share
// with the other bodies made from sizes (modelling/primitive_bodies.hpp).
#include "modelling/primitive_bodies.hpp"

namespace kelvo::bus {

class Registry;

void register_geometry_commands(Registry& registry);

}  // namespace kelvo::bus
