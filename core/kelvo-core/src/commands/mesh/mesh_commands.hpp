#pragma once
// The commands on mesh bodies, over the frame they share with the other families that change a
// mesh body where it stands (mesh_frame.hpp).
#include "mesh_frame/mesh_frame.hpp"

namespace kelvo::bus {

class Registry;

void register_mesh_commands(Registry& registry);

}  // namespace kelvo::bus
