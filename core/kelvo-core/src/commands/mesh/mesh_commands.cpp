#include "mesh_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/schema/registry.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in the file of that
// name beside this one.
#define KELVO_MESH_COMMANDS(command) \
  command(feature_repair_mesh)       \
  command(feature_decimate_mesh)     \
  command(feature_remesh_mesh)       \
  command(feature_sculpt_mesh)       \
  command(feature_texture_mesh)      \
  command(body_from_mesh)            \
  command(body_to_mesh)

namespace kelvo::bus {

KELVO_MESH_COMMANDS(KELVO_DECLARE_COMMAND)

void register_mesh_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_MESH_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

}  // namespace kelvo::bus

#undef KELVO_MESH_COMMANDS
