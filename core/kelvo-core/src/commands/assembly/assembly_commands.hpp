#pragma once
// The assembly commands: joints between component placements, rigid groups, interference bodies
// and face alignment.

namespace kelvo::bus {

class Registry;

void register_assembly_commands(Registry& registry);

}  // namespace kelvo::bus
