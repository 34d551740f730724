#pragma once
// The construction geometry (planes, axes, points and coordinate systems, and their queries), and
// the name, visibility and opacity every entity of the model carries.

namespace kelvo::bus {

class Registry;

void register_construct_commands(Registry& registry);

}  // namespace kelvo::bus
